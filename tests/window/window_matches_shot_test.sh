#!/bin/bash
# SPDX-License-Identifier: MIT
# The window's presented picture, read back from a virtual X display, is pixel for pixel what
# rowscan-shot --size draws at the window's size: at rest at its first size, after resizes to
# 4:3 and to other shapes (black bars), and at the end of the sheet after PgDn held long enough
# to get there (the one place a real-time key press ends up exactly).
# usage: window_matches_shot_test.sh ROWSCAN ROWSCAN_SHOT
# Exits 77 (skipped) when Xvfb, xdotool or ImageMagick is missing.
set -u

ROWSCAN=${1:?usage: window_matches_shot_test.sh ROWSCAN ROWSCAN_SHOT}
SHOT=${2:?usage: window_matches_shot_test.sh ROWSCAN ROWSCAN_SHOT}
# shellcheck source=window_test_lib.sh
source "$(dirname "$0")/window_test_lib.sh" import compare identify

# PgDn held reaches its top speed, a row a frame, within 32 frames: held for as many frames as the
# build's sheet has rows and 100 more (and no less than before), it is at the end of any sheet.
"$SHOT" --whole "$work/whole.png" || fail "rowscan-shot --whole failed"
rows=$(($(identify -format %h "$work/whole.png") / 16))
page_down_cycles=$((rows + 100 > 700 ? rows + 100 : 700))
page_down_seconds=$((rows + 100 > 420 ? (rows + 100) / 70 + 1 : 6))

"$ROWSCAN" 2>"$work/viewer.err" &
viewer_pid=$!
window=$(timeout 10 xdotool search --sync --onlyvisible --name '^rowscan$' 2>/dev/null | head -n1)
[ -n "$window" ] || fail "no window named rowscan appeared"
xdotool mousemove --window "$window" 20 20

size() {
    xdotool getwindowgeometry "$window" | sed -n 's/.*Geometry: \([0-9]*x[0-9]*\).*/\1/p'
}

# same_as_shot NAME SCRIPT: the window, once its picture stands still, against the shot of
# SCRIPT at the window's size.
same_as_shot() {
    local name=$1 script=$2 wsize differ=unknown
    wsize=$(size)
    echo "$script" | "$SHOT" --size "$wsize" "$work/shot.png" || fail "$name: rowscan-shot failed"
    # A sanitizer build may take a while to get the picture there: try for a few seconds.
    for _ in $(seq 20); do
        import -window "$window" "$work/window.png" 2>/dev/null
        differ=$(compare -metric AE "$work/window.png" "$work/shot.png" null: 2>&1 | cut -d' ' -f1)
        [ "$differ" = 0 ] && break
        sleep 0.25
    done
    [ "$differ" = 0 ] || fail "$name at $wsize: $differ pixels differ from rowscan-shot --size $wsize"
    echo "$name at $wsize: identical"
}

resize() {
    xdotool windowsize "$window" "$1" "$2"
    for _ in $(seq 50); do
        [ "$(size)" = "$1x$2" ] && return
        sleep 0.1
    done
    fail "the window did not become $1x$2"
}

sleep 0.5
same_as_shot "at rest" "00"
resize 1000 750
same_as_shot "resized" "00"
resize 800 700
same_as_shot "resized, bars below and above" "00"
resize 1100 600
same_as_shot "resized, bars beside" "00"
resize 720 540
xdotool keydown Next
sleep "$page_down_seconds"
xdotool keyup Next
sleep 1
same_as_shot "PgDn to the end of the sheet" "51*$page_down_cycles D1*70"

xdotool key Escape
for _ in $(seq 50); do
    kill -0 "$viewer_pid" 2>/dev/null || break
    sleep 0.1
done
wait "$viewer_pid"
code=$?
viewer_pid=
[ "$code" = 0 ] || fail "rowscan ended with $code"
echo "PASS"
