#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The window's CPU cost beside DOSBox running ROWSCAN.COM, in one run: rowscan at 720x540, at its
# first size on a 1280x1024 screen (1080x810) and at 1920x1440; DOSBox 0.74 (machine=vgaonly) with
# no scaler (720x400), normal2x forced (1440x800) and normal3x forced (2160x1200). Each program
# runs on an X server of its own, so the server's CPU is the program's too; each figure is from
# a fresh start, the median of RUNS runs of SECONDS seconds:
#   rest    no key
#   down    Down held from the top (a scanline a frame: every frame a new picture)
#   pages   PgDn for 2 s, then PgUp and PgDn taking turns every 2 s (the view never reaches a stop)
# Then the ratios the window is held to: rowscan at its first size against DOSBox normal2x (the
# nearest pixel count), and at 1920x1440 against normal3x. A measurement, not a test.
#   bench/side_by_side.sh [BUILD_DIR]       (default: build)
#   SIDE_SECONDS (10), SIDE_RUNS (3); ROWSCAN=path measures another rowscan binary
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build}
rowscan=${ROWSCAN:-$build/bin/rowscan}
com=$build/bin/ROWSCAN.COM
seconds=${SIDE_SECONDS:-10}
runs=${SIDE_RUNS:-3}
hz=$(getconf CLK_TCK)

for tool in Xvfb xdotool dosbox; do
  command -v "$tool" >/dev/null 2>&1 || { echo "missing: $tool (Debian: xvfb xdotool dosbox)"; exit 1; }
done
[ -x "$rowscan" ] || { echo "no rowscan at $rowscan"; exit 1; }
[ -f "$com" ] || { echo "no ROWSCAN.COM at $com"; exit 1; }

# shellcheck source=../scripts/xvfb.sh
source "$here/scripts/xvfb.sh"

work=$(mktemp -d)
program_pid=
action_pid=
stop() {
  local pid
  for pid in "$action_pid" "$program_pid" "$XVFB_PID"; do
    [ -n "$pid" ] || continue
    kill "$pid" 2>/dev/null || continue
    for _ in $(seq 30); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -9 "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  action_pid='' program_pid='' XVFB_PID=''
}
trap 'stop; rm -rf "$work"' EXIT
trap 'exit 1' INT TERM

# source the DOSBox settings the run script uses, to change only the scaler
# shellcheck source=../scripts/dosbox_config.sh
source "$here/scripts/dosbox_config.sh"

# utime + stime of a process and all its threads, in clock ticks (the name may hold spaces).
cpu_ticks() { sed 's/.*) //' "/proc/$1/stat" | awk '{ print $12 + $13 }'; }

start_xvfb() { xvfb_start "$work" "$1x24" >&2; }

wait_geometry() {
  local window=$1 size=$2
  for _ in $(seq 100); do
    xdotool getwindowgeometry "$window" 2>/dev/null | grep -q "Geometry: $size\$" && return 0
    sleep 0.1
  done
  echo "window $window never became $size: $(xdotool getwindowgeometry "$window" 2>&1 | tr '\n' ' ')" >&2
  return 1
}

# start_rowscan SIZE: SIZE "first" keeps the size it opens at on a 1280x1024 screen.
start_rowscan() {
  local size=$1 window
  if [ "$size" = first ]; then start_xvfb 1280x1024 || return 1; else start_xvfb 2560x1600 || return 1; fi
  "$rowscan" 2>/dev/null &
  program_pid=$!
  window=$(timeout 20 xdotool search --sync --onlyvisible --name '^rowscan$' 2>/dev/null | head -n1)
  [ -n "$window" ] || { echo "no rowscan window" >&2; return 1; }
  if [ "$size" != first ]; then
    xdotool windowsize "$window" "${size%x*}" "${size#*x}"
    wait_geometry "$window" "$size" || return 1
  fi
  xdotool mousemove --window "$window" 20 20
}

# start_dosbox SCALER: none, normal2x or normal3x.
start_dosbox() {
  local scaler=$1 window
  start_xvfb 2560x1600 || return 1
  mkdir -p "$work/c" "$work/home"
  cp "$com" "$work/c/ROWSCAN.COM"
  dosbox_write_config "$work/c" "$work/dosbox.conf"
  [ "$scaler" = none ] || sed -i "s/^scaler=none\$/scaler=$scaler forced/" "$work/dosbox.conf"
  HOME=$work/home SDL_AUDIODRIVER=dummy dosbox -conf "$work/dosbox.conf" >/dev/null 2>&1 &
  program_pid=$!
  window=
  for _ in $(seq 200); do
    window=$(xdotool search --onlyvisible --pid "$program_pid" 2>/dev/null | head -n1 || true)
    [ -n "$window" ] || window=$(xdotool search --onlyvisible --name DOSBox 2>/dev/null | head -n1 || true)
    [ -n "$window" ] && break
    sleep 0.2
  done
  [ -n "$window" ] || { echo "no DOSBox window" >&2; return 1; }
  case $scaler in
    none) wait_geometry "$window" 720x400 ;;
    normal2x) wait_geometry "$window" 1440x800 ;;
    normal3x) wait_geometry "$window" 2160x1200 ;;
  esac
  xdotool mousemove 300 200
}

