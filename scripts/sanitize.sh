#!/usr/bin/env bash
# The whole test suite again, built with AddressSanitizer and UndefinedBehaviorSanitizer on every
# host target (the real-mode targets are left alone). Any report aborts the program that made it,
# which fails its test.
#   ROWSCAN_SANITIZE_BUILD  build folder (default: build-sanitize in this repository)
#   ROWSCAN_CMAKE_ARGS      extra CMake options; arguments after the script go to ctest
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${ROWSCAN_SANITIZE_BUILD:-$root/build-sanitize}

# The web page is compiled by Emscripten, which these sanitizers do not reach; the main suite
# tests it.
# shellcheck disable=SC2086
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DROWSCAN_SANITIZE=ON -DROWSCAN_WEB=OFF \
  ${ROWSCAN_CMAKE_ARGS:-} >/dev/null
cmake --build "$build" -j "$(nproc)"

# abort_on_error: a report ends the program with SIGABRT, which no test can mistake for an
# ordinary failing exit status of a tool it runs. The child processes tests start inherit this.
export ASAN_OPTIONS=abort_on_error=1:detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1:check_initialization_order=1:strict_init_order=1
export UBSAN_OPTIONS=abort_on_error=1:halt_on_error=1:print_stacktrace=1
# Leaks that system libraries never free are suppressed by library; full stacks on allocation
# are what let a suppression see the library behind a truncated frame-pointer stack. The list of
# suppressions used stays unprinted: it would be one more stderr line of every run that opens SDL.
export LSAN_OPTIONS=suppressions=$root/scripts/lsan.supp:fast_unwind_on_malloc=0:print_suppressions=0

cd "$build"
ctest --output-on-failure -j "$(nproc)" "$@"
