#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Every test in the build carries one of the suite's labels, so that `ctest -L unit` and the
# others (CONTRIBUTING.md) between them run everything. Names each test without one.
#   labels_test.sh CTEST BUILD_DIR
set -euo pipefail
ctest=$1 build=$2
unlabelled=$("$ctest" --test-dir "$build" -N -LE '^(unit|dos|e2e|lint|web)$' | sed -n 's/^ *Test *#[0-9]*: //p')
if [ -n "$unlabelled" ]; then
  echo "tests without a label (unit, dos, e2e, lint or web):" >&2
  echo "$unlabelled" >&2
  exit 1
fi
