#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# rowscan-shot --whole beside ansilove, in the same run, on one core (taskset): pictures a second,
# one process a file as a user or a thumbnailer runs them, and the PNG's bytes, for a plain sheet,
# a .nfo and an ANSI file. ansilove draws 80x25 with 9-dot cells, as rowscan does. A measurement,
# not a test.
#   bench/shot.sh [BUILD_DIR] [CPU] [RUNS]        (default: build, CPU 2, 100 runs a file)
set -euo pipefail
build=${1:-build}
cpu=${2:-2}
runs=${3:-100}
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
shot=$build/bin/rowscan-shot
[ -x "$shot" ] || { echo "shot.sh: no $shot: build it first" >&2; exit 1; }
command -v ansilove >/dev/null || { echo "shot.sh: needs ansilove" >&2; exit 1; }
command -v taskset >/dev/null || { echo "shot.sh: needs taskset (util-linux)" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Pictures a second of RUNS runs of the command line, the picture at $work/out.png.
rate() {
  local start end
  start=$(date +%s.%N)
  for ((i = 0; i < runs; i++)); do taskset -c "$cpu" "$@" >/dev/null 2>&1; done
  end=$(date +%s.%N)
  echo "$runs / ($end - $start)" | bc -l
}

echo "rowscan-shot --whole beside ansilove -f 80x25 -b 9, $runs runs a file on CPU $cpu"
printf '%-26s %12s %10s %12s %10s %8s %8s\n' file "shot /s" "bytes" "ansilove /s" "bytes" "rate x" "bytes x"
for file in "$here/text/sheet.txt" "$here/tests/fixtures/real/milkytracker-TiTAN.nfo" \
            "$here/tests/fixtures/ansi/nail/n-silove.ans"; do
  ours=$(rate "$shot" --whole --sheet "$file" "$work/ours.png")
  theirs=$(rate ansilove -q -f 80x25 -b 9 -o "$work/theirs.png" "$file")
  our_bytes=$(stat -c %s "$work/ours.png")
  their_bytes=$(stat -c %s "$work/theirs.png")
  printf '%-26s %12.1f %10d %12.1f %10d %8.2f %8.2f\n' "$(basename "$file")" "$ours" "$our_bytes" \
    "$theirs" "$their_bytes" "$(echo "$ours / $theirs" | bc -l)" \
    "$(echo "$our_bytes / $their_bytes" | bc -l)"
done
