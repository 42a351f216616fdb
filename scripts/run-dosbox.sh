#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs ROWSCAN.COM in DOSBox as on a VGA PC: 9-dot text mode at 720x400 (machine=vgaonly), no
# scaling or aspect correction, so the picture is the VGA's own. Esc ends the viewer and leaves
# you at the DOS prompt; type "exit" there (or close the window) to leave DOSBox. With --exit,
# DOSBox closes as soon as the viewer ends.
#   scripts/run-dosbox.sh [--exit] [ROWSCAN.COM]      (default: build/bin/ROWSCAN.COM)
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
then_exit=
if [ "${1:-}" = --exit ]; then then_exit='exit'; shift; fi
com=${1:-$here/build/bin/ROWSCAN.COM}

if ! command -v dosbox >/dev/null 2>&1; then
  echo "run-dosbox: dosbox is not installed (apt-get install dosbox)" >&2
  exit 1
fi
if [ ! -f "$com" ]; then
  echo "run-dosbox: $com: no such file (build it first: ./rowscan.sh run dos)" >&2
  exit 1
fi

# DOSBox sees a drive C: holding only the program.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/c"
cp "$com" "$work/c/ROWSCAN.COM"
# shellcheck source=dosbox_config.sh
source "$here/scripts/dosbox_config.sh"
dosbox_write_config "$work/c" "$work/dosbox.conf" $then_exit
# Quiet where there is no sound card: SDL's dummy driver keeps ALSA from probing for one, and the
# two lines DOSBox 0.74 prints of its sound whatever its settings are left out of its log.
SDL_AUDIODRIVER=dummy dosbox -conf "$work/dosbox.conf" |
  { grep -vx -e 'MIXER:No Sound Mode Selected\.' -e 'MIDI:Opened device:none' || true; }
