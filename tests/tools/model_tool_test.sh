#!/usr/bin/env bash
# Runs veldt-model as a user would: the JSON of a small MD2 model, the same
# output after a round trip through our own sgm format, the summary form, and
# the reports of rejected files (non-zero exit, what was loaded before kept).
set -euo pipefail
command -v jq > /dev/null || { echo "FAIL: jq is needed (scripts/setup.sh installs it)" >&2; exit 1; }
tool="$1"
writer="$2"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

fail() { echo "FAIL: $*" >&2; exit 1; }
check() { jq -e "$1" "$2" > /dev/null || fail "$3: $(jq -c "$1" "$2" 2>&1 | head -c 300)"; }

"$writer" "$work/small.md2"
"$tool" "$work/small.md2" --save-sgm "$work/small.sgm" > "$work/md2.json"
out="$work/md2.json"
check '.error == null and .animations == null' "$out" "error or animations set"
check '.mesh_objects | length == 1' "$out" "mesh object count"
check '.mesh_objects[0] | .kind == "TMorphableMeshObject" and .mode == "mmFaceGroups" and .triangle_count == 2' \
  "$out" "mesh object kind, mode or triangle count"
check '.mesh_objects[0].face_groups[0] | .kind == "TFGIndexTexCoordList" and .index_count == 6' "$out" "face group"
check '.mesh_objects[0].face_groups[0].vertex_indices == [2, 1, 0, 3, 2, 0]' "$out" "corners are reversed"
check '.mesh_objects[0].face_groups[0].texcoords[1] == [0.125, -0.25, 0]' "$out" "texture coordinate (32, 64)"
check '[.mesh_objects[0].morph_targets[].name] == ["Frame0", "Frame1", "Frame2"]' "$out" "morph target names"
check '.mesh_objects[0].morph_targets[2].vertices[1] == [5, 3, 0.5]' "$out" "frame 2 vertex 1"
check '.mesh_objects[0] | .vertices == .morph_targets[0].vertices' "$out" "the object shows frame 0"

# Our own format reloads to the same report (only the file name differs).
[ -s "$work/small.sgm" ] || fail "no sgm written"
"$tool" "$work/small.sgm" > "$work/sgm.json"
cmp -s <(jq 'del(.file)' "$work/md2.json") <(jq 'del(.file)' "$work/sgm.json") || fail "sgm round trip differs"

# The summary keeps the counts and drops the arrays.
"$tool" --summary --invert "$work/small.md2" > "$work/summary.json"
check '.mesh_objects[0] | has("vertices") | not' "$work/summary.json" "summary lists vertices"
check '.mesh_objects[0].morph_targets[0] | .vertex_count == 4 and (has("normals") | not)' "$work/summary.json" \
  "summary morph target"

# Rejected files: a message, a non-zero exit, the report still printed.
expect_error() {
  local expected="$1" file="$2" status=0
  "$tool" "$file" > "$work/err.json" || status=$?
  [ "$status" -ne 0 ] || fail "$file accepted"
  jq -e --arg e "$expected" '.error | contains($e)' "$work/err.json" > /dev/null ||
    fail "$file: error $(jq -c .error "$work/err.json"), expected: $expected"
  check '.mesh_objects == []' "$work/err.json" "a rejected file left mesh objects"
}
head -c 100 "$work/small.md2" > "$work/cut.md2"
expect_error "file ends early: skin names: 64 bytes expected, 32 present" "$work/cut.md2"
cp "$work/small.md2" "$work/model.xyz"
expect_error "Unknown file extension (xyz)" "$work/model.xyz"
expect_error "Cannot read \"$work/missing.md2\"" "$work/missing.md2"
mkdir "$work/folder.md2"
expect_error "Cannot read \"$work/folder.md2\"" "$work/folder.md2"

# A real model from outside, when the package is installed.
sydney=/usr/share/assimp/models/MD2/sydney.md2
if [ -f "$sydney" ]; then
  "$tool" "$sydney" --save-sgm "$work/sydney.sgm" > "$work/sydney.json"
  "$tool" "$work/sydney.sgm" > "$work/sydney-sgm.json"
  cmp -s <(jq 'del(.file)' "$work/sydney.json") <(jq 'del(.file)' "$work/sydney-sgm.json") ||
    fail "sydney.md2 differs after the sgm round trip"
else
  echo "assimp-testmodels is not installed: the real-model round trip is skipped"
fi
echo "veldt-model: all checks passed"
