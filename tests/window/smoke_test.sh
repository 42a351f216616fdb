#!/bin/bash
# SPDX-License-Identifier: MIT
# The window on a virtual X display: it opens with the program's name at 4:3, PgDn held for a
# second scrolls the picture, Alt+Enter fills the screen and comes back (where a window manager
# is installed), Esc ends it with exit code 0, SIGTERM with 143 (128 + 15), and with no display
# it says so and exits 1; closing the window (as a window manager does) ends it with 0 too.
# Its icon (_NET_WM_ICON) is the installed one, ICON.png, pixel for pixel.
# usage: smoke_test.sh ROWSCAN [WM_CLOSE [ICON.png]]
# Exits 77 (skipped) when Xvfb, xdotool or ImageMagick is missing.
set -u

ROWSCAN=${1:?usage: smoke_test.sh ROWSCAN [WM_CLOSE [ICON.png]]}
WM_CLOSE=${2:-}
ICON=${3:-}
# shellcheck source=window_test_lib.sh
source "$(dirname "$0")/window_test_lib.sh" import compare

start_viewer() {
    "$ROWSCAN" 2>"$work/viewer.err" &
    viewer_pid=$!
    window=$(timeout 10 xdotool search --sync --onlyvisible --name '^rowscan$' 2>/dev/null | head -n1)
    [ -n "$window" ] || fail "no window named rowscan appeared"
    # No window manager: keys go to the window under the pointer.
    xdotool mousemove --window "$window" 50 50
}

geometry() {
    xdotool getwindowgeometry "$window" | sed -n 's/.*Geometry: \([0-9]*\)x\([0-9]*\).*/\1 \2/p'
}

# --- window, aspect, scrolling, Esc --------------------------------------------------------
start_viewer
read -r width height < <(geometry)
[ -n "${width:-}" ] || fail "cannot read the window's size"
# 4:3 within a pixel of rounding.
{ [ $((width * 3 - height * 4)) -le 4 ] && [ $((height * 4 - width * 3)) -le 4 ]; } ||
    fail "window is ${width}x${height}, not 4:3"
# The icon: 48x48 ARGB cardinals after its width and height, opaque, the PNG's colours.
if [ -n "$ICON" ] && command -v xprop >/dev/null; then
    xprop -id "$window" -notype 32c _NET_WM_ICON | sed 's/^[^=]*= *//' | tr -d ' ' | tr ',' '\n' |
        awk 'NR <= 2 { print; next } { printf "#%06X%s\n", $1 % 16777216, ($1 >= 4278190080 ? "" : " see-through") }' \
        >"$work/window_icon"
    { identify -format '%w\n%h\n' "$ICON"; convert "$ICON" -depth 8 txt:- | sed -n 's/.* \(#[0-9A-F]\{6\}\) .*/\1/p'; } \
        >"$work/installed_icon"
    [ "$(wc -l <"$work/installed_icon")" -gt 2 ] || fail "cannot read the pixels of $ICON"
    cmp -s "$work/window_icon" "$work/installed_icon" ||
        fail "the window's icon is not $ICON: $(diff "$work/window_icon" "$work/installed_icon" | head -5)"
fi
# The sheet comes on screen: lit pixels, not an empty window (a sanitizer build takes a while).
lit=0
for _ in $(seq 40); do
    import -window root "$work/before.png"
    lit=$(convert "$work/before.png" -fill white +opaque black -colorspace gray -format '%[fx:round(mean*w*h)]' info:)
    [ "${lit:-0}" -gt 1000 ] && break
    sleep 0.25
done
[ "${lit:-0}" -gt 1000 ] || fail "the picture stays empty (${lit:-no} lit pixels)"
sleep 0.3
import -window root "$work/before.png"

