#!/bin/bash
# SPDX-License-Identifier: MIT
# The window on a zip pack of a dozen sheets and a folder, on a virtual X display, driven as a
# user would: the title says which sheet of how many and whose (from SAUCE); Right steps to the
# next, each a fresh run from its top, round from the last to the first, and Left back; a member
# that inflates past the sheet limit is skipped with a note and leaves the count; a folder dropped
# on the window is stepped through the same way; Esc ends it.
# usage: pack_window_test.sh ROWSCAN MAKE_ZIP XDND_DROP
# Exits 77 (skipped) when Xvfb, xdotool or ImageMagick is missing.
set -u

ROWSCAN=${1:?usage: pack_window_test.sh ROWSCAN MAKE_ZIP XDND_DROP}
MAKE_ZIP=${2:?}
XDND_DROP=${3:?}
# shellcheck source=window_test_lib.sh
source "$(dirname "$0")/window_test_lib.sh" import compare convert

# --- the pack --------------------------------------------------------------------------------
# Sheet N: 30 rows, the left half lit by N rows of '#', so each sheet's first screen differs.
sheet() {  # sheet N
    awk -v n="$1" 'BEGIN { for (r = 0; r < 30; r++) printf "%-40s%s\n", sprintf("sheet %02d row %02d", n, r), (r < n ? "########################################" : "") }'
}
# A SAUCE record naming the title and author (a character file, ASCII).
sauce() {  # sauce TITLE AUTHOR
    printf '\032SAUCE00%-35s%-20s%-20s%-8s' "$1" "$2" "" "20240101"
    printf '\0\0\0\0\001\0'
    head -c 32 /dev/zero
}
members=()
for n in 01 02 03 04 05 06 07 08 09 10 11 12; do
    ext=txt
    case $n in 03 | 08) ext=nfo ;; 05) ext=diz ;; esac
    sheet "$((10#$n))" >"$work/s$n.$ext"
    members+=("s$n.$ext=$work/s$n.$ext")
done
{ sheet 1; sauce "First Light" "Tester"; } >"$work/s01.txt"
# Past the 4 MiB a sheet file may be, at a few KiB in the zip; and a file that is no sheet.
members+=("s06b.nfo=zeros:5000000" "tool.exe=$work/s02.txt")
"$MAKE_ZIP" "$work/pack.zip" "${members[@]}" || fail "no pack"
mkdir "$work/month"
sheet 3 >"$work/month/a.txt"
sheet 9 >"$work/month/b.ans"

title() { xdotool getwindowname "$window"; }
wait_title() {
    for _ in $(seq 50); do
        [ "$(title)" = "$1" ] && return 0
        sleep 0.1
    done
    fail "the title is '$(title)', not '$1'"
}
shot() { import -window "$window" "$work/$1.png" || fail "no screenshot"; }
# Waits until two screenshots a moment apart agree, and keeps the last as $work/NAME.png.
settle() {
    shot settle.a
    for _ in $(seq 30); do
        sleep 0.2
        shot settle.b
        if [ "$(differing_pixels "$work/settle.a.png" "$work/settle.b.png")" = 0 ]; then
            cp "$work/settle.b.png" "$work/$1.png"
            return 0
        fi
        cp "$work/settle.b.png" "$work/settle.a.png"
    done
    fail "the picture does not come to rest"
}

# --- rowscan pack.zip ------------------------------------------------------------------------
"$ROWSCAN" "$work/pack.zip" 2>"$work/viewer.err" &
viewer_pid=$!
window=$(timeout 10 xdotool search --sync --onlyvisible --name "^1 of 13 " 2>/dev/null | head -n1)
[ -n "$window" ] || fail "no window of the pack's first sheet appeared"
wait_title "1 of 13 — pack.zip — First Light by Tester"
settle first

# Down scrolls the first sheet; Right then shows the second from its top.
xdotool keydown Down
sleep 0.5
xdotool keyup Down
settle scrolled
moved=$(differing_pixels "$work/first.png" "$work/scrolled.png")
[ "${moved%.*}" -gt 1000 ] || fail "Down did not scroll the pack's first sheet"

expected=(
    "2 of 13 — pack.zip — s02.txt" "3 of 13 — pack.zip — s03.nfo" "4 of 13 — pack.zip — s04.txt"
    "5 of 13 — pack.zip — s05.diz" "6 of 13 — pack.zip — s06.txt"
    # s06b.nfo is skipped: the count drops.
    "7 of 12 — pack.zip — s07.txt" "8 of 12 — pack.zip — s08.nfo" "9 of 12 — pack.zip — s09.txt"
    "10 of 12 — pack.zip — s10.txt" "11 of 12 — pack.zip — s11.txt" "12 of 12 — pack.zip — s12.txt"
    "1 of 12 — pack.zip — First Light by Tester")
previous=first
for i in "${!expected[@]}"; do
    xdotool key Right
    wait_title "${expected[$i]}"
    settle "step$i"
    moved=$(differing_pixels "$work/$previous.png" "$work/step$i.png")
    [ "${moved%.*}" -gt 100 ] || fail "'${expected[$i]}' shows the same picture as the sheet before"
    previous=step$i
done
# Round to the first again, at its top: the picture it opened with.
moved=$(differing_pixels "$work/first.png" "$work/$previous.png")
[ "$moved" = 0 ] || fail "the first sheet, stepped round to, is not at its top ($moved pixels differ)"
grep -qF "pack.zip(s06b.nfo): error: larger than 4194304 bytes" "$work/viewer.err" ||
    fail "the bomb was not told on stderr"
grep -qF "pack.zip(s06b.nfo): note: skipped" "$work/viewer.err" || fail "the bomb was not skipped"

xdotool key Left
wait_title "12 of 12 — pack.zip — s12.txt"
settle back
same=$(differing_pixels "$work/step10.png" "$work/back.png")
[ "$same" = 0 ] || fail "Left back to the twelfth sheet shows another picture ($same pixels differ)"

# --- a folder dropped on the window ------------------------------------------------------------
"$XDND_DROP" "$window" "$work/month" || fail "the window did not take part in the drop of a folder"
wait_title "1 of 2 — month — a.txt"
settle month_a
moved=$(differing_pixels "$work/step1.png" "$work/month_a.png")
[ "$moved" = 0 ] || fail "the folder's a.txt is not sheet 3's picture ($moved pixels differ)"
xdotool key Right
wait_title "2 of 2 — month — b.ans"

xdotool key Escape
wait_exit "$viewer_pid" 10
status=$?
viewer_pid=
[ "$status" = 0 ] || fail "rowscan exited $status after Esc"
echo "pass: a dozen sheets of a zip stepped through by Right and Left, a bomb skipped, a folder dropped"
