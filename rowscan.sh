#!/usr/bin/env bash
# Sets up, builds and runs rowscan on a Debian machine.
#   ./rowscan.sh run        the viewer in its window (the emulated PC)
#   ./rowscan.sh run dos    ROWSCAN.COM in DOSBox
#   ./rowscan.sh test       every test
#   ./rowscan.sh package    the Debian package, in build/package/
# Extra arguments after "test" go to ctest. Set ROWSCAN_BUILD to build elsewhere than ./build,
# and pass CMake options (e.g. -DROWSCAN_SHEET=my-sheet.txt) in ROWSCAN_CMAKE_ARGS.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
build=${ROWSCAN_BUILD:-$here/build}

packages=(
  cmake make g++ binutils pkg-config
  libsdl2-dev libfreetype-dev fonts-pc libpng-dev libx86emu-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  clang libclang-rt-14-dev clang-format
  xvfb xdotool imagemagick x11-utils dosbox
  libx11-dev libxext-dev libxtst-dev
  dpkg-dev lintian man-db desktop-file-utils shared-mime-info
  emscripten nodejs chromium firefox-esr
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

build_all() {
  # shellcheck disable=SC2086
  cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo ${ROWSCAN_CMAKE_ARGS:-} >/dev/null
  cmake --build "$build" -j "$(nproc)"
}

command=${1:-run}
shift || true
case "$command" in
  run)
    install_packages
    build_all
    case "${1:-}" in
      "")
        exec "$build/bin/rowscan" ;;
      dos)
        exec "$here/scripts/run-dosbox.sh" "$build/bin/ROWSCAN.COM" ;;
      *)
        echo "usage: $0 run [dos]" >&2; exit 2 ;;
    esac ;;
  test)
    install_packages
    build_all
    cd "$build"
    ctest --output-on-failure -j "$(nproc)" "$@" ;;
  package)
    install_packages
    build_all
    rm -f "$build"/package/rowscan_*.deb
    (cd "$build" && cpack -G DEB >/dev/null)
    ls "$build"/package/rowscan_*.deb ;;
  *)
    echo "usage: $0 run [dos] | test | package" >&2; exit 2 ;;
esac
