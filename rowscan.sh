#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Sets up, builds and runs rowscan on a Debian machine.
#   ./rowscan.sh run [OPTIONS] [SHEET]  the viewer in its window (the emulated PC), on SHEET if given
#   ./rowscan.sh run dos [SHEET]        ROWSCAN.COM in DOSBox; with SHEET, the program packed for it
#   ./rowscan.sh test [ARGS]            every test (ARGS go to ctest)
#   ./rowscan.sh package                the Debian package, in build/package/
# Each word installs only what it needs, and "run" builds what the README's steps use. Set ROWSCAN_BUILD to
# build elsewhere than ./build, and pass CMake options (e.g. -DROWSCAN_SHEET=my-sheet.txt) in
# ROWSCAN_CMAKE_ARGS.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
build=${ROWSCAN_BUILD:-$here/build}

# --- the Debian packages, by purpose: a word installs the lists of the purposes it serves -------
# The programs: the compiler (it builds ROWSCAN.COM too), the libraries the window, rowscan-trace,
# rowscan-shot and rowscan-pack link (libdeflate for the PNG writer, found by pkg-config), and the
# font the glyphs are drawn from at build time.
# rowscan-record needs FFmpeg's too (record_packages): "run" builds it where they are installed
# but does not install them, as they are 122 packages more than the window needs.
build_packages=(cmake make g++ binutils pkg-config libsdl2-dev libx11-dev libfreetype-dev fonts-pc
                libpng-dev libdeflate-dev libx86emu-dev libarchive-dev)
# ROWSCAN.COM in DOSBox.
dos_packages=(dosbox)
# The web page: Emscripten, whose optimiser runs on node.
web_packages=(emscripten nodejs)
# The Debian package: dpkg-shlibdeps and dpkg-buildflags, and file, which CPack asks of each program.
package_packages=(dpkg-dev file)
# The tests: GoogleTest and Benchmark; Clang and the lint tools; the X server and the tools the
# window and DOSBox tests drive it with; the browsers the page is tested in; lintian, the desktop
# entry's, MIME type's and AppStream checks, and the lookups a desktop types a file by (GLib's gio,
# xdg-mime with File::MimeInfo); ansilove, the peer ANSI art is drawn beside.
test_packages=(ninja-build pkg-config libgtest-dev libgmock-dev libbenchmark-dev
               clang libclang-rt-14-dev clang-format clang-tidy shellcheck
               xvfb xdotool xclip imagemagick x11-utils libxext-dev libxtst-dev
               chromium firefox-esr
               lintian man-db desktop-file-utils shared-mime-info appstream
               libglib2.0-bin xdg-utils libfile-mimeinfo-perl ansilove)
# rowscan-record, which the package carries: FFmpeg's libraries for the videos, libdeflate for
# its own APNG writer, libwebp's encoder and muxer for WebP.
record_packages=(pkg-config libavformat-dev libavcodec-dev libswscale-dev libavutil-dev
                 libdeflate-dev libwebp-dev)
# Its tests read WebP with libwebp's demuxer; its figures put the ffmpeg command line beside it.
test_packages+=(libwebp-dev ffmpeg)

