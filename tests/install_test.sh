#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# `cmake --install` into a scratch prefix, as a user would, then the installed programs run from
# there (and from wherever the prefix is moved to) on a short script, with the same results as
# the build's own; the README's table of what goes where is what is installed; the man pages
# render without a warning, the desktop entry and the MIME types validate and type the art (and
# never an armoured OpenPGP key) as ours, the thumbnailer runs by its own line, and the icon is the font's green on black at each size.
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
  share/man/man5/rowscan-sheet.5.gz
  share/applications/rowscan.desktop share/mime/packages/rowscan.xml
  share/thumbnailers/rowscan.thumbnailer
  share/metainfo/org.rowscan.rowscan.metainfo.xml
  share/icons/hicolor/48x48/apps/rowscan.png share/icons/hicolor/96x96/apps/rowscan.png
  share/icons/hicolor/192x192/apps/rowscan.png
  share/doc/rowscan/README.md share/doc/rowscan/copyright share/doc/rowscan/changelog.gz
)
# A part this build left out is not installed: the files it would install are absent.
absent=()
installed_if() {
  local made=$1
  shift
  if [ -e "$build/$made" ]; then expected+=("$@"); else absent+=("$@"); fi
}
installed_if bin/rowscan bin/rowscan
installed_if bin/ROWSCAN.COM share/rowscan/ROWSCAN.COM share/rowscan/ROWSCAN.map
installed_if bin/rowscan-pack bin/rowscan-pack share/rowscan/rowscan-dos.image share/man/man1/rowscan-pack.1.gz \
                              share/rowscan/rowscan-dos-colour.image share/rowscan/ROWSCANC.map
installed_if share/rowscan/rowscan.html share/rowscan/rowscan.html share/lintian/overrides/rowscan
installed_if bin/rowscan-record bin/rowscan-record share/man/man1/rowscan-record.1.gz
for file in "${expected[@]}"; do
  [ -f "$prefix/$file" ] || fail "not installed: $file"
