#!/usr/bin/env bash
# The peak memory (VmHWM) of loading hostile pictures through the loader the
# material library and the skins use, each in a process of its own, against
# the peak of loading a 16 x 16 picture in the same run:
# - pictures whose header claims 16384 x 16384 pixels (an arithmetic-coded
#   and a baseline JPEG of a few hundred bytes) are refused from the header
#   and stay far below 400 MB;
# - pictures that claim the largest allowed size but whose data ends after a
#   few rows cost only what they held;
# - an arithmetic-coded picture of the largest size, which the decoder fills
#   with zeros once its data ends (as the standard allows), is decoded at
#   half its size, which fits in the picture memory, and costs those pixels;
# - a whole picture costs about its own pixels to load, and a small multiple
#   of them on the way into a mipmapped texture.
#
# - pictures of the largest size within the picture memory (256 MB by
#   default, textures included): an 8192 x 8192 arithmetic-coded JPEG of a
#   few hundred bytes is scaled down on decode, an 8 KB one-bit PNG of that
#   size is refused, three such JPEGs share the memory, and a 3DS model whose
#   12 materials name one of them loads and uploads it once; each case's peak
#   (getrusage) stays below 400 MB.
#
#   picture_memory_test.sh PROBE
set -euo pipefail
probe="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
"$probe" write "$work"

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

peak_of() { sed -n 's/^peak_kb //p' <<<"$1"; }

run() {  # MODE FILE: the probe's output
  local output status=0
  output="$("$probe" "$1" "$work/$2")" || status=$?
  if [ "$status" -ne 0 ]; then
    fail "$1 $2 ended with status $status"
  fi
  echo "$output"
}

small="$(run load small.jpg)"
base_kb="$(peak_of "$small")"
sanitized=0
grep -q '^sanitized' <<<"$small" && sanitized=1
echo "baseline (16 x 16 picture): $base_kb kB"

for name in arithmetic-bomb.jpg baseline-bomb.jpg; do
  out="$(run load "$name")"
  peak="$(peak_of "$out")"
  echo "$name: $(grep -v '^peak_kb\|^sanitized' <<<"$out"); peak $peak kB"
  grep -q "^refused: .*$name.*16384 x 16384 pixels" <<<"$out" || fail "$name was not refused from its header"
  [ "$peak" -lt $((400 * 1024)) ] || fail "$name took $peak kB, more than 400 MB"
  [ "$peak" -lt $((base_kb + 16 * 1024)) ] || fail "$name took $((peak - base_kb)) kB more than a small picture"
done

for name in baseline-short.jpg progressive-short.jpg; do
  out="$(run load "$name")"
  peak="$(peak_of "$out")"
  echo "$name: $(grep -v '^peak_kb\|^sanitized' <<<"$out"); peak $peak kB"
  grep -q "^refused: .*$name" <<<"$out" || fail "$name, which ends early, was not refused"
  [ "$sanitized" -eq 1 ] || [ "$peak" -lt $((base_kb + 16 * 1024)) ] ||
    fail "$name took $((peak - base_kb)) kB more than a small picture, though it holds a few rows"
done

out="$(run load arithmetic-short.jpg)"
peak="$(peak_of "$out")"
echo "arithmetic-short.jpg: $(grep -v '^peak_kb\|^sanitized' <<<"$out"); peak $peak kB"
grep -q '^loaded 4096 x 4096' <<<"$out" || fail "arithmetic-short.jpg did not load at half its size: $out"
[ "$sanitized" -eq 1 ] || [ "$peak" -lt $((400 * 1024)) ] || fail "arithmetic-short.jpg took $peak kB, more than 400 MB"

