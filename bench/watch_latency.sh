#!/bin/bash
# SPDX-License-Identifier: MIT
# The time from a save to the new frame under rowscan --watch, on a virtual X display: with Down
# held (a new picture every frame), a 100-row sheet is saved ROUNDS times (default 20) each way,
# renamed over the file and written in place, and save_and_watch times each save from the moment
# it is complete to the first look at the window that shows the new sheet, and counts the pictures
# of the old sheet seen in between. Each save comes after a random pause, so that saves fall at
# every point of the frame, as an editor's do. A frame is 14.27 ms. With "big", each timed save
# follows a 4 MiB file of newlines written in place just before it, so it shows what reading a
# file of the reader's whole bound costs the window.
# usage: watch_latency.sh ROWSCAN SAVE_AND_WATCH [ROUNDS] [big]
set -u

ROWSCAN=${1:?usage: watch_latency.sh ROWSCAN SAVE_AND_WATCH [ROUNDS]}
SAVE_AND_WATCH=${2:?usage: watch_latency.sh ROWSCAN SAVE_AND_WATCH [ROUNDS]}
ROUNDS=${3:-20}
BIG=${4:-}
# shellcheck source=window_bench_lib.sh
source "$(dirname "$0")/window_bench_lib.sh"

# Right half lit on one sheet and dark on the other; the labels at the left on both.
sheet() {
    awk -v fill="$1" 'BEGIN {
        right = ""; for (i = 0; i < 40; i++) right = right fill
        for (r = 0; r < 100; r++) printf "%-40s%s\n", sprintf("row %03d", r), right }'
}
sheet A >"$work/lit.txt"
sheet " " >"$work/dark.txt"
cp "$work/lit.txt" "$work/sheet.txt"
head -c 4194304 /dev/zero | tr '\0' '\n' >"$work/big.txt"
# The 4 MiB file written over the sheet in place, when asked for, before a timed save.
before_save() {
    [ "$BIG" = big ] && cat "$work/big.txt" >"$work/sheet.txt"
    return 0
}

"$ROWSCAN" --watch "$work/sheet.txt" &
viewer_pid=$!
window=$(timeout 10 xdotool search --sync --onlyvisible --name '^rowscan - sheet.txt$' | head -n1)
[ -n "$window" ] || { echo "no rowscan window appeared"; exit 1; }
xdotool mousemove --window "$window" 50 50
sleep 1
xdotool keydown Down
sleep 0.5

: >"$work/results"
for _ in $(seq "$ROUNDS"); do
    for way in rename in-place; do
        sleep "$(printf '0.%03d' $((RANDOM % 29)))"
        before_save
        "$SAVE_AND_WATCH" "$window" "$work/sheet.txt" "$work/dark.txt" "$way" until-dark >>"$work/results" || exit 1
        sleep "$(printf '0.%03d' $((RANDOM % 29)))"
        before_save
        "$SAVE_AND_WATCH" "$window" "$work/sheet.txt" "$work/lit.txt" "$way" until-lit >>"$work/results" || exit 1
    done
done
xdotool keyup Down
xdotool key Escape
wait "$viewer_pid"
viewer_pid=

sed 's/old_pictures=\([0-9]*\) ms=\(.*\)/\1 \2/' "$work/results" | sort -k2 -n | awk '
    { old[NR] = $1; ms[NR] = $2; count[$1]++ }
    END {
        printf "saves: %d\n", NR
        printf "save to new frame seen: min %.1f ms, median %.1f ms, max %.1f ms (a frame is 14.27 ms)\n",
            ms[1], ms[int((NR + 1) / 2)], ms[NR]
        printf "pictures of the old sheet after the save:"
        for (n in count) printf " %s in %d saves,", n, count[n]
        printf "\n"
    }'
