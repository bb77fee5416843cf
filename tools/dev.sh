#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: 2026 The Ambrix developers
#
# One entry point for developers and CI on Debian 12:
#   tools/dev.sh example [ARGS...]  install the little it needs, build, run the console example
#   tools/dev.sh qml-example [ARGS...]  install what is missing, build, run the Qt Quick example
#   tools/dev.sh test [PRESET]      install what is missing, build, run the test suite (preset: default, asan, clang)
#   tools/dev.sh benchmarks         build and run the benchmarks
#   tools/dev.sh fuzz [SECONDS]     build with Clang and fuzz the survey target language (default 60 s)
#   tools/dev.sh widgets [ARGS...]  build and run the widgets example (needs a display)
#   tools/dev.sh screenshots        render the widgets' screens into docs/screenshots under xvfb-run
#   tools/dev.sh build [PRESET]     install what is missing and build a preset (such as makefiles)
#   tools/dev.sh packages           build the Debian packages into build/deb and run lintian on them
#   tools/dev.sh packages-test      install them on a clean Debian 12 root and build against them there
#   tools/dev.sh deps               only install the Debian packages the tests need
# Every step is skipped when already done, so a second run is quick.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"

# What the console example needs, and all tools/dev.sh example installs.
example_packages=(
    cmake ninja-build g++
    qt6-base-dev qt6-base-dev-tools qt6-tools-dev qt6-tools-dev-tools qt6-l10n-tools
    libqt6sql6-sqlite qt6-qpa-plugins
    flex bison
    libjs-chart.js nlohmann-json3-dev libsimdjson-dev libpq-dev libssl-dev libsqlite3-dev
)
# The rest of the test suite, the docs, the screenshots and the QML example.
test_packages=(
    "${example_packages[@]}"
    pkg-config make
    xvfb xauth libgl1-mesa-dri
    clang libclang-rt-14-dev
    qt6-declarative-dev qt6-declarative-dev-tools
    qml6-module-qtqml qml6-module-qtqml-models qml6-module-qtqml-workerscript
    qml6-module-qtquick qml6-module-qtquick-controls qml6-module-qtquick-layouts
    qml6-module-qtquick-templates qml6-module-qtquick-window qml6-module-qttest
    fonts-dejavu-core
    doxygen qt6-documentation-tools help2man
    libqt6sql6-psql
    postgresql-15
    nginx wrk openssl
    apache2-utils
    chromium chromium-driver python3-selenium
    groff-base
    dbus dbus-daemon at-spi2-core python3-pyatspi
)
# Building the Debian packages, checking them and installing them on a clean root.
packaging_packages=(
    "${test_packages[@]}"
    dpkg-dev debhelper lintian mmdebstrap
)

