#!/usr/bin/env bash
# The CPU time of the program's start-up and of its frames, side by side:
#
#   bench/app/window_cpu.sh BUILD [REFERENCE_PROGRAM]
#
# BUILD is a build folder (app/veldtrunner, tools/veldt-assets and
# bench/empty_gl_window in it). Every figure is the median over ROUNDS
# (default 5) rounds, the programs taking turns within each round:
#
# - start-up: the CPU seconds of `veldtrunner --frames 1` (and of
#   REFERENCE_PROGRAM's) against those of empty_gl_window, an empty native Qt
#   OpenGL window (QOpenGLWindow) that shows one frame cleared to the sky colour;
# - frames: the CPU milliseconds of one frame at the start view, from runs of
#   FRAMES (default 600) and 100 frames at a fixed frame time of 16 ms (their
#   difference over the difference in frames, so that the start-up drops out),
#   standing in the third- and the first-person view and with --land-cover,
#   against those of the empty window showing as many frames, each at the
#   start size (482 x 322) and at 1280 x 720 (--window-size), and with a
#   skinned glTF character of 5,040 vertices (bench/skinned_figure); all of them
#   measured in turn within each round. With REFERENCE_PROGRAM (an earlier
#   build of veldtrunner, e.g. one made by scripts/compare-pictures.sh), the
#   same for it at the start size, and the ratio.
#
# Runs on an X server of its own (xvfb-run) unless DISPLAY is set.
set -euo pipefail

if [[ $# -lt 1 || $# -gt 2 || "$1" == -* ]]; then
    echo "usage: $0 BUILD [REFERENCE_PROGRAM]" >&2
    exit 2
fi
if [[ -z "${DISPLAY:-}" ]]; then
    exec xvfb-run -a -s "-screen 0 1280x1024x24" "$0" "$@"
fi
build="$(cd "$1" && pwd)"
program="$build/app/veldtrunner"
reference="${2:-}"
empty="$build/bench/empty_gl_window"
rounds="${ROUNDS:-5}"
long_run="${FRAMES:-600}"
short_run=100
for file in "$program" "$empty" "$build/tools/veldt-assets" ${reference:+"$reference"}; do
    [[ -x "$file" ]] || { echo "window_cpu: $file is missing" >&2; exit 2; }
done

data="$(mktemp -d)"
trap 'rm -rf "$data"' EXIT
"$build/tools/veldt-assets" --output "$data" >/dev/null

# The user + system CPU seconds of a command run in the data folder.
cpu_seconds() {
    local TIMEFORMAT='%U %S' times
    times="$( { time (cd "$data" && "$@" >/dev/null 2>&1); } 2>&1 )" || {
        echo "window_cpu: $* failed" >&2
        exit 1
    }
    awk '{ printf "%.3f", $1 + $2 }' <<<"$times"
}

source "$(dirname "${BASH_SOURCE[0]}")/../measuring.sh"

# The CPU milliseconds of one frame of PROGRAM with the options given.
frame_ms() {
    local program="$1"
    shift
    local long short
    long="$(cpu_seconds "$program" --frames "$long_run" --frame-time 16 "$@")"
    short="$(cpu_seconds "$program" --frames "$short_run" --frame-time 16 "$@")"
    awk -v l="$long" -v s="$short" -v n=$((long_run - short_run)) 'BEGIN { printf "%.3f", (l - s) * 1000 / n }'
}

echo "start-up (CPU seconds, median of $rounds):"
startup_program=() startup_empty=() startup_reference=()
for ((round = 0; round < rounds; ++round)); do
    startup_program+=("$(cpu_seconds "$program" --frames 1)")
    startup_empty+=("$(cpu_seconds "$empty")")
    [[ -n "$reference" ]] && startup_reference+=("$(cpu_seconds "$reference" --frames 1)")
done
empty_s="$(printf '%s\n' "${startup_empty[@]}" | median)"
printf '  %-24s %.3f\n' empty_gl_window "$empty_s"
startup_line() {  # NAME SECONDS...
    local name="$1" seconds
    shift
    seconds="$(printf '%s\n' "$@" | median)"
    awk -v name="$name" -v s="$seconds" -v e="$empty_s" 'BEGIN { printf "  %-24s %.3f  ratio to the empty window %.2f\n", name, s, s / e }'
}
startup_line "veldtrunner --frames 1" "${startup_program[@]}"
[[ -n "$reference" ]] && startup_line "reference --frames 1" "${startup_reference[@]}"

# The CPU milliseconds of one frame of the empty window at a size ("W H").
empty_frame_ms() {
    local long short
    long="$(cpu_seconds "$empty" --frames "$long_run" --size $1)"
    short="$(cpu_seconds "$empty" --frames "$short_run" --size $1)"
    awk -v l="$long" -v s="$short" -v n=$((long_run - short_run)) 'BEGIN { printf "%.3f", (l - s) * 1000 / n }'
}

# Every configuration is measured once per round, in turn, so that a change
# in the machine's load falls on all of them alike.
views=("third-person|" "first-person|--keys F8:1" "land-cover|--land-cover")
# A skinned glTF character of 5,040 vertices in place of the built-in one,
# when the build has the tests' glTF writer to make it.
if [[ -x "$build/bench/skinned_figure" ]]; then
    "$build/bench/skinned_figure" "$data/figure.glb" >/dev/null
    views+=("skinned-figure|--character figure.glb")
fi
sizes=("482 322" "1280 720")
declare -A samples
for ((round = 0; round < rounds; ++round)); do
    for size in "${sizes[@]}"; do
        samples["empty $size"]+=" $(empty_frame_ms "$size")"
        for view in "${views[@]}"; do
            name="${view%%|*}"
            read -r -a options <<<"${view#*|}"
            samples["$name $size"]+=" $(frame_ms "$program" --window-size $size "${options[@]}")"
            # An earlier build may not know --window-size: it runs at its start
            # size only; nor glTF characters.
            if [[ -n "$reference" && "$size" == "${sizes[0]}" && "$name" != skinned-figure ]]; then
                samples["reference $name"]+=" $(frame_ms "$reference" "${options[@]}")"
            fi
        done
    done
done
median_of() { tr ' ' '\n' <<<"${samples[$1]}" | grep -v '^$' | median; }

for size in "${sizes[@]}"; do
    empty_ms="$(median_of "empty $size")"
    echo "one frame at the start view, window ${size/ / x } (CPU milliseconds, median of $rounds alternated rounds):"
    printf '  %-14s %7.3f\n' "empty window" "$empty_ms"
    for view in "${views[@]}"; do
        name="${view%%|*}"
        now="$(median_of "$name $size")"
        awk -v name="$name" -v n="$now" -v e="$empty_ms" \
            'BEGIN { printf "  %-14s %7.3f  ratio to the empty window %.2f\n", name, n, n / e }'
        if [[ "$name" == skinned-figure ]]; then
            awk -v n="$now" -v b="$(median_of "third-person $size")" \
                'BEGIN { printf "  %-14s          ratio to the built-in character %.2f\n", "", n / b }'
        fi
        if [[ -n "$reference" && "$size" == "${sizes[0]}" && "$name" != skinned-figure ]]; then
            before="$(median_of "reference $name")"
            awk -v n="$now" -v b="$before" \
                'BEGIN { printf "  %-14s %7.3f  ratio %.2f (%+.0f%%)\n", "  reference", b, n / b, (n / b - 1) * 100 }'
        fi
    done
done
