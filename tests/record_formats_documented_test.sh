#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# rowscan-record's formats as its man page lists them must be the ones its --help lists, which
# come from the recorder's table of formats: an extension added to the table and not to the
# page, or left on the page after it went, fails here.
#   tests/record_formats_documented_test.sh ROWSCAN_RECORD MAN_PAGE
set -euo pipefail
record=$1
page=$2

# --help's lines ".apng, .png: animated PNG, ..." -> ".apng .png", an extension a line.
help_extensions() {
  "$record" --help | sed -n 's/^\(\.[a-z0-9]*\(, \.[a-z0-9]*\)*\): .*/\1/p' | sed 's/, /\n/g'
}

# The page's tags after each .TP from "chooses the format" to the next .PP: ".BR .apng ", " .png".
page_extensions() {
  awk '
    /chooses the format/ { in_list = 1; next }
    in_list && /^\.PP/ { exit }
    in_list && /^\.TP/ { tag_next = 1; next }
    tag_next { tag_next = 0; print }
  ' "$page" | grep -o '\.[a-z0-9][a-z0-9]*' | grep -v '^\.[A-Z]'
}

help_list=$(help_extensions)
page_list=$(page_extensions)
[ -n "$help_list" ] || { echo "no formats in $record --help" >&2; exit 1; }
if [ "$help_list" != "$page_list" ]; then
  echo "rowscan-record's formats differ: --help (left) against $page (right)" >&2
  diff <(echo "$help_list") <(echo "$page_list") >&2 || true
  exit 1
fi
echo "$(echo "$help_list" | wc -l) extensions, the same in --help and the page"
