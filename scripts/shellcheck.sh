#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Checks every shell script of the repository with shellcheck: the .sh files, tracked or new (not
# ignored), and the files whose first line starts them in a shell. A source line is followed from
# the folder of the script that holds it. Exits 77 (skipped) where shellcheck is not installed,
# unless ROWSCAN_REQUIRE_LINT=1 (CI) makes that a failure.
#   scripts/shellcheck.sh
set -euo pipefail
cd "$(dirname "$0")/.."

if ! command -v shellcheck >/dev/null 2>&1; then
  if [ "${ROWSCAN_REQUIRE_LINT:-0}" = 1 ]; then
    echo "shellcheck: shellcheck is not installed" >&2; exit 1
  fi
  echo "shellcheck: shellcheck is not installed; the shell scripts are not checked" >&2; exit 77
fi

is_shell_script() {
  case "$1" in
    *.sh) return 0 ;;
  esac
  local first
  IFS= read -r first <"$1" || true
  [[ $first =~ ^#!.*[/\ ](ba)?sh([[:space:]]|$) ]]
}

mapfile -t scripts < <(git ls-files --cached --others --exclude-standard |
                       while read -r f; do [ -f "$f" ] && is_shell_script "$f" && echo "$f"; done)
[ ${#scripts[@]} -gt 0 ] || { echo "shellcheck: no shell scripts found (not a git checkout?)" >&2; exit 1; }
shellcheck --external-sources --source-path=SCRIPTDIR "${scripts[@]}"
echo "shellcheck: ${#scripts[@]} scripts, no findings"
