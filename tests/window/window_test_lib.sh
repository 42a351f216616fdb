# SPDX-License-Identifier: MIT
# shellcheck shell=bash
# What the window's tests share. Source it with the tools the test needs (Xvfb and xdotool are
# always among them):
#   source window_test_lib.sh import compare
# It exits 77 (skipped) when one is missing; otherwise it leaves a scratch folder in $work, the
# viewer's pid to be set in $viewer_pid (killed on exit), and a private Xvfb as $DISPLAY.

for tool in Xvfb xdotool "$@"; do
    if ! command -v "$tool" >/dev/null 2>&1; then
        echo "SKIP: $tool is not installed (Debian: xvfb, xdotool, imagemagick)"
        exit 77
    fi
done

# In a sanitizer build, leaks in SDL's and Mesa's own libraries are not ours to report. Mesa's
# come from a driver it has unloaded again, so only the slow unwinder finds the frames that
# name it.
window_test_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
export LSAN_OPTIONS="suppressions=$window_test_root/scripts/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
export ASAN_OPTIONS="fast_unwind_on_malloc=0${ASAN_OPTIONS:+:$ASAN_OPTIONS}"

# shellcheck source=../../scripts/xvfb.sh
source "$window_test_root/scripts/xvfb.sh"

work=$(mktemp -d)
viewer_pid=
cleanup() {
    [ -n "$viewer_pid" ] && kill -KILL "$viewer_pid" 2>/dev/null
    xvfb_stop
    rm -rf "$work"
}
trap cleanup EXIT

fail() {
    echo "FAIL: $*"
    [ -s "$work/viewer.err" ] && sed 's/^/  rowscan: /' "$work/viewer.err"
    exit 1
}

xvfb_start "$work" || fail "no virtual display"

# Returns the process's exit code, or fails if it is still running after the timeout.
wait_exit() {
    local pid=$1 seconds=$2
    for _ in $(seq $((seconds * 10))); do
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
    done
    kill -0 "$pid" 2>/dev/null && fail "rowscan still running ${seconds}s after being told to end"
    wait "$pid"
}

# Pixels that differ between two screenshots.
differing_pixels() {
    compare -metric AE "$1" "$2" null: 2>&1 | cut -d' ' -f1
}
