#!/usr/bin/env bash
# veldt-landscape --from: heightmaps read back from the tool's own --png and
# --raw outputs (round trips), heightmaps ImageMagick makes, lit, painted and
# exported to glTF that the Khronos validator accepts, and the clear failures
# on heightmaps that cannot be used.
set -euo pipefail
command -v jq > /dev/null || { echo "FAIL: jq is needed (scripts/setup.sh installs it)" >&2; exit 1; }
command -v node > /dev/null || { echo "FAIL: node is needed (scripts/setup.sh installs it)" >&2; exit 1; }
command -v convert > /dev/null || { echo "FAIL: ImageMagick's convert is needed (scripts/setup.sh installs it)" >&2; exit 1; }
tool="$1" validator="$2"
[ -d "$validator/node_modules/gltf-validator" ] ||
  { echo "FAIL: the glTF validator is not installed in $validator (run scripts/setup.sh)" >&2; exit 1; }
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

fail() { echo "FAIL: $*" >&2; exit 1; }
check() { jq -e "$1" "$2" > /dev/null || fail "$3: $(jq -c "$1" "$2" 2>&1 | head -c 300)"; }
# The largest difference between the floats of two raw files of the same size.
largest_difference() {
  paste <(od -An -v -tf4 -w4 "$1") <(od -An -v -tf4 -w4 "$2") |
    awk '{ d = $1 - $2; if (d < 0) d = -d; if (d > m) m = d } END { printf "%.9g\n", m }'
}

# A random landscape with land cover and every output it writes.
"$tool" --depth 5 --land-cover --png "$work/land.png" --raw "$work/land.raw" --json "$work/land.json" \
  --textures "$work/textures" --light-map "$work/light.png" 2> /dev/null
low="$(jq .MinHeight "$work/land.json")" high="$(jq .MaxHeight "$work/land.json")"

# The picture with the same height range: every height within one 16-bit step.
mkdir "$work/alone"
cp "$work/land.png" "$work/alone/land.png"
"$tool" --from "$work/alone/land.png" --height-range "$low" "$high" --raw "$work/from-png.raw" \
  --json "$work/from-png.json" 2> /dev/null
[ "$(stat -c %s "$work/from-png.raw")" -eq "$(stat -c %s "$work/land.raw")" ] || fail "the PNG's map has another size"
step="$(awk -v l="$low" -v h="$high" 'BEGIN { printf "%.9g\n", (h - l) / 65535 }')"
difference="$(largest_difference "$work/land.raw" "$work/from-png.raw")"
awk -v d="$difference" -v s="$step" 'BEGIN { exit !(d <= s) }' ||
  fail "heights read from the PNG differ by up to $difference, more than one 16-bit step ($step)"
check '.MapSize == 32 and .Heightmap.Format == "16-bit PNG" and .Heightmap.Width == 33' "$work/from-png.json" \
  "the summary of a heightmap"
# Beside its JSON the picture takes the JSON's range by itself.
"$tool" --from "$work/land.png" --raw "$work/beside.raw" 2> /dev/null
cmp -s "$work/from-png.raw" "$work/beside.raw" || fail "the JSON beside the picture did not give its range"

# The raw floats with their JSON: bit for bit, and with the same settings the
# same light map and textures as the random landscape itself.
"$tool" --from "$work/land.raw" --raw "$work/from-raw.raw" 2> /dev/null
cmp -s "$work/land.raw" "$work/from-raw.raw" || fail "the raw heights did not come back bit for bit"
"$tool" --from "$work/land.raw" --cyclic --land-cover --textures "$work/from-raw-textures" \
  --light-map "$work/from-raw-light.png" 2> /dev/null
cmp -s "$work/light.png" "$work/from-raw-light.png" || fail "the light map of the raw heights differs"
diff -r "$work/textures" "$work/from-raw-textures" > /dev/null ||
  fail "the textures of the raw heights differ: $(diff -rq "$work/textures" "$work/from-raw-textures" | head -3)"

