#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs the build into a staging root, validates what a desktop reads from it, builds
# the Debian package and runs the packaged binary.
set -euo pipefail
source_dir=$1
build_dir=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
check() {
    local what=$1; shift
    if "$@" >"$work/out" 2>&1; then
        echo "ok: $what"
    else
        echo "FAILED: $what"; cat "$work/out"; failures=$((failures + 1))
    fi
}

DESTDIR="$work/root" cmake --install "$build_dir" --prefix /usr >/dev/null
root="$work/root/usr"
for file in bin/stayvane share/applications/org.stayvane.Stayvane.desktop \
    share/metainfo/org.stayvane.Stayvane.metainfo.xml share/man/man1/stayvane.1 \
    share/stayvane/help/capture-sink.html share/icons/hicolor/scalable/apps/org.stayvane.Stayvane.svg \
    share/icons/hicolor/symbolic/apps/org.stayvane.Stayvane-symbolic.svg \
    share/icons/hicolor/scalable/status/stayvane-idle-symbolic.svg \
    share/icons/hicolor/scalable/status/stayvane-active-symbolic.svg; do
    check "installs $file" test -e "$root/$file"
done
check "desktop entry is valid" desktop-file-validate "$root/share/applications/org.stayvane.Stayvane.desktop"
check "desktop entry names the installed icon" grep -qx 'Icon=org.stayvane.Stayvane' \
    "$root/share/applications/org.stayvane.Stayvane.desktop"
check "desktop entry starts the installed binary by its full path" grep -qx 'Exec=/usr/bin/stayvane' \
    "$root/share/applications/org.stayvane.Stayvane.desktop"
check "desktop entry asks KWin for its screencast interface" grep -qx \
    'X-KDE-Wayland-Interfaces=zkde_screencast_unstable_v1' "$root/share/applications/org.stayvane.Stayvane.desktop"
check "metainfo names the installed icon" grep -q '<icon type="stock">org.stayvane.Stayvane</icon>' \
    "$root/share/metainfo/org.stayvane.Stayvane.metainfo.xml"
for icon in scalable/apps/org.stayvane.Stayvane.svg symbolic/apps/org.stayvane.Stayvane-symbolic.svg \
    scalable/status/stayvane-idle-symbolic.svg scalable/status/stayvane-active-symbolic.svg; do
    check "icon $icon is well-formed SVG" xmllint --noout "$root/share/icons/hicolor/$icon"
done
check "metainfo is valid" appstreamcli validate --no-net --explain "$root/share/metainfo/org.stayvane.Stayvane.metainfo.xml"
check "man page renders without warnings" bash -c \
    "groff -man -Tutf8 -ww -z '$root/share/man/man1/stayvane.1' 2>&1 | (! grep .)"
check "installs the licence as the Debian copyright file" grep -q "License: GPL-3.0-or-later" "$root/share/doc/stayvane/copyright"
check "installed binary runs" "$root/bin/stayvane" --version

(cd "$build_dir" && cpack -G DEB -B "$work/package" >/dev/null)
deb=$(ls "$work"/package/stayvane_*.deb)
check "package depends on Qt 6" bash -c "dpkg-deb -f '$deb' Depends | grep -q libqt6core6"
check "package holds the binary and desktop files" bash -c \
    "dpkg-deb -c '$deb' | grep -q './usr/bin/stayvane' && dpkg-deb -c '$deb' | grep -q 'applications/org.stayvane.Stayvane.desktop'"
check "package holds the application icons" bash -c \
    "dpkg-deb -c '$deb' | grep -q './usr/share/icons/hicolor/scalable/apps/org.stayvane.Stayvane.svg' && dpkg-deb -c '$deb' | grep -q './usr/share/icons/hicolor/symbolic/apps/org.stayvane.Stayvane-symbolic.svg'"
dpkg-deb -x "$deb" "$work/unpacked"
check "packaged binary runs" "$work/unpacked/usr/bin/stayvane" --version

if [ "$failures" -eq 0 ]; then echo "packaging: all checks passed"; else echo "packaging: $failures checks failed"; fi
exit $((failures > 0))
