#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# A program rowscan-pack made, run in DOSBox as users run it, through the same checks as the
# ROWSCAN.COM the build links (dosbox_test.sh). Exits 77 (skipped) where DOSBox is missing.
#   dosbox_packed_test.sh ROWSCAN-PACK SHEET ROWSCAN-SHOT WORK_DIR [green|colour|look]
set -euo pipefail
pack=$1 sheet=$2 shot=$3 work=$4 shown=${5:-green}

rm -rf "$work"
mkdir -p "$work"
"$pack" "$sheet" -o "$work/PACKED.COM"
exec bash "$(dirname "$0")/dosbox_test.sh" "$work/PACKED.COM" "$shot" "$work/dosbox" "$sheet" "$shown"
