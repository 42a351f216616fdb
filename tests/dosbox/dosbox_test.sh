#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# ROWSCAN.COM in DOSBox, as users run it: its first frame is rowscan-shot's picture of the start
# (within a few levels a channel), PgDn scrolls it, and Esc returns to the DOS prompt with the
# sheet gone. Exits 77 (skipped) when DOSBox, Xvfb, xdotool or ImageMagick is missing.
#   dosbox_test.sh ROWSCAN.COM ROWSCAN-SHOT WORK_DIR SHEET [green|colour|look]
# SHEET is the sheet file the program holds, for rowscan-shot's picture; it needs two screens
# of rows or more for PgDn to move it far. The last argument says what pixels show the sheet:
# green for a plain sheet (the default), any colour but black, white and grey for a colour one;
# look for one in a palette of its own, compared through the colours of rowscan-shot's picture.
set -euo pipefail
com=$1 shot=$2 sheet=$4 shown=${5:-green}
palette=vga
[ "$shown" = look ] && palette=own && shown=colour
export DOSBOX_WORK=$3

# shellcheck source=dosbox_lib.sh
source "$(dirname "$0")/dosbox_lib.sh"
dosbox_test_begin

echo "" | "$shot" --sheet "$sheet" "$DOSBOX_WORK/expected_start.png"

dosbox_start_xvfb
dosbox_start "$com"
window=$(dosbox_wait_window 20) || fail "no DOSBox window"
dosbox_wait_geometry "$window" 20 || fail "DOSBox did not switch to 720x400"

# The first frame: wait until the picture settles on the start of the sheet.
deadline=$((SECONDS + 20))
while :; do
  dosbox_screenshot "$DOSBOX_WORK/start.png"
  if [ "$palette" = own ]; then
    differing=$(dosbox_differing_own_colour_pixels "$DOSBOX_WORK/start.png" "$DOSBOX_WORK/expected_start.png")
  elif [ "$shown" = colour ]; then
    differing=$(dosbox_differing_palette_pixels "$DOSBOX_WORK/start.png" "$DOSBOX_WORK/expected_start.png")
  else
    differing=$(dosbox_differing_pixels "$DOSBOX_WORK/start.png" "$DOSBOX_WORK/expected_start.png")
  fi
  [ "$differing" -eq 0 ] && break
  [ $SECONDS -lt $deadline ] || fail "the first frame differs from rowscan-shot's in $differing pixels"
  sleep 0.3
done
echo "first frame matches rowscan-shot's picture of the start"

# PgDn held for a second: keys go to the window under the pointer.
xdotool mousemove 360 200
sleep 0.2
xdotool keydown Next
sleep 1
xdotool keyup Next
sleep 0.5
dosbox_screenshot "$DOSBOX_WORK/scrolled.png"
moved=$(dosbox_differing_pixels "$DOSBOX_WORK/scrolled.png" "$DOSBOX_WORK/start.png")
green=$(dosbox_count_colour "$DOSBOX_WORK/scrolled.png" "$shown")
[ "$moved" -gt 10000 ] || fail "PgDn did not scroll the sheet ($moved pixels changed)"
[ "$green" -gt 10000 ] || fail "after PgDn the sheet is gone ($green $shown pixels)"
echo "PgDn scrolled the sheet ($moved pixels changed)"

# Esc: the viewer ends, its mode set clears the screen, and DOS prints its prompt (after a new
# line, so within the first two rows).
xdotool key Escape
deadline=$((SECONDS + 10))
while :; do
  dosbox_screenshot "$DOSBOX_WORK/after_esc.png"
  convert "$DOSBOX_WORK/after_esc.png" -crop 720x32+0+0 +repage "$DOSBOX_WORK/prompt_rows.png"
  green=$(dosbox_count_colour "$DOSBOX_WORK/after_esc.png" "$shown")
  prompt=$(dosbox_count_colour "$DOSBOX_WORK/prompt_rows.png" grey)
  [ "$green" -eq 0 ] && [ "$prompt" -gt 20 ] && break
  [ $SECONDS -lt $deadline ] || break
  sleep 0.3
done
rest=$(($(dosbox_count_colour "$DOSBOX_WORK/after_esc.png" grey) - prompt))
[ "$green" -eq 0 ] || fail "after Esc the sheet is still shown ($green $shown pixels)"
[ "$prompt" -gt 20 ] || fail "no DOS prompt at the top after Esc"
[ "$rest" -le 200 ] || fail "the screen was not cleared after Esc ($rest grey pixels below the prompt)"
kill -0 "$DOSBOX_PID" 2>/dev/null || fail "DOSBox itself ended"
echo "Esc returned to the DOS prompt with the sheet gone"
echo "PASS"
rm -rf "$DOSBOX_WORK"
