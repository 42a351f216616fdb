#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# clang-tidy by .clang-tidy over the host code, every file at once, every finding an error.
#   scripts/tidy.sh [BUILD]    BUILD: a configured build folder (default: build)
# The files and their flags come from BUILD/compile_commands.json, which every configure writes.
# The real-mode compiles of the viewer core (-m16) and the generated sources are left out: the
# first are the same files as their host compiles, the second are the converters' output.
# Compiler warnings are the build's to report (-w here), so only tidy's own checks speak.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$(cd "${1:-$root/build}" 2>/dev/null && pwd) || {
  echo "tidy: ${1:-$root/build}: no such build folder (./rowscan.sh test or cmake --preset dev makes one)" >&2
  exit 1
}
database=$build/compile_commands.json
[ -f "$database" ] || { echo "tidy: $database is missing: configure $build again" >&2; exit 1; }
clang_tidy=${CLANG_TIDY:-clang-tidy}
command -v "$clang_tidy" >/dev/null || { echo "tidy: $clang_tidy is not installed (Debian package clang-tidy)" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# CMake writes one entry per compile, its braces alone on their lines.
awk '
  BEGIN { print "["; n = 0 }
  /^\{/ { entry = ""; inside = 1 }
  inside { line = $0; sub(/^\},?$/, "}", line); entry = entry line "\n" }
  /^\},?$/ { inside = 0; if (entry !~ / -m16 /) { if (n++) printf ","; printf "%s", entry } }
  END { print "]" }
' "$database" >"$work/compile_commands.json"
sed -n 's/^ *"file": "\(.*\)",\{0,1\}$/\1/p' "$work/compile_commands.json" |
  grep "^$root/" | grep -v "^$build/" | sort -u >"$work/files"
[ -s "$work/files" ] || { echo "tidy: no host sources in $database" >&2; exit 1; }

mkdir "$work/logs"
export clang_tidy work
# shellcheck disable=SC2016
xargs -a "$work/files" -P "$(nproc)" -I{} sh -c '
  log="$work/logs/$(echo "$1" | tr / _)"
  "$clang_tidy" -p "$work" --quiet --extra-arg=-w "$1" >"$log" 2>&1 || mv "$log" "$log.failed"
' _ {} || true

failed=$(find "$work/logs" -name '*.failed' | sort)
files=$(wc -l <"$work/files")
if [ -n "$failed" ]; then
  # shellcheck disable=SC2086
  grep -hv -e '^[0-9]* warnings\? generated\.$' -e '^[0-9]* warnings\? and [0-9]* errors\? generated\.$' \
    -e '^Error while processing ' $failed >&2 || true
  echo "tidy: findings in $(echo "$failed" | wc -l) of $files files" >&2
  exit 1
fi
echo "tidy: $files files, no findings"
