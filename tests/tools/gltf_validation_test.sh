#!/usr/bin/env bash
# Exports the program's landscape (with and without land cover), its models
# and every MD2 and 3DS model of Debian's assimp-testmodels as glTF, and runs
# the Khronos reference validator over them all: any error fails the test.
# Also checks what a user sees in the files (names, animations, the way up)
# and that a failed export leaves no file behind.
set -euo pipefail
command -v jq > /dev/null || { echo "FAIL: jq is needed (scripts/setup.sh installs it)" >&2; exit 1; }
command -v node > /dev/null || { echo "FAIL: node is needed (scripts/setup.sh installs it)" >&2; exit 1; }
assets="$1" model="$2" landscape="$3" validator="$4"
[ -d "$validator/node_modules/gltf-validator" ] ||
  { echo "FAIL: the glTF validator is not installed in $validator (run scripts/setup.sh)" >&2; exit 1; }
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

fail() { echo "FAIL: $*" >&2; exit 1; }
check() { jq -e "$1" "$2" > /dev/null || fail "$3: $(jq -c "$1" "$2" 2>&1 | head -c 300)"; }

"$assets" --output "$work/data" > /dev/null
data="$work/data"
outputs=()

# The landscape at the program's settings: the shared material's ground
# texture is embedded (no picture lies beside the file), and standard error
# says what was written.
"$landscape" --gltf "$work/land.glb" 2> "$work/land.txt"
grep -qxF "veldt-landscape: wrote \"$work/land.glb\" (glTF binary): 16 meshes, 0 animations, 1 picture embedded" \
  "$work/land.txt" || fail "veldt-landscape --gltf said: $(cat "$work/land.txt")"
"$landscape" --land-cover --gltf "$work/land-cover.gltf" 2> /dev/null
outputs+=("$work/land.glb" "$work/land-cover.gltf")
check '(.nodes | length) == 16 and .nodes[0].name == "Tile_0_0" and (.images | length) == 16
       and all(.images[]; .mimeType == "image/png")' "$work/land-cover.gltf" "land cover: 16 tiles, 16 PNG textures"
# The tiles share one index and one texture-coordinate accessor (each tile's
# texture coordinates are the same, with or without land cover).
"$landscape" --gltf "$work/land.gltf" 2> /dev/null
check '(.images | length) == 1 and .images[0].mimeType == "image/jpeg" and .images[0].bufferView != null
       and (.images[0] | has("uri") | not)' "$work/land.gltf" "land.gltf: the ground picture embedded"
for land in "$work/land.gltf" "$work/land-cover.gltf"; do
  check '[.meshes[].primitives[0] | .indices, .attributes.TEXCOORD_0] | unique | length == 2' "$land" \
    "$(basename "$land"): tiles with index or texture-coordinate accessors of their own"
done
# y is up: every tile's heights lie along y, its cells across x and z.
check 'all(.accessors[.meshes[].primitives[0].attributes.POSITION]; (.max[0] - .min[0]) == 32 and (.max[2] - .min[2]) == 32)' \
  "$work/land-cover.gltf" "tiles are not 32 units across x and z"

# The character with its animation list, the weapon, the mushroom (also inverted).
"$model" --summary --actor --aaf "$data/Quake2Animations.aaf" "$data/waste.md2" --gltf "$work/waste.gltf" \
  > "$work/waste.json"
check '(has("error") | not) and .gltf.stand_in_normals == 0 and .gltf.notes == [] and .gltf.pictures_embedded == 1' \
  "$work/waste.json" "waste.md2 export"
check '[.animations[].name][0:3] == ["stand", "run", "attack"] and (.animations | length) == 20' "$work/waste.gltf" \
  "waste.gltf animations"
check '(.meshes[0].primitives[0].targets | length) == 197 and (.meshes[0].weights | length) == 197
       and (.images | length) == 1 and .images[0].mimeType == "image/jpeg"' "$work/waste.gltf" \
  "waste.gltf: 197 morph targets and the embedded skin"
