#!/usr/bin/env bash
# Builds the fuzz targets with clang (libFuzzer, AddressSanitizer and UBSan)
# into build-fuzz/, makes their seed corpora and runs each target for SECONDS
# (default 60). Prints each target's executions and coverage; an input that
# crashes, hangs, leaks or trips a sanitizer is saved under
# build-fuzz/findings/TARGET/ and makes the script fail.
#
#   scripts/fuzz.sh [SECONDS] [TARGET ...]
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
seconds="${1:-60}"
shift || true
case "$seconds" in
  ''|*[!0-9]*) echo "fuzz.sh: SECONDS must be a whole number, not '$seconds'" >&2; exit 2 ;;
esac

"$here/scripts/setup.sh"
build="$here/build-fuzz"
CC=clang CXX=clang++ cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELDT_FUZZ=ON \
  -DVELDT_BUILD_TESTS=OFF -DVELDT_BUILD_BENCH=OFF -DVELDT_BUILD_APP=OFF >/dev/null
cmake --build "$build" -j "$(nproc)"

mapfile -t targets < <(find "$build" -maxdepth 1 -type f -name '*_fuzz' -perm -u+x -printf '%f\n' | sort)
if [ $# -gt 0 ]; then targets=("$@"); fi
if [ ${#targets[@]} -eq 0 ]; then echo "fuzz.sh: no fuzz targets were built" >&2; exit 1; fi

"$here/scripts/fuzz_corpus.sh" "$build" "$build/seeds"

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:symbolize=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
failed=()
for target in "${targets[@]}"; do
  name="${target%_fuzz}"; name="${name%_actor}"
  corpus="$build/corpus/$name"
  findings="$build/findings/$name"
  mkdir -p "$corpus" "$findings" "$build/seeds/$name"
  log="$build/findings/$name.log"
  echo "== $target: ${seconds}s"
  status=0
  "$build/$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -malloc_limit_mb=1024 \
    -print_final_stats=1 -artifact_prefix="$findings/" "$corpus" "$build/seeds/$name" >"$log" 2>&1 || status=$?
  runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' || echo "?")
  coverage=$(grep -oE '(cov|ft): [0-9]+' "$log" | tail -2 | paste -sd' ' || true)
  echo "   executions: $runs   coverage: ${coverage:-?}   corpus: $(find "$corpus" -type f | wc -l) inputs"
  if [ "$status" -ne 0 ]; then
    failed+=("$target")
    echo "   FOUND A PROBLEM (exit status $status); input saved in $findings/:" >&2
    ls "$findings" >&2 || true
    grep -E 'ERROR|SUMMARY|runtime error|Test unit written' "$log" | head -20 >&2 || true
  fi
done

if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzz.sh: problems found by ${failed[*]} (logs in $build/findings/)" >&2
  exit 1
fi
echo "fuzz.sh: no problems found"
