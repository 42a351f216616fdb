#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Hand-made programs that set the VGA up as DOS programs do, in DOSBox: one loads glyphs
# (through the BIOS and into plane 2 by hand) and colours (through the BIOS, the DAC's ports and
# a palette register), one the ROM's 8x8 font in 50 rows with a second font of 512 characters,
# and one lays text memory out in 160-column rows, starts mid-row and pans by a cell
# (wide-rows; DOSBox 0.74 draws no pel panning as a VGA does, see vga_panning_program.h, so this
# program pans by no dots). Each picture is the one the x86 runner and the renderer make of
# it, pixel for pixel once DOSBox's 16-bit colours are taken as the nearest of the picture's own;
# Esc ends each. Exits 77 (skipped) when DOSBox, Xvfb, xdotool or ImageMagick is missing.
#   dosbox_font_test.sh VGA_FONT_PROGRAM_SHOT WORK_DIR [PROGRAM...]
# (the programs of vga_font_program_shot; glyphs-and-colours and two-fonts without one)
set -euo pipefail
shot=$1
export DOSBOX_WORK=$2
shift 2
programs=("$@")
[ ${#programs[@]} -gt 0 ] || programs=(glyphs-and-colours two-fonts)

# shellcheck source=dosbox_lib.sh
source "$(dirname "$0")/dosbox_lib.sh"
dosbox_test_begin

for program in "${programs[@]}"; do
  "$shot" "$program" "$DOSBOX_WORK/FONTS.COM" "$DOSBOX_WORK/expected.png"
  convert "$DOSBOX_WORK/expected.png" -unique-colors "$DOSBOX_WORK/own_colours.png"
  colours=$(convert "$DOSBOX_WORK/own_colours.png" -format %w info:)
  [ "$colours" -ge 3 ] || fail "$program: the expected picture has $colours colours"

  # A display each: Xvfb resets itself when its last client goes, and refuses new ones meanwhile.
  dosbox_start_xvfb
  dosbox_start "$DOSBOX_WORK/FONTS.COM"
  window=$(dosbox_wait_window 20) || fail "$program: no DOSBox window"
  dosbox_wait_geometry "$window" 20 || fail "$program: DOSBox did not switch to 720x400"
  deadline=$((SECONDS + 20))
  while :; do
    dosbox_screenshot "$DOSBOX_WORK/shown.png"
    differing=$(dosbox_differing_own_colour_pixels "$DOSBOX_WORK/shown.png" "$DOSBOX_WORK/expected.png")
    [ "$differing" -eq 0 ] && break
    [ $SECONDS -lt $deadline ] ||
      fail "$program: DOSBox's picture differs from the renderer's in $differing pixels"
    sleep 0.3
  done
  echo "$program: DOSBox shows its picture as the renderer draws it"

  xdotool mousemove 360 200
  sleep 0.2
  xdotool key Escape
  deadline=$((SECONDS + 10))
  while :; do
    dosbox_screenshot "$DOSBOX_WORK/after_esc.png"
    moved=$(dosbox_differing_own_colour_pixels "$DOSBOX_WORK/after_esc.png" "$DOSBOX_WORK/expected.png")
    [ "$moved" -gt 0 ] && break
    [ $SECONDS -lt $deadline ] || fail "$program: Esc did not end it"
    sleep 0.3
  done
  echo "$program: Esc ended it"
  dosbox_stop_all
done
