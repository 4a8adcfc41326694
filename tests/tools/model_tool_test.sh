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
check '(has("error") | not) and .animations == null' "$out" "error or animations set"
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

# Rejected files: a message on standard error, a non-zero exit, the report
# of what was loaded (nothing) still printed.
expect_error() {
  local expected="$1" file="$2" status=0
  "$tool" "$file" > "$work/err.json" 2> "$work/err.txt" || status=$?
  [ "$status" -ne 0 ] || fail "$file accepted"
  grep -qF -- "$expected" "$work/err.txt" || fail "$file: error $(cat "$work/err.txt"), expected: $expected"
  check '.mesh_objects == []' "$work/err.json" "a rejected file left mesh objects"
}
head -c 100 "$work/small.md2" > "$work/cut.md2"
expect_error "file ends early: skin names: 64 bytes expected, 32 present" "$work/cut.md2"
cp "$work/small.md2" "$work/model.xyz"
expect_error "Unknown file extension (xyz)" "$work/model.xyz"
cp "$work/small.md2" "$work/model"
expect_error "\"$work/model\": the file name has no extension" "$work/model"
expect_error "Cannot read \"$work/missing.md2\"" "$work/missing.md2"
mkdir "$work/folder.md2"
expect_error "Cannot read \"$work/folder.md2\"" "$work/folder.md2"

# Names that are not UTF-8 (a 0xFF byte in a mesh, frame, animation or file
# name): valid JSON with the bytes replaced and the report saying so (exit 0),
# or a message (exit 1); never a signal.
bad=$'\xff'
run_non_utf8() {
  local what="$1" status=0
  shift
  "$tool" "$@" > "$work/u.json" 2> "$work/u.txt" || status=$?
  [ "$status" -le 1 ] || fail "$what: exit status $status"
  jq -e . "$work/u.json" > /dev/null || fail "$what: the output is not valid JSON"
  if [ "$status" -eq 0 ]; then
    check '.invalid_utf8_replaced == true' "$work/u.json" "$what: the replacement is not reported"
  else
    grep -q "^veldt-model: ." "$work/u.txt" || fail "$what: rejected without a message"
  fi
  return "$status"
}
"$writer" "$work/name.3ds" "cube${bad}"
run_non_utf8 "3DS object name" --summary "$work/name.3ds" --save-sgm "$work/name.sgm"
check '.mesh_objects[0].name == "cube\ufffd"' "$work/u.json" "3DS object name"
[ -s "$work/name.sgm" ] || fail "no sgm written for a model with a name that is not UTF-8"
run_non_utf8 "sgm mesh object name" --summary "$work/name.sgm"
check '.mesh_objects[0].name == "cube\ufffd"' "$work/u.json" "sgm mesh object name"
"$writer" "$work/frames.md2" "stand${bad}01" "run1"
run_non_utf8 "MD2 frame name" --summary --actor "$work/frames.md2"
check '[.animations[].name] == ["stand\ufffd", "run"]' "$work/u.json" "MD2 frame name"
"$writer" "$work/list.aaf" "jump${bad}"
run_non_utf8 "AAF animation name" --summary --actor "$work/small.md2" --aaf "$work/list.aaf"
check '[.animations[].name] == ["jump\ufffd"]' "$work/u.json" "AAF animation name"
"$writer" "$work/list.aaf" "jump,x${bad}"
if run_non_utf8 "AAF error quoting the bytes" --summary --actor "$work/small.md2" --aaf "$work/list.aaf"; then
  fail "an AAF file with the frame x${bad} was accepted"
fi
grep -qF "'x\\xFF' is not a valid integer value" "$work/u.txt" || fail "AAF error: $(cat "$work/u.txt")"
cp "$work/small.md2" "$work/file${bad}.md2"
run_non_utf8 "file name" --summary "$work/file${bad}.md2"
check '.file == "'"$work"'/file\ufffd.md2"' "$work/u.json" "file name"

# Outside text in messages is printable: an option value and a file name
# that hold ESC, BEL, CR, LF, U+009B and a raw 0x9B reach standard error as
# escapes, never as the controls themselves.
controls=$'\e]0;x\a\r\n\xc2\x9b\x9b'
printable='\x1B]0;x\x07 \u009B\x9B'
status=0
"$tool" --interval "5${controls}" "$work/small.md2" > /dev/null 2> "$work/option.txt" || status=$?
[ "$status" -ne 0 ] || fail "--interval took a value with controls"
grep -qF -- "5${printable}" "$work/option.txt" || fail "option value: $(od -c "$work/option.txt" | head)"
cp "$work/small.md2" "$work/name${controls}"
status=0
"$tool" "$work/name${controls}" > /dev/null 2> "$work/name.txt" || status=$?
grep -qF -- "name${printable}\": the file name has no extension" "$work/name.txt" ||
  fail "file name: $(cat "$work/name.txt")"
for output in "$work/option.txt" "$work/name.txt"; do
  if LC_ALL=C grep -qP '[\x00-\x09\x0b-\x1f\x7f\x9b]|\xc2[\x80-\x9f]' "$output"; then
    fail "a control reached standard error: $(od -c "$output" | head)"
  fi
done
# Plain value names in the help.
"$tool" --help > "$work/help.txt"
grep -q -- '--interval MS  ' "$work/help.txt" || fail "--interval's value in the help: $(grep -- --interval "$work/help.txt")"
grep -q -- '^  FILE  *REQUIRED' "$work/help.txt" || fail "FILE in the help: $(grep FILE "$work/help.txt" | head -1)"
! grep -q ':INT\|TEXT' "$work/help.txt" || fail "CLI11's type names in the help: $(grep ':INT\|TEXT' "$work/help.txt")"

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
