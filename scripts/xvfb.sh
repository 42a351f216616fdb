# SPDX-License-Identifier: MIT
# shellcheck shell=bash
# A virtual X display of its own, for the window and DOSBox tests and the figures. Source it, then:
#   xvfb_start DIR [WxHxDEPTH]   starts Xvfb (default 1280x1024x24) and exports its DISPLAY; the
#                                number it took and its log land in DIR
#   xvfb_stop                    ends that Xvfb, and nothing else
# xvfb_start says why and returns 1 if Xvfb does not take connections within 10 s.

XVFB_PID=

# Xvfb picks a free display number itself and writes it to the descriptor it is given once it
# accepts connections, so parallel runs never race for a number.
xvfb_start() {
  local dir=$1 screen=${2:-1280x1024x24} deadline number
  rm -f "$dir/display"  # a number left from an earlier start would be taken for this one's
  Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp 3>"$dir/display" >"$dir/xvfb.log" 2>&1 &
  XVFB_PID=$!
  deadline=$((SECONDS + 10))
  until [ -s "$dir/display" ]; do
    if [ "$SECONDS" -ge "$deadline" ] || ! kill -0 "$XVFB_PID" 2>/dev/null; then
      echo "Xvfb did not start: $(cat "$dir/xvfb.log")"
      return 1
    fi
    sleep 0.1
  done
  number=$(head -n1 "$dir/display")
  # A client that connects at once has been seen to be refused on a heavily loaded machine: wait
  # until the server answers one, so the first program of a test is not the one to find out.
  if command -v xdpyinfo >/dev/null 2>&1; then
    until xdpyinfo -display ":$number" >/dev/null 2>&1; do
      if [ "$SECONDS" -ge "$deadline" ] || ! kill -0 "$XVFB_PID" 2>/dev/null; then
        echo "Xvfb on :$number does not answer: $(cat "$dir/xvfb.log")"
        return 1
      fi
      sleep 0.1
    done
  fi
  export DISPLAY=":$number"
}

xvfb_stop() {
  [ -n "$XVFB_PID" ] || return 0
  kill "$XVFB_PID" 2>/dev/null || true
  wait "$XVFB_PID" 2>/dev/null || true
  XVFB_PID=
}
