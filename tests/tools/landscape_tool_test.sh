#!/usr/bin/env bash
# Runs veldt-landscape as a user would and checks what it writes: the sizes
# and layout of --raw, the PNG header of --png, the fields of --json, the
# progress lines, and the clear failures on settings it cannot honour.
set -euo pipefail
command -v jq > /dev/null || { echo "FAIL: jq is needed (scripts/setup.sh installs it)" >&2; exit 1; }
tool="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

fail() { echo "FAIL: $*" >&2; exit 1; }
size_of() { stat -c %s "$1"; }
# The bytes of a file from offset $2, $3 bytes long, as hex.
hex_at() { od -An -tx1 -j "$2" -N "$3" "$1" | tr -d ' \n'; }

# The program's landscape, with every output.
"$tool" --raw "$work/map.raw" --png "$work/map.png" --json "$work/map.json" 2> "$work/progress"
side=129
[ "$(size_of "$work/map.raw")" -eq $((side * side * 4)) ] || fail "raw size $(size_of "$work/map.raw")"

# Layout [x][y] at (x*side + y)*4: the landscape tiles, so row x = 128 repeats
# row x = 0 (one contiguous block) and in every row y = 128 repeats y = 0.
row=$((side * 4))
cmp -s <(head -c $row "$work/map.raw") <(tail -c $row "$work/map.raw") || fail "row 128 differs from row 0"
od -An -v -tx4 -w$row "$work/map.raw" | awk '{ if ($1 != $NF) bad++ } END { exit bad > 0 }' ||
  fail "column 128 differs from column 0"
# ... and the map is not constant.
[ "$(od -An -v -tx4 -w4 "$work/map.raw" | sort -u | wc -l)" -gt 100 ] || fail "raw heights nearly constant"

# PNG: signature, then IHDR with width and height 129, bit depth 16, grey.
[ "$(hex_at "$work/map.png" 0 8)" = "89504e470d0a1a0a" ] || fail "not a PNG"
[ "$(hex_at "$work/map.png" 12 4)" = "49484452" ] || fail "no IHDR first"
[ "$(hex_at "$work/map.png" 16 10)" = "00000081000000811000" ] || fail "PNG header $(hex_at "$work/map.png" 16 10)"

# JSON summary.
jq -e '.MapSize == 128 and .Seed == 0' "$work/map.json" > /dev/null || fail "MapSize or Seed"
jq -e '(.MaxHeight - .MinHeight - .HeightRange | fabs) < 0.01 and .HeightRange > 0' "$work/map.json" > /dev/null ||
  fail "HeightRange is not MaxHeight - MinHeight"
jq -e '[.Steps[].Step] | index("BuildHeightField") != null and index("ErodeByRain") != null' "$work/map.json" \
  > /dev/null || fail "steps missing: $(jq -c '[.Steps[].Step]' "$work/map.json")"
jq -e 'all(.Steps[]; .Seconds >= 0)' "$work/map.json" > /dev/null || fail "negative step time"
jq -e '.Settings.SeaLevel == -15 and .Settings.Depth == 7 and .Settings.MaterialName == "Sorn"' "$work/map.json" \
  > /dev/null || fail "settings not the program's"

# Not a terminal: plain progress lines, no carriage returns.
grep -qx "Rain erosion simulation: 100%" "$work/progress" || fail "no plain progress lines"
! grep -q "Updating terrain renderer" "$work/progress" || fail "progress names a renderer the tool does not have"
[ "$(tail -1 "$work/progress")" = "Erosion by life: 100%" ] || fail "progress ends with: $(tail -1 "$work/progress")"
! grep -q $'\r' "$work/progress" || fail "carriage return in plain progress"

# Same settings, same bytes; another seed, other heights; depth 3 is 9 x 9.
"$tool" --raw "$work/again.raw" 2> /dev/null
cmp -s "$work/map.raw" "$work/again.raw" || fail "two runs differ"
"$tool" --seed 7 --raw "$work/seed7.raw" 2> /dev/null
! cmp -s "$work/map.raw" "$work/seed7.raw" || fail "seed 7 gives the same map"
"$tool" --depth 3 --no-cyclic --raw "$work/small.raw" --png "$work/small.png" 2> /dev/null
[ "$(size_of "$work/small.raw")" -eq $((9 * 9 * 4)) ] || fail "depth 3 raw size"
[ "$(hex_at "$work/small.png" 16 8)" = "0000000900000009" ] || fail "depth 3 PNG size"

# A primer holding every height keeps them all when nothing else shapes the map.
"$tool" --primer "$work/map.raw" --no-erosion-by-rain --no-erosion-by-life --no-sea \
  --raw "$work/primed.raw" --json "$work/primed.json" 2> /dev/null
