#!/usr/bin/env bash
# How the frames go on while a landscape builds beside them:
#
#   bench/app/frames_while_building.sh BUILD [DEPTH]
#
# BUILD is a build folder (app/veldtrunner and its data folder in it). Each of
# ROUNDS (default 3) runs starts the program on a landscape of DEPTH (default
# 10) with land cover, which builds on its worker thread while the window
# draws, and ends it 60 frames after the landscape is shown. Every run's
# report gives the 95th percentile of the intervals between the frames painted
# during the build, how many there were, and when the first frame and the
# landscape came (milliseconds from the program's start); the medians follow.
#
# Runs on an X server of its own (xvfb-run) unless DISPLAY is set.
set -euo pipefail

if [[ $# -lt 1 || $# -gt 2 || "$1" == -* ]]; then
    echo "usage: $0 BUILD [DEPTH]" >&2
    exit 2
fi
if [[ -z "${DISPLAY:-}" ]]; then
    exec xvfb-run -a -s "-screen 0 1280x1024x24" "$0" "$@"
fi
build="$(cd "$1" && pwd)"
depth="${2:-10}"
rounds="${ROUNDS:-3}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

for ((round = 1; round <= rounds; ++round)); do
    "$build/app/veldtrunner" --data "$build/data" --depth "$depth" --land-cover --frames 60 \
        --report "$work/report$round.json" 2> /dev/null
done

python3 - "$work" "$rounds" "$depth" <<'PYTHON'
import json, statistics, sys
work, rounds, depth = sys.argv[1], int(sys.argv[2]), sys.argv[3]
rows = []
for round in range(1, rounds + 1):
    report = json.load(open(f"{work}/report{round}.json"))
    rows.append((report["frame_interval_p95_ms_while_building"], report["frames_while_building"],
                 report["startup"]["first_frame_ms"], report["startup"]["landscape_ready_ms"]))
print(f"depth {depth} with land cover, {rounds} runs")
print(f"{'p95 interval ms':>16} {'frames':>7} {'first frame ms':>15} {'landscape ms':>13}")
for p95, frames, first, ready in rows:
    print(f"{p95:16.1f} {frames:7d} {first:15.0f} {ready:13.0f}")
median = [statistics.median(column) for column in zip(*rows)]
print(f"median {median[0]:9.1f} {median[1]:7.0f} {median[2]:15.0f} {median[3]:13.0f}")
PYTHON