# What keeps the file small: frames that repeat share their targets' data (39
# of waste.md2's 197), the targets lie in one buffer view, and the weights are sparse.
check '.accessors as $a | [.meshes[0].primitives[0].targets[] | .POSITION, .NORMAL] as $t
       | ($t | unique | length) == 316 and ([$t[] | $a[.].bufferView] | unique | length) == 1
       and all(.animations[].samplers[0].output; $a[.].sparse.count > 0 and $a[.].bufferView == null)' \
  "$work/waste.gltf" "waste.gltf: shared, gathered targets and sparse weights"
# "stand" is frames 0 .. 39 and back to 0, 100 ms apart; --interval 50 halves that.
check '.accessors[.animations[0].samplers[0].input] | .count == 41 and (.max[0] - 4.0 | fabs) < 1e-6' \
  "$work/waste.gltf" "stand's key times"
"$model" --summary --actor --aaf "$data/Quake2Animations.aaf" "$data/waste.md2" --interval 50 \
  --gltf "$work/waste50.gltf" > /dev/null
check '.accessors[.animations[0].samplers[0].input] | (.max[0] - 2.0 | fabs) < 1e-6' "$work/waste50.gltf" \
  "--interval 50"
"$model" --summary "$data/WeaponWaste.md2" --gltf "$work/weapon.glb" > /dev/null
# The weapon with the character's list: the animations past its last frame
# are left out, and both the report and standard error say so.
"$model" --summary --actor --aaf "$data/Quake2Animations.aaf" "$data/WeaponWaste.md2" --gltf "$work/weapon-aaf.glb" \
  > "$work/weapon.json" 2> "$work/weapon.txt"
check '.gltf.animations == 16 and (.gltf.notes | length) == 4
       and all(.gltf.notes[]; test("^Animation \"(crdeath|death1|death2|death3)\" \\(frames [0-9]+ to [0-9]+\\) left out: the model has frames 0 to 172 only$"))' \
  "$work/weapon.json" "weapon: the animations left out"
[ "$(grep -c '^veldt-model: Animation .* left out' "$work/weapon.txt")" -eq 4 ] ||
  fail "weapon: standard error says: $(cat "$work/weapon.txt")"
"$model" --summary "$data/mushroom.3ds" --gltf "$work/mushroom.gltf" > /dev/null
"$model" --summary --invert "$data/mushroom.3ds" --gltf "$work/mushroom-inverted.glb" > /dev/null
# The root node turns the model's axes (z up, x to the front) into glTF's
# (y up, z to the front): -120 degrees about (1, 1, 1).
check '.nodes[-1].name == "mushroom" and .nodes[-1].rotation == [-0.5, -0.5, -0.5, 0.5]
       and .materials[0].name == "MushroomSkin"' "$work/mushroom.gltf" "mushroom: root node turning the axes, material"
# The cap's diffuse colour (227, 120, 51) as the display shows it, in glTF's linear terms.
check '.materials[0].pbrMetallicRoughness.baseColorFactor as $f
       | ($f[0] - 0.7682 | fabs) < 1e-3 and ($f[1] - 0.1878 | fabs) < 1e-3 and ($f[2] - 0.0331 | fabs) < 1e-3
       and $f[3] == 1' "$work/mushroom.gltf" \
  "mushroom: the colour factor is not the linear form of the program's colour"
# Our own format: the meshes as stored (the character's frames as morph targets).
"$model" --summary "$data/waste.md2" --save-sgm "$work/stored.sgm" > /dev/null
"$model" --summary "$work/stored.sgm" --gltf "$work/stored.gltf" > /dev/null
check '(.meshes[0].primitives[0].targets | length) == 197' "$work/stored.gltf" "sgm: the stored frames"
outputs+=("$work/waste.gltf" "$work/waste50.gltf" "$work/weapon.glb" "$work/mushroom.gltf" "$work/mushroom-inverted.glb"
  "$work/stored.gltf")

