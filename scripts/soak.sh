#!/usr/bin/env bash
# Runs the program for MINUTES minutes on an X server of its own, pressing
# random keys (arrows held for random times, Shift, Ctrl, F7, F8, A, D; never
# Escape), samples its resident memory every 10 s, ends it with Escape and
# prints the memory series and whether the program exited cleanly with its
# report. Exits 0 when the program ended cleanly and wrote its report.
#
#   scripts/soak.sh MINUTES            (SOAK_SEED=N repeats a key sequence)
#
# Uses build/app/veldtrunner and build/tools/veldt-assets, building only those
# two targets when they are missing.
set -euo pipefail

usage() { echo "usage: $0 MINUTES (a whole number, at least 1)" >&2; exit 2; }
[[ $# -eq 1 && "$1" =~ ^[0-9]+$ && "$1" -ge 1 ]] || usage
minutes=$1

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
program="$here/build/app/veldtrunner"
assets="$here/build/tools/veldt-assets"
for tool in Xvfb xdotool; do
  command -v "$tool" >/dev/null || { echo "$tool is missing (scripts/setup.sh installs it)" >&2; exit 1; }
done
if [[ ! -x "$program" || ! -x "$assets" ]]; then
  [[ -f "$here/build/CMakeCache.txt" ]] || cmake -S "$here" -B "$here/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo
  cmake --build "$here/build" -j "$(nproc)" --target veldtrunner veldt-assets
fi

work="$(mktemp -d -t veldt-soak.XXXXXX)"
xvfb_pid=""
program_pid=""
held=()
cleanup() {
  for key in "${held[@]}"; do xdotool keyup "$key" 2>/dev/null || true; done
  [[ -n "$program_pid" ]] && kill "$program_pid" 2>/dev/null || true
  [[ -n "$xvfb_pid" ]] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# The data files.
"$assets" --output "$work/data" >/dev/null

# An X server of our own: it writes its display number once it is ready.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 100); do
  [[ -s "$work/display" ]] && break
  sleep 0.1
done
[[ -s "$work/display" ]] || { echo "Xvfb did not start:" >&2; cat "$work/xvfb.log" >&2; exit 1; }
export DISPLAY=":$(head -n1 "$work/display")"

report="$work/report.json"
(cd "$work/data" && exec "$program" --report "$report") >"$work/program.log" 2>&1 &
program_pid=$!
if ! timeout 120 xdotool search --sync --onlyvisible --pid "$program_pid" >/dev/null; then
  echo "the program's window did not appear:" >&2
  cat "$work/program.log" >&2
  exit 1
fi

RANDOM=${SOAK_SEED:-$$}
# Resident memory in kB, or nothing once the process is gone.
resident() { awk '/^VmRSS:/ { print $2 }' "/proc/$program_pid/status" 2>/dev/null || true; }
# Running, and not merely a zombie waiting to be collected.
alive() { [[ -r "/proc/$program_pid/status" ]] && ! grep -q '^State:[[:space:]]*Z' "/proc/$program_pid/status" 2>/dev/null; }
# Sleeps a random time between $1 and $2 tenths of a second.
pause() { sleep "$(awk -v t=$(( $1 + RANDOM % ($2 - $1 + 1) )) 'BEGIN { printf "%.1f", t / 10 }')"; }

arrows=(Up Down Left Right)
modifiers=(Shift_L Control_L)
taps=(F7 F8 a d)
times=()
samples=()
start=$SECONDS
end=$(( start + minutes * 60 ))
next_sample=$start
presses=0
crashed=0
while (( SECONDS < end )); do
  if (( SECONDS >= next_sample )); then
    rss="$(resident)"
    [[ -n "$rss" ]] || { crashed=1; break; }
    times+=($(( SECONDS - start )))
    samples+=("$rss")
    printf '%4d s  %8d kB\n' "${times[-1]}" "$rss"
    next_sample=$(( next_sample + 10 ))
  fi
  alive || { crashed=1; break; }
  case $(( RANDOM % 4 )) in
    0|1)  # an arrow held for up to 3 s, sometimes with Shift or Ctrl
      arrow=${arrows[RANDOM % 4]}
      modifier=""
      (( RANDOM % 3 == 0 )) && modifier=${modifiers[RANDOM % 2]}
      [[ -n "$modifier" ]] && { xdotool keydown "$modifier"; held+=("$modifier"); }
      xdotool keydown "$arrow"; held+=("$arrow")
      pause 1 30
      xdotool keyup "$arrow"
      [[ -n "$modifier" ]] && xdotool keyup "$modifier"
      held=()
      ;;
    2)  # Shift or Ctrl alone
      modifier=${modifiers[RANDOM % 2]}
      xdotool keydown "$modifier"; held+=("$modifier")
      pause 1 10
      xdotool keyup "$modifier"; held=()
      ;;
    3)  # a view key or a letter
      xdotool key "${taps[RANDOM % 4]}"
      ;;
  esac
  presses=$(( presses + 1 ))
  pause 0 5
done

exit_code=""
# A last sample just before the end.
if (( ! crashed )) && rss="$(resident)" && [[ -n "$rss" ]]; then
  times+=($(( SECONDS - start )))
  samples+=("$rss")
  printf '%4d s  %8d kB\n' "${times[-1]}" "$rss"
fi
if (( ! crashed )) && alive; then
  xdotool key Escape
  for _ in $(seq 600); do
    alive || break
    sleep 0.1
  done
  if alive; then
    echo "the program did not end within 60 s of Escape" >&2
  else
    wait "$program_pid" && exit_code=0 || exit_code=$?
  fi
else
  crashed=1
  wait "$program_pid" && exit_code=0 || exit_code=$?
fi
program_pid=""

echo
echo "key actions: $presses over $minutes min"
if (( ${#samples[@]} > 0 )); then
  first=${samples[0]}
  last=${samples[-1]}
  max=$first
  after_minute=""
  for i in "${!samples[@]}"; do
    (( samples[i] > max )) && max=${samples[i]}
    [[ -z "$after_minute" && ${times[i]} -ge 60 ]] && after_minute=${samples[i]}
  done
  echo "resident memory: start $first kB, end $last kB, maximum $max kB (${#samples[@]} samples)"
  if [[ -n "$after_minute" ]]; then
    awk -v a="$after_minute" -v b="$last" \
      'BEGIN { printf "growth after the first minute: %+d kB (%+.2f%%, from %d kB)\n", b - a, 100 * (b - a) / a, a }'
  else
    echo "growth after the first minute: not measured (the run was too short)"
  fi
fi

clean=1
if (( crashed )); then
  echo "program: ended before Escape (exit status ${exit_code:-unknown})"
  clean=0
elif [[ "$exit_code" != "0" ]]; then
  echo "program: did not exit cleanly (exit status ${exit_code:-none})"
  clean=0
else
  echo "program: exited cleanly (status 0)"
fi
if [[ -s "$report" ]] && jq -e . "$report" >/dev/null 2>&1; then
  echo "report: written ($(jq -c '{frames, view, position: .anchor.position, startup_error}' "$report"))"
else
  echo "report: missing or not JSON"
  clean=0
fi
if (( ! clean )); then
  echo "--- program output ---"
  tail -n 40 "$work/program.log"
  exit 1
fi
