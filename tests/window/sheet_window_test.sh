#!/bin/bash
# SPDX-License-Identifier: MIT
# The window on sheet files, on a virtual X display, driven as a user would:
#   rowscan sheet.txt   the title names the file and the sheet is on screen; the mouse wheel
#                       scrolls down and back up to the stop; a dropped file opens from its top,
#                       a dropped file that cannot be shown is told on stderr and in a message
#                       box (stderr is no terminal here) and changes nothing;
#   rowscan --watch     a save (renamed over, in place, or emptied and written a moment later)
#                       shows the new sheet at the same place;
#                       with Down held, the old sheet is seen in at most two pictures after the
#                       save; a save that cannot be read keeps the picture, is told once, and the
#                       title says so until a good save; a save with a warning is shown, and the
#                       title counts it; a dropped file is then the one watched;
#   rowscan missing.txt the errors, exit 1, and no window but the message box, which ends it;
#                       on a terminal, no box.
# usage: sheet_window_test.sh ROWSCAN XDND_DROP SAVE_AND_WATCH
# Exits 77 (skipped) when Xvfb, xdotool or ImageMagick is missing.
set -u

ROWSCAN=${1:?usage: sheet_window_test.sh ROWSCAN XDND_DROP SAVE_AND_WATCH}
XDND_DROP=${2:?}
SAVE_AND_WATCH=${3:?}
# shellcheck source=window_test_lib.sh
source "$(dirname "$0")/window_test_lib.sh" import compare convert

# --- the sheets ------------------------------------------------------------------------------
# 100 rows, each labelled at the left; the right half says which sheet it is: A lit, B dark.
sheet() {  # sheet LABEL FILL
    awk -v label="$1" -v fill="$2" 'BEGIN {
        right = ""; for (i = 0; i < 40; i++) right = right fill
        for (r = 0; r < 100; r++) printf "%-40s%s\n", sprintf("%s %03d", label, r), right }'
}
sheet row A >"$work/a.txt"
sheet row " " >"$work/b.txt"
sheet drop "#" >"$work/dropped.txt"
{ head -n 4 "$work/a.txt"; printf 'price \342\202\254 here\n'; tail -n +6 "$work/a.txt"; } >"$work/warned.txt"
mkdir "$work/a_folder"
cp "$work/a.txt" "$work/sheet.txt"

# start_viewer TITLE ARGS...: waits for a window of that title, the pointer over it.
start_viewer() {
    local title=$1
    shift
    "$ROWSCAN" "$@" 2>"$work/viewer.err" &
    viewer_pid=$!
    window=$(timeout 10 xdotool search --sync --onlyvisible --name "^$title\$" 2>/dev/null | head -n1)
    [ -n "$window" ] || fail "no window named '$title' appeared for rowscan $*"
    xdotool mousemove --window "$window" 50 50
    wait_lit
}

title() { xdotool getwindowname "$window"; }

# message_box [TRIES]: the message box SDL opens, by its title (xdotool does not find a UTF-8
# WM_NAME); looks TRIES times (150: 15 s, as a loaded machine may take that long to start one).
message_box() {
    local box
    for _ in $(seq "${1:-150}"); do
        box=$(xwininfo -root -tree | awk '$2 == "\"rowscan\":" { print $1; exit }')
        [ -n "$box" ] && { echo "$box"; return 0; }
        sleep 0.1
    done
    return 1
}

# information_box [TRIES]: the box F1 opens, by its title.
information_box() {
    local box
    for _ in $(seq "${1:-50}"); do
        box=$(xwininfo -root -tree | awk '/"rowscan - the sheet.s information":/ { print $1; exit }')
        [ -n "$box" ] && { echo "$box"; return 0; }
        sleep 0.1
    done
    return 1
}

# Waits until the title is $1.
wait_title() {
    for _ in $(seq 50); do
        [ "$(title)" = "$1" ] && return 0
        sleep 0.1
    done
    fail "the title is '$(title)', not '$1'"
}

# shot NAME [LEFT_PERCENT]: the window (or its left part) as $work/NAME.png.
shot() {
    import -window "$window" "$work/$1.full.png" || fail "no screenshot"
    convert "$work/$1.full.png" -crop "${2:-100}%x100%+0+0" +repage "$work/$1.png"
}

lit_pixels() {
    convert "$1" -fill white +opaque black -colorspace gray -format '%[fx:round(mean*w*h)]' info:
}

wait_lit() {
    for _ in $(seq 40); do
        shot lit
        [ "$(lit_pixels "$work/lit.png")" -gt 1000 ] && return 0
        sleep 0.25
    done
    fail "the picture stays empty"
}

