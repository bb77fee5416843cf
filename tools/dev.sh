#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: 2026 The Ambrix developers
#
# One entry point for developers and CI on Debian 12:
#   tools/dev.sh example [ARGS...]  install what is missing, build, run the console example
#   tools/dev.sh test [PRESET]      install what is missing, build, run the test suite (preset: default, asan, clang)
#   tools/dev.sh benchmarks         build and run the benchmarks
#   tools/dev.sh fuzz [SECONDS]     build with Clang and fuzz the survey target language (default 60 s)
#   tools/dev.sh deps               only install the Debian packages
# Every step is skipped when already done, so a second run is quick.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"

packages=(
    cmake ninja-build g++ pkg-config
    qt6-base-dev qt6-base-dev-tools qt6-tools-dev qt6-tools-dev-tools qt6-l10n-tools
    libqt6sql6-sqlite qt6-qpa-plugins
    flex bison
    xvfb xauth libgl1-mesa-dri
    clang libclang-rt-14-dev
    groff-base
)

install_packages() {
    local missing=()
    for package in "${packages[@]}"; do
        dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "Installing: ${missing[*]}"
    local sudo=()
    [ "$(id -u)" -eq 0 ] || sudo=(sudo)
    "${sudo[@]}" apt-get update -qq
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

jobs() {
    local cores
    cores=$(nproc 2>/dev/null || echo 2)
    echo $(( cores > 8 ? 8 : cores ))
}

# build PRESET [TARGET...]: everything, or only the named targets.
build() {
    local preset="$1"
    shift
    local targets=()
    [ $# -gt 0 ] && targets=(--target "$@")
    # Configuring again is cheap and picks up changed presets.
    cmake --preset "$preset" > /dev/null
    cmake --build --preset "$preset" -j "$(jobs)" "${targets[@]}"
}

command="${1:-}"
[ $# -gt 0 ] && shift
case "$command" in
    deps)
        install_packages
        ;;
    example)
        install_packages
        build default ambrix-console ambrix-receiver
        QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}" ./build/default/examples/console/ambrix-console "$@"
        ;;
    test)
        preset="${1:-default}"
        install_packages
        build "$preset"
        ctest --preset "$preset" -j "$(jobs)"
        ;;
    benchmarks)
        install_packages
        build default
        cmake --build --preset default --target benchmarks
        ;;
    fuzz)
        seconds="${1:-60}"
        install_packages
        build clang fuzz_surveytarget
        corpus="build/clang/fuzz-corpus"
        mkdir -p "$corpus"
        ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
            ./build/clang/tests/fuzz/fuzz_surveytarget -max_total_time="$seconds" -max_len=16384 \
            -timeout=10 -close_fd_mask=1 -dict=tests/fuzz/surveytarget.dict \
            "$corpus" tests/fuzz/corpus/surveytarget
        ;;
    *)
        sed -n '4,10p' "${BASH_SOURCE[0]}" | sed 's/^# \{0,1\}//'
        exit 2
        ;;
esac
