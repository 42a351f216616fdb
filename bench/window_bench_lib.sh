# SPDX-License-Identifier: MIT
# shellcheck shell=bash
# What the window's figures share: Xvfb and xdotool checked for (exit 1 without them), a scratch
# folder in $work, the viewer's pid to be set in $viewer_pid (killed on exit), and a private
# Xvfb as $DISPLAY.

for tool in Xvfb xdotool; do
    command -v "$tool" >/dev/null 2>&1 || { echo "$tool is not installed (Debian: xvfb, xdotool)"; exit 1; }
done

# shellcheck source=../scripts/xvfb.sh
source "$(dirname "${BASH_SOURCE[0]}")/../scripts/xvfb.sh"

work=$(mktemp -d)
viewer_pid=
cleanup() {
    [ -n "$viewer_pid" ] && kill -KILL "$viewer_pid" 2>/dev/null
    xvfb_stop
    rm -rf "$work"
}
trap cleanup EXIT

xvfb_start "$work" || exit 1
