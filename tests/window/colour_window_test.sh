#!/bin/bash
# SPDX-License-Identifier: MIT
# ANSI art in the window is a colour sheet: `rowscan FILE.ans` shows, pixel for pixel, what
# rowscan-shot draws of the same file (an iCE file's bright backgrounds, a blink-mode file's
# colours), the title keeps the SAUCE title, and a save under --watch that changes only colours
# is shown in the new ones.
# usage: colour_window_test.sh ROWSCAN ROWSCAN_SHOT ICE_FILE
# Exits 77 (skipped) when Xvfb, xdotool or ImageMagick is missing.
set -u

ROWSCAN=${1:?usage: colour_window_test.sh ROWSCAN ROWSCAN_SHOT ICE_FILE}
SHOT=${2:?usage: colour_window_test.sh ROWSCAN ROWSCAN_SHOT ICE_FILE}
ICE_FILE=${3:?usage: colour_window_test.sh ROWSCAN ROWSCAN_SHOT ICE_FILE}
# shellcheck source=window_test_lib.sh
source "$(dirname "$0")/window_test_lib.sh" import compare

# A sheet in colours with nothing blinking (the picture does not depend on the moment), and the
# same text in other colours.
printf '\033[0;1;33;44mYellow on blue\033[0m plain \033[31;42mred on green\r\n\033[1;37;41m%s\033[0m\r\nlast\r\n' \
    "bright white on red" >"$work/colours.ans"
printf '\033[0;1;32;45mYellow on blue\033[0m plain \033[36;40mred on green\r\n\033[1;34;47m%s\033[0m\r\nlast\r\n' \
    "bright white on red" >"$work/recoloured.ans"

# open FILE [OPTION]: starts the window on FILE and waits for it.
open_window() {
    "$ROWSCAN" "$@" 2>"$work/viewer.err" &
    viewer_pid=$!
    window=$(timeout 10 xdotool search --sync --onlyvisible --name 'rowscan' 2>/dev/null | head -n1)
    [ -n "$window" ] || fail "no rowscan window appeared for $*"
    xdotool mousemove --window "$window" 20 20
}

close_window() {
    xdotool key --window "$window" Escape
    wait_exit "$viewer_pid" 5
    local code=$?
    viewer_pid=
    [ "$code" = 0 ] || fail "rowscan ended with $code"
}

# same_as_shot NAME FILE: the window, once its picture stands still, against the first screen
# rowscan-shot draws of FILE at the window's size.
same_as_shot() {
    local name=$1 file=$2 wsize differ=unknown
    wsize=$(xdotool getwindowgeometry "$window" | sed -n 's/.*Geometry: \([0-9]*x[0-9]*\).*/\1/p')
    echo "00" | "$SHOT" --size "$wsize" --sheet "$file" "$work/shot.png" 2>/dev/null ||
        fail "$name: rowscan-shot failed"
    for _ in $(seq 20); do
        import -window "$window" "$work/window.png" 2>/dev/null
        differ=$(differing_pixels "$work/window.png" "$work/shot.png")
        [ "$differ" = 0 ] && break
        sleep 0.25
    done
    [ "$differ" = 0 ] || fail "$name at $wsize: $differ pixels differ from rowscan-shot"
    echo "$name at $wsize: identical"
}

# The colours must be there at all: a plain reading of the same file differs from the shot.
echo "00" | "$SHOT" --sheet "$work/colours.ans" "$work/colour.png" 2>/dev/null
echo "00" | "$SHOT" --sheet "$work/recoloured.ans" "$work/recolour.png" 2>/dev/null
[ "$(differing_pixels "$work/colour.png" "$work/recolour.png")" != 0 ] ||
    fail "the two fixtures draw alike: the test could not tell a save"

open_window "$ICE_FILE"
sleep 0.5
same_as_shot "iCE file" "$ICE_FILE"
title=$(xdotool getwindowname "$window")
case $title in
"iCE rows"*" — rowscan"*) echo "title: $title" ;;
*) fail "the title '$title' lacks the SAUCE title" ;;
esac
close_window

open_window --watch "$work/colours.ans"
sleep 0.5
same_as_shot "colour file" "$work/colours.ans"
cp "$work/recoloured.ans" "$work/colours.ans.new"
mv "$work/colours.ans.new" "$work/colours.ans"
sleep 1
same_as_shot "saved in other colours" "$work/recoloured.ans"
close_window
echo "PASS"
