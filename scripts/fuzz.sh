#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the fuzz targets with Clang (libFuzzer, AddressSanitizer, UndefinedBehaviorSanitizer) and
# runs each on its committed seed corpus for a bounded time, all at once. Fails if any target
# finds a crash, a broken rule or a leak; the input that did it is kept in the build folder.
#   FUZZ_SECONDS        time per target (default 25)
#   FUZZ_TARGETS        which targets (default: keys sheet sheetconv keyscript loader ansi pack
#                       art)
#   ROWSCAN_CMAKE_ARGS  extra CMake options
# The build is the "fuzz" preset of CMakePresets.json, in build-fuzz/.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$root/build-fuzz
seconds=${FUZZ_SECONDS:-25}
read -r -a targets <<<"${FUZZ_TARGETS:-keys sheet sheetconv keyscript loader ansi pack art}"

# Longest input per target: a key stream long enough to cross the largest sheet at top speed, a
# whole sheet buffer (64 KiB), a sheet file somewhat larger than the biggest sheet it can hold, a
# link map with a program of a whole segment, an ANSI file of a colour sheet and more, a zip of a
# few members, an art file of a 512-character font of 32 lines and a sheet's cells behind it.
declare -A max_len=([keys]=4096 [sheet]=65536 [sheetconv]=70000 [keyscript]=4096 [loader]=70000 [ansi]=70000
                    [pack]=16384 [art]=160000)

if ! command -v clang++ >/dev/null; then
  echo "fuzz: clang++ not found (Debian packages clang and libclang-rt-14-dev)" >&2
  exit 1
fi

cd "$root"
# shellcheck disable=SC2086
cmake --preset fuzz ${ROWSCAN_CMAKE_ARGS:-} >/dev/null
cmake --build --preset fuzz -j "$(nproc)" --target "${targets[@]/#/fuzz_}"

work=$build/fuzz-run
rm -rf "$work"
mkdir -p "$work"
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1}

pids=()
for t in "${targets[@]}"; do
  # New inputs go to a scratch corpus; the committed seeds are only read.
  mkdir -p "$work/$t.corpus"
  dict=()
  [ -f "$root/fuzz/$t.dict" ] && dict=(-dict="$root/fuzz/$t.dict")
  "$build/bin/fuzz_$t" -max_total_time="$seconds" -max_len="${max_len[$t]}" -timeout=20 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$work/$t-" "${dict[@]}" \
    "$work/$t.corpus" "$root/fuzz/corpus/$t" >"$work/$t.log" 2>&1 &
  pids+=($!)
done

failed=0
for i in "${!targets[@]}"; do
  t=${targets[$i]}
  if wait "${pids[$i]}"; then status=ok; else status=FAILED; failed=1; fi
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/$t.log" | tail -1)
  cycles=$(sed -n 's/^viewer cycles checked: *//p' "$work/$t.log" | tail -1)
  corpus=$(find "$work/$t.corpus" "$root/fuzz/corpus/$t" -type f | wc -l)
  echo "fuzz_$t: $status, ${runs:-?} executions in ${seconds} s${cycles:+, $cycles viewer cycles}, corpus $corpus files"
  if [ "$status" = FAILED ]; then
    tail -n 40 "$work/$t.log" >&2
    for reproducer in "$work/$t-"*; do
      [ ! -e "$reproducer" ] || echo "  reproducer: $reproducer" >&2
    done
  fi
done
exit "$failed"