# install_packages PACKAGE...: those of them not installed yet.
install_packages() {
    local missing=()
    for package in "$@"; do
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

# Parallel jobs: AMBRIX_JOBS when set, else one per core up to 8.
jobs() {
    local cores
    cores=$(nproc 2>/dev/null || echo 2)
    echo "${AMBRIX_JOBS:-$(( cores > 8 ? 8 : cores ))}"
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

# The Debian packages, built from a copy of the tree in build/deb, where
# dpkg-buildpackage leaves them, and checked by lintian.
build_packages() {
    local version
    version=$(dpkg-parsechangelog -l debian/changelog -S Version)
    # project(VERSION) is the one source; the changelog must follow it.
    if [ "${version%-*}" != "$(sed -n 's/^project(Ambrix VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)" ]; then
        echo "dev.sh: debian/changelog's version $version is not the project's version" >&2
        return 1
    fi
    rm -rf build/deb
    mkdir -p "build/deb/ambrix-${version%-*}"
    tar --exclude=./build --exclude=./.git -cf - . | tar -C "build/deb/ambrix-${version%-*}" -xf -
    (cd "build/deb/ambrix-${version%-*}" && dpkg-buildpackage -b -us -uc -j"$(jobs)")
    lintian --fail-on error,warning --info "build/deb/ambrix_${version}_$(dpkg --print-architecture).changes"
}

# Installs the packages on a clean Debian 12 root made from the package
# archive alone, and there builds the package tests' consumers against /usr
# and runs them, ambrix-receiver --help and ambrix status.
test_packages_on_clean_root() {
    local clean_root=build/deb/root
    rm -rf "$clean_root"
    mmdebstrap --mode=root --variant=apt \
        --include=cmake,ninja-build,g++,pkg-config,qt6-base-dev,qt6-declarative-dev,qt6-qpa-plugins \
        --include=qml6-module-qtqml,qml6-module-qtqml-models,qml6-module-qtqml-workerscript,systemd,man-db \
        --customize-hook='mkdir -p "$1/tmp/ambrix/debs"' \
        --customize-hook="copy-in $(ls build/deb/*.deb | grep -v -- -dbgsym_) /tmp/ambrix/debs" \
        --customize-hook='copy-in tests/package examples/integration /tmp/ambrix' \
        --customize-hook='chroot "$1" sh -c "DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends /tmp/ambrix/debs/*.deb"' \
        --customize-hook='chroot "$1" env -i PATH=/usr/bin:/bin HOME=/tmp/ambrix/home QT_QPA_PLATFORM=offscreen sh -e /tmp/ambrix/package/on-clean-root.sh' \
        bookworm "$clean_root" http://deb.debian.org/debian
    rm -rf "$clean_root"
}

command="${1:-}"
[ $# -gt 0 ] && shift
case "$command" in
    deps)
        install_packages "${test_packages[@]}"
        ;;
    example)
        install_packages "${example_packages[@]}"
        build example ambrix-console ambrix-receiver
        QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}" ./build/example/examples/console/ambrix-console "$@"
        ;;
    qml-example)
        install_packages "${test_packages[@]}"
        build default ambrix-qml-example ambrix-receiver AmbrixQmlModule
        ./build/default/examples/qml/ambrix-qml-example "$@"
        ;;
    test)
        preset="${1:-default}"
        install_packages "${test_packages[@]}"
        build "$preset"
        ctest --preset "$preset" -j "$(jobs)"
        ;;
    build)
        install_packages "${test_packages[@]}"
        build "${1:-default}"
        ;;
    benchmarks)
        install_packages "${test_packages[@]}"
        build default
        cmake --build --preset default --target benchmarks
        ;;
    fuzz)
        seconds="${1:-60}"
        install_packages "${test_packages[@]}"
        build clang fuzz_surveytarget
        corpus="build/clang/fuzz-corpus"
        mkdir -p "$corpus"
        ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
            ./build/clang/tests/fuzz/fuzz_surveytarget -max_total_time="$seconds" -max_len=16384 \
            -timeout=10 -dict=tests/fuzz/surveytarget.dict \
            "$corpus" tests/fuzz/corpus/surveytarget
        ;;
    widgets)
        install_packages "${test_packages[@]}"
        build default ambrix-widgets ambrix-receiver
        ./build/default/examples/widgets/ambrix-widgets "$@"
        ;;
    screenshots)
        install_packages "${test_packages[@]}"
        build default ambrix-screenshots ambrix-receiver
        QT_QPA_PLATFORM=xcb LIBGL_ALWAYS_SOFTWARE=1 xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" \
            ./build/default/tools/screenshots/ambrix-screenshots docs/screenshots
        ;;
    packages)
        install_packages "${packaging_packages[@]}"
        build_packages
        ;;
    packages-test)
        install_packages "${packaging_packages[@]}"
        [ -n "$(ls build/deb/*.deb 2>/dev/null)" ] || build_packages
        test_packages_on_clean_root
        ;;
    *)
        sed -n '/^# One entry point/,/^# Every step/p' "${BASH_SOURCE[0]}" | sed 's/^# \{0,1\}//'
        exit 2
        ;;
esac
