#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The run script's words: --help prints the usage and succeeds, and a bad word or a missing sheet
# is refused before anything is installed or built (the build folder is never made). Then each
# word against stand-ins for dpkg-query, apt-get, sudo, cmake, ctest, cpack and dosbox, which
# log what they are asked: the packages a word looks for (only its purposes' lists), how it
# configures and what it builds, and the words the program it runs is given.
#   run_script_test.sh ROWSCAN.SH WORK_DIR
set -euo pipefail
script=$1 work=$2
rm -rf "$work"
mkdir -p "$work"
export ROWSCAN_BUILD=$work/build
fail() { echo "FAIL: $*"; exit 1; }

for words in "--help" "-h" "help"; do
  # shellcheck disable=SC2086
  "$script" $words >"$work/out" 2>"$work/err" || fail "'$words' exits $?"
  grep -q "^usage: .* run \[OPTIONS\] \[SHEET\]" "$work/out" || fail "'$words' prints no usage"
  [ ! -s "$work/err" ] || fail "'$words' writes to stderr: $(cat "$work/err")"
done

mkdir "$work/a_directory"
touch "$work/a.txt"
while IFS='|' read -r words says; do
  status=0
  # shellcheck disable=SC2086
  (cd "$work" && "$script" $words) >"$work/out" 2>"$work/err" || status=$?
  [ "$status" -eq 2 ] || fail "'$words' exits $status, not 2"
  grep -qF "rowscan: $says" "$work/err" || fail "'$words' does not say '$says': $(cat "$work/err")"
  grep -q "^usage: " "$work/err" || fail "'$words' gives no usage"
  [ ! -e "$ROWSCAN_BUILD" ] || fail "'$words' made the build folder"
done <<'CASES'
frobnicate|unknown command 'frobnicate'
run a.txt b.txt|b.txt: no such sheet file
run dos a.txt b.txt|run dos takes one sheet at most
run missing.txt|missing.txt: no such sheet file
run --watch missing.txt|missing.txt: no such sheet file
run --encoding cp437 missing.txt|missing.txt: no such sheet file
run --encoding=cp437 -- --watch|--watch: no such sheet file
run dos missing.txt|missing.txt: no such sheet file
run dos a_directory|a_directory: a directory, not a sheet file
package now|package takes nothing more
--help more|--help takes nothing more
CASES

# --- the words at work, on stand-ins ----------------------------------------------------------
shims=$work/shims log=$work/log
mkdir -p "$shims"
shim() { { echo '#!/bin/sh'; cat; } >"$shims/$1"; chmod +x "$shims/$1"; }
# Every package is there already, so nothing is installed; each one looked for is logged.
shim dpkg-query <<'SH'
for a; do p=$a; done
echo "package $p" >>"$LOG"
printf "install ok installed"
SH
for tool in apt-get sudo ctest dosbox; do
  shim "$tool" <<<"echo \"$tool \$*\" >>\"\$LOG\""
done
shim cpack <<'SH'
echo "cpack $*" >>"$LOG"
mkdir -p package && : >package/rowscan_0_amd64.deb
SH
# A build makes programs that log the words they are given; rowscan-pack writes its -o file.
# A configure where FFMPEG is set finds FFmpeg's libraries, as CMake's cache records it.
shim cmake <<'SH'
echo "cmake $*" >>"$LOG"
if [ "$1" != --build ]; then
  [ -z "${FFMPEG:-}" ] || { mkdir -p "$ROWSCAN_BUILD"; echo 'ROWSCAN_FFMPEG_FOUND:INTERNAL=1' >"$ROWSCAN_BUILD/CMakeCache.txt"; }
  exit 0
fi
mkdir -p "$2/bin"
for program in rowscan rowscan-pack; do
  cat >"$2/bin/$program" <<PROGRAM
#!/bin/sh
echo "$program \$*" >>"\$LOG"
for a; do [ "\$prev" = -o ] && : >"\$a"; prev=\$a; done
PROGRAM
  chmod +x "$2/bin/$program"
done
: >"$2/bin/ROWSCAN.COM"
SH
export LOG=$log

# words|what the log holds (a grep -E pattern per line, ';'-separated)|what it never holds
while IFS='|' read -r words holds lacks; do
  rm -rf "$ROWSCAN_BUILD" "$log"
  # shellcheck disable=SC2086
  (cd "$work" && PATH=$shims:$PATH "$script" $words) >"$work/out" 2>"$work/err" ||
    fail "'$words' exits $?: $(cat "$work/err")"
  IFS=';' read -ra patterns <<<"$holds"
  for pattern in "${patterns[@]}"; do
    grep -qE -e "$pattern" "$log" || fail "'$words' did not do '$pattern':"$'\n'"$(cat "$log")"
  done
  IFS=';' read -ra patterns <<<"$lacks"
  for pattern in "${patterns[@]}"; do
    ! grep -qE -e "$pattern" "$log" || fail "'$words' did '$pattern':"$'\n'"$(grep -E -e "$pattern" "$log")"
  done
done <<'CASES'
run|^package libsdl2-dev$;^package fonts-pc$;-DBUILD_TESTING=OFF;--target rowscan rowscan-shot rowscan-pack rowscan-trace rowscan_com$;^rowscan $|^package (dosbox|emscripten|nodejs|chromium|firefox-esr|libgtest-dev|libbenchmark-dev|shellcheck|lintian|libavformat-dev)$;^dosbox;^apt-get;^ctest
run --watch a.txt|^rowscan --watch a.txt$|^package dosbox$
run --encoding cp437 a.txt|^rowscan --encoding cp437 a.txt$|^package dosbox$
run dos|^package libx86emu-dev$;^package dosbox$;-DBUILD_TESTING=OFF;--target rowscan_com$;^dosbox -conf|^package (emscripten|chromium|libgtest-dev)$;rowscan-pack
run dos a.txt|^package dosbox$;--target rowscan_com rowscan-pack$;^rowscan-pack a.txt -o .*/ROWSCAN.COM$;^dosbox -conf|^package (emscripten|libgtest-dev)$
test -L unit|^package (libsdl2-dev)$;^package dosbox$;^package emscripten$;^package chromium$;^package libgtest-dev$;^package shellcheck$;^package appstream$;^package lintian$;-DBUILD_TESTING=ON -DROWSCAN_WEB=ON;^ctest --output-on-failure -j [0-9]+ -L unit$|-DBUILD_TESTING=OFF
package|^package libsdl2-dev$;^package emscripten$;^package dpkg-dev$;^package file$;-DBUILD_TESTING=OFF -DROWSCAN_WEB=ON;^cpack -G DEB$|^package (dosbox|chromium|libgtest-dev|lintian)$;^ctest
CASES

# Where the build finds FFmpeg's libraries, "run" builds rowscan-record too; it never installs them.
rm -rf "$ROWSCAN_BUILD" "$log"
(cd "$work" && PATH=$shims:$PATH FFMPEG=yes "$script" run) >"$work/out" 2>"$work/err" ||
  fail "'run' with FFmpeg exits $?: $(cat "$work/err")"
grep -qE -- '--target rowscan rowscan-shot rowscan-pack rowscan-trace rowscan_com rowscan-record$' "$log" ||
  fail "'run' with FFmpeg did not build rowscan-record:"$'\n'"$(cat "$log")"
echo PASS
rm -rf "$work"