# Every MD2 and 3DS model of assimp-testmodels that the readers accept.
exported=0
while IFS= read -r file; do
  out="$work/testmodels/$(basename "$file").glb"
  mkdir -p "$work/testmodels"
  if "$model" --summary "$file" --gltf "$out" > "$work/testmodel.json" 2> "$work/testmodel.txt"; then
    outputs+=("$out")
    exported=$((exported + 1))
    # A skin beside the model is embedded, or the report says why not.
    skin="$(ls "${file%.*}".{jpg,jpeg,png,bmp,tga,pcx} 2> /dev/null | head -1 || true)"
    if [ -n "$skin" ]; then
      if ! jq -e --arg skin "$skin" '.gltf.notes | map(select(contains($skin))) | length == 1' \
        "$work/testmodel.json" > /dev/null; then
        "$model" --summary "$file" --gltf "$work/skin.gltf" > /dev/null
        jq -e '(.images | length) == 1' "$work/skin.gltf" > /dev/null ||
          fail "$file: the skin $skin neither embedded nor reported"
      fi
    fi
    # An MD2 model exported without a skin says so (faerie.md2 names none that is there).
    if [[ "${file,,}" == *.md2 ]] && jq -e '.gltf.pictures_embedded == 0' "$work/testmodel.json" > /dev/null; then
      grep -q "exported untextured" "$work/testmodel.txt" || fail "$file: exported untextured without a word"
      jq -e '.gltf.notes | any(contains("exported untextured"))' "$work/testmodel.json" > /dev/null ||
        fail "$file: exported untextured, and the notes do not say so"
    fi
    grep -qF "veldt-model: wrote \"$out\" (glTF binary)" "$work/testmodel.txt" || fail "$file: the export said nothing"
  else
    [ ! -e "$out" ] || fail "$file was rejected ($(cat "$work/testmodel.txt")) but $out was written"
  fi
done < <(dpkg -L assimp-testmodels | grep -iE '\.(md2|3ds)$' | sort)
[ "$exported" -ge 10 ] || fail "only $exported assimp test models exported"

node "$validator/validate.mjs" "${outputs[@]}" > "$work/validation.txt" ||
  { cat "$work/validation.txt" >&2; fail "the validator reports errors"; }
[ "$(grep -c ': 0 errors, 0 warnings' "$work/validation.txt")" -eq "${#outputs[@]}" ] ||
  { cat "$work/validation.txt" >&2; fail "not every file was validated, or a file has warnings"; }

# A failed export leaves nothing behind and says why.
! "$model" --summary "$data/waste.md2" --gltf "$work/waste.obj" > "$work/bad.json" 2> "$work/bad.txt" ||
  fail "a .obj name was accepted"
grep -q "^veldt-model: .*must end in .glb" "$work/bad.txt" || fail "message for a wrong extension: $(cat "$work/bad.txt")"
[ ! -e "$work/waste.obj" ] || fail "a file was written under a wrong extension"
! "$model" --summary "$data/waste.md2" --gltf "$work/missing/waste.glb" > "$work/bad.json" 2> /dev/null ||
  fail "a missing folder was accepted"
! "$landscape" --gltf "$work/land.obj" 2> "$work/land-error.txt" || fail "veldt-landscape took a .obj name"
grep -q "must end in .glb" "$work/land-error.txt" || fail "veldt-landscape's message: $(cat "$work/land-error.txt")"
printf 'not a model' > "$work/broken.md2"
! "$model" --summary "$work/broken.md2" --gltf "$work/broken.glb" > /dev/null 2>&1 || fail "a broken model was exported"
[ ! -e "$work/broken.glb" ] || fail "a broken model left a file"
echo "glTF validation: ${#outputs[@]} files, 0 errors"
