#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# rowscan-record's figures for the built-in sheet's tour, in each format at 720x540 and
# 1440x1080, on one core (taskset): source frames encoded a second and that against real time
# (the VGA's 70.0866 a second), the file's size, the peak memory; for WebM and MP4 the PSNR of
# every frame against the exact frames (an APNG of the same run). A measurement, not a test.
#   bench/record.sh [BUILD_DIR] [CPU]        (default: build, CPU 2)
set -euo pipefail
build=${1:-build}
cpu=${2:-2}
record=$build/bin/rowscan-record
compare=$build/bin/rowscan-record-compare
for tool in "$record" "$compare"; do
  [ -x "$tool" ] || { echo "record.sh: no $tool: build it first" >&2; exit 1; }
done
command -v taskset >/dev/null || { echo "record.sh: needs taskset (util-linux)" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# --help's lines are wrapped: read it as one.
frames=$("$record" --help | tr -s ' \n' '  ' | sed -n 's/.*for the built-in sheet \([0-9]*\) frames.*/\1/p')
echo "the tour: $frames frames; one core (CPU $cpu)"
printf '%-10s %-6s %10s %9s %12s %10s  %s\n' size format "frames/s" "x real" "bytes" "peak KB" "PSNR"
for size in 720x540 1440x1080; do
  for format in apng webm mp4 webp gif; do  # the exact APNG first: the PSNR is taken against it
    out=$work/tour-$size.$format
    /usr/bin/time -f '%e %M' -o "$work/time" taskset -c "$cpu" "$record" --tour --size "$size" -o "$out"
    read -r seconds peak <"$work/time"
    psnr=
    if [ "$format" = webm ] || [ "$format" = mp4 ]; then
      psnr=$("$compare" "$work/tour-$size.apng" "$out" | sed 's/.*psnr //')
    fi
    printf '%-10s %-6s %10.0f %9.2f %12d %10d  %s\n' "$size" "$format" \
      "$(echo "$frames / $seconds" | bc -l)" "$(echo "$frames / $seconds / 70.0866" | bc -l)" \
      "$(stat -c %s "$out")" "$peak" "$psnr"
  done
  rm -f "$work"/tour-"$size".*
done
