#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# rowscan-record's figures, and the ffmpeg command line's beside them in the same run. A
# measurement, not a test.
#   bench/record.sh [BUILD_DIR] [ONE_CPU] [FOUR_CPUS]      (default: build, 2, 2-5)
# 1. The built-in sheet's tour at each size of SIZES (default 720x540), in each format on one
#    core and on four (taskset, with --threads to match): source frames encoded a second and
#    that against real time (the VGA's 70.0866 a second), the file's size, the peak memory; for
#    WebM and MP4 the PSNR of every frame against the exact frames (an APNG of the same run).
# 2. The anchor: 300 frames of a scroll at 720x540, recorded by rowscan-record and, from the
#    same frames as raw RGB, by the ffmpeg command line with the same encoder settings (APNG at
#    ffmpeg's defaults), on one core and on four.
set -euo pipefail
build=${1:-build}
one=${2:-2}
four=${3:-2-5}
sizes=${SIZES:-720x540}
record=$build/bin/rowscan-record
compare=$build/bin/rowscan-record-compare
for tool in "$record" "$compare"; do
  [ -x "$tool" ] || { echo "record.sh: no $tool: build it first" >&2; exit 1; }
done
for tool in taskset ffmpeg bc; do
  command -v "$tool" >/dev/null || { echo "record.sh: needs $tool" >&2; exit 1; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Runs a command line on the CPUs $1, leaving "seconds peak_kb" in $work/time.
timed() {
  local cpus=$1
  shift
  /usr/bin/time -f '%e %M' -o "$work/time" taskset -c "$cpus" "$@"
}

rate() { echo "$1 / $2" | bc -l; }

# --help's lines are wrapped: read it as one.
frames=$("$record" --help | tr -s ' \n' '  ' | sed -n 's/.*for the built-in sheet \([0-9]*\) frames.*/\1/p')
echo "the tour: $frames frames; one core: CPU $one; four: CPUs $four"
printf '%-10s %-11s %5s %10s %8s %12s %10s  %s\n' size format cores "frames/s" "x real" bytes "peak KB" PSNR
for size in $sizes; do
  "$record" --tour --size "$size" -o "$work/exact.apng"  # the reference for the PSNR
  for format in apng webm webm-fast mp4 webp gif; do
    extension=${format%-fast}
    flags=()
    [ "$format" = webm-fast ] && flags=(--fast)
    for cores in 1 4; do
      cpus=$one
      [ "$cores" = 4 ] && cpus=$four
      out=$work/tour.$extension
      timed "$cpus" "$record" --tour --threads "$cores" "${flags[@]}" --size "$size" -o "$out"
      read -r seconds peak <"$work/time"
      psnr=
      if [ "$extension" = webm ] || [ "$extension" = mp4 ]; then
        psnr=$("$compare" "$work/exact.apng" "$out" | sed 's/.*psnr //')
      fi
      printf '%-10s %-11s %5d %10.0f %8.2f %12d %10d  %s\n' "$size" "$format" "$cores" \
        "$(rate "$frames" "$seconds")" "$(rate "$frames" "($seconds * 70.0866)")" \
        "$(stat -c %s "$out")" "$peak" "$psnr"
    done
  done
done

# The anchor: the same 300 frames through the ffmpeg command line.
script='00*10 50*290'
anchor_frames=300
echo "$script" | "$record" --size 720x540 -o "$work/anchor.apng"
ffmpeg -v error -y -i "$work/anchor.apng" -f rawvideo -pix_fmt rgb24 "$work/frames.rgb"
raw=(-v error -y -f rawvideo -pix_fmt rgb24 -s 720x540 -framerate 283220/4041
     -i "$work/frames.rgb")
echo
echo "300 frames of a scroll at 720x540: rowscan-record against ffmpeg on the same frames"
printf '%-6s %5s %12s %10s %12s %12s %10s %8s %8s\n' format cores "ours /s" bytes "ffmpeg /s" \
  bytes "time x" "bytes x" ""
for format in apng webm mp4 webp; do
  for cores in 1 4; do
    cpus=$one
    [ "$cores" = 4 ] && cpus=$four
    case $format in
      apng) settings=(-f apng -plays 0) ;;
      webm) settings=(-c:v libvpx-vp9 -pix_fmt yuv444p -deadline good -cpu-used 5 -b:v 0
                      -crf 44 -row-mt 1 -lag-in-frames 0 -threads "$cores") ;;
      mp4) settings=(-c:v libx264 -pix_fmt yuv444p -preset superfast -crf 20
                     -x264-params ref=16 -threads "$cores") ;;
      webp) settings=(-c:v libwebp_anim -lossless 1 -compression_level 0 -quality 0 -loop 0) ;;
    esac
    echo "$script" >"$work/script"
    timed "$cpus" "$record" --threads "$cores" --size 720x540 -o "$work/ours.$format" <"$work/script"
    read -r ours _ <"$work/time"
    timed "$cpus" ffmpeg "${raw[@]}" "${settings[@]}" "$work/theirs.$format"
    read -r theirs _ <"$work/time"
    our_bytes=$(stat -c %s "$work/ours.$format")
    their_bytes=$(stat -c %s "$work/theirs.$format")
    printf '%-6s %5d %12.0f %10d %12.0f %12d %10.2f %8.2f\n' "$format" "$cores" \
      "$(rate "$anchor_frames" "$ours")" "$our_bytes" "$(rate "$anchor_frames" "$theirs")" \
      "$their_bytes" "$(rate "$ours" "$theirs")" "$(rate "$our_bytes" "$their_bytes")"
  done
done
