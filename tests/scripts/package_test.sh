#!/usr/bin/env bash
# The packages as a player gets them: the tarball unpacked into a prefix of its own runs from
# there (--version, a headless autoplay) with no help from the build or source tree, also once
# that prefix is moved; what it ships passes appstreamcli and desktop-file-validate and man; the
# .deb holds the same tree under /usr and depends on the libraries the binary links.
# usage: package_test.sh BUILD_DIR SOURCE_DIR
set -uo pipefail
build="$1"
source="$2"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }
id=org.gigastomp.game

(cd "$build" && cpack -G "TGZ;DEB" -B "$work/packages") >"$work/cpack.log" 2>&1 ||
    fail "cpack failed:"$'\n'"$(tail -n 20 "$work/cpack.log")"
tarball="$(ls "$work"/packages/gigastomp-*.tar.gz 2>/dev/null | head -n 1)"
deb="$(ls "$work"/packages/gigastomp_*.deb 2>/dev/null | head -n 1)"
[ -n "$tarball" ] || fail "no tarball in $(ls "$work/packages")"
[ -n "$deb" ] || fail "no .deb in $(ls "$work/packages")"

mkdir -p "$work/unpacked" "$work/home"
tar -xzf "$tarball" -C "$work/unpacked" --strip-components=1 || fail "the tarball does not unpack"
prefix="$work/unpacked"
shipped="bin/gigastomp libexec/gigastomp/gigastomp-desktop share/gigastomp/project.json share/gigastomp/scenes/order.json
  share/applications/$id.desktop share/metainfo/$id.metainfo.xml share/man/man6/gigastomp.6"
for size in 16 24 32 48 64 128 256 512; do shipped="$shipped share/icons/hicolor/${size}x${size}/apps/$id.png"; done
for f in $shipped; do [ -f "$prefix/$f" ] || fail "the tarball lacks $f"; done
for size in 16 48 512; do
    file "$prefix/share/icons/hicolor/${size}x${size}/apps/$id.png" | grep -q "PNG image data, $size x $size, 8-bit/color RGBA" ||
        fail "the ${size}px icon is $(file -b "$prefix/share/icons/hicolor/${size}x${size}/apps/$id.png")"
done
! grep -q "$source/assets" "$prefix/bin/gigastomp" || fail "the binary holds the source tree's path $source/assets"

# As a player runs it: from elsewhere, no GIGASTOMP_ASSETS, a home of its own.
run() {
    (cd "$work/home" && env -u GIGASTOMP_ASSETS HOME="$work/home" XDG_DATA_HOME="$work/home/data" \
        XDG_STATE_HOME="$work/home/state" XDG_CONFIG_HOME="$work/home/config" "$@")
}
version="$(run "$prefix/bin/gigastomp" --version 2>&1)" || fail "--version failed: $version"
[ "$version" = "gigastomp 1.0" ] || fail "--version printed '$version'"
run "$prefix/bin/gigastomp" autoplay >"$work/autoplay.log" 2>&1 ||
    fail "the installed autoplay failed:"$'\n'"$(tail -n 20 "$work/autoplay.log")"
grep -q "won and quit" "$work/autoplay.log" || fail "the installed autoplay did not win:"$'\n'"$(tail -n 20 "$work/autoplay.log")"
# A window is the front end's: started from libexec/, it says there is no display here.
out="$(run env -u DISPLAY -u WAYLAND_DISPLAY "$prefix/bin/gigastomp" play --window 2>&1)"
[ $? -eq 1 ] && grep -q "no display to open a window on" <<<"$out" || fail "play --window without a display: $out"
# The tree does not know where it was unpacked.
mv "$prefix" "$work/moved"
version="$(run "$work/moved/bin/gigastomp" --version 2>&1)" || fail "--version from the moved tree failed: $version"
prefix="$work/moved"

appstreamcli validate --no-net "$prefix/share/metainfo/$id.metainfo.xml" >"$work/appstream.log" 2>&1 ||
    fail "appstreamcli: $(cat "$work/appstream.log")"
desktop-file-validate "$prefix/share/applications/$id.desktop" >"$work/desktop.log" 2>&1 ||
    fail "desktop-file-validate: $(cat "$work/desktop.log")"
[ ! -s "$work/desktop.log" ] || fail "desktop-file-validate warns: $(cat "$work/desktop.log")"
grep -q "^Icon=$id$" "$prefix/share/applications/$id.desktop" || fail "the desktop entry names another icon"
warnings="$(LC_ALL=C MANWIDTH=80 man --warnings -l "$prefix/share/man/man6/gigastomp.6" 2>&1 >/dev/null)"
[ -z "$warnings" ] || fail "man warns: $warnings"

# The .deb: the same files under /usr, and the libraries the binary links among its dependencies.
contents="$(dpkg-deb -c "$deb")" || fail "dpkg-deb cannot read $deb"
for f in $shipped; do grep -q " \./usr/$f$" <<<"$contents" || fail "the .deb lacks /usr/$f"; done
depends="$(dpkg-deb -f "$deb" Depends)"
for lib in libc6 libsdl2 libsqlite3 libcurl4 libopenal1 libfontconfig1 libgl1 libegl1 fonts-dejavu-core; do
    grep -q "$lib" <<<"$depends" || fail "the .deb does not depend on $lib: $depends"
done
[ "$(dpkg-deb -f "$deb" Package)" = gigastomp ] || fail "the package's name is $(dpkg-deb -f "$deb" Package)"
echo PASS
