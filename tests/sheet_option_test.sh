#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The build's sheet options as an author uses them: an encoding named with a sheet holds while that
# sheet stays; a new sheet named without one is read as auto, not in the encoding the last one
# needed; ROWSCAN_SHEET empty is the built-in sheet again; an unknown encoding stops the
# configure. Each step converts the sheet the way the build does.
#   sheet_option_test.sh SOURCE_DIR WORK_DIR GENERATOR C_COMPILER CXX_COMPILER
set -euo pipefail
source_dir=$1 work=$2 generator=$3 cc=$4 cxx=$5
rm -rf "$work"
mkdir -p "$work"
build=$work/build
fail() { echo "FAIL: $*"; cat "$work/log" 2>/dev/null; exit 1; }

# The same rows twice: in CP437 bytes, and in UTF-8, whose box characters take three bytes each, so
# that read as CP437 its rows would be too long.
printf '\xc9%s\xbb\n' "$(printf '\xcd%.0s' $(seq 78))" >"$work/cp437.txt"
printf '\xe2\x95\x94%s\xe2\x95\x97\n' "$(printf '\xe2\x95\x90%.0s' $(seq 78))" >"$work/utf8.txt"

configure() {
  cmake -S "$source_dir" -B "$build" -G "$generator" -DCMAKE_C_COMPILER="$cc" -DCMAKE_CXX_COMPILER="$cxx" \
        "$@" >"$work/log" 2>&1
}
convert() { cmake --build "$build" --target rowscan_sheet_data >"$work/log" 2>&1; }
converted_from() { head -n1 "$build/generated/sheet_data.cpp"; }

configure -DROWSCAN_SHEET="$work/cp437.txt" -DROWSCAN_SHEET_ENCODING=cp437 || fail "configure with cp437"
convert || fail "the CP437 sheet named with its encoding"
configure || fail "a plain configure"
grep -q "encoding cp437" "$work/log" || fail "a plain configure forgot the encoding named with the sheet"
convert || fail "the CP437 sheet after a plain configure"

configure -DROWSCAN_SHEET="$work/utf8.txt" || fail "configure with a new sheet"
grep -q "utf8.txt (encoding auto)" "$work/log" || fail "the new sheet is not read as auto"
convert || fail "the UTF-8 sheet was read in the encoding of the sheet before it"
[[ $(converted_from) == *"from utf8.txt;"* ]] || fail "the build converted $(converted_from)"

configure -DROWSCAN_SHEET= || fail "configure with an empty ROWSCAN_SHEET"
convert || fail "the built-in sheet"
[[ $(converted_from) == *"from sheet.txt;"* ]] || fail "ROWSCAN_SHEET= is not the built-in sheet: $(converted_from)"

if configure -DROWSCAN_SHEET_ENCODING=ebcdic; then fail "an unknown encoding was taken"; fi
# CMake wraps its messages; one line of words is easier to search.
tr -s ' \n' '  ' <"$work/log" | grep -q "unknown encoding 'ebcdic' (use auto, utf-8, cp437, latin-1, windows-1252, iso-8859-2, koi8-r, mac-roman, utf-16, utf-32, windows-1251, cp737, cp775, cp850, cp851, cp852, cp855, cp857, cp858, cp860, cp861, cp862, cp863, cp865, cp866, cp869 or cp1125)" ||
  fail "no clear message for ebcdic"

# A plain sheet's attribute, in the grammar of the programs' --attribute.
for attribute in "white-on-blue 0x1f" "1F 0x1f" "light-grey 0x7" "8e 0x8e"; do
  read -r given value <<<"$attribute"
  configure -DROWSCAN_SHEET_ATTRIBUTE="$given" || fail "configure with the attribute $given"
  grep -q "A plain sheet's attribute: $value ($given)" "$work/log" || fail "the attribute $given is not $value"
done
for attribute in pink white-on-yellow 123; do
  if configure -DROWSCAN_SHEET_ATTRIBUTE="$attribute"; then fail "the attribute $attribute was taken"; fi
  tr -s ' \n' '  ' <"$work/log" | grep -q "ROWSCAN_SHEET_ATTRIBUTE: bad attribute '$attribute'" ||
    fail "no clear message for the attribute $attribute"
done
echo PASS
rm -rf "$work"
