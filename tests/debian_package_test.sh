#!/usr/bin/env bash
# The Debian package as `./rowscan.sh package` makes it: lintian finds no error and no warning,
# the dependencies come from the programs' libraries, and it holds the programs, their pages,
# the desktop entry and the icon under /usr. Skipped (77) where dpkg-shlibdeps or lintian is
# missing.
#   debian_package_test.sh BUILD_DIR WORK_DIR
set -euo pipefail
build=$1 work=$2
command -v dpkg-shlibdeps >/dev/null && command -v lintian >/dev/null || exit 77
rm -rf "$work"
mkdir -p "$work"
fail() { echo "FAIL: $*" >&2; exit 1; }

cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work" >"$work/cpack.log" 2>&1 || fail "cpack: $(cat "$work/cpack.log")"
deb=$(ls "$work"/rowscan_*.deb)

# Lintian's own complaint about running as root is no finding about the package.
lintian "$deb" >"$work/lintian.log" 2>&1 || true
if grep -E '^(E|W): ' "$work/lintian.log"; then fail "lintian has errors or warnings"; fi

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = rowscan ] || fail "Package: $(field Package)"
[ "$(field Section)" = text ] || fail "Section: $(field Section)"
depends=$(field Depends)
for library in libc6 libstdc++6 libpng16-16 libx86emu3; do
  grep -q "$library" <<<"$depends" || fail "Depends lacks $library: $depends"
done
if [ -x "$build/bin/rowscan-record" ]; then
  grep -q libavcodec <<<"$depends" || fail "Depends lacks FFmpeg's libraries: $depends"
fi
if [ -x "$build/bin/rowscan" ]; then
  grep -q libsdl2 <<<"$depends" || fail "Depends lacks SDL: $depends"
fi
[ "$(field Version)" = "$("$build/bin/rowscan-trace" --version | cut -d' ' -f2)" ] || fail "Version: $(field Version)"

dpkg-deb -c "$deb" | awk '{print $6}' | sed 's|^\./||' >"$work/contents"
optional=()
[ -x "$build/bin/rowscan" ] && optional+=(usr/bin/rowscan usr/share/man/man1/rowscan.1.gz)
[ -x "$build/bin/rowscan-pack" ] && optional+=(usr/bin/rowscan-pack usr/share/rowscan/rowscan-dos.image)
[ -f "$build/share/rowscan/rowscan.html" ] && optional+=(usr/share/rowscan/rowscan.html)
[ -x "$build/bin/rowscan-record" ] && optional+=(usr/bin/rowscan-record usr/share/man/man1/rowscan-record.1.gz)
for file in "${optional[@]}" usr/bin/rowscan-trace usr/bin/rowscan-shot usr/share/man/man1/rowscan-trace.1.gz \
            usr/share/man/man1/rowscan-shot.1.gz usr/share/applications/rowscan.desktop \
            usr/share/icons/hicolor/48x48/apps/rowscan.png usr/share/doc/rowscan/copyright \
            usr/share/doc/rowscan/changelog.gz; do
  grep -qx "$file" "$work/contents" || fail "not in the package: $file"
done

# The packaged programs run once unpacked.
dpkg-deb -x "$deb" "$work/root"
[ "$(echo '51*10 01' | "$work/root/usr/bin/rowscan-trace")" = "$(echo '51*10 01' | "$build/bin/rowscan-trace")" ] \
  || fail "the packaged rowscan-trace traces otherwise"
echo "debian package: all checks pass"
