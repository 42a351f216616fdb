# SPDX-License-Identifier: MIT
# shellcheck shell=bash
# Shared by the DOSBox test and the DOSBox figures: ROWSCAN.COM in DOSBox under a private Xvfb.
# Source it, set DOSBOX_WORK to an empty folder, then call the functions; dosbox_stop_all (also
# run on exit) ends only the processes started here.

DOSBOX_PID=

dosbox_have_tools() {
  local tool
  for tool in dosbox Xvfb xdotool import convert compare; do
    command -v "$tool" >/dev/null 2>&1 || { echo "missing: $tool"; return 1; }
  done
}

# shellcheck source=../../scripts/xvfb.sh
source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/xvfb.sh"

# A display of its own, large enough for the 720x400 window.
dosbox_start_xvfb() { xvfb_start "$DOSBOX_WORK" 1024x768x24; }

# How a DOSBox test begins: skipped (exit 77) where a tool is missing, DOSBOX_WORK emptied, and
# all that is started here stopped on exit.
dosbox_test_begin() {
  local missing
  if ! missing=$(dosbox_have_tools); then echo "skipped: $missing"; exit 77; fi
  rm -rf "$DOSBOX_WORK"
  mkdir -p "$DOSBOX_WORK"
  trap dosbox_stop_all EXIT
}

fail() { echo "FAIL: $*"; exit 1; }

# shellcheck source=../../scripts/dosbox_config.sh
source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/dosbox_config.sh"

dosbox_start() {
  local com=$1
  mkdir -p "$DOSBOX_WORK/c"
  cp "$com" "$DOSBOX_WORK/c/ROWSCAN.COM"
  dosbox_write_config "$DOSBOX_WORK/c" "$DOSBOX_WORK/dosbox.conf"
  # HOME: DOSBox writes a default configuration into ~/.dosbox on its first start.
  HOME=$DOSBOX_WORK SDL_AUDIODRIVER=dummy dosbox -conf "$DOSBOX_WORK/dosbox.conf" \
    >"$DOSBOX_WORK/dosbox.log" 2>&1 &
  DOSBOX_PID=$!
}

# Prints the window's id once it is mapped.
dosbox_wait_window() {
  local deadline=$((SECONDS + ${1:-20})) id
  while [ $SECONDS -lt $deadline ]; do
    kill -0 "$DOSBOX_PID" 2>/dev/null || { echo "DOSBox exited:" >&2; cat "$DOSBOX_WORK/dosbox.log" >&2; return 1; }
    id=$(xdotool search --onlyvisible --pid "$DOSBOX_PID" 2>/dev/null | head -n1 || true)
    [ -n "$id" ] || id=$(xdotool search --onlyvisible --name DOSBox 2>/dev/null | head -n1 || true)
    if [ -n "$id" ]; then echo "$id"; return 0; fi
    sleep 0.2
  done
  echo "no DOSBox window within the deadline" >&2
  return 1
}

# Waits until the window has the size of the VGA's text mode (DOSBox opens at 640x400 and
# resizes when the program sets mode 03h).
dosbox_wait_geometry() {
  local window=$1 deadline=$((SECONDS + ${2:-20})) geometry
  while :; do
    geometry=$(xdotool getwindowgeometry "$window" 2>/dev/null || true)
    if grep -q "Position: 0,0" <<<"$geometry" && grep -q "Geometry: 720x400" <<<"$geometry"; then
      return 0
    fi
    if [ $SECONDS -ge $deadline ]; then
      echo "the DOSBox window is not 720x400 at 0,0: $geometry" >&2
      return 1
    fi
    sleep 0.2
  done
}

# The 720x400 window, from the root window (with no window manager it sits at 0,0).
dosbox_screenshot() {
  import -window root -crop 720x400+0+0 +repage "$1"
}

# Pixels of the picture that are green (the sheet's colour 2) / light grey (DOS's colour 7).
dosbox_count_colour() {
  local picture=$1 kind=$2
  # Histogram lines read "  57899: (0,168,0) #00A800 srgb(0,168,0)".
  convert "$picture" -format %c histogram:info:- |
    sed -n 's/^ *\([0-9]*\): *(\([0-9]*\),\([0-9]*\),\([0-9]*\).*/\1 \2 \3 \4/p' |
    awk -v kind="$kind" '
      kind == "green" && $3 > 100 && $2 < 60 && $4 < 60 { total += $1 }
      kind == "grey" && $2 > 120 && $2 == $3 && $3 == $4 { total += $1 }
      kind == "colour" && ($2 != $3 || $3 != $4) { total += $1 }
      END { print total + 0 }'
}

# Pixels differing by more than a few levels a channel (DOSBox shows colour 2 as 0,168,0).
dosbox_differing_pixels() {
  local count
  count=$(compare -metric AE -fuzz 2% "$1" "$2" null: 2>&1 || true)  # exits 1 when they differ
  awk '{ print int($1) }' <<<"$count"
}

# Pixels whose nearest of the VGA's 16 colours differ. DOSBox draws into a 16-bit surface, so its
# bright colours come out a few levels off (FFFF55 as F8FC50); each pixel is taken as the palette
# colour it is nearest to, and then they must all agree.
dosbox_differing_palette_pixels() {
  local palette=$DOSBOX_WORK/vga_palette.png
  [ -f "$palette" ] || convert -size 1x1 xc:#000000 xc:#0000AA xc:#00AA00 xc:#00AAAA \
    xc:#AA0000 xc:#AA00AA xc:#AA5500 xc:#AAAAAA xc:#555555 xc:#5555FF xc:#55FF55 xc:#55FFFF \
    xc:#FF5555 xc:#FF55FF xc:#FFFF55 xc:#FFFFFF +append "$palette"
  convert "$1" +dither -remap "$palette" "$DOSBOX_WORK/remapped_a.png"
  convert "$2" +dither -remap "$palette" "$DOSBOX_WORK/remapped_b.png"
  dosbox_differing_pixels "$DOSBOX_WORK/remapped_a.png" "$DOSBOX_WORK/remapped_b.png"
}

# Pixels whose nearest colour among those of the expected picture ($2) differ: for pictures in a
# palette of a program's own, which DOSBox shows in 16-bit colours.
dosbox_differing_own_colour_pixels() {
  convert "$2" -unique-colors "$DOSBOX_WORK/own_colours.png"
  convert "$1" +dither -remap "$DOSBOX_WORK/own_colours.png" "$DOSBOX_WORK/remapped_a.png"
  convert "$2" +dither -remap "$DOSBOX_WORK/own_colours.png" "$DOSBOX_WORK/remapped_b.png"
  dosbox_differing_pixels "$DOSBOX_WORK/remapped_a.png" "$DOSBOX_WORK/remapped_b.png"
}

# SIGTERM, and SIGKILL if that is not enough: SDL turns SIGTERM into a quit event, which DOSBox
# does not always act on.
dosbox_stop_pid() {
  local pid=$1
  [ -n "$pid" ] || return 0
  kill "$pid" 2>/dev/null || return 0
  for _ in $(seq 30); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  kill -9 "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
}

dosbox_stop_all() {
  dosbox_stop_pid "$DOSBOX_PID"
  dosbox_stop_pid "$XVFB_PID"
  DOSBOX_PID=
  XVFB_PID=
}
