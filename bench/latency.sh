#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Key to picture, for rowscan and for DOSBox running ROWSCAN.COM, in one run: keypad 2 (set-1
# make code 50h, no E0h prefix) pressed through XTest at random phases, the window read back
# through MIT-SHM until its pixels change (build/bin/pixel_latency). Each program on its own
# Xvfb; rowscan at its first size, DOSBox with no scaler. Prints the median over PRESSES presses
# in milliseconds and in frames of the VGA's 70 Hz. A measurement, not a test.
#   bench/latency.sh [BUILD_DIR] [PRESSES]      (default: build, 40)
#   ROWSCAN=path measures another rowscan binary
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build}
presses=${2:-40}
rowscan=${ROWSCAN:-$build/bin/rowscan}
com=$build/bin/ROWSCAN.COM
probe=$build/bin/pixel_latency

for tool in Xvfb xdotool dosbox; do
  command -v "$tool" >/dev/null 2>&1 || { echo "missing: $tool (Debian: xvfb xdotool dosbox)"; exit 1; }
done
[ -x "$probe" ] || { echo "no $probe (it needs libx11-dev libxext-dev libxtst-dev)"; exit 1; }

# shellcheck source=../scripts/xvfb.sh
source "$here/scripts/xvfb.sh"

work=$(mktemp -d)
program_pid=
stop() {
  local pid
  for pid in "$program_pid" "$XVFB_PID"; do
    [ -n "$pid" ] || continue
    kill "$pid" 2>/dev/null || continue
    for _ in $(seq 30); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -9 "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  program_pid='' XVFB_PID=''
}
trap 'stop; rm -rf "$work"' EXIT
trap 'exit 1' INT TERM
# shellcheck source=../scripts/dosbox_config.sh
source "$here/scripts/dosbox_config.sh"

# measure NAME WINDOW: the probe's lines, indented, and its median.
measure() {
  local name=$1 window=$2
  sleep 2
  echo "$name:"
  "$probe" "$window" "$presses" KP_Down | sed 's/^/  /'
}

xvfb_start "$work" || exit 1
"$rowscan" 2>/dev/null &
program_pid=$!
window=$(timeout 10 xdotool search --sync --onlyvisible --name '^rowscan$' 2>/dev/null | head -n1)
[ -n "$window" ] || { echo "no rowscan window"; exit 1; }
xdotool mousemove --window "$window" 20 20
measure "rowscan ($(xdotool getwindowgeometry "$window" | sed -n 's/.*Geometry: //p'))" "$window" | tee "$work/rowscan"
stop

xvfb_start "$work" || exit 1
mkdir -p "$work/c" "$work/home"
cp "$com" "$work/c/ROWSCAN.COM"
dosbox_write_config "$work/c" "$work/dosbox.conf"
HOME=$work/home SDL_AUDIODRIVER=dummy dosbox -conf "$work/dosbox.conf" >/dev/null 2>&1 &
program_pid=$!
window=
for _ in $(seq 100); do
  window=$(xdotool search --onlyvisible --pid "$program_pid" 2>/dev/null | head -n1 || true)
  if [ -n "$window" ] && xdotool getwindowgeometry "$window" | grep -q "Geometry: 720x400"; then break; fi
  window=
  sleep 0.2
done
[ -n "$window" ] || { echo "no DOSBox window at 720x400"; exit 1; }
xdotool mousemove 300 200
measure "DOSBox 0.74, machine=vgaonly, no scaler" "$window" | tee "$work/dosbox"
stop

echo "key to picture, median: rowscan $(sed -n 's/.*median over [0-9]* presses: //p' "$work/rowscan");" \
  "DOSBox $(sed -n 's/.*median over [0-9]* presses: //p' "$work/dosbox")"
