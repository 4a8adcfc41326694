#!/usr/bin/env bash
# Builds the whole project with AddressSanitizer and UndefinedBehaviorSanitizer
# into build-sanitize/ and runs every test there: a memory error or undefined
# behaviour anywhere fails the run. Leaks inside Mesa, D-Bus and fontconfig are
# suppressed (scripts/lsan-suppressions.txt). Prints how long it took.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
start=$(date +%s)
"$here/scripts/setup.sh"
cmake -S "$here" -B "$here/build-sanitize" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVELDT_SANITIZER=address,undefined -DVELDT_BUILD_BENCH=OFF "$@"
cmake --build "$here/build-sanitize" -j "$(nproc)"
built=$(date +%s)

export ASAN_OPTIONS="detect_leaks=1:strict_string_checks=1"
export LSAN_OPTIONS="suppressions=$here/scripts/lsan-suppressions.txt:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
cd "$here/build-sanitize"
status=0
ctest --output-on-failure -j "$(nproc)" || status=$?
done_at=$(date +%s)
echo "sanitizer run: build $((built - start)) s, tests $((done_at - built)) s"
exit $status
