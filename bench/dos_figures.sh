#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Figures for ROWSCAN.COM: its size and instructions per frame (rowscan-dos-figures), then the
# CPU time DOSBox takes running it under Xvfb, at rest and with PgDn held, 10 s each, for
# comparison with the native window. A measurement, not a test.
#   bench/dos_figures.sh [BUILD_DIR]      (default: build)
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build}
com=$build/bin/ROWSCAN.COM
seconds=${ROWSCAN_FIGURE_SECONDS:-10}

"$build/bin/rowscan-dos-figures" "$com"
# The colour program with the same sheet, every cell 02h: its copy takes each attribute from the
# plane (the tests build it).
colour_com=$build/dos_programs/rowscan_colour_builtin_com.COM
if [ -f "$colour_com" ]; then "$build/bin/rowscan-dos-figures" "$colour_com"; fi

export DOSBOX_WORK
DOSBOX_WORK=$(mktemp -d)
# shellcheck source=../tests/dosbox/dosbox_lib.sh
source "$here/tests/dosbox/dosbox_lib.sh"
trap 'dosbox_stop_all; rm -rf "$DOSBOX_WORK"' EXIT
if ! missing=$(dosbox_have_tools); then echo "DOSBox figures skipped: $missing"; exit 0; fi

# utime + stime of a process, in clock ticks.
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }

measure() {
  local label=$1 before after
  before=$(cpu_ticks "$DOSBOX_PID")
  sleep "$seconds"
  after=$(cpu_ticks "$DOSBOX_PID")
  awk -v t=$((after - before)) -v hz="$(getconf CLK_TCK)" -v s="$seconds" -v l="$label" \
    'BEGIN { printf "DOSBox %-26s %5.1f%% of one core\n", l, 100 * t / hz / s }'
}

dosbox_start_xvfb
dosbox_start "$com"
window=$(dosbox_wait_window 20)
dosbox_wait_geometry "$window" 20
sleep 2
echo "DOSBox 0.74, machine=vgaonly, cycles=auto (its default), under Xvfb, ${seconds} s each:"
measure "at rest"
xdotool mousemove 360 200
xdotool keydown Next
measure "with PgDn held"
xdotool keyup Next