rest() { sleep "$seconds"; }
down() { xdotool keydown Down; sleep "$seconds"; xdotool keyup Down; }
pages() {
  local key=Next left=$seconds
  while [ "$left" -gt 0 ]; do
    xdotool keydown "$key"; sleep 2; xdotool keyup "$key"
    [ "$key" = Next ] && key=Prior || key=Next
    left=$((left - 2))
  done
}

# measure CONFIG SCENARIO: adds "CONFIG SCENARIO program_percent server_percent" to the results.
# (Not in a subshell: the exit trap must know what is running.)
measure() {
  local config=$1 scenario=$2 p0 x0 p1 x1 started=
  # A program that does not come up (on a loaded machine) gets a second start.
  for _ in 1 2; do
    case $config in
      rowscan-*) start_rowscan "${config#rowscan-}" && started=1 ;;
      dosbox-*) start_dosbox "${config#dosbox-}" && started=1 ;;
    esac
    [ -n "$started" ] && break
    stop
  done
  [ -n "$started" ] || { echo "$config did not start twice: no figure for this run" >&2; return 0; }
  sleep 2  # past start-up: the sheet is on screen, DOSBox has settled
  p0=$(cpu_ticks "$program_pid") x0=$(cpu_ticks "$XVFB_PID")
  "$scenario" &
  action_pid=$!
  wait "$action_pid" || true
  action_pid=
  p1=$(cpu_ticks "$program_pid") x1=$(cpu_ticks "$XVFB_PID")
  stop
  awk -v c="$config" -v n="$scenario" -v p=$((p1 - p0)) -v x=$((x1 - x0)) -v hz="$hz" -v s="$seconds" \
    'BEGIN { printf "%s %s %.2f %.2f\n", c, n, 100 * p / hz / s, 100 * x / hz / s }' >>"$work/results"
}

configs=(rowscan-720x540 rowscan-first rowscan-1920x1440 dosbox-none dosbox-normal2x dosbox-normal3x)
scenarios=(rest down pages)
: >"$work/results"
for run in $(seq "$runs"); do
  for scenario in "${scenarios[@]}"; do
    for config in "${configs[@]}"; do
      measure "$config" "$scenario"
      echo "run $run/$runs: $(tail -n1 "$work/results")" >&2
    done
  done
done

label() {
  case $1 in
    rowscan-720x540) echo "rowscan 720x540" ;;
    rowscan-first) echo "rowscan 1080x810 (first size)" ;;
    rowscan-1920x1440) echo "rowscan 1920x1440" ;;
    dosbox-none) echo "DOSBox no scaler 720x400" ;;
    dosbox-normal2x) echo "DOSBox normal2x 1440x800" ;;
    dosbox-normal3x) echo "DOSBox normal3x 2160x1200" ;;
  esac
}

# Medians over the runs, of the program, its server and their sum (each taken on its own).
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
figure() {  # CONFIG SCENARIO FIELD(1 program, 2 server, 3 sum)
  awk -v c="$1" -v s="$2" -v f="$3" '$1 == c && $2 == s { print f == 3 ? $3 + $4 : $(f + 2) }' "$work/results" | median
}

echo "CPU, % of a core: program + its X server (Xvfb), median of $runs runs of $seconds s each"
printf '%-30s' ""
for scenario in "${scenarios[@]}"; do printf '  %-22s' "$scenario"; done
echo
for config in "${configs[@]}"; do
  printf '%-30s' "$(label "$config")"
  for scenario in "${scenarios[@]}"; do
    printf '  %5.1f + %4.1f = %5.1f%%   ' "$(figure "$config" "$scenario" 1)" "$(figure "$config" "$scenario" 2)" \
      "$(figure "$config" "$scenario" 3)"
  done
  echo
done
echo "ratios (program + server against program + server):"
for scenario in "${scenarios[@]}"; do
  awk -v s="$scenario" -v a="$(figure rowscan-first "$scenario" 3)" -v b="$(figure dosbox-normal2x "$scenario" 3)" \
    -v c="$(figure rowscan-1920x1440 "$scenario" 3)" -v d="$(figure dosbox-normal3x "$scenario" 3)" 'BEGIN {
      printf "  %-6s rowscan first size / DOSBox normal2x = %.2f (goal <= 0.25 scrolling);", s, (b > 0 ? a / b : 0)
      printf " rowscan 1920x1440 / DOSBox normal3x = %.2f (goal <= 0.50 scrolling)\n", (d > 0 ? c / d : 0) }'
done
