#!/usr/bin/env bash
# Runs veldt-model --actor as a user would: the animations an MD2 model's frame
# names give, an AAF file loaded after the model, and the reports of rejected
# AAF files (non-zero exit, what was loaded before still listed).
set -euo pipefail
command -v jq > /dev/null || { echo "FAIL: jq is needed (scripts/setup.sh installs it)" >&2; exit 1; }
tool="$1"
writer="$2"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

fail() { echo "FAIL: $*" >&2; exit 1; }
check() { jq -e "$1" "$2" > /dev/null || fail "$3: $(jq -c "$1" "$2" 2>&1 | head -c 300)"; }
# Writes an AAF file: every argument is one line, ended by CR LF.
aaf() { local out="$1"; shift; printf '%s\r\n' "$@" > "$out"; }

"$writer" "$work/small.md2"  # frames stand01, stand02, run1

"$tool" --actor --summary "$work/small.md2" > "$work/actor.json"
check 'has("error") | not' "$work/actor.json" "error in the JSON"
check '.animations == [{"name": "stand", "start": 0, "end": 1, "reference": "aarMorph"},
                       {"name": "run", "start": 2, "end": 2, "reference": "aarMorph"}]' \
  "$work/actor.json" "animations from frame names"
"$tool" --summary "$work/small.md2" > "$work/freeform.json"
check '.animations == null' "$work/freeform.json" "a free form lists animations"
cmp -s <(jq .mesh_objects "$work/actor.json") <(jq .mesh_objects "$work/freeform.json") ||
  fail "the actor's mesh differs from the free form's"

# The AAF file replaces the list; its numbers are kept as written.
aaf "$work/good.aaf" AAF 3 "stand,0,39" "run 40 45" "jump, 66, 71, Skeleton"
"$tool" --actor --summary "$work/small.md2" --aaf "$work/good.aaf" > "$work/good.json"
check 'has("error") | not' "$work/good.json" "error in the JSON"
check '.animations == [{"name": "stand", "start": 0, "end": 39, "reference": "aarMorph"},
                       {"name": "run", "start": 40, "end": 45, "reference": "aarMorph"},
                       {"name": "jump", "start": -1, "end": -1, "reference": "aarSkeleton"}]' \
  "$work/good.json" "animations from the AAF file"

# Rejected AAF files: the message on standard error, a non-zero exit, the
# mesh and the animations read before the failing line still listed.
expect_aaf_error() {
  local expected="$1" animations="$2" status=0
  "$tool" --actor --summary "$work/small.md2" --aaf "$work/bad.aaf" > "$work/err.json" 2> "$work/err.txt" || status=$?
  [ "$status" -ne 0 ] || fail "AAF accepted, expected: $expected"
  grep -qF -- "veldt-model: " "$work/err.txt" && grep -qF -- "$expected" "$work/err.txt" ||
    fail "error $(cat "$work/err.txt"), expected: $expected"
  check '.mesh_objects | length == 1' "$work/err.json" "the model is no longer listed"
  check "[.animations[] | [.name, .start, .end]] == $animations" "$work/err.json" "animations after: $expected"
}
aaf "$work/bad.aaf" AAF 3 "stand,0,39" "jump,66" "run,40,45"
expect_aaf_error "Invalid AAF file \"$work/bad.aaf\", line 4: an animation line needs a name, a first and a last frame; this one has 2 fields" '[["stand", 0, 39], ["", 0, 0]]'
aaf "$work/bad.aaf" AAF 2 "stand,0,39" "jump,x,71"
expect_aaf_error "Invalid AAF file \"$work/bad.aaf\", line 4: 'x' is not a valid integer value" '[["stand", 0, 39], ["jump", 0, 0]]'
aaf "$work/bad.aaf" aaf 1 "stand,0,39"
expect_aaf_error "line 1: the first line is not \"AAF\"" '[]'
aaf "$work/bad.aaf" AAF 1 "jump,66,71,bones"
expect_aaf_error "line 3: the fourth field \"bones\" is neither \"morph\" nor \"skeleton\"" '[["jump", 66, 71]]'
printf 'AAF\r\n5\r\nstand,0,39\r\nrun,40,45' > "$work/bad.aaf"
expect_aaf_error "Invalid AAF file \"$work/bad.aaf\", line 4: the file ends early" '[["stand", 0, 39]]'
rm "$work/bad.aaf"
expect_aaf_error "Cannot read" '[["stand", 0, 1], ["run", 2, 2]]'
ln -s /dev/zero "$work/bad.aaf"
expect_aaf_error "Cannot read" '[["stand", 0, 1], ["run", 2, 2]]'

# --aaf only goes with --actor.
if "$tool" "$work/small.md2" --aaf "$work/good.aaf" > /dev/null 2>&1; then fail "--aaf accepted without --actor"; fi

# A rejected model: an empty list for the actor, the AAF file is not read.
cp "$work/small.md2" "$work/model.xyz"
status=0
"$tool" --actor "$work/model.xyz" --aaf "$work/good.aaf" > "$work/xyz.json" 2> "$work/xyz.txt" || status=$?
[ "$status" -ne 0 ] || fail "model.xyz accepted"
[ "$(cat "$work/xyz.txt")" = "veldt-model: Unknown file extension (xyz)" ] || fail "model.xyz: $(cat "$work/xyz.txt")"
check '.animations == [] and (has("error") | not)' "$work/xyz.json" "rejected model"
echo "veldt-model --actor: all checks passed"
