#!/usr/bin/env bash
# Checks who includes whom, by the table in docs/ARCHITECTURE.md: each folder's C++ files may
# include the project headers listed for it, and nothing else of the project. Names each include
# that breaks the rules, and fails if there is one.
#   scripts/check_includes.sh
set -euo pipefail
cd "$(dirname "$0")/.."

# The project headers a folder may include, as regular expressions over the included path; a
# folder not listed may include any. An include without a folder ("render.h") is of the folder's
# own files. "emu/[^/]*" is the chips alone, not emu/native/ or emu/x86/.
allowed_for() {
  case "$1" in
    viewer | text) echo '^(viewer|text|machine)/[^/]*$' ;;
    machine | machine/dos) echo '^machine/[^/]*$' ;;
    emu) echo '^(emu/[^/]*|machine/ports\.h|host/files/.*)$' ;;
    emu/native) echo '^(emu/[^/]*|emu/native/.*|machine/[^/]*|viewer/.*|text/.*)$' ;;
    emu/x86) echo '^(emu/[^/]*|emu/x86/.*|machine/[^/]*|viewer/view_state\.h)$' ;;
    host/files) echo '^host/files/.*$' ;;
    host/cli) echo '^host/(cli|files)/.*$' ;;
    host/render) echo '^(host/render/.*|machine/ports\.h)$' ;;
    host/record) echo '^host/record/.*$' ;;
    host/harness) echo '^(host/(harness|cli|files)/.*|emu/[^/]*|machine/ports\.h|viewer/view_state\.h)$' ;;
    authoring) echo '^(authoring/[^/]*|host/files/.*)$' ;;
    authoring/pack) echo '^(authoring/.*|host/files/.*)$' ;;
    *) echo '.' ;;
  esac
}

broken=0
while read -r file; do
  folder=$(dirname "$file")
  allowed=$(allowed_for "$folder")
  # Only the frame snapshot of the renderer's folder reads the emulated VGA.
  case "$file" in host/render/vga_screen.*) allowed="$allowed|^emu/[^/]*$" ;; esac
  while IFS=: read -r line header; do
    [[ "$header" == */* ]] || continue
    if ! grep -qE "$allowed" <<<"$header"; then
      echo "$file:$line: includes $header, which $folder/ may not (docs/ARCHITECTURE.md)" >&2
      broken=1
    fi
  done < <(grep -n '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "$file" |
           sed 's/^\([0-9]*\):[^"]*"\([^"]*\)".*/\1:\2/')
done < <(git ls-files --cached --others --exclude-standard -- '*.cpp' '*.h' |
         while read -r f; do [ -f "$f" ] && echo "$f"; done)
exit "$broken"
