#!/bin/bash
# SPDX-License-Identifier: MIT
# Copying and links in the window, on a virtual X display, driven as a user would:
#   rowscan             a drag over the first screen puts its text in PRIMARY as the sheet has
#                       it (trailing spaces cut, rows joined by newlines), and Ctrl+C in the
#                       CLIPBOARD; a click alone takes the selection away;
#   rowscan sheet.txt   Alt+drag copies a rectangle; the selection goes when the view moves;
#                       Ctrl+click opens an e-mail address and a URL that wraps at column 80 with
#                       the desktop's opener, whole where it runs off the screen's last row, and
#                       nothing else, not a file: link;
#   rowscan art.xb      in a font of 8 lines, a drag over the 50th row copies that row.
# usage: copy_window_test.sh ROWSCAN BUILTIN_SHEET EIGHT_LINE_ART
# Exits 77 (skipped) when Xvfb, xdotool, xclip or ImageMagick is missing.
set -u

ROWSCAN=${1:?usage: copy_window_test.sh ROWSCAN BUILTIN_SHEET EIGHT_LINE_ART}
BUILTIN_SHEET=${2:?}
EIGHT_LINE_ART=${3:?}
# shellcheck source=window_test_lib.sh
source "$(dirname "$0")/window_test_lib.sh" xclip import convert

# The desktop's opener, as SDL finds it on the PATH: it only notes what it was asked to open.
mkdir "$work/bin"
cat >"$work/bin/xdg-open" <<EOF
#!/bin/sh
printf '%s\n' "\$*" >>"$work/opened"
EOF
chmod +x "$work/bin/xdg-open"
export PATH="$work/bin:$PATH"
: >"$work/opened"

start_viewer() {  # start_viewer TITLE ARGS...
    local title=$1
    shift
    "$ROWSCAN" "$@" 2>"$work/viewer.err" &
    viewer_pid=$!
    window=$(timeout 10 xdotool search --sync --onlyvisible --name "^$title\$" 2>/dev/null | head -n1)
    [ -n "$window" ] || fail "no window named '$title' appeared"
    read -r width height < <(xdotool getwindowgeometry "$window" |
        sed -n 's/.*Geometry: \([0-9]*\)x\([0-9]*\).*/\1 \2/p')
    # The picture: the largest 4:3 rectangle in the window, centred.
    if [ $((width * 3)) -gt $((height * 4)) ]; then
        pic_h=$height pic_w=$((height * 4 / 3))
    else
        pic_w=$width pic_h=$((width * 3 / 4))
    fi
    pic_x=$(((width - pic_w) / 2)) pic_y=$(((height - pic_h) / 2))
    xdotool mousemove --window "$window" 0 0
    # The sheet is on screen once the picture has lit pixels.
    for _ in $(seq 40); do
        import -window "$window" "$work/lit.png" 2>/dev/null &&
            [ "$(convert "$work/lit.png" -fill white +opaque black -colorspace gray \
                -format '%[fx:round(mean*w*h)]' info:)" -gt 1000 ] && return 0
        sleep 0.25
    done
    fail "the picture stays empty"
}

# cell X Y: the window coordinates of the middle of cell (column X, row Y) at rest, in rows of
# row_lines scanlines.
row_lines=16
cell() {
    echo "$((pic_x + (($1 * 9 + 4) * pic_w) / 720)) $((pic_y + (($2 * row_lines + row_lines / 2) * pic_h) / 400))"
}

drag() {  # drag FROM_COLUMN FROM_ROW TO_COLUMN TO_ROW [MODIFIER]
    local from to
    read -r -a from < <(cell "$1" "$2")
    read -r -a to < <(cell "$3" "$4")
    [ -n "${5:-}" ] && xdotool keydown "$5"
    xdotool mousemove --window "$window" "${from[@]}" mousedown 1 \
        mousemove --window "$window" $((from[0] + 3)) "${from[1]}" \
        mousemove --window "$window" "${to[@]}" sleep 0.1 mouseup 1
    [ -n "${5:-}" ] && xdotool keyup "$5"
    sleep 0.2
}

primary() { xclip -o -selection primary 2>/dev/null; }
clipboard() { xclip -o -selection clipboard 2>/dev/null; }

# The first rows of a sheet as the window shows them: tabs at every 8 columns, rows wider than
# the screen left as the reader has them, trailing spaces cut.
shown_rows() {  # shown_rows SHEET ROWS
    expand -t 8 "$1" | head -n "$2" | sed 's/ *$//'
}

# --- the built-in sheet's first screen -------------------------------------------------------
start_viewer rowscan
# Its rows, a last one without a newline too; its text, rows joined by newlines, blank ones at the
# end kept.
sheet_rows=$(awk 'END { print NR }' "$BUILTIN_SHEET")
rows=$((sheet_rows < 25 ? sheet_rows : 25))
drag 0 0 79 $((rows - 1))
primary >"$work/primary.txt"
expected=$(shown_rows "$BUILTIN_SHEET" "$rows"; echo .)
expected=${expected%.}
printf '%s' "${expected%$'\n'}" >"$work/expected_exact.txt"
cmp -s "$work/primary.txt" "$work/expected_exact.txt" ||
    fail "PRIMARY after a drag over the first screen is not its text:
