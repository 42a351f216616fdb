#!/bin/bash
# SPDX-License-Identifier: MIT
# rowscan --record-keys: keys pressed in the window through XTest, and the recording it writes
# when it ends, played back by rowscan-shot, gives the window's own pictures pixel for pixel: at
# rest part way through (the recording up to the first Down release's run) and at the end (all
# of it but the closing Esc). It ends in that Esc whether the window is left by Esc, by a close
# or by SIGTERM; its header's replay line runs as written; a file that is there already is
# replaced only at the end; a new sheet ends the recording with a note; and a FILE that cannot
# be written is told before any window opens.
# usage: record_keys_test.sh ROWSCAN ROWSCAN_SHOT ROWSCAN_TRACE SHEET [WM_CLOSE]
# Exits 77 (skipped) when Xvfb, xdotool or ImageMagick is missing.
set -u

ROWSCAN=${1:?usage: record_keys_test.sh ROWSCAN ROWSCAN_SHOT ROWSCAN_TRACE SHEET [WM_CLOSE]}
SHOT=${2:?}
TRACE=${3:?}
SHEET=${4:?}
WM_CLOSE=${5:-}
# shellcheck source=window_test_lib.sh
source "$(dirname "$0")/window_test_lib.sh" import compare

# start_viewer ARGS...: the window, found by its title, with the pointer on it (no window
# manager: keys go to the window under the pointer).
start_viewer() {
    "$ROWSCAN" "$@" 2>"$work/viewer.err" &
    viewer_pid=$!
    window=$(timeout 10 xdotool search --sync --onlyvisible --name '^rowscan' 2>/dev/null | head -n1)
    [ -n "$window" ] || fail "no rowscan window appeared"
    xdotool mousemove --window "$window" 20 20
    sleep 0.5
}

size() {
    xdotool getwindowgeometry "$window" | sed -n 's/.*Geometry: \([0-9]*x[0-9]*\).*/\1/p'
}

# The window's picture once it stands still: two captures a moment apart that agree.
capture() {
    local out=$1 differ=unknown
    for _ in $(seq 20); do
        import -window "$window" "$out" 2>/dev/null
        sleep 0.2
        import -window "$window" "$work/again.png" 2>/dev/null
        differ=$(differing_pixels "$out" "$work/again.png")
        [ "$differ" = 0 ] && return
    done
    fail "the window's picture does not stand still ($differ pixels change)"
}

# The recording's tokens, one a line, without its comments.
tokens() {
    sed 's/#.*//' "$1" | tr -s ' \t' '\n' | sed '/^$/d'
}

# same_as_shot NAME PICTURE SIZE SCRIPT [SHOT ARGS...]: PICTURE is what rowscan-shot draws.
same_as_shot() {
    local name=$1 picture=$2 wsize=$3 script=$4 differ
    shift 4
    printf '%s\n' "$script" | "$SHOT" "$@" --size "$wsize" "$work/shot.png" ||
        fail "$name: rowscan-shot failed on the recording"
    differ=$(differing_pixels "$picture" "$work/shot.png")
    [ "$differ" = 0 ] || fail "$name: $differ pixels differ from rowscan-shot of the recording"
    echo "$name at $wsize: identical"
}

# Checks a recording left by a window that ended: it replays, the cycle before the end is its
# last but one, and the last is Esc. Sets $all_but_esc.
check_ends_in_esc() {
    local name=$1 file=$2 last
    shift 2
    [ -s "$file" ] || fail "$name: no recording in $file"
    "$TRACE" "$@" <"$file" >"$work/trace" 2>"$work/trace.err" ||
        fail "$name: rowscan-trace refuses the recording: $(cat "$work/trace.err")"
    tail -n1 "$work/trace" | grep -q '^EXIT .* RC=0$' ||
        fail "$name: replayed, the viewer does not end through its exit: $(tail -n1 "$work/trace")"
    last=$(tokens "$file" | tail -n1)
    [ "$last" = 01 ] || fail "$name: the recording ends in $last, not Esc (01)"
    all_but_esc=$(tokens "$file" | sed '$d')
}

# --- keys, Esc: the pictures along the way ---------------------------------------------------
keys=$work/keys.txt
echo "an older file" >"$keys"
start_viewer --record-keys "$keys"
wsize=$(size)
xdotool keydown Down
sleep 1.2
xdotool keyup Down
capture "$work/after_down.png"
xdotool keydown Next
sleep 0.8
xdotool keyup Next
sleep 1.5  # it coasts to a stop
xdotool key Up Up Up
capture "$work/at_the_end.png"
[ "$(cat "$keys")" = "an older file" ] || fail "the recording was written before the window ended"
xdotool key Escape
wait_exit "$viewer_pid" 10
code=$?
viewer_pid=
[ "$code" = 0 ] || fail "Esc ended rowscan with $code"
check_ends_in_esc "Esc" "$keys"
# The keys got there: the grey Down, PgDn and Up (E0h, then their make codes).
for make in 50 51 48; do
    tokens "$keys" | grep -Eq "^$make(\*|$)" || fail "the recording holds no $make: $(head -c 400 "$keys")"
done
# The keys moved the picture, so the pictures below tell something.
printf '' | "$SHOT" --size "$wsize" "$work/top.png" || fail "rowscan-shot failed"
[ "$(differing_pixels "$work/top.png" "$work/after_down.png")" != 0 ] || fail "Down did not move the picture"
[ "$(differing_pixels "$work/after_down.png" "$work/at_the_end.png")" != 0 ] ||
    fail "PgDn did not move the picture"
