#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The Debian package as `./rowscan.sh package` makes it: lintian finds no error, no warning and
# no hardening lacking, the dependencies come from the programs' libraries, and it holds the
# programs, their pages, the desktop entry, the icon and the AppStream metainfo under /usr. Skipped (77) where dpkg-shlibdeps or lintian is
# missing. A build made without the hardening flags (the sanitizers' build: ROWSCAN_HARDEN is off
# there) is packed and checked for all but those.
#   debian_package_test.sh BUILD_DIR WORK_DIR [hardened|unhardened]
set -euo pipefail
build=$1 work=$2 hardened=${3:-hardened}
command -v dpkg-shlibdeps >/dev/null && command -v lintian >/dev/null || exit 77
rm -rf "$work"
mkdir -p "$work"
fail() { echo "FAIL: $*" >&2; exit 1; }

cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work" >"$work/cpack.log" 2>&1 || fail "cpack: $(cat "$work/cpack.log")"
deb=$(ls "$work"/rowscan_*.deb)

# Lintian's own complaint about running as root is no finding about the package. Its notes (I:)
# are read too, for the hardening ones: the programs open files from anywhere.
lintian --info --display-info "$deb" >"$work/lintian.log" 2>&1 || true
if grep -E '^(E|W): ' "$work/lintian.log"; then fail "lintian has errors or warnings"; fi
if [ "$hardened" = hardened ] && grep -E '^[EWI]: .*hardening' "$work/lintian.log"; then
  fail "lintian finds the programs unhardened"
fi

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = rowscan ] || fail "Package: $(field Package)"
[ "$(field Section)" = text ] || fail "Section: $(field Section)"
depends=$(field Depends)
# libdeflate0 for rowscan-shot's PNG writer (and rowscan-record's APNG).
for library in libc6 libstdc++6 libdeflate0 libx86emu3; do
  grep -q "$library" <<<"$depends" || fail "Depends lacks $library: $depends"
done
if [ -x "$build/bin/rowscan-record" ]; then
  grep -q libavcodec <<<"$depends" || fail "Depends lacks FFmpeg's libraries: $depends"
  grep -q libwebpmux <<<"$depends" || fail "Depends lacks libwebp's muxer: $depends"
fi
if [ -x "$build/bin/rowscan" ]; then
  grep -q libsdl2 <<<"$depends" || fail "Depends lacks SDL: $depends"
fi
[ "$(field Version)" = "$("$build/bin/rowscan-trace" --version | cut -d' ' -f2)" ] || fail "Version: $(field Version)"

dpkg-deb -c "$deb" | awk '{print $6}' | sed 's|^\./||' >"$work/contents"
optional=()
[ -x "$build/bin/rowscan" ] && optional+=(usr/bin/rowscan usr/share/man/man1/rowscan.1.gz)
[ -x "$build/bin/rowscan-pack" ] && optional+=(usr/bin/rowscan-pack usr/share/rowscan/rowscan-dos.image
                                                usr/share/rowscan/rowscan-dos-colour.image)
[ -f "$build/share/rowscan/rowscan.html" ] && optional+=(usr/share/rowscan/rowscan.html)
[ -x "$build/bin/rowscan-record" ] && optional+=(usr/bin/rowscan-record usr/share/man/man1/rowscan-record.1.gz)
for file in "${optional[@]}" usr/bin/rowscan-trace usr/bin/rowscan-shot usr/share/man/man1/rowscan-trace.1.gz \
            usr/share/man/man1/rowscan-shot.1.gz usr/share/man/man5/rowscan-sheet.5.gz \
            usr/share/applications/rowscan.desktop usr/share/metainfo/org.rowscan.rowscan.metainfo.xml \
            usr/share/icons/hicolor/48x48/apps/rowscan.png usr/share/doc/rowscan/copyright \
            usr/share/doc/rowscan/changelog.gz; do
  grep -qx "$file" "$work/contents" || fail "not in the package: $file"
done

# The metainfo as a software centre reads it from the package: its desktop entry and icon there.
if command -v appstreamcli >/dev/null; then
  appstreamcli validate-tree --pedantic --no-net "$work/root" >"$work/appstream.log" 2>&1 ||
    fail "appstreamcli validate-tree: $(cat "$work/appstream.log")"
fi

# The packaged programs run once unpacked, each built with the stack protector and
# _FORTIFY_SOURCE (it calls the checked functions) and linked with read-only relocations resolved
# at start-up.
dpkg-deb -x "$deb" "$work/root"
for program in "$work"/root/usr/bin/*; do
  name=${program##*/}
  if [ "$hardened" = hardened ]; then
    symbols=$(nm -D "$program")
    grep -q ' U __stack_chk_fail' <<<"$symbols" || fail "$name: no stack protector"
    grep -qE ' U __[a-z]+_chk(@|$)' <<<"$symbols" || fail "$name: no _FORTIFY_SOURCE"
  fi
  grep -q GNU_RELRO <<<"$(readelf -lW "$program")" || fail "$name: no read-only relocations"
  grep -q BIND_NOW <<<"$(readelf -dW "$program")" || fail "$name: not bound at start-up"
done
[ "$(echo '51*10 01' | "$work/root/usr/bin/rowscan-trace")" = "$(echo '51*10 01' | "$build/bin/rowscan-trace")" ] \
  || fail "the packaged rowscan-trace traces otherwise"
echo "debian package: all checks pass"
