#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The whole test suite again, built with AddressSanitizer and UndefinedBehaviorSanitizer on every
# host target (the real-mode targets are left alone), by the "sanitize" presets of
# CMakePresets.json, in build-sanitize/. Any report aborts the program that made it, which fails
# its test.
#   ROWSCAN_CMAKE_ARGS      extra CMake options; arguments after the script go to ctest
#
# The sanitize test preset sets the sanitizers' options. abort_on_error: a report ends the
# program with SIGABRT, which no test can mistake for an ordinary failing exit status of a tool
# it runs; the child processes tests start inherit this. Leaks that system libraries never free
# are suppressed by library (scripts/lsan.supp); full stacks on allocation are what let a
# suppression see the library behind a truncated frame-pointer stack. The list of suppressions
# used stays unprinted: it would be one more stderr line of every run that opens SDL.
set -euo pipefail

cd "$(dirname "${BASH_SOURCE[0]}")/.."

# The web page is compiled by Emscripten, which these sanitizers do not reach: the preset leaves
# it out, and the main suite tests it.
# shellcheck disable=SC2086
cmake --preset sanitize ${ROWSCAN_CMAKE_ARGS:-} >/dev/null
cmake --build --preset sanitize -j "$(nproc)"
ctest --preset sanitize -j "$(nproc)" "$@"
