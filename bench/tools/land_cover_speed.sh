#!/usr/bin/env bash
# Land cover (normals, light map with shadows and smoothing, texture painting)
# of this build's veldt-landscape against a reference build's, in one run:
#
#   bench/tools/land_cover_speed.sh BUILD REFERENCE_BUILD
#
# Each build folder holds tools/veldt-landscape. Every round runs, at each
# depth of DEPTHS (default "11 12"), both tools one after the other (which
# goes first alternates from round to round) with `--land-cover` and with
# `--no-land-cover`, the same settings on both sides (the light explicit:
# LIGHT, default 1,0.5,1). The land cover's cost is the difference of the
# two runs' CPU seconds (user + system) and wall-clock seconds; the ratio
# reference / this build is printed from the medians over ROUNDS (default 3)
# rounds, with the peak resident memory of the runs with land cover and the
# load average before and after.
#
# With CHECK=1 (the default), a last run of each tool at each depth writes
# --raw, --png, --light-map and --textures (and --gltf below depth 12, where
# it would hold every texture at once) and the script fails unless both
# tools wrote the same bytes.
set -euo pipefail

if [[ $# -ne 2 || "$1" == -* ]]; then
    echo "usage: $0 BUILD REFERENCE_BUILD" >&2
    exit 2
fi
today="$(cd "$1" && pwd)/tools/veldt-landscape"
reference="$(cd "$2" && pwd)/tools/veldt-landscape"
for tool in "$today" "$reference"; do
    [[ -x "$tool" ]] || { echo "land_cover_speed: $tool is missing" >&2; exit 2; }
done
[[ -x /usr/bin/time ]] || { echo "land_cover_speed: GNU time (/usr/bin/time) is missing" >&2; exit 2; }
rounds="${ROUNDS:-3}"
depths="${DEPTHS:-11 12}"
light="${LIGHT:-1,0.5,1}"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

source "$(dirname "${BASH_SOURCE[0]}")/../measuring.sh"
# "WALL_SECONDS CPU_SECONDS KILOBYTES" of one run of a tool with the options given.
measure() { measure_run "$work/time" "$@"; }

echo "load before: $(cut -d' ' -f1-3 /proc/loadavg); light $light; $rounds rounds"
declare -A walls cpus peaks totals
for ((round = 0; round < rounds; ++round)); do
    for depth in $depths; do
        sides=(today reference)
        ((round % 2 == 1)) && sides=(reference today)
        for side in "${sides[@]}"; do
            tool="$today"
            [[ $side == reference ]] && tool="$reference"
            settings=(--depth "$depth" --light-direction="$light")
            read -r bare_wall bare_cpu _ < <(measure "$tool" "${settings[@]}" --no-land-cover)
            read -r wall cpu kilobytes < <(measure "$tool" "${settings[@]}" --land-cover)
            key="$side/$depth"
            walls[$key]+="$(difference "$wall" "$bare_wall") "
            cpus[$key]+="$(difference "$cpu" "$bare_cpu") "
            totals[$key]+="$cpu "
            peaks[$key]+="$kilobytes "
        done
    done
done
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"

for depth in $depths; do
    declare -A wall cpu total peak
    for side in today reference; do
        key="$side/$depth"
        wall[$side]="$(printf '%s\n' ${walls[$key]} | median)"
        cpu[$side]="$(printf '%s\n' ${cpus[$key]} | median)"
        total[$side]="$(printf '%s\n' ${totals[$key]} | median)"
        peak[$side]="$(printf '%s\n' ${peaks[$key]} | median)"
        printf 'depth %s %-9s land cover %7.2f s CPU, %7.2f s wall; whole run %7.2f s CPU, peak %d MB (medians)\n' \
            "$depth" "$side" "${cpu[$side]}" "${wall[$side]}" "${total[$side]}" $((${peak[$side]%.*} / 1024))
    done
    awk -v d="$depth" -v c0="${cpu[reference]}" -v c1="${cpu[today]}" -v w0="${wall[reference]}" -v w1="${wall[today]}" \
        -v t0="${total[reference]}" -v t1="${total[today]}" \
        'BEGIN { printf "depth %s: land cover %.2f times faster in CPU time, %.2f in wall-clock time; whole run %.2f in CPU time\n",
                 d, c0 / c1, w0 / w1, t0 / t1 }'
done

if [[ "${CHECK:-1}" == 1 ]]; then
    for depth in $depths; do
        for side in today reference; do
            tool="$today"
            [[ $side == reference ]] && tool="$reference"
            outputs=(--raw "$work/$side.raw" --png "$work/$side.png" --light-map "$work/$side-light.png"
                --textures "$work/$side-textures")
            ((depth < 12)) && outputs+=(--gltf "$work/$side.glb")
            rm -rf "$work/$side-textures"
            measure "$tool" --depth "$depth" --light-direction="$light" --land-cover "${outputs[@]}" >/dev/null
        done
        for file in .raw .png -light.png; do
            cmp -s "$work/today$file" "$work/reference$file" || { echo "depth $depth: $file differs" >&2; exit 1; }
        done
        diff -r -q "$work/today-textures" "$work/reference-textures" >/dev/null ||
            { echo "depth $depth: the textures differ" >&2; exit 1; }
        if ((depth < 12)); then
            cmp -s "$work/today.glb" "$work/reference.glb" || { echo "depth $depth: the glb differs" >&2; exit 1; }
        fi
        echo "depth $depth: the same bytes (heights, light map, textures$( ((depth < 12)) && echo ", glb"))"
    done
fi