# ImageMagick's 16-bit gradient and plasma (fixed seed): read, lit, painted
# and exported; the validator accepts the files.
convert -size 257x257 gradient: -depth 16 "$work/gradient.png"
convert -seed 11 -size 257x257 plasma: -colorspace Gray -depth 16 "$work/plasma.png"
outputs=()
for name in gradient plasma; do
  "$tool" --from "$work/$name.png" --height-range 0 8000 --land-cover --json "$work/$name.json" \
    --gltf "$work/$name.glb" 2> /dev/null || fail "veldt-landscape --from $name.png failed"
  check '.MapSize == 256 and .Heightmap.Format == "16-bit PNG" and .MinHeight >= 0 and .MaxHeight <= 8000
         and .MaxHeight - .MinHeight > 1000' "$work/$name.json" "$name.png's heights"
  check '[.Steps[].Step] == ["BuildNormalMap", "BuildLightMap", "BuildTextures"]' "$work/$name.json" \
    "$name.png's steps"
  outputs+=("$work/$name.glb")
done
# The gradient runs from white at the top (y = 0) to black: along y the heights fall.
"$tool" --from "$work/gradient.png" --height-range 0 8000 --raw "$work/gradient.raw" 2> /dev/null
first="$(od -An -tf4 -j 0 -N 4 "$work/gradient.raw" | tr -d ' ')"
last="$(od -An -tf4 -j $((256 * 4)) -N 4 "$work/gradient.raw" | tr -d ' ')"
[ "$first" = 8000 ] && [ "$last" = 0 ] || fail "gradient heights at [0][0] and [0][256]: $first and $last"
# 300 x 200 samples become a map of 513 x 513 (extended by its edges); 8 bits too.
convert -size 300x200 gradient: -depth 8 "$work/small.png"
"$tool" --from "$work/small.png" --land-cover --texture-scale 1 --json "$work/small.json" \
  --gltf "$work/small.gltf" 2> /dev/null
check '.MapSize == 512 and .Heightmap.Width == 300 and .Heightmap.Height == 200
       and .Heightmap.Format == "8-bit PNG"' "$work/small.json" "the 300 x 200 picture"
outputs+=("$work/small.gltf")
node "$validator/validate.mjs" "${outputs[@]}" > "$work/validation.txt" ||
  { cat "$work/validation.txt" >&2; fail "the validator reports errors"; }
[ "$(grep -c ': 0 errors, 0 warnings' "$work/validation.txt")" -eq "${#outputs[@]}" ] ||
  { cat "$work/validation.txt" >&2; fail "not every file was validated, or a file has warnings"; }

# Heightmaps that cannot be used: the message names the file and what is wrong.
refused() {  # EXPECTED-TEXT ARGUMENTS...
  local expected="$1"
  shift
  if "$tool" "$@" --raw "$work/refused.raw" 2> "$work/error"; then fail "accepted: $*"; fi
  grep -qF -- "$expected" "$work/error" || fail "for $*: $(cat "$work/error")"
  [ ! -e "$work/refused.raw" ] || fail "a refused run wrote its output: $*"
}
convert -size 4100x3 gradient: -depth 16 "$work/wide.png"
refused "\"$work/wide.png\": it is 4100 x 3 samples, more than the largest heightmap, 4097 x 4097" \
  --from "$work/wide.png"
convert -size 9x9 plasma: -depth 8 "$work/colour.png"
refused "it is a colour picture" --from "$work/colour.png"
head -c 1000 /dev/urandom > "$work/noise.r16"
refused "\"$work/noise.r16\": its size is not given" --from "$work/noise.r16"
refused "it holds 1000 bytes, but a map of 10 x 10 samples takes 200 (16-bit) or 400 (32-bit float)" \
  --from "$work/noise.r16" --heightmap-size 10
refused "--depth shapes the random relief" --from "$work/land.raw" --depth 6
refused "--height-range needs --from" --height-range 0 1
refused "--height-range needs LOW below HIGH" --from "$work/land.png" --height-range 5 1
refused "Cannot read \"$work/missing.png\"" --from "$work/missing.png"
echo "heightmap tool test passed"
