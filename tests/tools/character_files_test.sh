#!/usr/bin/env bash
# The character files veldt-assets makes, seen through veldt-model as a user
# would: the model's frame names and the animation list both give the twenty
# player animations with their frame ranges.
set -euo pipefail
command -v jq > /dev/null || { echo "FAIL: jq is needed (scripts/setup.sh installs it)" >&2; exit 1; }
assets="$1"
tool="$2"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

"$assets" --output "$work" > /dev/null

expected='[["stand",0,39],["run",40,45],["attack",46,53],["pain1",54,57],["pain2",58,61],["pain3",62,65],
  ["jump",66,71],["flip",72,83],["salute",84,94],["taunt",95,111],["wave",112,122],["point",123,134],
  ["crstnd",135,153],["crwalk",154,159],["crattak",160,168],["crpain",169,172],["crdeath",173,177],
  ["death1",178,183],["death2",184,189],["death3",190,197]]'

"$tool" "$work/waste.md2" --actor --aaf "$work/Quake2Animations.aaf" --summary > "$work/with_aaf.json" ||
  fail "veldt-model rejected the character with its animation list"
"$tool" "$work/waste.md2" --actor --summary > "$work/frame_names.json" ||
  fail "veldt-model rejected the character"

for report in with_aaf frame_names; do
  jq -e --argjson expected "$expected" \
    '(has("error") | not) and ([.animations[] | [.name, .start, .end]] == $expected)
     and all(.animations[]; .reference == "aarMorph")' "$work/$report.json" > /dev/null ||
    fail "$report: $(jq -c '[.animations[]? | [.name, .start, .end]]' "$work/$report.json" | head -c 600)"
done
jq -e '.mesh_objects[0].morph_targets | length == 198' "$work/with_aaf.json" > /dev/null ||
  fail "the character does not have 198 frames"
echo "PASS"