install_packages() {
  local missing=()
  for p in "$@"; do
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
usage: $0 run [OPTIONS] [SHEET]  the viewer in its window, on the sheet file SHEET if given
                                    (OPTIONS go to rowscan: --watch, --encoding=E; see rowscan --help)
       $0 run dos [SHEET]        ROWSCAN.COM in DOSBox; with SHEET, a program packed for it
       $0 test [ARGS]            build everything and run every test (ARGS go to ctest)
       $0 package                the Debian package, in build/package/
       $0 --help                 this
Each installs what it needs (as root, or with sudo), then builds: "run" the window and the
tools for a sheet of your own (rowscan-pack, rowscan-shot, rowscan-trace; rowscan-record where
FFmpeg's libraries are installed, which "package" and "test" install), "run dos" DOSBox too,
"package" the packaging tools and Emscripten, "test" everything. A sheet given to "run" needs no rebuild: the
window and rowscan-pack read it as it is. The build is in ${build} (set ROWSCAN_BUILD to move it).
USAGE
}

bad_usage() {
  echo "rowscan: $1" >&2
  usage >&2
  exit 2
}

configure() {
  # shellcheck disable=SC2086
  cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" ${ROWSCAN_CMAKE_ARGS:-} >/dev/null
}

# "run" and "package" make no tests in a new build folder (GoogleTest and the rest are not
# installed for them); one that has the tests keeps them.
configure_without_tests() {
  if [ -f "$build/CMakeCache.txt" ]; then configure "$@"; else configure -DBUILD_TESTING=OFF "$@"; fi
}

# Every program the README's steps name: the window, the tools for a sheet of one's own, and
# rowscan-record where the build found FFmpeg's libraries (host/record/CMakeLists.txt).
window_targets=(rowscan rowscan-shot rowscan-pack rowscan-trace rowscan_com)
add_record_target() {
  if grep -qx 'ROWSCAN_FFMPEG_FOUND:INTERNAL=1' "$build/CMakeCache.txt" 2>/dev/null; then
    window_targets+=(rowscan-record)
  fi
}

build_targets() {
  if [ $# -eq 0 ]; then
    cmake --build "$build" -j "$(nproc)"
  else
    cmake --build "$build" -j "$(nproc)" --target "$@"
  fi
}

# A sheet named on the command line: told at once if it is not there, before anything is built.
# The window takes a folder of sheets too; DOSBox does not.
check_sheet() {
  [ -e "$1" ] || bad_usage "$1: no such sheet file"
  return 0
}
check_dos_sheet() {
  check_sheet "$1"
  [ -d "$1" ] && bad_usage "$1: a directory, not a sheet file"
  return 0
}

# The sheets among rowscan's words: every word that is not an option, nor the value of one of its
# options written apart (--encoding E), and every word after "--".
check_window_words() {
  local word options=yes takes_value=
  for word in "$@"; do
    if [ -n "$takes_value" ]; then takes_value=; continue; fi
    if [ -n "$options" ]; then
      case "$word" in
        --) options=; continue ;;
        --encoding) takes_value=yes; continue ;;
        -*) continue ;;
      esac
    fi
    check_sheet "$word"
  done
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
    if [ "$target" = window ]; then
      check_window_words "$@"
      install_packages "${build_packages[@]}"
      configure_without_tests
      add_record_target
      build_targets "${window_targets[@]}"
      exec "$build/bin/rowscan" "$@"
    fi
    [ $# -le 1 ] || bad_usage "run dos takes one sheet at most"
    sheet=${1:-}
    [ -z "$sheet" ] || check_dos_sheet "$sheet"
    install_packages "${build_packages[@]}" "${dos_packages[@]}"
    configure_without_tests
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
    install_packages "${build_packages[@]}" "${dos_packages[@]}" "${web_packages[@]}" \
                     "${package_packages[@]}" "${record_packages[@]}" "${test_packages[@]}"
    configure -DBUILD_TESTING=ON -DROWSCAN_WEB=ON
    build_targets
    cd "$build"
    ctest --output-on-failure -j "$(nproc)" "$@" ;;
  package)
    [ $# -eq 0 ] || bad_usage "package takes nothing more"
    install_packages "${build_packages[@]}" "${web_packages[@]}" "${package_packages[@]}" \
                     "${record_packages[@]}"
    configure_without_tests -DROWSCAN_WEB=ON
    build_targets
    rm -f "$build"/package/rowscan_*.deb
    (cd "$build" && cpack -G DEB >/dev/null)
    ls "$build"/package/rowscan_*.deb ;;
  *)
    bad_usage "unknown command '$command'" ;;
esac