picture_kb=$((4096 * 4096 * 3 / 1024))
out="$(run load flat.jpg)"
peak="$(peak_of "$out")"
grep -q '^loaded 4096 x 4096' <<<"$out" || fail "flat.jpg did not load: $out"
ratio="$(awk -v p="$peak" -v b="$base_kb" -v s="$picture_kb" 'BEGIN { printf "%.2f", (p - b) / s }')"
echo "flat.jpg: peak $peak kB, $ratio x its pixels ($picture_kb kB)"
[ "$sanitized" -eq 1 ] || awk -v r="$ratio" 'BEGIN { exit !(r <= 1.5) }' || fail "flat.jpg took $ratio times its pixels to load"

# File to texture: decode, conversion, the mipmap levels and the driver's copy
# with its mipmaps.
small_texture="$("$probe" texture "$work/small.jpg")" && status=0 || status=$?
if [ "$status" -eq 3 ]; then
  echo "no GL context: the texture path is not measured"
else
  base_texture_kb="$(peak_of "$small_texture")"
  out="$(run texture flat.jpg)"
  peak="$(peak_of "$out")"
  grep -q '^loaded 4096 x 4096' <<<"$out" || fail "flat.jpg did not become a texture: $out"
  ratio="$(awk -v p="$peak" -v b="$base_texture_kb" -v s="$picture_kb" 'BEGIN { printf "%.2f", (p - b) / s }')"
  echo "flat.jpg as a mipmapped texture: peak $peak kB (a small one $base_texture_kb kB), $ratio x its pixels"
  [ "$sanitized" -eq 1 ] || awk -v r="$ratio" 'BEGIN { exit !(r <= 4) }' ||
    fail "flat.jpg took $ratio times its pixels on its way into a texture"
  out="$(run texture arithmetic-bomb.jpg)"
  grep -q '^refused: .*16384 x 16384' <<<"$out" || fail "the bomb became a texture: $out"
fi

# Each case in a process of its own: what it printed, and its peak (getrusage).
budget_case() {  # NAME EXPECTED_PATTERN... -- PROBE_ARGS...
  local name="$1" output status=0 peak
  shift
  local patterns=()
  while [ "$1" != "--" ]; do patterns+=("$1"); shift; done
  shift
  output="$("$probe" "$@")" || status=$?
  [ "$status" -eq 0 ] || fail "$name ended with status $status"
  peak="$(sed -n 's/^maxrss_kb //p' <<<"$output")"
  echo "$name: $(grep -v '^peak_kb\|^maxrss_kb\|^sanitized' <<<"$output" | tr '\n' ';' | head -c 600); peak $peak kB"
  for pattern in "${patterns[@]}"; do
    grep -q -- "$pattern" <<<"$output" || fail "$name: no line matches \"$pattern\""
  done
  [ "$sanitized" -eq 1 ] || [ "$peak" -lt $((400 * 1024)) ] || fail "$name took $peak kB, more than 400 MB"
}
budget_case "an 8192 x 8192 JPEG of $(stat -c %s "$work/largest-1.jpg") bytes as a skin" \
  '^loaded 4096 x 4096' -- textures "$work/largest-1.jpg"
budget_case "an 8192 x 8192 one-bit PNG of $(stat -c %s "$work/one-bit.png") bytes as a skin" \
  '^refused: .*one-bit.png.*8192 x 8192 pixels need 576 MB, more than the picture memory has left (256 MB of 256 MB)' \
  -- textures "$work/one-bit.png"
budget_case "three such JPEGs (character, weapon, scenery)" \
  '^loaded 4096 x 4096' '^loaded 2048 x 2048' '^in_use_mb 216' \
  -- textures "$work/largest-1.jpg" "$work/largest-2.jpg" "$work/largest-3.jpg"
budget_case "the same JPEG three times" \
  '^in_use_mb 144' -- textures "$work/largest-1.jpg" "$work/largest-1.jpg" "$work/largest-1.jpg"
budget_case "a 3DS of $(stat -c %s "$work/materials.3ds") bytes whose 12 materials name one such JPEG" \
  '^material M11: 4096 x 4096' '^in_use_mb 144' -- scenery "$work/materials.3ds"

[ "$failures" -eq 0 ] || exit 1
echo "all pictures within their memory"
