#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The thumbnailer as a file manager runs it: the [Thumbnailer Entry] of the .thumbnailer file,
# its TryExec found on PATH, and its own Exec line split into words and its field codes put in
# (%i the file's path, %u its file:// URI, %o the PNG to write, %s the size asked, %% a %), run on
# a plain sheet, ANSI art and a file whose name has spaces, a dash and a quote, at the sizes file
# managers ask. Each thumbnail is a PNG within the size, 4:3, and rowscan-shot's first screen at
# that size byte for byte; a file that cannot be shown leaves no thumbnail and fails. Its types
# are the desktop entry's.
#   thumbnailer_test.sh THUMBNAILER DESKTOP_ENTRY BIN_DIR SHEET ANSI_ART
set -euo pipefail
thumbnailer=$1 desktop=$2 bin=$3 sheet=$4 art=$5
fail() { echo "FAIL: $*" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export PATH="$bin:$PATH"

# key FILE GROUP KEY: the value of KEY in GROUP of a desktop-style file.
key() {
  awk -v group="[$2]" -v key="$3" '
    /^\[/ { in_group = ($0 == group); next }
    in_group && index($0, key "=") == 1 { print substr($0, length(key) + 2); exit }' "$1"
}
exec_line=$(key "$thumbnailer" "Thumbnailer Entry" Exec)
try_exec=$(key "$thumbnailer" "Thumbnailer Entry" TryExec)
types=$(key "$thumbnailer" "Thumbnailer Entry" MimeType)
[ -n "$exec_line" ] || fail "$thumbnailer has no Exec line in a [Thumbnailer Entry]"
[ "$types" = "$(key "$desktop" "Desktop Entry" MimeType)" ] ||
  fail "the thumbnailer's types ($types) are not the desktop entry's"
command -v "$try_exec" >/dev/null || fail "TryExec $try_exec is not on PATH"
case $exec_line in *\"* | *\'* | *\\*) fail "the Exec line quotes: this test splits it on spaces" ;; esac

# A path as a file:// URI, its bytes outside the unreserved ones percent-encoded.
uri_of() {
  local path=$1 out='' c i
  for ((i = 0; i < ${#path}; i++)); do
    c=${path:i:1}
    case $c in [A-Za-z0-9/._~-]) out+=$c ;; *) out+=$(printf '%%%02X' "'$c") ;; esac
  done
  echo "file://$out"
}

# thumbnail INPUT OUTPUT SIZE: runs the Exec line as a file manager does, each field code
# expanding to a single word.
thumbnail() {
  local input=$1 output=$2 size=$3 word words=()
  read -r -a words <<<"$exec_line"
  local argv=()
  for word in "${words[@]}"; do
    word=${word//%%/$'\1'}
    word=${word//%i/$input}
    word=${word//%u/$(uri_of "$input")}
    word=${word//%o/$output}
    word=${word//%s/$size}
    argv+=("${word//$'\1'/%}")
  done
  "${argv[@]}"
}

# The width and height of a PNG, from its IHDR.
png_size() {
  [ "$(head -c 8 "$1" | od -An -tx1 | tr -d ' \n')" = 89504e470d0a1a0a ] || return 1
  local w h
  w=$(od -An -tu1 -j16 -N4 "$1" | awk '{ print $1 * 16777216 + $2 * 65536 + $3 * 256 + $4 }')
  h=$(od -An -tu1 -j20 -N4 "$1" | awk '{ print $1 * 16777216 + $2 * 65536 + $3 * 256 + $4 }')
  echo "${w}x$h"
}

cp "$sheet" "$work/release.nfo"
cp "$art" "$work/art.ans"
cp "$sheet" "$work/-it's a sheet.diz"
checked=0
for input in "$work/release.nfo" "$work/art.ans" "$work/-it's a sheet.diz"; do
  for size in 128 256 512 1024; do
    # As GNOME names it: a temporary without an extension.
    out=$work/.gnome_desktop_thumbnail.$size
    rm -f "$out"
    thumbnail "$input" "$out" "$size" 2>"$work/err" || fail "$input at $size: $(cat "$work/err")"
    got=$(png_size "$out") || fail "$input at $size: no PNG"
    width=$((size < 720 ? size : 720))
    [ "$got" = "${width}x$((width * 3 / 4))" ] || fail "$input at $size: $got, not 4:3 within the size"
    # The first screen as rowscan-shot draws it at that size, from an empty script.
    rowscan-shot --size "$got" --sheet "$input" "$work/shot.png" </dev/null
    cmp -s "$out" "$work/shot.png" || fail "$input at $size: not the first screen"
    checked=$((checked + 1))
  done
done

# A file that cannot be shown leaves nothing, and says so by its status.
mkdir "$work/folder.nfo"
# (A file of any size shows its first rows; a device does not.)
ln -s /dev/zero "$work/device.nfo"
for input in "$work/missing.nfo" "$work/folder.nfo" "$work/device.nfo"; do
  if thumbnail "$input" "$work/bad.png" 256 2>/dev/null; then fail "$input: a thumbnail of nothing"; fi
  [ ! -e "$work/bad.png" ] || fail "$input: left a file behind"
done
echo "pass: $checked thumbnails through the .thumbnailer's own Exec line; 3 unshowable files refused"
