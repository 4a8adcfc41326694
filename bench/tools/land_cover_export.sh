#!/usr/bin/env bash
# What the land-cover texture export costs as the landscape grows, and the
# tool's peak memory:
#
#   bench/tools/land_cover_export.sh BUILD
#
# BUILD is a build folder (tools/veldt-landscape in it). Each round runs,
# at depth 10 and then at depth 11 (1024 and 4096 tiles), `veldt-landscape
# --depth D --land-cover` without and with `--textures DIR`. The export's
# cost is the difference of the two runs' wall-clock seconds (writing and
# syncing files is a large part of it) and of their CPU seconds, each the
# median over ROUNDS (default 5) rounds. Prints the costs, their ratios (4
# times the tiles: ideally 4) and the peak resident memory of the runs with
# the export. With DEPTH12=1, also the peak memory of the export at depth 12
# (16,384 tiles; a few minutes).
set -euo pipefail

if [[ $# -ne 1 || "$1" == -* ]]; then
    echo "usage: $0 BUILD" >&2
    exit 2
fi
tool="$(cd "$1" && pwd)/tools/veldt-landscape"
[[ -x "$tool" ]] || { echo "land_cover_export: $tool is missing" >&2; exit 2; }
[[ -x /usr/bin/time ]] || { echo "land_cover_export: GNU time (/usr/bin/time) is missing" >&2; exit 2; }
rounds="${ROUNDS:-5}"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

source "$(dirname "${BASH_SOURCE[0]}")/../measuring.sh"
# "WALL_SECONDS CPU_SECONDS KILOBYTES" of one run of the tool with the options given.
measure() {
    rm -rf "$work/textures"
    measure_run "$work/time" "$tool" "$@"
}

# Each round runs both depths, so that a machine that slows down or speeds
# up during the benchmark weighs on both alike.
declare -A walls cpus peaks
for ((round = 0; round < rounds; ++round)); do
    for depth in 10 11; do
        read -r built_wall built_cpu _ < <(measure --depth "$depth" --land-cover)
        read -r wall_s cpu_s kilobytes < <(measure --depth "$depth" --land-cover --textures "$work/textures")
        walls[$depth]+="$(difference "$wall_s" "$built_wall") "
        cpus[$depth]+="$(difference "$cpu_s" "$built_cpu") "
        peaks[$depth]+="$kilobytes "
    done
done

declare -A wall cpu peak
for depth in 10 11; do
    wall[$depth]="$(printf '%s\n' ${walls[$depth]} | median)"
    cpu[$depth]="$(printf '%s\n' ${cpus[$depth]} | median)"
    peak[$depth]="$(printf '%s\n' ${peaks[$depth]} | median)"
    printf 'depth %s: the texture export %6.2f s wall, %6.2f s CPU (medians of %d), peak %d MB\n' \
        "$depth" "${wall[$depth]}" "${cpu[$depth]}" "$rounds" $((peak[$depth] / 1024))
done
awk -v w11="${wall[11]}" -v w10="${wall[10]}" -v c11="${cpu[11]}" -v c10="${cpu[10]}" \
    'BEGIN { printf "depth 11 against depth 10: %.2f times in wall-clock time, %.2f in CPU time\n", w11 / w10, c11 / c10 }'

if [[ "${DEPTH12:-0}" == 1 ]]; then
    read -r seconds _ kilobytes < <(measure --depth 12 --land-cover --textures "$work/textures")
    printf 'depth 12 with the export: %.0f s, peak %d MB\n' "$seconds" $((kilobytes / 1024))
fi
