#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# install_table.sh, the README's table of what goes where against a prefix, on made-up tables and
# prefixes: each case is a table's first column (rows split by ';'), the files installed, the
# files of parts left out, and the line it must say (empty: it must pass).
#   install_table_test.sh INSTALL_TABLE_SH WORK_DIR
# shellcheck disable=SC2016 # the backticks are Markdown's, written as they are
set -euo pipefail
check=$1 work=$2
rm -rf "$work"
mkdir -p "$work"

# name | rows | installed | absent | the fault told, or nothing
cases=(
  'all named|`bin/a`, `bin/b`;`share/x/A`|bin/a bin/b share/x/A||'
  'a file no row names|`bin/a`|bin/a bin/c||bin/c is installed, but no row'
  'a row naming nothing installed|`bin/a`, `bin/gone`|bin/a||the table names bin/gone, which is not'
  'a row of a part left out|`bin/a`, `bin/gone`|bin/a|bin/gone|'
  'a bare name is in the folder before|`share/x/A`, `B`|share/x/A share/x/B||'
  'a bare name is not elsewhere|`share/x/A`, `B`|share/x/A share/B||share/B is installed, but no row'
  'a folder names all under it|`share/doc/`|share/doc/README share/doc/docs/shot.png||'
  'an empty folder names nothing|`bin/a`;`share/doc/`|bin/a||the table names share/doc/'
  'a glob|`icons/*/apps/r.png`|icons/48x48/apps/r.png icons/96x96/apps/r.png||'
  'a glob that matches nothing|`bin/a`;`icons/*/apps/r.png`|bin/a icons/r.png||icons/r.png is installed'
  'words in the second column are not paths|`bin/a`|bin/a||'
)

failures=0
for case in "${cases[@]}"; do
  IFS='|' read -r name rows installed absent told <<<"$case"
  readme=$work/README.md prefix=$work/prefix
  rm -rf "$prefix"
  {
    printf '# A README\n\nWhat goes where:\n\n| path | what |\n|---|---|\n'
    tr ';' '\n' <<<"$rows" | sed 's#.*#| & | `not/a/path` and more |#'
    printf '\n## After the table\n\n| `bin/never` | a later table is not read |\n'
  } >"$readme"
  for file in $installed; do
    mkdir -p "$prefix/$(dirname "$file")"
    : >"$prefix/$file"
  done
  mkdir -p "$prefix/share/doc"
  # shellcheck disable=SC2086 # the absent files are words
  if bash "$check" "$readme" "$prefix" $absent 2>"$work/said"; then status=0; else status=1; fi
  if [ -z "$told" ]; then
    [ "$status" -eq 0 ] || { echo "FAIL: $name: refused: $(cat "$work/said")" >&2; failures=$((failures + 1)); }
  elif [ "$status" -eq 0 ]; then
    echo "FAIL: $name: passed" >&2
    failures=$((failures + 1))
  elif ! grep -qF "$told" "$work/said"; then
    echo "FAIL: $name: said '$(cat "$work/said")', not '$told'" >&2
    failures=$((failures + 1))
  fi
done

# A README without the table is refused, not passed for want of rows.
printf '# A README\n\nNo table here.\n' >"$work/README.md"
if bash "$check" "$work/README.md" "$work/prefix" 2>/dev/null; then
  echo "FAIL: a README without the table passed" >&2
  failures=$((failures + 1))
fi
[ "$failures" -eq 0 ] && echo "install_table: ${#cases[@]} cases pass"
