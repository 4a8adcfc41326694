#!/usr/bin/env bash
# Builds the fuzz targets with clang (libFuzzer, AddressSanitizer and UBSan)
# into build-fuzz/, makes their seed corpora and runs each target for SECONDS
# (default 60), or until it has run FUZZ_RUNS inputs when that comes first.
# Prints each target's executions, time, speed and coverage; an input that
# crashes, hangs, leaks or trips a sanitizer is saved under
# build-fuzz/findings/TARGET/ and makes the script fail.
#
#   scripts/fuzz.sh [SECONDS] [TARGET ...]
#   FUZZ_RUNS=10000000 scripts/fuzz.sh 3600 md2_fuzz   (ten million or an hour)
#   FUZZ_JOBS=2 scripts/fuzz.sh 3600                   (two targets at a time)
#
# Each target's inputs are kept below a length that suits its format (see
# max_len below): the seeds are made small enough to fit, and a longer input
# mostly costs time without reaching new code.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
seconds="${1:-60}"
shift || true
case "$seconds" in
  ''|*[!0-9]*) echo "fuzz.sh: SECONDS must be a whole number, not '$seconds'" >&2; exit 2 ;;
esac
runs_limit="${FUZZ_RUNS:-}"
case "$runs_limit" in
  '') ;;
  *[!0-9]*) echo "fuzz.sh: FUZZ_RUNS must be a whole number, not '$runs_limit'" >&2; exit 2 ;;
esac

# The longest input each target is given, in bytes: room for its seeds and
# some growth. MD2 seeds hold a few frames (a character's full 198 frames
# would make every input some 300 kB and every run tens of milliseconds);
# the sgm seeds are saved from those small models.
max_len() {
  case "$1" in
    md2_fuzz|md2_actor_fuzz) echo 32768 ;;
    sgm_fuzz) echo 65536 ;;
    3ds_fuzz) echo 32768 ;;
    glb_fuzz|gltf_fuzz) echo 131072 ;;  # the exported small models with their frames
    jpeg_fuzz|picture_fuzz) echo 204800 ;;  # the test models' pictures up to 200 kB
    pcx_fuzz) echo 16384 ;;
    aaf_fuzz) echo 4096 ;;
    primer_fuzz) echo 4096 ;;
    heightmap_fuzz) echo 16384 ;;  # pictures and raw maps of up to 65 x 65 floats
    *) echo 65536 ;;
  esac
}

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

# Runs one target and writes what it found to findings/TARGET.summary; the
# exit status says whether it found a problem. Targets of one reader (md2 and
# md2_actor) share its corpus and seeds.
fuzz_one() {
  local target="$1" name corpus findings log summary status=0 started elapsed runs speed coverage
  name="${target%_fuzz}"; name="${name%_actor}"
  corpus="$build/corpus/$name"
  findings="$build/findings/$target"
  log="$build/findings/$target.log"
  summary="$build/findings/$target.summary"
  mkdir -p "$corpus" "$findings" "$build/seeds/$name"
  local limits=(-max_total_time="$seconds")
  [ -n "$runs_limit" ] && limits+=(-runs="$runs_limit")
  started=$SECONDS
  "$build/$target" "${limits[@]}" -max_len="$(max_len "$target")" -timeout=10 -rss_limit_mb=2048 \
    -malloc_limit_mb=1024 -print_final_stats=1 -artifact_prefix="$findings/" "$corpus" "$build/seeds/$name" \
    >"$log" 2>&1 || status=$?
  elapsed=$((SECONDS - started))
  runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' || echo "?")
  speed=$(grep -o 'stat::average_exec_per_sec: *[0-9]*' "$log" | grep -o '[0-9]*$' || echo "?")
  coverage=$(grep -oE '(cov|ft): [0-9]+' "$log" | tail -2 | paste -sd' ' || true)
  {
    echo "== $target: ${seconds}s${runs_limit:+ or $runs_limit executions}, inputs up to $(max_len "$target") bytes"
    echo "   executions: $runs in ${elapsed}s ($speed/s)   coverage: ${coverage:-?}   corpus: $(find "$corpus" -type f | wc -l) inputs"
    if [ "$status" -ne 0 ]; then
      echo "   FOUND A PROBLEM (exit status $status); input saved in $findings/:"
      ls "$findings" || true
      grep -E 'ERROR|SUMMARY|runtime error|Test unit written' "$log" | head -20 || true
    fi
  } >"$summary"
  return "$status"
}

# Up to FUZZ_JOBS targets run at once, one core each; their summaries are
# printed in the order of the targets.
jobs_limit="${FUZZ_JOBS:-1}"
case "$jobs_limit" in
  ''|0|*[!0-9]*) echo "fuzz.sh: FUZZ_JOBS must be a whole number above 0, not '$jobs_limit'" >&2; exit 2 ;;
esac
mkdir -p "$build/findings"
declare -A pids=()
for target in "${targets[@]}"; do
  while [ "$(jobs -rp | wc -l)" -ge "$jobs_limit" ]; do wait -n || true; done
  fuzz_one "$target" &
  pids[$target]=$!
done
failed=()
for target in "${targets[@]}"; do
  status=0
  wait "${pids[$target]}" || status=$?
  if [ "$status" -eq 0 ]; then
    cat "$build/findings/$target.summary"
  else
    cat "$build/findings/$target.summary" >&2
    failed+=("$target")
  fi
done

if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzz.sh: problems found by ${failed[*]} (logs in $build/findings/)" >&2
  exit 1
fi
echo "fuzz.sh: no problems found"
