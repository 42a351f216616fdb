#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Makes docs/tour.webp, the README's animated recording of the built-in sheet: rowscan-record of
# a short key script, lossless, at the VGA's 70 frames a second, under a megabyte.
#   scripts/readme_recording.sh [BUILD_DIR]     (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
record=$build/bin/rowscan-record
[ -x "$record" ] || { echo "no $record: build it first (cmake --build $build --target rowscan-record)" >&2; exit 1; }
# A second and a half still; PgDn held 20 frames (it speeds up a scanline a frame every second
# frame) and let go (it coasts to a stop); half a second; PgUp the same way, which coasts back to
# the very first frame, so the loop has no seam; half a second.
"$record" -o docs/tour.webp <<'SCRIPT'
00*105
51*20 D1*60
00*36
49*20 C9*60
00*35
SCRIPT
size=$(stat -c %s docs/tour.webp)
echo "docs/tour.webp: $size bytes"
[ "$size" -lt 1000000 ] || { echo "docs/tour.webp is over a megabyte" >&2; exit 1; }
