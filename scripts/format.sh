#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Lays out the C++ sources by .clang-format.
#   scripts/format.sh            rewrites every file that differs
#   scripts/format.sh --check    changes nothing; fails naming each line that differs
# The files are the repository's C++ sources, tracked or new (not ignored). Exits 77 (skipped)
# where clang-format is not installed, unless ROWSCAN_REQUIRE_LINT=1 (CI) makes that a failure.
set -euo pipefail
cd "$(dirname "$0")/.."

clang_format=${CLANG_FORMAT:-clang-format}
if ! command -v "$clang_format" >/dev/null 2>&1; then
  if [ "${ROWSCAN_REQUIRE_LINT:-0}" = 1 ]; then
    echo "format: $clang_format is not installed" >&2; exit 1
  fi
  echo "format: $clang_format is not installed; the layout is not checked" >&2; exit 77
fi

mapfile -t files < <(git ls-files --cached --others --exclude-standard -- '*.cpp' '*.h' |
                     while read -r f; do [ -f "$f" ] && echo "$f"; done)
[ ${#files[@]} -gt 0 ] || { echo "format: no C++ sources found (not a git checkout?)" >&2; exit 1; }

case "${1:-}" in
  "") "$clang_format" -i "${files[@]}" ;;
  --check) "$clang_format" --dry-run --Werror "${files[@]}" ;;
  *) echo "usage: $0 [--check]" >&2; exit 2 ;;
esac
