#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Checks who includes whom, by the table in docs/ARCHITECTURE.md ("Who includes whom"): each
# folder's C++ files may include the project headers its row lists, and nothing else of the
# project. Names each include that breaks the rules, and fails if there is one.
#   scripts/check_includes.sh [ROOT]    (ROOT: the tree to check; default this one)
#
# The table's rows are read by their backticked paths (only a backticked word holding a '/' is
# a path): the first cell names what the row holds, folders (`emu/`) or files
# (`host/render/vga_screen.h`), with `{a,b}` for several; the second the headers they may
# include, folders or files. A folder is the headers directly in it: `emu/` is the chips, not
# emu/native/. A folder's own headers are always allowed, and an include without a folder
# ("render.h") is of its own files. A file's row holds it instead of its folder's. A row whose
# second cell begins with "any" may include anything, and holds its folders' subfolders too. A
# folder of C++ that no row names fails: a new folder gets its row.
set -euo pipefail
cd "${1:-$(dirname "$0")/..}"
table_file=docs/ARCHITECTURE.md

# The rule rows as "KEY<TAB>ALLOWED ...", one per key, the braces expanded.
rules=$(awk '
  /^## / { in_section = ($0 == "## Who includes whom") }
  in_section && /^\|/ {
    n = split($0, cell, "|")
    if (n < 4 || cell[2] ~ /^ *-+ *$/ || cell[2] ~ /^ *folder *$/) next
    keys = paths(cell[2])
    if (keys == "") next
    m = split(keys, key, " ")
    if (cell[3] ~ /^ *[Aa]ny/) {
      for (i = 1; i <= m; i++) print key[i] "\t*"
      next
    }
    allowed = paths(cell[3])
    for (i = 1; i <= m; i++) print key[i] "\t" allowed
  }
  # The backticked paths of a cell, braces expanded, separated by spaces.
  function paths(text,    out, word, head, tail, alt, k, count) {
    out = ""
    while (match(text, /`[^`]*`/)) {
      word = substr(text, RSTART + 1, RLENGTH - 2)
      text = substr(text, RSTART + RLENGTH)
      if (word !~ /\//) continue
      if (match(word, /\{[^}]*\}/)) {
        head = substr(word, 1, RSTART - 1)
        tail = substr(word, RSTART + RLENGTH)
        count = split(substr(word, RSTART + 1, RLENGTH - 2), alt, ",")
        for (k = 1; k <= count; k++) out = out " " head alt[k] tail
      } else {
        out = out " " word
      }
    }
    return substr(out, 2)
  }
' "$table_file")
[ -n "$rules" ] || { echo "$table_file: no include table under '## Who includes whom'" >&2; exit 2; }

declare -A allowed_by
free=()
while IFS=$'\t' read -r key allowed; do
  if [[ "$key" == */ ]]; then
    [ -d "$key" ] || { echo "$table_file: the include table names $key, which is no folder" >&2; exit 2; }
  else
    [ -f "$key" ] || { echo "$table_file: the include table names $key, which is no file" >&2; exit 2; }
  fi
  if [ "$allowed" = "*" ]; then
    free+=("$key")
    continue
  fi
  allowed_by[$key]=$allowed
done <<<"$rules"

broken=0
while read -r file; do
  folder=$(dirname "$file")/
  if [ -n "${allowed_by[$file]+set}" ]; then
    rule=$file
  elif [ -n "${allowed_by[$folder]+set}" ]; then
    rule=$folder
  else
    named=0
    for key in "${free[@]}"; do
      if [[ "$key" == */ ]]; then
        [[ "$folder" == "$key"* ]] && named=1
      else
        [ "$file" = "$key" ] && named=1
      fi
    done
    if [ "$named" = 0 ]; then
      echo "$file: its folder $folder has no row in the include table ($table_file)" >&2
      broken=1
    fi
    continue
  fi
  read -r -a allowed <<<"${allowed_by[$rule]}"
  while IFS=: read -r line header; do
    [[ "$header" == */* ]] || continue
    ok=0
    for path in "$folder" "${allowed[@]}"; do
      if [[ "$path" == */ ]]; then
        [ "${header%/*}/" = "$path" ] && ok=1
      else
        [ "$header" = "$path" ] && ok=1
      fi
    done
    if [ "$ok" = 0 ]; then
      echo "$file:$line: includes $header, which $rule may not ($table_file)" >&2
      broken=1
    fi
  done < <(grep -n '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "$file" |
           sed 's/^\([0-9]*\):[^"]*"\([^"]*\)".*/\1:\2/')
done < <(git ls-files --cached --others --exclude-standard -- '*.cpp' '*.h' |
         while read -r f; do [ -f "$f" ] && echo "$f"; done)
exit "$broken"
