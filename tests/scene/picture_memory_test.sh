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
#   with zeros once its data ends (as the standard allows), costs its pixels;
# - a whole picture costs about its own pixels to load, and a small multiple
#   of them on the way into a mipmapped texture.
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
grep -q '^loaded 8192 x 8192' <<<"$out" || fail "arithmetic-short.jpg did not load: $out"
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

[ "$failures" -eq 0 ] || exit 1
echo "all pictures within their memory"