# Waits until two screenshots a moment apart agree: the view has come to rest.
settle() {
    shot settle.a "${1:-100}"
    for _ in $(seq 30); do
        sleep 0.3
        shot settle.b "${1:-100}"
        [ "$(differing_pixels "$work/settle.a.png" "$work/settle.b.png")" = 0 ] && return 0
        cp "$work/settle.b.png" "$work/settle.a.png"
    done
    fail "the picture does not come to rest"
}

same_picture() {  # same_picture A B WHAT
    local moved
    moved=$(differing_pixels "$work/$1.png" "$work/$2.png")
    [ "$moved" = 0 ] || fail "$3 ($moved pixels differ)"
}

# --- rowscan sheet.txt: title, wheel, drop ----------------------------------------------------
start_viewer "rowscan - sheet.txt" "$work/sheet.txt"
xdotool keydown Up
sleep 0.3
xdotool keyup Up
settle
cp "$work/settle.b.png" "$work/at_stop.png"

xdotool click --repeat 3 --delay 60 5
settle
cp "$work/settle.b.png" "$work/wheeled.png"
moved=$(differing_pixels "$work/at_stop.png" "$work/wheeled.png")
[ "${moved%.*}" -gt 1000 ] || fail "three notches of the wheel did not scroll the picture ($moved pixels changed)"
xdotool click --repeat 10 --delay 60 4
settle
same_picture at_stop settle.b "ten notches back up did not bring the picture back to the stop"

"$XDND_DROP" "$window" "$work/a_folder" || fail "the window did not take part in the drop of a_folder"
box=$(message_box) || fail "a dropped folder got no message box"
grep -q "a_folder: error: no sheet files in it" "$work/viewer.err" ||
    fail "a dropped folder without a sheet was not told on stderr"
xdotool windowfocus --sync "$box" key Return
sleep 0.3
message_box 3 >/dev/null 2>&1 && fail "Return did not close the message box"
[ "$(title)" = "rowscan - sheet.txt" ] || fail "a dropped folder changed the title to '$(title)'"
shot after_bad_drop
same_picture at_stop after_bad_drop "a dropped folder changed the picture"

"$XDND_DROP" "$window" "$work/dropped.txt" || fail "the window did not take part in the drop of dropped.txt"
wait_title "rowscan - dropped.txt"
settle
lit=$(convert "$work/settle.b.png" -crop 30%x100%+65%+0 +repage -fill white +opaque black -colorspace gray \
    -format '%[fx:round(mean*w*h)]' info:)
[ "$lit" -gt 1000 ] || fail "the dropped sheet is not on screen"
moved=$(differing_pixels "$work/at_stop.png" "$work/settle.b.png")
[ "${moved%.*}" -gt 1000 ] || fail "the dropped sheet did not replace the first one"

xdotool key Escape
wait_exit "$viewer_pid" 5
code=$?
viewer_pid=
[ "$code" = 0 ] || fail "Esc ended rowscan with exit code $code, not 0"
wheel_and_drop="wheel down and back to the stop, drops of a folder (told in a box) and a file"

# --- rowscan --watch sheet.txt -----------------------------------------------------------------
start_viewer "rowscan - sheet.txt" --watch "$work/sheet.txt"
xdotool keydown Next
sleep 0.4
xdotool keyup Next
settle 40
cp "$work/settle.b.png" "$work/a_left.png"

# A save renamed over the file: the same rows in the same place, the right half gone dark.
"$SAVE_AND_WATCH" "$window" "$work/sheet.txt" "$work/b.txt" rename until-dark >/dev/null ||
    fail "the save of b.txt never showed"
settle 40
same_picture a_left settle.b "after the save the rows are not where they were"
[ "$(title)" = "rowscan - sheet.txt" ] || fail "a good save changed the title to '$(title)'"

# A save that cannot be read (a device renamed into its place), twice: the picture stays, the
# errors are told once, the title says so. (No box: a save is the watcher's own doing, and the
# title tells it.)
save_a_device() {
    ln -sf /dev/null "$work/sheet.new"
    mv -T "$work/sheet.new" "$work/sheet.txt"
}
shot before_bad
save_a_device
wait_title "rowscan - sheet.txt (has errors; showing its last good version)"
save_a_device
sleep 0.3
shot after_bad
same_picture before_bad after_bad "a bad save changed the picture"
told=$(grep -c "sheet.txt: error: cannot read: a device, not a sheet file" "$work/viewer.err")
[ "$told" = 1 ] || fail "the bad save's error was told $told times, not once"
message_box 3 >/dev/null 2>&1 && fail "a bad save opened a message box"

