#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# scripts/check_includes.sh on trees made for the case: a folder held to its row, a folder the
# table allows anything, and a folder the table does not name, which fails.
#   tests/include_rules_test.sh CHECK_INCLUDES
set -euo pipefail
check=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# A tree whose table has a row for low/ (itself only) and lets apps/ include anything.
make_tree() {
  rm -rf "$work/tree"
  mkdir -p "$work/tree/docs" "$work/tree/low" "$work/tree/apps/one"
  cat >"$work/tree/docs/ARCHITECTURE.md" <<'TABLE'
## Who includes whom

| folder | includes |
|---|---|
| `low/` | itself only |
| `apps/` | anything |
TABLE
  echo '#include "low/a.h"' >"$work/tree/low/b.cpp"
  : >"$work/tree/low/a.h"
  echo '#include "low/a.h"' >"$work/tree/apps/one/main.cpp"
  git -C "$work/tree" init -q
}

failed=0
expect() {  # expect STATUS WHAT: the check's exit status on the tree as it is
  local status=0
  bash "$check" "$work/tree" 2>"$work/said" || status=$?
  if [ "$status" != "$1" ]; then
    echo "FAIL: $2: exit $status, wanted $1; it said:" >&2
    cat "$work/said" >&2
    failed=1
  fi
}

make_tree
expect 0 "every folder named, every include allowed"
make_tree
echo '#include "apps/one/main.h"' >>"$work/tree/low/b.cpp"
expect 1 "low/ includes what its row does not allow"
make_tree
mkdir "$work/tree/new"
echo '#include "low/a.h"' >"$work/tree/new/c.cpp"
expect 1 "a folder the table does not name"
grep -q "new/ has no row" "$work/said" || { echo "FAIL: the unnamed folder is not named" >&2; failed=1; }
exit "$failed"