xdotool keydown Next
sleep 1
xdotool keyup Next
sleep 0.3
import -window root "$work/after.png"
moved=$(differing_pixels "$work/before.png" "$work/after.png")
[ "${moved%.*}" -gt 1000 ] || fail "PgDn held for a second did not scroll the picture ($moved pixels changed)"

# Alt+Enter twice with no window manager: the window never changes size, and the picture must
# stay as it was (SDL believes the window took the screen's size until told otherwise).
sleep 0.3
import -window root "$work/still.png"
xdotool key alt+Return
sleep 0.5
xdotool key alt+Return
sleep 0.5
import -window root "$work/toggled.png"
toggled=$(differing_pixels "$work/still.png" "$work/toggled.png")
[ "${toggled%.*}" = 0 ] || fail "Alt+Enter twice without a window manager changed $toggled pixels of the picture"

# Alt+Enter: the whole screen, then back to the window's size. Full screen is the window
# manager's business on X11, so this needs one; the first of these that is installed runs.
fullscreen="not checked (no window manager installed)"
for wm in matchbox-window-manager openbox; do
    command -v "$wm" >/dev/null 2>&1 || continue
    "$wm" >/dev/null 2>&1 &
    wm_pid=$!
    sleep 1
    xdotool windowactivate --sync "$window" >/dev/null 2>&1 || xdotool windowfocus "$window"
    read -r managed_width managed_height < <(geometry)
    xdotool key alt+Return
    sleep 1
    read -r full_width full_height < <(geometry)
    xdotool key alt+Return
    sleep 1
    read -r back_width back_height < <(geometry)
    kill "$wm_pid" 2>/dev/null
    wait "$wm_pid" 2>/dev/null
    { [ "$full_width" = 1280 ] && [ "$full_height" = 1024 ]; } ||
        fail "Alt+Enter under $wm gave ${full_width}x${full_height}, not the 1280x1024 screen"
    { [ "$back_width" = "$managed_width" ] && [ "$back_height" = "$managed_height" ]; } ||
        fail "second Alt+Enter under $wm gave ${back_width}x${back_height}, not ${managed_width}x${managed_height}"
    fullscreen="toggled under $wm"
    break
done

xdotool mousemove --window "$window" 50 50
xdotool key Escape
wait_exit "$viewer_pid" 5
code=$?
viewer_pid=
[ "$code" = 0 ] || fail "Esc ended rowscan with exit code $code, not 0"

# --- closing the window -------------------------------------------------------------------
closed="not checked (no wm_close)"
if [ -n "$WM_CLOSE" ]; then
    start_viewer
    xdotool keydown Next  # held while the window closes: Esc still gets through
    sleep 0.3
    "$WM_CLOSE" "$window" || fail "could not send the close request"
    wait_exit "$viewer_pid" 5
    code=$?
    viewer_pid=
    xdotool keyup Next
    [ "$code" = 0 ] || fail "closing the window ended rowscan with exit code $code, not 0"
    closed="0"
fi

# --- SIGTERM --------------------------------------------------------------------------------
start_viewer
sleep 0.3
kill -TERM "$viewer_pid"
wait_exit "$viewer_pid" 5
code=$?
viewer_pid=
[ "$code" = 143 ] || fail "SIGTERM ended rowscan with exit code $code, not 143"

# --- no display -----------------------------------------------------------------------------
message=$(env -u DISPLAY -u WAYLAND_DISPLAY timeout 10 "$ROWSCAN" 2>&1 >/dev/null)
code=$?
[ "$code" = 1 ] || fail "without a display rowscan exited $code, not 1"
[ "$(printf '%s\n' "$message" | wc -l)" = 1 ] || fail "without a display it said more than one line: $message"
case "$message" in
    "rowscan: cannot open a window: "*) ;;
    *) fail "without a display it said: $message" ;;
esac

echo "PASS: window ${width}x${height}, PgDn moved $moved pixels, Esc 0, close $closed, SIGTERM 143," \
    "no display 1; full screen $fullscreen"
