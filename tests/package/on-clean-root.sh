#!/bin/sh
# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: 2026 The Ambrix developers
#
# Run inside a clean Debian root where the Ambrix packages are installed
# (tools/dev.sh packages-test): builds the package tests' consumers and the
# README's integration example against /usr, runs them and the installed
# programs.
set -eu
here="$(cd "$(dirname "$0")" && pwd)"
work="$(mktemp -d)"
mkdir -p "$HOME"

ambrix-receiver --help | grep -q -- "--port"
ambrix status
man -w ambrix ambrix-receiver > /dev/null

# The receiver's unit is installed, valid, hardened and not enabled.
unit=/lib/systemd/system/ambrix-receiver.service
systemd-analyze verify "$unit"
systemd-analyze security --offline=yes --threshold=20 "$unit" > /dev/null
test "$(systemctl is-enabled ambrix-receiver.service || true)" = disabled

for consumer in consumer widgetsconsumer qmlconsumer; do
    cmake -S "$here/$consumer" -B "$work/$consumer" -G Ninja > /dev/null
    cmake --build "$work/$consumer" > /dev/null
done
cmake -S "$here/../integration" -B "$work/integration" -G Ninja -DCMAKE_CXX_FLAGS="-Wall -Wextra -Werror" > /dev/null
cmake --build "$work/integration" > /dev/null

# German from the installed catalogues, with no other data directory.
mkdir -p "$work/no-data"
env LC_ALL=de_DE.UTF-8 LANG=de_DE.UTF-8 XDG_DATA_HOME="$work/no-data" "$work/consumer/consumer" /usr
"$work/widgetsconsumer/widgetsconsumer" | grep -q "Application style"
"$work/qmlconsumer/qmlconsumer"

pkg-config --libs AmbrixWidgets | grep -q -- -lAmbrixWidgets
echo "on-clean-root: the installed packages build and run"
