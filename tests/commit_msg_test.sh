#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The commit-msg hook over a table of messages, each committed in a scratch repository whose
# core.hooksPath is the hook's folder, as CONTRIBUTING.md installs it.
#   commit_msg_test.sh HOOKS_DIR WORK_DIR
set -euo pipefail
hooks=$(cd "$1" && pwd) work=$2
rm -rf "$work"; mkdir -p "$work"; cd "$work"
export GIT_CONFIG_NOSYSTEM=1 HOME=$work GIT_AUTHOR_NAME=t GIT_AUTHOR_EMAIL=t@example.org \
       GIT_COMMITTER_NAME=t GIT_COMMITTER_EMAIL=t@example.org
git init -q -b main repo && cd repo
git config core.hooksPath "$hooks"
seq 1 5 >base.txt && git add base.txt && git commit -q --no-verify -m "Start"
seq 1 50 >big.txt && git add big.txt && git commit -q --no-verify -m "Add fifty lines"
start=$(git rev-parse HEAD)

failures=0
fail() { echo "FAIL: $1" >&2; failures=$((failures + 1)); }

# row NAME CHANGE EXPECT MESSAGE [GIT OPTION...]
#   CHANGE: a number of lines staged, "binary" (a staged binary file) or "amend" (nothing staged,
#   the last commit reworded: it changed 50 lines).
#   EXPECT: "ok"; "git:TEXT", git itself refuses saying TEXT; or TEXT the hook's refusal says.
#   MESSAGE: printf %b escapes.
row() {
  local name=$1 change=$2 expect=$3 message=$4; shift 4
  git reset -q --hard "$start"
  local commit=(commit --cleanup=strip -F ../message)
  case $change in
    binary) printf '\0\1\2' >blob.bin && git add blob.bin ;;
    amend) commit+=(--amend) ;;
    *) if [ "$change" -gt 0 ]; then seq 1 "$change" >change.txt && git add change.txt; fi ;;
  esac
  printf '%b' "$message" >../message
  local rc=0
  git "$@" "${commit[@]}" >../out 2>&1 || rc=$?
  local out; out=$(cat ../out)
  case $expect in
    ok) [ $rc = 0 ] || fail "$name: refused: $out" ;;
    git:*) [[ $rc != 0 && $out == *"${expect#git:}"* && $out != *commit-msg:* ]] ||
             fail "$name: expected git's own '${expect#git:}' (exit $rc): $out" ;;
    *) [[ $rc != 0 && $out == *commit-msg:*"$expect"* ]] ||
         fail "$name: expected a refusal saying '$expect' (exit $rc): $out" ;;
  esac
}

s72="Hold every test to the sheet the build was configured with, not 191 rows"
s73="${s72}s"
art72="Draw the ▄▀ block art of the sheet in CP437 cells, ·, ░▒▓ and █ as it is"
body='\n\nThe window test took the built-in sheet: 22 of 43 rows scrolled.\n'

# Messages the rule takes.
row "a subject and a body" 30 ok "Add a commit-msg check$body"
row "a trivial change without a body" 3 ok "Fix a typo in rowscan(1)\n"
row "ten lines are still trivial" 10 ok "Name the key table's columns\n"
row "a subject of 72 characters" 30 ok "$s72$body"
row "72 characters, more bytes" 30 ok "$art72$body"
row "an area before the verb" 3 ok "viewer: stop at the sheet's end\n"
row "an imperative in -ed" 3 ok "Embed the font in the page\n"
row "an imperative in -eed" 3 ok "Speed up the copy by a cell\n"
row "an imperative in -ss" 3 ok "Pass the sheet's rows to the test\n"
row "an imperative in -us" 3 ok "Focus the window at start\n"
row "an imperative in -ing" 3 ok "Bring the page's legend from the key policy\n"
row "a noun first" 3 ok "README: the install table names rowscan-record\n"
row "comment lines are not the message" 30 ok "# a note\nAdd a check\n# between\n\nWhy it is needed.\n# Please enter the commit message\n"
row "blank lines before the subject" 30 ok "\n\nAdd a check$body"
row "CRLF line ends" 30 ok "Add a check\r\n\r\nWhy it is needed.\r\n"
row "another comment character" 3 ok "Add a check\n; a note\n" -c core.commentChar=';'
row "a reworded amend with a body" amend ok "Add fifty lines$body"
row "fixup!" 30 ok "fixup! Add a commit-msg check\n"
row "squash!" 30 ok "squash! Add a commit-msg check\n"
row "amend!" 30 ok "amend! Add a commit-msg check\n"
row "git's merge of a branch into main" 30 ok "Merge branch 'habits-sheet'\n"
row "git's revert of a 72-character subject" 30 ok "Revert \"$s72\"\n\nThis reverts commit $start.\n"
row "git's reapply of a 72-character subject" 30 ok "Reapply \"$s72\"\n\nThis reverts commit $start.\n"
row "nothing but comments" 30 "git:empty commit message" "# Please enter the commit message\n#\n"

# Messages it refuses.
row "a subject of 73 characters" 30 "73 characters long" "$s73$body"
row "past tense" 3 "'added'" "Added a commit-msg check\n"
row "third person" 3 "'adds'" "Adds a commit-msg check\n"
row "past tense of fix" 3 "'fixed'" "Fixed the stop\n"
row "third person of fix" 3 "'fixes'" "Fixes the stop\n"
row "a gerund" 3 "'adding'" "Adding a check\n"
row "past tense after an area" 3 "'updated'" "viewer: updated the stop\n"
row "a full stop" 3 "full stop" "Fix the stop.\n"
row "no blank line after the subject" 30 "no blank line" "Add a check\nWhy it is needed.\n"
row "a change of 11 lines without a body" 11 "no body" "Add a check\n"
row "a body of comments only" 30 "no body" "Add a check\n\n# Why it is needed.\n"
row "a binary file without a body" binary "no body" "Add a picture\n"
row "a reworded amend that drops the body" amend "no body" "Add fifty lines\n"
row "a diff below the scissors is no body" 30 "no body" \
    "Add a check\n\n# ------------------------ >8 ------------------------\ndiff --git a/x b/x\n"
row "a '#' line under another comment character" 3 "no blank line" "Add a check\n# a note\n" \
    -c core.commentChar=';'
row "main merged into a branch" 30 "rebase the branch onto main" "Merge branch 'main' into habits-sheet\n"
row "main merged, in words of one's own" 30 "rebase the branch onto main" "Merge main into habits-sheet$body"
row "a revert past its quotes' allowance" 30 "82 characters long" \
    "Revert \"$s73\"\n\nThis reverts commit $start.\n"

[ "$failures" = 0 ] || { echo "$failures of the commit-msg cases failed" >&2; exit 1; }
echo "commit-msg: every case as expected"
