#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# How long a first `./rowscan.sh run` takes in a fresh checkout: from its start to the viewer's
# window, on a private Xvfb and on the CPUs given (by taskset; "0,1" is a 2-core machine). The
# window is closed once it is there. A measurement, not a test.
#   bench/first_run.sh CHECKOUT [CPUS] [WORDS...]     (CPUS: default 0,1; WORDS: default "run")
set -euo pipefail
checkout=$(cd "$1" && pwd)
cpus=${2:-0,1}
shift $(($# >= 2 ? 2 : 1))
words=("$@")
[ ${#words[@]} -gt 0 ] || words=(run)
[ ! -e "$checkout/build" ] || { echo "first_run: $checkout/build exists: not a first run" >&2; exit 2; }

# shellcheck source=../scripts/xvfb.sh
source "$(dirname "$0")/../scripts/xvfb.sh"

work=$(mktemp -d)
run_pid=
cleanup() {
  [ -z "$run_pid" ] || kill -- -"$run_pid" 2>/dev/null || true
  xvfb_stop
  rm -rf "$work"
}
trap cleanup EXIT

xvfb_start "$work" 1024x768x24

start=$(date +%s.%N)
setsid taskset -c "$cpus" "$checkout/rowscan.sh" "${words[@]}" >"$work/run.log" 2>&1 &
run_pid=$!
until xdotool search --onlyvisible --name '^rowscan' >/dev/null 2>&1; do
  kill -0 "$run_pid" 2>/dev/null || { echo "first_run: the run ended without a window:" >&2; tail "$work/run.log" >&2; exit 1; }
  sleep 0.2
done
end=$(date +%s.%N)
echo "first run to the window on CPUs $cpus: $(echo "$end - $start" | bc) s"
