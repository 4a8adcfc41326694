#!/usr/bin/env bash
# Builds the whole project with AddressSanitizer and UndefinedBehaviorSanitizer
# into build-sanitize/ and runs every test there: a memory error or undefined
# behaviour anywhere fails the run. Leaks inside Mesa, D-Bus and fontconfig are
# suppressed (scripts/lsan-suppressions.txt). Prints how long it took.
#
# Built with clang, which compiles with both sanitizers several times faster
# than gcc, at -O1 with line tables: what the sanitizers' reports need.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
start=$(date +%s)
"$here/scripts/setup.sh"
CC=clang CXX=clang++ cmake -S "$here" -B "$here/build-sanitize" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -gline-tables-only -DNDEBUG" \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -gline-tables-only -DNDEBUG" \
  -DVELDT_SANITIZER=address,undefined -DVELDT_BUILD_BENCH=OFF "$@"
cmake --build "$here/build-sanitize" -j "$(nproc)"
built=$(date +%s)

# Libraries stay loaded until the process ends (see keep-libraries-loaded.c).
cc -shared -fPIC -O1 -o "$here/build-sanitize/keep-libraries-loaded.so" "$here/scripts/keep-libraries-loaded.c"
export LD_PRELOAD="$here/build-sanitize/keep-libraries-loaded.so"
# __tls_get_addr is not intercepted. Where it is, this clang's runtime records
# each library's thread-local block for the leak check, and takes a block that
# starts 16 bytes into a page for one with an old C library's header in front
# of it: it reads that header's bytes as the block's bounds. With this glibc
# they are garbage, and the leak check at exit crashed scanning them ("Tracer
# caught signal 11 ... LeakSanitizer has encountered a fatal error") in about
# one run of the program in sixty. Without the interception the blocks are
# still scanned, found through the thread's own table of them.
export ASAN_OPTIONS="detect_leaks=1:intercept_tls_get_addr=0"
export LSAN_OPTIONS="suppressions=$here/scripts/lsan-suppressions.txt:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
cd "$here/build-sanitize"
status=0
ctest --output-on-failure -j "$(nproc)" || status=$?
done_at=$(date +%s)
echo "sanitizer run: build $((built - start)) s, tests $((done_at - built)) s"
exit $status
