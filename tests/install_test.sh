#!/usr/bin/env bash
# `cmake --install` into a scratch prefix, as a user would, then the installed programs run from
# there (and from wherever the prefix is moved to) on a short script, with the same results as
# the build's own; the man pages render without a warning, the desktop entry and the MIME type
# validate, and the icon is the font's green on black at each size.
#   install_test.sh BUILD_DIR WORK_DIR
set -euo pipefail
build=$1 work=$2
rm -rf "$work"
mkdir -p "$work"
prefix=$work/prefix
fail() { echo "FAIL: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$prefix" >"$work/install.log"

expected=(
  bin/rowscan-trace bin/rowscan-shot
  share/man/man1/rowscan.1.gz share/man/man1/rowscan-trace.1.gz share/man/man1/rowscan-shot.1.gz
  share/applications/rowscan.desktop share/mime/packages/rowscan.xml
  share/icons/hicolor/48x48/apps/rowscan.png share/icons/hicolor/96x96/apps/rowscan.png
  share/icons/hicolor/192x192/apps/rowscan.png
  share/doc/rowscan/README.md share/doc/rowscan/copyright share/doc/rowscan/changelog.gz
)
[ -x "$build/bin/rowscan" ] && expected+=(bin/rowscan)
[ -f "$build/bin/ROWSCAN.COM" ] && expected+=(share/rowscan/ROWSCAN.COM share/rowscan/ROWSCAN.map)
[ -x "$build/bin/rowscan-pack" ] && expected+=(bin/rowscan-pack share/rowscan/rowscan-dos.image share/man/man1/rowscan-pack.1.gz)
[ -f "$build/share/rowscan/rowscan.html" ] && expected+=(share/rowscan/rowscan.html)
[ -x "$build/bin/rowscan-record" ] && expected+=(bin/rowscan-record share/man/man1/rowscan-record.1.gz)
for file in "${expected[@]}"; do
  [ -f "$prefix/$file" ] || fail "not installed: $file"
done
for program in "$prefix"/bin/*; do
  [ -x "$program" ] || fail "not executable: $program"
done

# The installed programs, run from the prefix and again after it has moved.
script='51*40 D1*50 48*20 01'
check_programs() {
  local at=$1
  [ "$(echo "$script" | "$at/bin/rowscan-trace")" = "$(echo "$script" | "$build/bin/rowscan-trace")" ] \
    || fail "$at/bin/rowscan-trace: another trace than the build's"
  if [ -f "$at/share/rowscan/ROWSCAN.COM" ]; then
    [ "$(echo "$script" | "$at/bin/rowscan-trace" --dos "$at/share/rowscan/ROWSCAN.COM")" = \
      "$(echo "$script" | "$build/bin/rowscan-trace")" ] || fail "installed ROWSCAN.COM: another trace"
  fi
  echo "$script" | "$at/bin/rowscan-shot" "$work/installed.png"
  echo "$script" | "$build/bin/rowscan-shot" "$work/built.png"
  cmp -s "$work/installed.png" "$work/built.png" || fail "$at/bin/rowscan-shot: another picture than the build's"
  if [ -x "$at/bin/rowscan-record" ]; then
    echo "$script" | "$at/bin/rowscan-record" -o "$work/installed.gif"
    echo "$script" | "$build/bin/rowscan-record" -o "$work/built.gif"
    cmp -s "$work/installed.gif" "$work/built.gif" || fail "$at/bin/rowscan-record: another recording than the build's"
  fi
  for program in "$at"/bin/*; do
    [ "$("$program" --version)" = "$("$build/bin/rowscan-trace" --version)" ] || fail "$program --version"
  done
  # rowscan-pack finds its program image beside itself; what it packs runs as that sheet does.
  if [ -x "$at/bin/rowscan-pack" ]; then
    rm -f "$work/SHORT.COM"
    (cd "$work" && "$at/bin/rowscan-pack" "$work/short.txt" -o SHORT.COM) || fail "installed rowscan-pack"
    [ "$(echo "$script" | "$at/bin/rowscan-trace" --dos "$work/SHORT.COM" --map "$at/share/rowscan/ROWSCAN.map")" = \
      "$(echo "$script" | "$at/bin/rowscan-trace" --sheet "$work/short.txt")" ] || fail "the packed program traces otherwise"
  fi
}
printf 'A short sheet\nof three rows,\n\342\226\210\342\226\200\342\226\204 and blocks\n' >"$work/short.txt"
check_programs "$prefix"
mv "$prefix" "$work/moved"
prefix=$work/moved
check_programs "$prefix"

# Each page renders without a warning, names its program and carries this build's version.
version=$("$prefix/bin/rowscan-trace" --version | cut -d' ' -f2)
for page in "$prefix"/share/man/man1/*.1.gz; do
  name=$(basename "$page" .1.gz)
  warnings=$(MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
  [ -z "$warnings" ] || fail "$name.1: $warnings"
  text=$(MANWIDTH=80 man -l "$page" 2>/dev/null)
  for section in NAME SYNOPSIS DESCRIPTION OPTIONS "EXIT STATUS" ENVIRONMENT FILES EXAMPLES; do
    grep -q "^$section\$" <<<"$text" || fail "$name.1 has no $section section"
  done
  grep -Eq "^ +$name +- " <<<"$text" || fail "$name.1: NAME is not $name"
  grep -q "rowscan $version" <<<"$text" || fail "$name.1: not version $version"
done
# ROWSCAN.COM's sheet limit moves with its code: the README and the pages that give it give the
# one this build's rowscan-pack reports.
if [ -x "$prefix/bin/rowscan-pack" ]; then
  awk 'BEGIN { for (r = 0; r < 800; r++) printf "%080d\n", r }' >"$work/too_large.txt"
  ! "$prefix/bin/rowscan-pack" "$work/too_large.txt" -o "$work/LARGE.COM" 2>"$work/pack_limit.log" \
    || fail "rowscan-pack packed a 64,000-byte sheet"
  limit=$(grep -o 'the largest sheet that fits is [0-9]*' "$work/pack_limit.log" | grep -o '[0-9]*$') \
    || fail "rowscan-pack names no limit: $(cat "$work/pack_limit.log")"
  limit=$(sed ':a;s/\B[0-9]\{3\}\>/,&/;ta' <<<"$limit")
  grep -qF "limit is $limit bytes" "$prefix/share/doc/rowscan/README.md" || fail "README.md does not give the limit as $limit"
  for name in rowscan rowscan-pack; do
    MANWIDTH=200 man -l "$prefix/share/man/man1/$name.1.gz" 2>/dev/null | grep -qF "$limit" \
      || fail "$name.1 does not give the limit as $limit"
  done
fi
# Every installed program has its page, and the page tells of every option its --help names.
for program in "$prefix"/bin/*; do
  name=$(basename "$program")
  page=$prefix/share/man/man1/$name.1.gz
  [ -f "$page" ] || fail "no man page for $name"
  text=$(MANWIDTH=200 man -l "$page" 2>/dev/null)
  for option in $("$program" --help | grep -o -- '--[a-z][a-z-]*' | sort -u); do
    grep -q -- "$option" <<<"$text" || fail "$name.1 does not tell of $option"
  done
done

if command -v desktop-file-validate >/dev/null; then
  out=$(desktop-file-validate "$prefix/share/applications/rowscan.desktop" 2>&1) || fail "desktop entry: $out"
  [ -z "$out" ] || fail "desktop entry: $out"
fi
grep -qx 'Exec=rowscan %f' "$prefix/share/applications/rowscan.desktop" || fail "desktop entry: Exec"
if command -v update-mime-database >/dev/null; then
  cp -r "$prefix/share/mime" "$work/mime"
  update-mime-database "$work/mime" 2>"$work/mime.log" || fail "MIME type: $(cat "$work/mime.log")"
  grep -q 'text/x-diz' "$work/mime/globs2" || fail "MIME type: *.diz not registered"
fi

# The icon: black and the VGA's green only, and each size the 48-pixel one scaled up whole.
if command -v convert >/dev/null; then
  icons=$prefix/share/icons/hicolor
  colours=$(convert "$icons/48x48/apps/rowscan.png" -unique-colors txt:- | grep -o '#[0-9A-F]\{6\}' | sort | tr '\n' ' ')
  [ "$colours" = "#000000 #00AA00 " ] || fail "icon colours: $colours"
  for size in 48 96 192; do
    [ "$(identify -format %wx%h "$icons/${size}x$size/apps/rowscan.png")" = "${size}x$size" ] || fail "icon $size"
    convert "$icons/48x48/apps/rowscan.png" -scale "${size}x$size" "$work/scaled.png"
    [ "$(compare -metric AE "$work/scaled.png" "$icons/${size}x$size/apps/rowscan.png" null: 2>&1)" = 0 ] \
      || fail "icon $size is not the 48-pixel icon scaled"
  done
fi
echo "install: all checks pass"
