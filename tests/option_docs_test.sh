#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Each program's options as its --help names them (the usage is written from the program's table
# of options) and as its man page's OPTIONS section names them must be the same list, each with
# the same argument: an option added to a table and not to the page, or left on a page after it
# went, fails here. The options every sheet door shares have one text, docs/man/sheet-door.man:
# a page that names one in its own words instead of taking that text fails too.
#   tests/option_docs_test.sh MAN_DIR SOURCE_DIR PROGRAM...
# MAN_DIR holds the pages as the build writes them, SOURCE_DIR as they are written.
set -euo pipefail
man_dir=$1
source_dir=$2
shift 2

# "  -o, --output FILE  the file to write..." -> "-o, --output FILE": the option rows of the usage
# start with two spaces and a dash, and their help stands two spaces or more after the label.
help_options() {
  "$1" --help | sed -n 's/^  \(-[^ ].*\)$/\1/p' | sed 's/  .*//'
}

# The tag line after each .TP of the OPTIONS section, with its fonts taken away: ".BI \-\-sheet
# " FILE"" -> "--sheet FILE". Two-font macros (.BI, .BR, ...) join their arguments as they are; .B
# and .I join them with a space.
page_options() {
  awk '
    /^\.SH / { in_options = ($0 == ".SH OPTIONS"); next }
    !in_options { next }
    /^\.TP/ { tag_next = 1; next }
    tag_next {
      tag_next = 0
      line = $0
      macro = ""
      if (match(line, /^\.[A-Z]+( |$)/)) {
        macro = substr(line, 2, RLENGTH - 1)
        sub(/ $/, "", macro)
        line = substr(line, RLENGTH + 1)
      }
      joiner = (macro == "B" || macro == "I") ? " " : ""
      out = ""
      first = 1
      while (length(line) > 0) {
        sub(/^ +/, "", line)
        if (line == "") break
        if (substr(line, 1, 1) == "\"") {
          end = index(substr(line, 2), "\"")
          word = substr(line, 2, end - 1)
          line = substr(line, end + 2)
        } else {
          match(line, /^[^ ]+/)
          word = substr(line, 1, RLENGTH)
          line = substr(line, RLENGTH + 1)
        }
        out = out (first ? "" : joiner) word
        first = 0
      }
      gsub(/\\f[BIRP]/, "", out)
      gsub(/\\-/, "-", out)
      print out
    }
  ' "$1"
}

broken=0
for program in "$@"; do
  name=$(basename "$program")
  page=$man_dir/$name.1
  if [ ! -f "$page" ]; then
    echo "$name: no man page $page" >&2
    broken=1
    continue
  fi
  if ! differences=$(diff <(help_options "$program" | sort) <(page_options "$page" | sort)); then
    echo "$name: --help (<) and $page (>) name different options:" >&2
    echo "$differences" >&2
    broken=1
  fi
  [ -n "$(help_options "$program")" ] || { echo "$name: --help names no options" >&2; broken=1; }
  for shared in encoding ice attribute lenient; do
    help_options "$program" | grep -q -- "^--$shared\b" || continue
    marker="@ROWSCAN_MAN_DOOR_$(echo "$shared" | tr '[:lower:]' '[:upper:]')@"
    if ! grep -qxF "$marker" "$source_dir/$name.1"; then
      echo "$name: $source_dir/$name.1 words --$shared itself; take $marker" >&2
      broken=1
    fi
  done
done
exit "$broken"