cmp -s "$work/map.raw" "$work/primed.raw" || fail "primed map differs from its primer"
jq -e '.Settings.PrimerLandscape' "$work/primed.json" > /dev/null || fail "--primer did not turn PrimerLandscape on"

# Land cover: one 24-bit PNG per tile named like its material, the light map as
# 16-bit grey, the land-cover steps' seconds in the JSON, "Texture creation" shown.
# Depth 5 with texture scale 2: 2 x 2 tiles of 16 cells, 32 x 32 pixels each;
# the light map is (32 + 1) * 2 = 66 pixels wide.
"$tool" --land-cover --depth 5 --texture-scale 2 --textures "$work/textures" --light-map "$work/light.png" \
  --json "$work/cover.json" 2> "$work/cover-progress"
for name in RandomLandscape100 RandomLandscape110 RandomLandscape101 RandomLandscape111; do
  png="$work/textures/$name.png"
  [ -f "$png" ] || fail "no texture $name.png: $(ls "$work/textures")"
  [ "$(hex_at "$png" 16 10)" = "00000020000000200802" ] || fail "$name.png header $(hex_at "$png" 16 10)"
done
[ "$(ls "$work/textures" | wc -l)" -eq 4 ] || fail "textures: $(ls "$work/textures")"
[ "$(hex_at "$work/light.png" 16 10)" = "00000042000000421000" ] || fail "light map header $(hex_at "$work/light.png" 16 10)"
jq -e '.LandCoverSeconds | (keys == ["BuildLightMap", "BuildNormalMap", "BuildTextures"]) and all(.[]; . >= 0)' \
  "$work/cover.json" > /dev/null || fail "land-cover seconds: $(jq -c .LandCoverSeconds "$work/cover.json")"
jq -e '.Settings.LandCover' "$work/cover.json" > /dev/null || fail "LandCover not in the settings"
! jq -e 'has("LandCoverSeconds")' "$work/map.json" > /dev/null || fail "land-cover seconds without --land-cover"
grep -qx "Texture creation: 0%" "$work/cover-progress" || fail "no texture progress: $(cat "$work/cover-progress")"
# The same landscape paints the same textures; ten or more tiles per side separate the numbers.
"$tool" --land-cover --depth 5 --texture-scale 2 --textures "$work/again" 2> /dev/null
for png in "$work"/textures/*.png; do
  cmp -s "$png" "$work/again/$(basename "$png")" || fail "$(basename "$png") differs between two runs"
done
"$tool" --land-cover --depth 9 --texture-scale 1 --no-shadows --no-erosion-by-rain --textures "$work/many" 2> /dev/null
[ "$(ls "$work/many" | wc -l)" -eq 256 ] || fail "$(ls "$work/many" | wc -l) textures for 16 x 16 tiles"
[ -f "$work/many/RandomLandscape1_11_2.png" ] || fail "no RandomLandscape1_11_2.png"

# Settings the tool cannot honour: exit code 1, a message, no output file.
expect_failure() {
  local expected="$1"; shift
  local status=0
  rm -f "$work/bad.raw"
  "$tool" --raw "$work/bad.raw" "$@" > "$work/out" 2> "$work/err" || status=$?
  [ "$status" -ne 0 ] || fail "'$*' succeeded"
  grep -qF -- "$expected" "$work/err" || fail "'$*' said: $(tail -1 "$work/err"), expected: $expected"
  [ ! -e "$work/bad.raw" ] || fail "'$*' left an output file"
}
expect_failure "--depth 0 cannot be built" --depth 0
expect_failure "--depth 15 cannot be built" --depth 15
expect_failure "--terrace-count 0 cannot be built" --terraces
expect_failure "--terrace-count -2 cannot be built" --terraces --terrace-count -2
expect_failure "beyond the 16-bit tile range" --amplitude 2000
expect_failure "beyond the 16-bit tile range" --sea-level 300
expect_failure "--roughness must be a finite number" --roughness inf
expect_failure "--texture-scale 0 cannot be built" --texture-scale 0
expect_failure "does not exist" --json "$work/missing/summary.json"
mkdir "$work/folder"
expect_failure "it is a folder" --png "$work/folder"
expect_failure "light-direction" --light-direction 1,2
expect_failure "a map of 65 x 65 heights needs 16900" --primer "$work/map.raw" --depth 6
expect_failure "--textures needs --land-cover" --textures "$work/unused"
expect_failure "--light-map needs --land-cover" --light-map "$work/unused.png"
expect_failure "it is not a folder" --land-cover --textures "$work/map.raw"
expect_failure "does not exist" --land-cover --textures "$work/missing/textures"
[ ! -e "$work/unused" ] && [ ! -e "$work/unused.png" ] || fail "a refused run left pictures behind"

echo "veldt-landscape: all checks passed"
