#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The version stamp as the build runs it: the revision of the commit checked out, seen anew after
# each commit, marked when tracked files are changed, absent outside a checkout of the tree, and
# the file left untouched (so nothing relinks) while nothing changed.
#   version_stamp_test.sh STAMP_SCRIPT CMAKE GIT
set -euo pipefail
stamp=$1 cmake=$2 git=$3
# Run from a git hook or `git rebase --exec`, GIT_DIR and its kin name the caller's repository:
# left set, the init and commits below would land in it (and make it bare).
while IFS= read -r name; do unset "$name"; done < <(compgen -e | grep '^GIT_' | grep -v '^GIT_EXEC_PATH$')
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

run_stamp() {  # SOURCE_DIR OUTPUT
  "$cmake" -DSOURCE_DIR="$1" -DGIT="$git" -DVERSION=9.8.7 -DOUTPUT="$2" -P "$stamp"
}
revision_in() { sed -n 's/^const char BUILD_REVISION\[\] = "\(.*\)";$/\1/p' "$1"; }

repo=$work/repo out=$work/version.cpp
mkdir -p "$repo/sub"
g() { "$git" -C "$repo" -c user.name=t -c user.email=t@example.org "$@"; }
g init -q
echo one >"$repo/file" && g add file && g commit -qm one

run_stamp "$repo" "$out"
grep -q '^const char BUILD_VERSION\[\] = "9.8.7";$' "$out" || fail "version missing: $(cat "$out")"
[ "$(revision_in "$out")" = "$(g rev-parse --short=12 HEAD)" ] || fail "first revision: $(revision_in "$out")"

touch -d '2000-01-01' "$out"
run_stamp "$repo" "$out"
[ "$(stat -c %Y "$out")" = "$(date -d 2000-01-01 +%s)" ] || fail "rewritten although nothing changed"

echo two >"$repo/file" && g commit -qam two
run_stamp "$repo" "$out"
[ "$(revision_in "$out")" = "$(g rev-parse --short=12 HEAD)" ] || fail "new commit not seen: $(revision_in "$out")"

echo three >"$repo/file"
run_stamp "$repo" "$out"
[ "$(revision_in "$out")" = "$(g rev-parse --short=12 HEAD)-modified" ] || fail "change not marked: $(revision_in "$out")"

# A tree unpacked inside some other repository, and one in no repository at all.
run_stamp "$repo/sub" "$out"
[ -z "$(revision_in "$out")" ] || fail "revision of an enclosing repository: $(revision_in "$out")"
mkdir "$work/plain"
run_stamp "$work/plain" "$out"
[ -z "$(revision_in "$out")" ] || fail "revision outside a checkout: $(revision_in "$out")"
echo "version stamp: all cases pass"
