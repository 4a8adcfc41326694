#!/usr/bin/env bash
# Makes the fuzz targets' seed corpora in OUT/<reader>/ from the files the
# project's tools write (built in BUILD) and the real files of Debian's
# assimp-testmodels package. Nothing here is committed: the seeds are remade
# on every run. Seeds are kept small (see max_len in fuzz.sh): MD2 models are
# cut to a few frames by md2-seeds, and the sgm seeds are saved from those.
#
#   scripts/fuzz_corpus.sh BUILD OUT
set -euo pipefail
build="$1"
out="$2"
rm -rf "$out"
mkdir -p "$out"/{jpeg,picture,pcx,md2,3ds,aaf,sgm,primer,heightmap,glb,gltf}
work="$(mktemp -d)"
mkdir -p "$work/md2"
trap 'rm -rf "$work"' EXIT

# The data files the program reads, as veldt-assets makes them.
"$build/tools/veldt-assets" --output "$work/data" >/dev/null
for f in "$work"/data/*; do
  case "${f,,}" in
    *.jpg) cp "$f" "$out/jpeg/" ;;
    *.md2) cp "$f" "$work/md2/" ;;
    *.3ds) cp "$f" "$out/3ds/" ;;
    *.aaf) cp "$f" "$out/aaf/" ;;
  esac
done

# Real files from outside.
models=/usr/share/assimp/models
if [ -d "$models" ]; then
  find "$models" -type f \( -iname '*.md2' \) -exec cp {} "$work/md2/" \;
  find "$models" -type f \( -iname '*.3ds' -o -iname '*.prj' \) -exec cp {} "$out/3ds/" \;
  find "$models" -type f \( -iname '*.jpg' -o -iname '*.jpeg' \) -size -200k -exec cp {} "$out/jpeg/" \;
  find "$models" -type f \( -iname '*.png' -o -iname '*.bmp' -o -iname '*.tga' \) -size -200k \
    -exec cp --backup=numbered {} "$out/picture/" \;
else
  echo "fuzz_corpus.sh: assimp-testmodels is not installed; seeds come from our own files only" >&2
fi

# Small PCX pictures (none comes with the test models): 4 x 2 pixels with the
# 256-colour palette at the end, and 3 x 2 in three colour planes; runs and
# single bytes, one run going on into the next line.
pcx_header() {  # WIDTH HEIGHT PLANES BYTES_PER_LINE
  printf '\x0a\x05\x01\x08\x00\x00\x00\x00'
  printf "\\x$(printf %02x $(($1 - 1)))\\x00\\x$(printf %02x $(($2 - 1)))\\x00"
  printf '\x48\x00\x48\x00'
  head -c 49 /dev/zero
  printf "\\x$(printf %02x "$3")\\x$(printf %02x "$4")\\x00\\x01\\x00"
  head -c 58 /dev/zero
}
{
  pcx_header 4 2 1 4
  printf '\xc4\x07\x01\x02\x03\xc1\xc5'
  printf '\x0c'
  for i in $(seq 0 255); do printf "\\x$(printf %02x "$i")\\x$(printf %02x $((255 - i)))\\x$(printf %02x $((i * 7 % 256)))"; done
} >"$out/pcx/palette.pcx"
{
  pcx_header 3 2 3 4
  printf '\xc8\x10\x01\x02\x03\x04\xc2\x20\xc6\x30\x05\x06\x07\x08'
} >"$out/pcx/planes.pcx"
cp "$out"/pcx/*.pcx "$out"/jpeg/*.jpg "$out/picture/" 2>/dev/null || true

# The MD2 models cut to a few frames (and to a few triangles).
"$build/md2-seeds" "$out/md2" "$work"/md2/*.md2

# Small animation lists: the usual form, blanks, quotes, a skeleton reference.
printf 'AAF\r\n2\r\nstand,0,39\r\nrun,40,45\r\n' >"$out/aaf/two.aaf"
printf 'AAF\r\n3\r\n"a b",0,1,morph\r\n c 2 3 skeleton\r\nd,$4,0x5,x,y\r\n' >"$out/aaf/fields.aaf"

# Our own mesh format, saved from every model the inspector can read.
if [ -x "$build/tools/veldt-model" ]; then
  for f in "$out"/md2/* "$out"/3ds/*; do
    [ -e "$f" ] || continue
    "$build/tools/veldt-model" "$f" --summary --save-sgm "$out/sgm/$(basename "$f").sgm" >/dev/null 2>&1 || true
  done
fi

# glTF files as the inspector exports them: the small MD2 models with their
# frames as morph targets and animations, and the 3DS models.
if [ -x "$build/tools/veldt-model" ]; then
  for f in "$out"/md2/* "$out"/3ds/*; do
    [ -e "$f" ] || continue
    for kind in glb gltf; do
      "$build/tools/veldt-model" "$f" --actor --summary --gltf "$out/$kind/$(basename "$f").$kind" >/dev/null 2>&1 ||
        "$build/tools/veldt-model" "$f" --summary --gltf "$out/$kind/$(basename "$f").$kind" >/dev/null 2>&1 || true
    done
  done
fi

# Primer files: the --raw output of small landscapes.
for depth in 1 2 3; do
  "$build/tools/veldt-landscape" --depth "$depth" --raw "$out/primer/depth$depth.raw" >/dev/null 2>&1 || true
done

# Heightmaps: small landscapes as 16-bit PNG and as raw floats (depth 3 fits
# the summary the target pretends is beside its input), and what ImageMagick
# writes: 16 and 8 bits, grey with alpha, RGB, a palette, interlaced.
for depth in 1 2 3; do
  "$build/tools/veldt-landscape" --depth "$depth" --png "$out/heightmap/depth$depth.png" \
    --raw "$out/heightmap/depth$depth.raw" >/dev/null 2>&1 || true
done
if command -v convert >/dev/null; then
  convert -size 17x9 gradient: -depth 16 "$out/heightmap/gradient16.png"
  convert -size 9x17 gradient: -depth 8 "$out/heightmap/gradient8.png"
  convert -seed 7 -size 16x16 plasma: -colorspace Gray -depth 16 "$out/heightmap/plasma16.png"
  convert -size 8x8 gradient: -depth 16 -alpha set -channel A -evaluate set 50% "$out/heightmap/grey-alpha.png"
  convert -size 8x8 gradient: -type TrueColor -depth 8 "PNG24:$out/heightmap/rgb.png"
  convert -size 8x8 gradient: -colors 8 "PNG8:$out/heightmap/palette.png"
  convert -size 12x12 gradient: -depth 16 -interlace PNG "$out/heightmap/interlaced.png"
fi