# Mended: the title comes back, sheet A where it was.
cp --remove-destination "$work/a.txt" "$work/sheet.txt"
wait_title "rowscan - sheet.txt"
settle 40
same_picture a_left settle.b "after mending the file the rows are not where they were"

# A save with a warning is shown, the title counts it, and it is told on stderr.
cp "$work/warned.txt" "$work/sheet.txt"
wait_title "rowscan - sheet.txt (1 warning; F1 tells more)"
grep -q "sheet.txt:5:7: warning: character U+20AC is not in CP437, shown as '?'" "$work/viewer.err" ||
    fail "the warned save's warning was not told"
# F1, as the title says, opens a box of the sheet's information; Return closes it.
xdotool key F1
box=$(information_box) || fail "F1 opened no box of the sheet's information"
xdotool windowfocus --sync "$box" key Return
sleep 0.3
information_box 3 >/dev/null 2>&1 && fail "Return did not close the information box"
cp "$work/a.txt" "$work/sheet.txt"
wait_title "rowscan - sheet.txt"
settle 40
same_picture a_left settle.b "after the warned save and back the rows are not where they were"

# Saved in two steps, emptied and written half a second later: the empty sheet shows in between,
# and the whole one comes back where it was.
{ sleep 0.5; cat "$work/a.txt"; } >"$work/sheet.txt"
sleep 0.3
settle 40
same_picture a_left settle.b "after a save in two steps the rows are not where they were"

# Scrolling the whole time: the old sheet is seen in at most two pictures after each save.
xdotool keydown Down
sleep 0.5
frames=""
for round in 1 2 3; do
    seen=$("$SAVE_AND_WATCH" "$window" "$work/sheet.txt" "$work/b.txt" rename until-dark) ||
        fail "round $round: the save of b.txt never showed ($seen)"
    frames+=" $seen"
    seen=$("$SAVE_AND_WATCH" "$window" "$work/sheet.txt" "$work/a.txt" in-place until-lit) ||
        fail "round $round: the save of a.txt never showed ($seen)"
    frames+=" $seen"
done
xdotool keyup Down
for seen in $frames; do
    case $seen in
        old_pictures=[012]) ;;
        old_pictures=*) fail "the old sheet was still shown in ${seen#old_pictures=} pictures after a save ($frames )" ;;
    esac
done

# A dropped file becomes the one watched.
"$XDND_DROP" "$window" "$work/dropped.txt" || fail "the window did not take part in the drop"
wait_title "rowscan - dropped.txt"
sleep 0.3
"$SAVE_AND_WATCH" "$window" "$work/dropped.txt" "$work/b.txt" rename until-dark >/dev/null ||
    fail "a save of the dropped file never showed"

xdotool key Escape
wait_exit "$viewer_pid" 5
code=$?
viewer_pid=
[ "$code" = 0 ] || fail "Esc ended rowscan --watch with exit code $code, not 0"

# --- rowscan missing.txt -----------------------------------------------------------------------
# Launched with stderr to a file, as from the desktop: the errors come in a box too, and it ends
# with the box.
"$ROWSCAN" "$work/missing.txt" 2>"$work/viewer.err" &
viewer_pid=$!
box=$(message_box) || fail "rowscan missing.txt showed no message box"
grep -q "^$work/missing.txt: error: cannot read: No such file or directory" "$work/viewer.err" ||
    fail "rowscan missing.txt did not say why on stderr"
xdotool search --name '^rowscan -' >/dev/null 2>&1 && fail "rowscan missing.txt opened a window"
xdotool windowfocus --sync "$box" key Return
wait_exit "$viewer_pid" 5
code=$?
viewer_pid=
[ "$code" = 1 ] || fail "rowscan missing.txt exited $code, not 1"
# On a terminal, the errors are read there: no box, and it ends at once.
timeout 10 script -qec "'$ROWSCAN' '$work/missing.txt'" /dev/null >"$work/on_terminal.out"
code=$?
[ "$code" = 1 ] || fail "rowscan missing.txt on a terminal exited $code, not 1"
grep -q "missing.txt: error: cannot read" "$work/on_terminal.out" || fail "rowscan missing.txt said nothing on a terminal"
message_box 3 >/dev/null 2>&1 && fail "rowscan missing.txt on a terminal left a message box"

echo "PASS: $wheel_and_drop; --watch: same place after a save, a bad save told once and shown in the title," \
    "a warned save counted in it, old sheet seen after a save in:$frames; a missing file told in a box"
