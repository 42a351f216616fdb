#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# scripts/run-dosbox.sh --exit, as "./rowscan.sh run dos" starts it: DOSBox shows the program and
# closes by itself when Esc ends the viewer. Exits 77 (skipped) where DOSBox or Xvfb is missing.
#   dosbox_run_script_test.sh RUN-DOSBOX.SH PROGRAM.COM WORK_DIR
# PROGRAM.COM must show a screenful of its sheet (the built-in one does).
set -euo pipefail
run_dosbox=$1 com=$2
export DOSBOX_WORK=$3

# shellcheck source=dosbox_lib.sh
source "$(dirname "$0")/dosbox_lib.sh"
dosbox_test_begin

dosbox_start_xvfb
HOME=$DOSBOX_WORK SDL_AUDIODRIVER=dummy "$run_dosbox" --exit "$com" >"$DOSBOX_WORK/dosbox.log" 2>&1 &
DOSBOX_PID=$!
window=$(dosbox_wait_window 20) || fail "no DOSBox window"
dosbox_wait_geometry "$window" 20 || fail "DOSBox did not switch to 720x400"
deadline=$((SECONDS + 20))
until [ "$(dosbox_screenshot "$DOSBOX_WORK/shown.png"; dosbox_count_colour "$DOSBOX_WORK/shown.png" green)" -gt 10000 ]; do
  [ $SECONDS -lt $deadline ] || fail "the sheet never showed"
  sleep 0.3
done
echo "the sheet is shown"

xdotool mousemove 360 200 key Escape
deadline=$((SECONDS + 10))
while kill -0 "$DOSBOX_PID" 2>/dev/null; do
  [ $SECONDS -lt $deadline ] || fail "DOSBox is still open 10 s after Esc"
  sleep 0.2
done
status=0
wait "$DOSBOX_PID" || status=$?
DOSBOX_PID=
[ "$status" -eq 0 ] || fail "run-dosbox.sh exited $status: $(cat "$DOSBOX_WORK/dosbox.log")"
echo "Esc ended the viewer, and DOSBox closed with it"
echo PASS
rm -rf "$DOSBOX_WORK"
