#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Thumbnails of a folder of a thousand sheets, as a file manager makes them: the installed
# .thumbnailer's own Exec line run once a file, one after the other (a file manager's one
# thumbnailing worker), at the size asked. The sheets are the built-in one and ANSI art, each
# made different by a line of its own. Prints the time and the files a second. A measurement,
# not a test.
#   bench/thumbnails.sh [BUILD_DIR] [FILES] [SIZE]      (default: build, 1000, 256)
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build}
files=${2:-1000}
size=${3:-256}
[ -x "$build/bin/rowscan-shot" ] || { echo "no $build/bin/rowscan-shot"; exit 1; }
exec_line=$(sed -n 's/^Exec=//p' "$here/packaging/rowscan.thumbnailer")
export PATH="$build/bin:$PATH"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for i in $(seq "$files"); do
  if [ $((i % 4)) = 0 ]; then
    { printf 'art %05d\r\n' "$i"; cat "$here/tests/fixtures/ansi/ice_rows.ans"; } >"$work/$i.ans"
  else
    { printf 'release %05d\n' "$i"; cat "$here/text/sheet.txt"; } >"$work/$i.nfo"
  fi
done

read -r -a words <<<"$exec_line"
start=$(date +%s.%N)
for input in "$work"/*.nfo "$work"/*.ans; do
  argv=()
  for word in "${words[@]}"; do
    word=${word//%i/$input}
    word=${word//%o/$input.png}
    argv+=("${word//%s/$size}")
  done
  "${argv[@]}" 2>/dev/null
done
end=$(date +%s.%N)
made=$(find "$work" -name '*.png' | wc -l)
awk -v s="$start" -v e="$end" -v n="$made" -v size="$size" \
  'BEGIN { printf "%d thumbnails at %d in %.2f s: %.0f files a second, %.1f ms each\n", n, size, e - s, n / (e - s), 1000 * (e - s) / n }'
