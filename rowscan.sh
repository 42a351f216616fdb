#!/usr/bin/env bash
# Sets up, builds and runs rowscan on a Debian machine.
#   ./rowscan.sh run [SHEET]        the viewer in its window (the emulated PC), on SHEET if given
#   ./rowscan.sh run dos [SHEET]    ROWSCAN.COM in DOSBox; with SHEET, the program packed for it
#   ./rowscan.sh test [ARGS]        every test (ARGS go to ctest)
#   ./rowscan.sh package            the Debian package, in build/package/
# "run" builds only what it runs. Set ROWSCAN_BUILD to build elsewhere than ./build, and pass CMake
# options (e.g. -DROWSCAN_SHEET=my-sheet.txt) in ROWSCAN_CMAKE_ARGS.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
build=${ROWSCAN_BUILD:-$here/build}

packages=(
  cmake make ninja-build g++ binutils pkg-config
  libsdl2-dev libfreetype-dev fonts-pc libpng-dev libx86emu-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  clang libclang-rt-14-dev clang-format clang-tidy
  xvfb xdotool imagemagick x11-utils dosbox
  libx11-dev libxext-dev libxtst-dev
  dpkg-dev lintian man-db desktop-file-utils shared-mime-info
  emscripten nodejs chromium firefox-esr
  libavformat-dev libavcodec-dev libswscale-dev libavutil-dev libwebp-dev
)

install_packages() {
  local missing=()
  for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "rowscan: installing ${missing[*]}" >&2
  local sudo=()
  [ "$(id -u)" -eq 0 ] || sudo=(sudo)
  "${sudo[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq "${missing[@]}" >/dev/null
}

usage() {
  cat <<USAGE
usage: $0 run [SHEET]        the viewer in its window, on the sheet file SHEET if given
       $0 run dos [SHEET]    ROWSCAN.COM in DOSBox; with SHEET, a program packed for it
       $0 test [ARGS]        build everything and run every test (ARGS go to ctest)
       $0 package            the Debian package, in build/package/
       $0 --help             this
Each installs what it needs (as root, or with sudo), then builds; "run" builds only what it
runs, and a sheet given to it needs no rebuild: the window and rowscan-pack read it as it is.
The build is in ${build} (set ROWSCAN_BUILD to move it).
USAGE
}

bad_usage() {
  echo "rowscan: $1" >&2
  usage >&2
  exit 2
}

configure() {
  # shellcheck disable=SC2086
  cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo ${ROWSCAN_CMAKE_ARGS:-} >/dev/null
}

build_all() {
  configure
  cmake --build "$build" -j "$(nproc)"
}

build_targets() {
  configure
  cmake --build "$build" -j "$(nproc)" --target "$@"
}

# A sheet named on the command line: told at once if it is not there, before anything is built.
check_sheet() {
  [ -e "$1" ] || bad_usage "$1: no such sheet file"
  [ -d "$1" ] && bad_usage "$1: a directory, not a sheet file"
  return 0
}

# Every word is checked before anything is installed or built.
command=${1:-run}
shift || true
case "$command" in
  -h | --help | help)
    [ $# -eq 0 ] || bad_usage "$command takes nothing more"
    usage
    exit 0 ;;
  run)
    target=window
    if [ "${1:-}" = dos ]; then target=dos; shift; fi
    [ $# -le 1 ] || bad_usage "run takes one sheet at most"
    sheet=${1:-}
    [ -z "$sheet" ] || check_sheet "$sheet"
    install_packages
    if [ "$target" = window ]; then
      build_targets rowscan
      exec "$build/bin/rowscan" ${sheet:+"$sheet"}
    fi
    if [ -z "$sheet" ]; then
      build_targets rowscan_com
      exec "$here/scripts/run-dosbox.sh" --exit "$build/bin/ROWSCAN.COM"
    fi
    build_targets rowscan_com rowscan-pack
    packed=$(mktemp -d)
    trap 'rm -rf "$packed"' EXIT
    "$build/bin/rowscan-pack" "$sheet" -o "$packed/ROWSCAN.COM"
    "$here/scripts/run-dosbox.sh" --exit "$packed/ROWSCAN.COM" ;;
  test)
    install_packages
    build_all
    cd "$build"
    ctest --output-on-failure -j "$(nproc)" "$@" ;;
  package)
    [ $# -eq 0 ] || bad_usage "package takes nothing more"
    install_packages
    build_all
    rm -f "$build"/package/rowscan_*.deb
    (cd "$build" && cpack -G DEB >/dev/null)
    ls "$build"/package/rowscan_*.deb ;;
  *)
    bad_usage "unknown command '$command'" ;;
esac
