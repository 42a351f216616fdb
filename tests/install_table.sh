#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Holds the README's table of what goes where to an installed prefix: every file installed is
# named by a row, and every path a row names is installed (or is one of ABSENT, the files of a
# part the build left out). In the table's first column each backticked word is a path under the
# prefix; a word without a slash lies in the folder of the word before it (`share/rowscan/A`,
# `B`), one that ends in a slash is a folder and names all under it, and `*` matches as in a glob.
#   install_table.sh README PREFIX [ABSENT...]
set -euo pipefail
readme=$1 prefix=$2
shift 2
absent=("$@")

# The first column of each row of the table that follows "What goes where".
rows=$(awk '/^What goes where/ { seek = 1; next }
            seek && /^\|/ { table = 1; if (++line > 2) print; next }
            table { exit }' "$readme" | cut -d'|' -f2)
[ -n "$rows" ] || { echo "install_table: $readme has no table of what goes where" >&2; exit 1; }

words=()
# shellcheck disable=SC2016 # the backticks are Markdown's
while IFS= read -r row; do
  folder=
  while IFS= read -r word; do
    [ -n "$word" ] || continue
    case "$word" in
      */) folder=${word%/} ;;
      */*) folder=$(dirname "$word") ;;
      *) word=$folder/$word ;;
    esac
    words+=("$word")
  done < <(grep -o '`[^`]*`' <<<"$row" | tr -d '`')
done <<<"$rows"

# Whether the path (under the prefix) is one the word names.
names() {
  local word=$1 path=$2
  case "$word" in
    */) [[ $path == "$word"* ]] ;;
    *) # shellcheck disable=SC2053 # the word is a glob
       [[ $path == $word ]] ;;
  esac
}

installed=()
while IFS= read -r path; do installed+=("${path#"$prefix"/}"); done \
  < <(find "$prefix" \( -type f -o -type l \) | LC_ALL=C sort)

faults=0
for path in "${installed[@]}"; do
  named=
  for word in "${words[@]}"; do
    if names "$word" "$path"; then named=yes; break; fi
  done
  [ -n "$named" ] || { echo "install_table: $path is installed, but no row of the table names it" >&2; faults=$((faults + 1)); }
done
for word in "${words[@]}"; do
  found=
  for path in "${installed[@]}" "${absent[@]}"; do
    if names "$word" "$path"; then found=yes; break; fi
  done
  [ -n "$found" ] || { echo "install_table: the table names $word, which is not installed" >&2; faults=$((faults + 1)); }
done
[ "$faults" -eq 0 ]