same_as_shot "Down held and let go" "$work/after_down.png" "$wsize" \
    "$(tokens "$keys" | sed '/^D0/q')"
same_as_shot "PgDn, coasting, Up three times" "$work/at_the_end.png" "$wsize" "$all_but_esc"
# Comments say what it is, and a cycle a frame (about 70 a second) came to the count they give.
head -n1 "$keys" | grep -q '^# rowscan --record-keys: .* cycles (.* s), on the built-in sheet\.$' ||
    fail "the recording's first line: $(head -n1 "$keys")"

# --- a sheet file with a space in its name, SIGTERM, the replay line as written -------------
sheet="$work/my sheet.txt"
cp "$SHEET" "$sheet"
keys="$work/keys of a sheet.txt"
start_viewer --record-keys "$keys" "$sheet"
wsize=$(size)
xdotool keydown KP_3
sleep 0.7
xdotool keyup KP_3
sleep 1
capture "$work/sheet.png"
printf '' | "$SHOT" --sheet "$sheet" --size "$wsize" "$work/top.png" || fail "rowscan-shot failed"
[ "$(differing_pixels "$work/top.png" "$work/sheet.png")" != 0 ] || fail "PgDn did not move the sheet"
kill -TERM "$viewer_pid"
wait_exit "$viewer_pid" 10
code=$?
viewer_pid=
[ "$code" = 143 ] || fail "SIGTERM ended rowscan with $code, not 143"
check_ends_in_esc "SIGTERM" "$keys" --sheet "$sheet"
same_as_shot "a sheet file, ended by SIGTERM" "$work/sheet.png" "$wsize" "$all_but_esc" --sheet "$sheet"
replay=$(sed -n 's/^# Replay: //p' "$keys")
[ -n "$replay" ] || fail "no replay line in the recording"
# The trace on standard output; how the sheet was read (its note) goes to standard error.
(cd / && PATH="$(dirname "$TRACE"):$PATH" && eval "$replay") >"$work/replayed" 2>"$work/replay-told" ||
    fail "the replay line fails: $replay: $(head -n3 "$work/replay-told")"
cmp -s "$work/replayed" "$work/trace" || fail "the replay line traces otherwise: $replay"

# --- a close, as a window manager sends it ---------------------------------------------------
closed="not checked (no wm_close)"
if [ -n "$WM_CLOSE" ]; then
    keys=$work/closed.txt
    start_viewer --record-keys "$keys"
    xdotool keydown Next
    sleep 0.3
    "$WM_CLOSE" "$window" || fail "could not send the close request"
    wait_exit "$viewer_pid" 10
    code=$?
    viewer_pid=
    xdotool keyup Next
    [ "$code" = 0 ] || fail "closing the window ended rowscan with $code"
    check_ends_in_esc "closed" "$keys"
    closed="ends in Esc"
fi

# --- a new sheet ends the recording -----------------------------------------------------------
keys=$work/watched.txt
cp "$SHEET" "$work/watched sheet.txt"
start_viewer --watch --record-keys "$keys" "$work/watched sheet.txt"
xdotool keydown Down
sleep 0.3
xdotool keyup Down
printf 'Another sheet\n' >"$work/watched sheet.txt"
for _ in $(seq 50); do
    grep -q 'started again' "$work/viewer.err" && break
    sleep 0.1
done
grep -q "rowscan: the viewer started again on a new sheet: .*watched.txt holds the keys up to here" \
    "$work/viewer.err" || fail "no word that the recording ended at the new sheet"
xdotool key Escape
wait_exit "$viewer_pid" 10
code=$?
viewer_pid=
[ "$code" = 0 ] || fail "Esc ended the watching rowscan with $code"
tail -n2 "$keys" | grep -q '^# The viewer started again here on a new sheet' ||
    fail "the recording does not end with the note of the new sheet: $(tail -n2 "$keys")"
[ "$(tokens "$keys" | tail -n1)" != 01 ] || fail "the Esc of the second run was recorded"
cp "$SHEET" "$work/watched sheet.txt"
"$TRACE" --sheet "$work/watched sheet.txt" <"$keys" | tail -n1 | grep -qx END ||
    fail "the first run's recording does not replay to its end"

# --- a FILE that cannot be written, before any window ----------------------------------------
for bad in "$work" "$work/no such folder/keys.txt" "$SHEET"; do
    case "$bad" in "$SHEET") args=("$SHEET") ;; *) args=() ;; esac
    message=$(timeout 10 "$ROWSCAN" --record-keys "$bad" "${args[@]}" 2>&1 >/dev/null)
    code=$?
    # How the sheet was read (a CP437 sheet's note) comes before the refusal.
    message=$(grep -v '^[^ ]*: note: ' <<<"$message")
    [ "$code" = 1 ] || fail "--record-keys $bad: exit status $code, not 1"
    case "$message" in
        "rowscan: --record-keys "*": "*) ;;
        *) fail "--record-keys $bad: $message" ;;
    esac
    echo "--record-keys $bad: $message"
done
[ -d "$work/no such folder" ] && fail "a folder was made for the recording"

echo "PASS: recordings replay to the window's pictures; close $closed"
