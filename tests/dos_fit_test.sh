#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The build refuses a sheet that leaves ROWSCAN.COM no room in its 64 KiB segment, and names the
# largest sheet that would fit; that sheet then builds, and one byte more does not. rowscan-pack
# holds as many rows as that, says so in rows, packs the largest sheet into the very program the
# build links for it, and with --lenient packs the rows that fit.
#   dos_fit_test.sh SOURCE_DIR WORK_DIR GENERATOR C_COMPILER CXX_COMPILER ROWSCAN-PACK
set -euo pipefail
source_dir=$1 work=$2 generator=$3 cc=$4 cxx=$5 pack=$6

rm -rf "$work"
mkdir -p "$work"
build=$work/build

# A sheet of exactly N bytes: full rows of 80, then a last row without a newline.
make_sheet() {
  local bytes=$1 file=$2
  awk -v n="$bytes" 'BEGIN {
    row = ""; for (i = 0; i < 80; i++) row = row sprintf("%c", 33 + i % 90);
    for (done = 0; done + 80 <= n; done += 80) print row;
    if (n > done) printf "%s", substr(row, 1, n - done);
  }' >"$file"
}

configure_and_build() {
  cmake -S "$source_dir" -B "$build" -G "$generator" -DCMAKE_C_COMPILER="$cc" \
        -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DROWSCAN_SHEET="$1" >/dev/null
  local status=0
  cmake --build "$build" --target rowscan_com >"$work/raw.log" 2>&1 || status=$?
  # CMake wraps its messages; one line of words is easier to search.
  tr -s ' \n' '  ' <"$work/raw.log" >"$work/build.log"
  return $status
}

make_sheet 64000 "$work/big.txt"
if configure_and_build "$work/big.txt"; then
  echo "FAIL: a 64,000-byte sheet built"; exit 1
fi
message=$(grep -o "ROWSCAN.COM does not fit its 64 KiB segment: the sheet is [0-9]* bytes; the largest sheet that fits is [0-9]* bytes" "$work/build.log" || true)
if [ -z "$message" ]; then
  echo "FAIL: no clear message in the build's output:"; cat "$work/raw.log"; exit 1
fi
echo "$message"
[[ $message =~ the\ sheet\ is\ ([0-9]+)\ bytes.*fits\ is\ ([0-9]+)\ bytes ]]
if [ "${BASH_REMATCH[1]}" != 64000 ]; then
  echo "FAIL: the message names a sheet of ${BASH_REMATCH[1]} bytes, not 64000"; exit 1
fi
largest=${BASH_REMATCH[2]}
if [ -e "$build/bin/ROWSCAN.COM" ]; then
  echo "FAIL: the oversized ROWSCAN.COM was left behind"; exit 1
fi
rows=$((largest / 80))
if "$pack" "$work/big.txt" -o "$work/ROWSCAN.COM" 2>"$work/pack.log"; then
  echo "FAIL: rowscan-pack packed the 64,000-byte sheet"; exit 1
fi
if ! grep -qF "big.txt:$((rows + 1)):1: warning: shows rows 1-$rows of 800: ROWSCAN.COM has room for no more" "$work/pack.log"; then
  echo "FAIL: rowscan-pack does not say the $rows rows the build holds:"; cat "$work/pack.log"; exit 1
fi

make_sheet "$largest" "$work/largest.txt"
if ! configure_and_build "$work/largest.txt"; then
  echo "FAIL: the named largest sheet ($largest bytes) does not build:"; cat "$work/raw.log"; exit 1
fi
grep -q "; 0 bytes of the segment to spare" "$work/build.log" || { cat "$work/raw.log"; exit 1; }
"$pack" "$work/largest.txt" -o "$work/PACKED.COM"
cmp "$work/PACKED.COM" "$build/bin/ROWSCAN.COM" || { echo "FAIL: rowscan-pack's program is not the build's"; exit 1; }

make_sheet $((largest + 1)) "$work/one_more.txt"
if configure_and_build "$work/one_more.txt"; then
  echo "FAIL: a sheet of $((largest + 1)) bytes built"; exit 1
fi
grep -q "the largest sheet that fits is $largest bytes" "$work/build.log" || { cat "$work/raw.log"; exit 1; }
if "$pack" "$work/one_more.txt" -o "$work/PACKED.COM" 2>"$work/pack.log"; then
  echo "FAIL: rowscan-pack packed a sheet of $((largest + 1)) bytes"; exit 1
fi
grep -qF "one_more.txt:$((rows + 1)):1: warning: shows rows 1-$rows of $((rows + 1))" "$work/pack.log" || { cat "$work/pack.log"; exit 1; }
# What fits of it, packed with --lenient, is the program of its first rows.
"$pack" "$work/one_more.txt" --lenient -o "$work/LENIENT.COM" 2>/dev/null
make_sheet $((rows * 80)) "$work/rows.txt"
"$pack" "$work/rows.txt" -o "$work/ROWS.COM"
cmp "$work/LENIENT.COM" "$work/ROWS.COM" || { echo "FAIL: --lenient did not pack the $rows rows that fit"; exit 1; }
echo "PASS: the largest sheet is $largest bytes ($rows rows), for the build and rowscan-pack alike"
rm -rf "$work"
