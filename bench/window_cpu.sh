#!/bin/bash
# SPDX-License-Identifier: MIT
# The CPU time the window takes, on a virtual X display: SECONDS (default 10) at rest, with PgDn
# held from the top of the sheet (16 scanlines a frame until the end, then at rest there), with
# Down held (a scanline a frame, a new picture every frame throughout), and with PgDn and PgUp
# taking turns every 2 s (mostly 16 scanlines a frame). Each from a fresh start, measured from
# /proc/PID/stat (user + system time, all threads); Xvfb's own time is shown beside it.
# usage: window_cpu.sh ROWSCAN [SECONDS]
set -u

ROWSCAN=${1:?usage: window_cpu.sh ROWSCAN [SECONDS]}
SECONDS_EACH=${2:-10}
# shellcheck source=window_bench_lib.sh
source "$(dirname "$0")/window_bench_lib.sh"
hz=$(getconf CLK_TCK)

cpu_ticks() {
    # Fields 14 and 15 of /proc/PID/stat (after the command name, which may hold spaces).
    sed 's/.*) //' "/proc/$1/stat" | awk '{print $12 + $13}'
}

# measure NAME ACTION: ACTION runs (in the background) while the window is timed.
measure() {
    local name=$1 action=$2
    "$ROWSCAN" 2>/dev/null &
    viewer_pid=$!
    local window
    window=$(timeout 10 xdotool search --sync --onlyvisible --name '^rowscan$' 2>/dev/null | head -n1)
    [ -n "$window" ] || { echo "no rowscan window"; exit 1; }
    xdotool mousemove --window "$window" 50 50
    sleep 1
    local v0 x0 v1 x1
    v0=$(cpu_ticks "$viewer_pid")
    x0=$(cpu_ticks "$XVFB_PID")
    $action &
    local action_pid=$!
    sleep "$SECONDS_EACH"
    v1=$(cpu_ticks "$viewer_pid")
    x1=$(cpu_ticks "$XVFB_PID")
    wait "$action_pid" 2>/dev/null
    kill -TERM "$viewer_pid"
    wait "$viewer_pid" 2>/dev/null
    viewer_pid=
    awk -v name="$name" -v v=$((v1 - v0)) -v x=$((x1 - x0)) -v hz="$hz" -v s="$SECONDS_EACH" 'BEGIN {
        printf "%-28s rowscan %6.2f s CPU = %5.1f%% of a core   (Xvfb %5.2f s = %5.1f%%)\n",
               name, v / hz, 100 * v / hz / s, x / hz, 100 * x / hz / s }'
}

rest() { :; }
hold() { xdotool keydown "$1"; sleep "$SECONDS_EACH"; xdotool keyup "$1"; }
hold_pgdn() { hold Next; }
hold_down() { hold Down; }
alternate_pages() {
    local key=Next
    for _ in $(seq $((SECONDS_EACH / 2))); do
        xdotool keydown "$key"
        sleep 2
        xdotool keyup "$key"
        [ "$key" = Next ] && key=Prior || key=Next
    done
}

echo "rowscan window CPU over ${SECONDS_EACH} s each (Xvfb 1280x1024, window at its first size)"
measure "at rest" rest
measure "PgDn held from the top" hold_pgdn
measure "Down held" hold_down
measure "PgDn/PgUp every 2 s" alternate_pages
