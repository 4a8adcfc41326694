#!/usr/bin/env bash
# What the land-cover texture export costs as the landscape grows, and the
# tool's peak memory:
#
#   bench/tools/land_cover_export.sh BUILD
#
# BUILD is a build folder (tools/veldt-landscape in it). For depths 10 and 11
# (1024 and 4096 tiles), each round runs `veldt-landscape --depth D
# --land-cover` with and without `--textures DIR`, in turn; the export's cost
# is the difference of their wall-clock seconds (the export is mostly writing
# and syncing files), the median over ROUNDS (default 3) rounds. Prints both
# costs, their ratio (4 times the tiles: ideally 4) and the peak resident
# memory of each run. With DEPTH12=1, also the peak memory of the export at
# depth 12 (16,384 tiles; a few minutes).
set -euo pipefail

if [[ $# -ne 1 || "$1" == -* ]]; then
    echo "usage: $0 BUILD" >&2
    exit 2
fi
tool="$(cd "$1" && pwd)/tools/veldt-landscape"
[[ -x "$tool" ]] || { echo "land_cover_export: $tool is missing" >&2; exit 2; }
[[ -x /usr/bin/time ]] || { echo "land_cover_export: GNU time (/usr/bin/time) is missing" >&2; exit 2; }
rounds="${ROUNDS:-3}"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# "SECONDS KILOBYTES" of one run of the tool with the options given.
measure() {
    rm -rf "$work/textures"
    /usr/bin/time -f '%e %M' -o "$work/time" "$tool" "$@" >/dev/null 2>&1 || {
        echo "land_cover_export: veldt-landscape $* failed" >&2
        exit 1
    }
    cat "$work/time"
}

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

declare -A cost peak
for depth in 10 11; do
    exports=() peaks=()
    for ((round = 0; round < rounds; ++round)); do
        read -r built built_kb < <(measure --depth "$depth" --land-cover)
        read -r exported exported_kb < <(measure --depth "$depth" --land-cover --textures "$work/textures")
        exports+=("$(awk -v a="$exported" -v b="$built" 'BEGIN { printf "%.2f", a - b }')")
        peaks+=("$exported_kb")
    done
    cost[$depth]="$(printf '%s\n' "${exports[@]}" | median)"
    peak[$depth]="$(printf '%s\n' "${peaks[@]}" | median)"
    printf 'depth %s: the texture export %6.2f s (median of %d), peak %d MB\n' \
        "$depth" "${cost[$depth]}" "$rounds" $((peak[$depth] / 1024))
done
awk -v a="${cost[11]}" -v b="${cost[10]}" 'BEGIN { printf "depth 11 against depth 10: %.2f times\n", a / b }'

if [[ "${DEPTH12:-0}" == 1 ]]; then
    read -r seconds kilobytes < <(measure --depth 12 --land-cover --textures "$work/textures")
    printf 'depth 12 with the export: %.0f s, peak %d MB\n' "$seconds" $((kilobytes / 1024))
fi
