#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: 2026 The Ambrix developers
#
# One entry point for developers and CI on Debian 12:
#   tools/dev.sh example [ARGS...]  install what is missing, build, run the console example
#   tools/dev.sh qml-example [ARGS...]  install what is missing, build, run the Qt Quick example
#   tools/dev.sh test [PRESET]      install what is missing, build, run the test suite (preset: default, asan, clang)
#   tools/dev.sh benchmarks         build and run the benchmarks
#   tools/dev.sh fuzz [SECONDS]     build with Clang and fuzz the survey target language (default 60 s)
#   tools/dev.sh widgets [ARGS...]  build and run the widgets example (needs a display)
#   tools/dev.sh screenshots        render the widgets' screens into docs/screenshots under xvfb-run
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
    qt6-declarative-dev qt6-declarative-dev-tools
    qml6-module-qtqml qml6-module-qtqml-models qml6-module-qtqml-workerscript
    qml6-module-qtquick qml6-module-qtquick-controls qml6-module-qtquick-layouts
    qml6-module-qtquick-templates qml6-module-qtquick-window qml6-module-qttest
    fonts-dejavu-core
    doxygen
    libqt6sql6-psql
    postgresql-15
    nginx wrk openssl
    apache2-utils
    libjs-chart.js nlohmann-json3-dev
    chromium chromium-driver python3-selenium
    groff-base
)

install_packages() {
    local missing=()
    for package in "${packages[@]}"; do
        dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    local sudo=()
    [ "$(id -u)" -eq 0 ] || sudo=(sudo)
    echo "dev.sh: installing ${#missing[@]} Debian package(s) the build needs: ${missing[*]}"
    [ ${#sudo[@]} -eq 0 ] || echo "dev.sh: through sudo, which may ask for your password"
    echo "dev.sh: updating the package lists (apt-get update)"
    "${sudo[@]}" apt-get update
    echo "dev.sh: apt-get install ${missing[*]}"
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
    echo "dev.sh: installed ${missing[*]}"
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
    qml-example)
        install_packages
        build default ambrix-qml-example ambrix-receiver AmbrixQml
        ./build/default/examples/qml/ambrix-qml-example "$@"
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
            -timeout=10 -dict=tests/fuzz/surveytarget.dict \
            "$corpus" tests/fuzz/corpus/surveytarget
        ;;
    widgets)
        install_packages
        build default ambrix-widgets ambrix-receiver
        ./build/default/examples/widgets/ambrix-widgets "$@"
        ;;
    screenshots)
        install_packages
        build default ambrix-screenshots ambrix-receiver
        QT_QPA_PLATFORM=xcb LIBGL_ALWAYS_SOFTWARE=1 xvfb-run -a -s "-screen 0 1280x1024x24" \
            ./build/default/tools/screenshots/ambrix-screenshots docs/screenshots
        ;;
    *)
        sed -n '/^# One entry point/,/^# Every step/p' "${BASH_SOURCE[0]}" | sed 's/^# \{0,1\}//'
        exit 2
        ;;
esac
