#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# rowscan-sheet(5), the one home of the sheet format, names every encoding of the reader's table,
# as the build reads it from authoring/encodings.cpp (cmake/encodings.cmake); every other page
# that tells of --encoding points at it for the names.
#   encodings_documented_test.sh SOURCE_DIR NAME...
set -euo pipefail
source_dir=$1
shift
failed=0
for page in "$source_dir"/docs/man/*.[1-9]; do
  grep -q -- 'encoding' "$page" || continue
  if [ "$(basename "$page")" != rowscan-sheet.5 ]; then
    if ! grep -Eq '^\.BR rowscan(\\)?-sheet \(5\)' "$page"; then
      echo "$(basename "$page"): tells of --encoding without pointing at rowscan-sheet(5)" >&2
      failed=1
    fi
    continue
  fi
  for name in "$@"; do
    # troff writes a hyphen as \- or -.
    pattern="^\.BR? ${name//-/(\\\\)?-}( |$)"
    if ! grep -Eq "$pattern" "$page"; then
      echo "$(basename "$page"): does not name the encoding $name" >&2
      failed=1
    fi
  done
done
[ "$failed" = 0 ] && echo PASS
exit "$failed"
