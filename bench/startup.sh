#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Start-up to the first picture of the sheet: rowscan started on a fresh Xvfb (1280x1024, no
# window manager), the screen read back through MIT-SHM until the sheet's green shows
# (build/bin/pixel_latency --first-picture). Prints each run and the median. A measurement, not
# a test.
#   bench/startup.sh [BUILD_DIR] [RUNS]      (default: build, 10)
#   ROWSCAN=path measures another rowscan binary
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build}
runs=${2:-10}
rowscan=${ROWSCAN:-$build/bin/rowscan}
probe=$build/bin/pixel_latency
command -v Xvfb >/dev/null 2>&1 || { echo "missing: Xvfb (Debian: xvfb)"; exit 1; }
[ -x "$probe" ] || { echo "no $probe (it needs libx11-dev libxext-dev libxtst-dev)"; exit 1; }

# shellcheck source=../scripts/xvfb.sh
source "$here/scripts/xvfb.sh"

work=$(mktemp -d)
trap 'xvfb_stop; rm -rf "$work"' EXIT
trap 'exit 1' INT TERM

: >"$work/times"
for run in $(seq "$runs"); do
  xvfb_start "$work"
  "$probe" --first-picture "$rowscan" 2>/dev/null | tee -a "$work/times" | sed "s/^/run $run: /"
  xvfb_stop
done
sed -n 's/first picture after \([0-9.]*\) ms/\1/p' "$work/times" | sort -g |
  awk '{ v[NR] = $1 } END { if (NR) printf "median over %d starts: %.1f ms\n", NR, (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