$(diff "$work/expected_exact.txt" "$work/primary.txt" | head -20)"
# Whatever was on the clipboard stays until Ctrl+C.
printf 'before' | xclip -selection clipboard
sleep 0.2
[ "$(clipboard)" = before ] || fail "the clipboard changed without Ctrl+C"
xdotool key ctrl+c
sleep 0.3
clipboard >"$work/clipboard.txt"
cmp -s "$work/clipboard.txt" "$work/expected_exact.txt" ||
    fail "Ctrl+C did not put the selection on the clipboard: $(head -c 200 "$work/clipboard.txt")"
# A click alone: nothing selected, so Ctrl+Insert copies nothing.
printf 'kept' | xclip -selection clipboard
read -r -a middle < <(cell 40 12)
xdotool mousemove --window "$window" "${middle[@]}" click 1
xdotool key ctrl+Insert
sleep 0.3
[ "$(clipboard)" = kept ] || fail "Ctrl+Insert after a click copied '$(clipboard)'"
xdotool key Escape
wait_exit "$viewer_pid" 5 || fail "Esc did not end rowscan"
viewer_pid=

# --- a sheet of its own: rectangles, links, the view moving ---------------------------------
{
    printf 'Links:\n'
    printf 'mail me@example.org today\n'
    printf '%*s%s\n' 58 '' 'https://example.org/lo'
    printf 'ng/path and more\n'
    printf 'never file:///etc/passwd here\n'
    printf 'ABCDEFGH\n'
    printf 'IJKLMNOP\n'
    printf 'QRSTUVWX\n'
    for i in $(seq 40); do
        case $i in
        # The first screen's last row, and the row below it, not shown.
        17) printf '%*s%s\n' 58 '' 'https://example.org/ed' ;;
        18) printf 'ge/of/screen\n' ;;
        *) printf 'row %d\n' "$i" ;;
        esac
    done
} >"$work/sheet.txt"
start_viewer "rowscan - sheet.txt" "$work/sheet.txt"

drag 2 5 4 7 alt
[ "$(primary)" = "$(printf 'CDE\nKLM\nSTU')" ] || fail "Alt+drag copied '$(primary)', not the rectangle"

ctrl_click() {  # ctrl_click COLUMN ROW
    read -r -a at < <(cell "$1" "$2")
    xdotool mousemove --window "$window" "${at[@]}" keydown ctrl click 1 keyup ctrl
    sleep 0.5
}
ctrl_click 10 1   # in the address
ctrl_click 1 3    # the wrapped URL's second row
ctrl_click 12 4   # file: is no link
ctrl_click 1 0    # plain text
ctrl_click 70 24  # a URL running off the last row opens whole
printf 'mailto:me@example.org\nhttps://example.org/long/path\nhttps://example.org/edge/of/screen\n' \
    >"$work/expected_opened"
cmp -s "$work/opened" "$work/expected_opened" ||
    fail "Ctrl+click opened:
$(cat "$work/opened")"
# A Ctrl+click on a link selects nothing.
[ "$(primary)" = "$(printf 'CDE\nKLM\nSTU')" ] || fail "a Ctrl+click changed PRIMARY to '$(primary)'"

# The view moves: the selection goes, and Ctrl+C has nothing to copy.
drag 0 5 7 5
[ "$(primary)" = ABCDEFGH ] || fail "a drag along row 6 copied '$(primary)'"
xdotool keydown Down
sleep 0.3
xdotool keyup Down
sleep 0.5
printf 'kept' | xclip -selection clipboard
xdotool key ctrl+c
sleep 0.3
[ "$(clipboard)" = kept ] || fail "the selection stayed after the view moved: Ctrl+C copied '$(clipboard)'"

xdotool key Escape
wait_exit "$viewer_pid" 5 || fail "Esc did not end rowscan"
viewer_pid=

# --- art in a font of 8 lines: 50 rows on screen ---------------------------------------------
# Its 50th row begins with the characters W Z ] ` c f i l o r u x (every third code from 57h).
start_viewer "rowscan - $(basename "$EIGHT_LINE_ART")" "$EIGHT_LINE_ART"
row_lines=8
drag 0 49 11 49
[ "$(primary)" = 'WZ]`cfilorux' ] || fail "a drag along the 50th row of 8 lines copied '$(primary)'"
xdotool key Escape
wait_exit "$viewer_pid" 5 || fail "Esc did not end rowscan"
viewer_pid=
echo "PASS: the first screen copied to PRIMARY and by Ctrl+C, a click selects nothing, an Alt+drag rectangle, Ctrl+click opens mailto:, a wrapped https: link, one running off the screen whole, and no file:, the selection goes when the view moves, a row of 8-line art copied"