done
for program in "$prefix"/bin/*; do
  [ -x "$program" ] || fail "not executable: $program"
done
# The README's table of what goes where covers every file installed, and names nothing else.
bash "$(dirname "${BASH_SOURCE[0]}")/install_table.sh" "$(dirname "${BASH_SOURCE[0]}")/../README.md" \
  "$prefix" "${absent[@]}" || fail "README.md's table of what goes where is not what is installed"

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
    # The first line is the version; programs that carry glyphs credit them on the next.
    [ "$("$program" --version | head -n1)" = "$("$build/bin/rowscan-trace" --version)" ] || fail "$program --version"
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

# Each page renders without a warning, names its program (or the sheet format) and carries this
# build's version; every program's page points at the sheet format's.
version=$("$prefix/bin/rowscan-trace" --version | cut -d' ' -f2)
for page in "$prefix"/share/man/man1/*.1.gz "$prefix"/share/man/man5/*.5.gz; do
  name=$(basename "$page" .gz)
  warnings=$(MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
  [ -z "$warnings" ] || fail "$name: $warnings"
  text=$(MANWIDTH=80 man -l "$page" 2>/dev/null)
  case "$name" in
    *.1) sections=(NAME SYNOPSIS DESCRIPTION OPTIONS "EXIT STATUS" ENVIRONMENT FILES EXAMPLES "SEE ALSO")
         MANWIDTH=200 man -l "$page" 2>/dev/null | grep -q 'rowscan-sheet(5)' \
           || fail "$name does not point at rowscan-sheet(5)" ;;
    *) sections=(NAME DESCRIPTION EXAMPLES "SEE ALSO") ;;
  esac
  for section in "${sections[@]}"; do
    grep -q "^$section\$" <<<"$text" || fail "$name has no $section section"
  done
  grep -Eq "^ +${name%.*} +- " <<<"$text" || fail "$name: NAME is not ${name%.*}"
  grep -q "rowscan $version" <<<"$text" || fail "$name: not version $version"
done
grep -qF 'rowscan-sheet(5)' "$prefix/share/doc/rowscan/README.md" || fail "README.md does not point at rowscan-sheet(5)"
# ROWSCAN.COM's sheet limit moves with its code: the README and the sheet format's page give the
# one this build's rowscan-pack reports.
if [ -x "$prefix/bin/rowscan-pack" ]; then
  awk 'BEGIN { for (r = 0; r < 800; r++) printf "%080d\n", r }' >"$work/too_large.txt"
  ! "$prefix/bin/rowscan-pack" "$work/too_large.txt" -o "$work/LARGE.COM" 2>"$work/pack_limit.log" \
    || fail "rowscan-pack packed a 64,000-byte sheet"
  limit=$(grep -o 'shows rows 1-[0-9]*' "$work/pack_limit.log" | grep -o '[0-9]*$') \
    || fail "rowscan-pack names no limit: $(cat "$work/pack_limit.log")"
  grep -qF "there a sheet holds $limit rows" "$prefix/share/doc/rowscan/README.md" || fail "README.md does not give the limit as $limit rows"
  MANWIDTH=200 man -l "$prefix/share/man/man5/rowscan-sheet.5.gz" 2>/dev/null | grep -qF "holds $limit rows" \
    || fail "rowscan-sheet.5 does not give the limit as $limit rows"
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
# The installed thumbnailer, run by its own Exec line with the prefix's programs on PATH.
here=$(dirname "${BASH_SOURCE[0]}")
bash "$here/thumbnailer_test.sh" "$prefix/share/thumbnailers/rowscan.thumbnailer" \
  "$prefix/share/applications/rowscan.desktop" "$prefix/bin" "$work/short.txt" \
  "$here/fixtures/ansi/ice_rows.ans" >/dev/null || fail "the installed thumbnailer"
# Offered for the sheet types, never made the handler of every text file.
ours=(text/x-nfo text/x-diz text/x-ansi image/x-xbin image/x-tundra image/x-icedraw text/x-avatar)
grep -qx "MimeType=$(printf '%s;' "${ours[@]}")" "$prefix/share/applications/rowscan.desktop" ||
  fail "desktop entry: MimeType"
if command -v update-mime-database >/dev/null; then
  cp -r "$prefix/share/mime" "$work/mime"
  update-mime-database "$work/mime" 2>"$work/mime.log" || fail "MIME type: $(cat "$work/mime.log")"
  grep -q 'text/x-diz:\*\.diz' "$work/mime/globs2" || fail "MIME type: *.diz not registered"
  for glob in ans ice; do
    grep -q "text/x-ansi:\\*\\.$glob" "$work/mime/globs2" || fail "MIME type: *.$glob not registered"
  done
  grep -q 'image/x-xbin:\*\.xb$' "$work/mime/globs2" || fail "MIME type: *.xb not registered"
  grep -q 'image/x-tundra:\*\.tnd$' "$work/mime/globs2" || fail "MIME type: *.tnd not registered"
  grep -q 'text/x-avatar:\*\.avt$' "$work/mime/globs2" || fail "MIME type: *.avt not registered"
  # Names other programs' files have too.
  for glob in asc bin adf pcb idf; do
    ! grep -q "\\*\\.$glob\$" "$work/mime/globs2" || fail "MIME type: *.$glob is claimed"
  done
  # With the system's types beside ours, as GLib and xdg-mime (File::MimeInfo, its lookup outside
  # a desktop) type a file: the art is ours, and an armoured OpenPGP key or signature never is
  # (xdg-mime goes by a glob before the content, so a claim on *.asc opened keys in rowscan).
  system_types=/usr/share/mime/packages/freedesktop.org.xml
  if [ -f "$system_types" ]; then
    cp "$system_types" "$work/mime/packages/"
    update-mime-database "$work/mime" 2>>"$work/mime.log" || fail "MIME type: $(cat "$work/mime.log")"
    printf -- '-----BEGIN PGP SIGNATURE-----\n\niQEz\n-----END PGP SIGNATURE-----\n' >"$work/sig.asc"
    printf -- '-----BEGIN PGP PUBLIC KEY BLOCK-----\n\nmQINBF\n-----END PGP PUBLIC KEY BLOCK-----\n' >"$work/key.asc"
    printf ' /\\_/\\\n( o.o )\n' >"$work/cat.asc"
    printf '\033[1;33;44mart\033[0m\r\n' | tee "$work/art.ans" >"$work/art.ice"
    printf 'A release, in 45 characters.\r\n' >"$work/FILE_ID.DIZ"
    printf 'XBIN\032\001\000\001\000\020\000A\007' | tee "$work/art.xb" >"$work/xbin-named-otherwise.dat"
    printf '\030TUNDRA24A' >"$work/art.tnd"
    printf '\004%s' 1.4 >"$work/icedraw.dat"
    printf '\026\001\037art' >"$work/art.avt"
    # Ours: the types the entry opens and the types the package defines.
    mapfile -t defined < <(grep -o '<mime-type type="[^"]*"' "$prefix/share/mime/packages/rowscan.xml" | cut -d'"' -f2)
    lookups=()
    command -v gio >/dev/null && lookups+=(gio)
    command -v xdg-mime >/dev/null && command -v mimetype >/dev/null && lookups+=(xdg-mime)
    [ ${#lookups[@]} -gt 0 ] || echo "install: no gio nor xdg-mime with mimetype, the types are not looked up" >&2
    type_of() {
      case "$1" in
        gio) XDG_DATA_HOME="$work" XDG_DATA_DIRS="$work" gio info -a standard::content-type "$2" \
               2>/dev/null | sed -n 's/.*content-type: //p' ;;
        # Outside any desktop, as a window manager's session without one runs it.
        xdg-mime) env -u XDG_CURRENT_DESKTOP -u DESKTOP_SESSION -u KDE_FULL_SESSION \
                    -u GNOME_DESKTOP_SESSION_ID -u MATE_DESKTOP_SESSION_ID -u DISPLAY \
                    XDG_DATA_HOME="$work" XDG_DATA_DIRS="$work" xdg-mime query filetype "$2" 2>/dev/null ;;
      esac
    }
    for lookup in "${lookups[@]}"; do
      typed=(art.ans:text/x-ansi art.ice:text/x-ansi FILE_ID.DIZ:text/x-diz art.xb:image/x-xbin
        art.tnd:image/x-tundra art.avt:text/x-avatar)
      # GLib reads the marks too.
      [ "$lookup" = gio ] && typed+=(xbin-named-otherwise.dat:image/x-xbin icedraw.dat:image/x-icedraw)
      # GLib reads the armour too.
      [ "$lookup" = gio ] && typed+=(sig.asc:application/pgp-signature key.asc:application/pgp-keys)
      for pair in "${typed[@]}"; do
        type=$(type_of "$lookup" "$work/${pair%%:*}")
        [ "$type" = "${pair#*:}" ] || fail "$lookup: type of ${pair%%:*}: '$type', not ${pair#*:}"
      done
      for file in sig.asc key.asc cat.asc; do
        type=$(type_of "$lookup" "$work/$file")
        [ -n "$type" ] || fail "$lookup: no type for $file"
        for type_of_ours in "${ours[@]}" "${defined[@]}"; do
          [ "$type" != "$type_of_ours" ] || fail "$lookup: $file is typed $type, which is rowscan's"
        done
      done
    done
  fi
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
