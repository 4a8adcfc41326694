#!/usr/bin/env bash
# Compares what the program shows with what an earlier commit's program showed:
#
#   scripts/compare-pictures.sh COMMIT
#
# Builds COMMIT into a folder of its own (a git worktree and a build folder
# under build-compare/, or COMPARE_DIR; kept between runs so that a second
# comparison rebuilds little, and built through the same compiler cache as
# the environment sets up, e.g. CMAKE_CXX_COMPILER_LAUNCHER=ccache), builds the
# current tree into build/ (or BUILD_DIR), and runs both programs on the same
# scripted runs of 120 frames of 16 ms each (--frames, --frame-time, --keys):
# standing in the third- and the first-person view, walking with keys held in
# both views, and walking over the landscape with --land-cover. Each program
# reads the data files its own veldt-assets makes. Prints, for every run,
# whether the screenshots have the same bytes and the reports the same text
# (or the current report only adds entries to the earlier one).
#
# Exit status: 0 when everything matched, 1 when something differed, 2 when
# the comparison could not be made (a build failed, or COMMIT's program has no
# --frame-time: commits before it cannot replay a run exactly).
set -euo pipefail

if [[ $# -ne 1 || "$1" == -* ]]; then
    echo "usage: $0 COMMIT" >&2
    exit 2
fi
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
commit="$(git -C "$here" rev-parse --verify --quiet "$1^{commit}")" || {
    echo "compare-pictures: \"$1\" is not a commit of $here" >&2
    exit 2
}
compare_dir="${COMPARE_DIR:-$here/build-compare}"
current_build="${BUILD_DIR:-$here/build}"
earlier_source="$compare_dir/source"
earlier_build="$compare_dir/build"
jobs="${JOBS:-2}"

build() {  # SOURCE BUILD
    if [[ ! -f "$2/CMakeCache.txt" ]]; then
        cmake -S "$1" -B "$2" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELDT_BUILD_TESTS=OFF -DVELDT_BUILD_BENCH=OFF \
            >"$compare_dir/cmake.log" 2>&1 || { cat "$compare_dir/cmake.log" >&2; return 1; }
    fi
    cmake --build "$2" -j "$jobs" --target veldtrunner veldt-assets >"$compare_dir/build.log" 2>&1 ||
        { tail -n 40 "$compare_dir/build.log" >&2; return 1; }
}

mkdir -p "$compare_dir"
if [[ -e "$earlier_source/.git" ]]; then
    git -C "$earlier_source" checkout --quiet --detach "$commit"
else
    rm -rf "$earlier_source"
    git -C "$here" worktree add --quiet --detach "$earlier_source" "$commit"
fi
echo "Building $(git -C "$here" log -1 --format='%h %s' "$commit" | cut -c1-80) into $earlier_build"
build "$earlier_source" "$earlier_build" || { echo "compare-pictures: the earlier commit does not build" >&2; exit 2; }
echo "Building the current tree into $current_build"
build "$here" "$current_build" || { echo "compare-pictures: the current tree does not build" >&2; exit 2; }

# Read whole first: grep -q would stop reading early and fail the pipe.
earlier_help="$("$earlier_build/app/veldtrunner" --help 2>&1 || true)"
if [[ "$earlier_help" != *--frame-time* ]]; then
    echo "compare-pictures: the program of $1 has no --frame-time; only commits from the one that added it on can be compared" >&2
    exit 2
fi

runs="$(mktemp -d)"
trap 'rm -rf "$runs"' EXIT
for side in earlier current; do
    build_dir="$earlier_build"
    [[ $side == current ]] && build_dir="$current_build"
    mkdir -p "$runs/$side/data"
    "$build_dir/tools/veldt-assets" --output "$runs/$side/data" >/dev/null
done

walk="Up:10-100,Shift:30-60,Left:40-55,Right:70-75,Ctrl:72-90,Down:95-110"
scenarios=(
    "third-person|"
    "first-person|--keys F8:1"
    "third-person-walking|--keys $walk"
    "first-person-walking|--keys $walk,F8:20"
    "land-cover-walking|--land-cover --keys $walk"
    # The land cover's default light changed; this run holds it fixed.
    "land-cover-lit-from-above|--land-cover --light-direction 1,-0.6,-1 --keys $walk"
)

# Whether the current report says everything the earlier one said: it may
# only add entries (new report keys), never change or drop one.
only_adds_to() {  # EARLIER CURRENT
    jq -e -n --slurpfile earlier "$1" --slurpfile current "$2" '
        def shaped_as($shape):
            if ($shape | type) == "object" and type == "object" then
                . as $c | reduce ($shape | keys[]) as $k ({}; . + {($k): ($c[$k] | shaped_as($shape[$k]))})
            elif ($shape | type) == "array" and type == "array" and length == ($shape | length) then
                [range(length) as $i | (.[$i] | shaped_as($shape[$i]))]
            else . end;
        ($current[0] | shaped_as($earlier[0])) == $earlier[0]' >/dev/null
}

differences=0
printf '%-27s %-22s %s\n' "run" "screenshot" "report"
for scenario in "${scenarios[@]}"; do
    name="${scenario%%|*}"
    read -r -a extra <<<"${scenario#*|}"
    for side in earlier current; do
        build_dir="$earlier_build"
        [[ $side == current ]] && build_dir="$current_build"
        out="$runs/$side/$name"
        if ! (cd "$runs/$side/data" && xvfb-run -a -s "-screen 0 1280x1024x24" "$build_dir/app/veldtrunner" \
            --frames 120 --frame-time 16 "${extra[@]}" --screenshot "$out.png" --report "$out.json" \
            >"$out.log" 2>&1); then
            echo "compare-pictures: the $side program failed on the run $name:" >&2
            cat "$out.log" >&2
            exit 2
        fi
    done
    picture="matches" report="matches"
    cmp -s "$runs/earlier/$name.png" "$runs/current/$name.png" || { picture="DIFFERS"; differences=$((differences + 1)); }
    if ! cmp -s "$runs/earlier/$name.json" "$runs/current/$name.json"; then
        if only_adds_to "$runs/earlier/$name.json" "$runs/current/$name.json"; then
            report="matches, adds entries"
        else
            report="DIFFERS"
            differences=$((differences + 1))
        fi
    fi
    printf '%-27s %-22s %s\n' "$name" "$picture" "$report"
    if [[ $report == DIFFERS ]]; then
        { diff "$runs/earlier/$name.json" "$runs/current/$name.json" || true; } | head -n 20 | sed 's/^/    /'
    fi
done

if [[ $differences -eq 0 ]]; then
    echo "All screenshots and reports match those of $(git -C "$here" rev-parse --short "$commit")."
    exit 0
fi
echo "$differences of $((2 * ${#scenarios[@]})) outputs differ from those of $(git -C "$here" rev-parse --short "$commit")."
exit 1
