#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The run script's words: --help prints the usage and succeeds, and a bad word or a missing sheet
# is refused before anything is installed or built (the build folder is never made).
#   run_script_test.sh ROWSCAN.SH WORK_DIR
set -euo pipefail
script=$1 work=$2
rm -rf "$work"
mkdir -p "$work"
export ROWSCAN_BUILD=$work/build
fail() { echo "FAIL: $*"; exit 1; }

for words in "--help" "-h" "help"; do
  # shellcheck disable=SC2086
  "$script" $words >"$work/out" 2>"$work/err" || fail "'$words' exits $?"
  grep -q "^usage: .* run \[SHEET\]" "$work/out" || fail "'$words' prints no usage"
  [ ! -s "$work/err" ] || fail "'$words' writes to stderr: $(cat "$work/err")"
done

mkdir "$work/a_directory"
while IFS='|' read -r words says; do
  status=0
  # shellcheck disable=SC2086
  (cd "$work" && "$script" $words) >"$work/out" 2>"$work/err" || status=$?
  [ "$status" -eq 2 ] || fail "'$words' exits $status, not 2"
  grep -qF "rowscan: $says" "$work/err" || fail "'$words' does not say '$says': $(cat "$work/err")"
  grep -q "^usage: " "$work/err" || fail "'$words' gives no usage"
  [ ! -e "$ROWSCAN_BUILD" ] || fail "'$words' made the build folder"
done <<'CASES'
frobnicate|unknown command 'frobnicate'
run a.txt b.txt|run takes one sheet at most
run dos a.txt b.txt|run takes one sheet at most
run missing.txt|missing.txt: no such sheet file
run dos missing.txt|missing.txt: no such sheet file
run a_directory|a_directory: a directory, not a sheet file
package now|package takes nothing more
--help more|--help takes nothing more
CASES
echo PASS
rm -rf "$work"
