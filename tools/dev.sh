#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: 2026 The Ambrix developers
#
# One entry point for developers and CI on Debian 12:
#   tools/dev.sh example [ARGS...]  install what is missing, build, run the console example
#   tools/dev.sh test [PRESET]      install what is missing, build, run the test suite (preset: default, asan, clang)
#   tools/dev.sh benchmarks         build and run the benchmarks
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

build() {
    local preset="$1"
    [ -f "build/$preset/build.ninja" ] || cmake --preset "$preset"
    cmake --build --preset "$preset" -j "$(jobs)"
}

command="${1:-}"
[ $# -gt 0 ] && shift
case "$command" in
    deps)
        install_packages
        ;;
    example)
        install_packages
        build default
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
    *)
        sed -n '4,9p' "${BASH_SOURCE[0]}" | sed 's/^# \{0,1\}//'
        exit 2
        ;;
esac
