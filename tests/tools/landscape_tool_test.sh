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

# A material name that is not UTF-8: the summary is valid JSON, replaces the
# byte and says so. Output paths are the bytes given.
"$tool" --depth 3 --material-name $'x\xff' --json "$work/named"$'\xff'".json" 2> /dev/null ||
  fail "--material-name x\\xff failed"
jq -e '.Settings.MaterialName == "x\ufffd" and .invalid_utf8_replaced == true' "$work/named"$'\xff'".json" > /dev/null ||
  fail "material name that is not UTF-8: $(head -c 300 "$work/named"$'\xff'".json")"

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
# Every step is shown, in the build's order, though the tool looks at a
# step's name only when a step starts or its progress moves.
tasks="$(sed 's/: [0-9]*%$//' "$work/cover-progress" | uniq | paste -sd '|')"
[ "$tasks" = "Landscape generation|Rain erosion simulation|Erosion by life|Normal computation|Light-map computation|Shadow casting|Light-map smoothing|Texture creation" ] ||
  fail "steps shown: $tasks"
# The same landscape paints the same textures; ten or more tiles per side separate the numbers.
"$tool" --land-cover --depth 5 --texture-scale 2 --textures "$work/again" 2> /dev/null
for png in "$work"/textures/*.png; do
  cmp -s "$png" "$work/again/$(basename "$png")" || fail "$(basename "$png") differs between two runs"
done
"$tool" --land-cover --depth 9 --texture-scale 1 --no-shadows --no-erosion-by-rain --textures "$work/many" 2> /dev/null
[ "$(ls "$work/many" | wc -l)" -eq 256 ] || fail "$(ls "$work/many" | wc -l) textures for 16 x 16 tiles"
[ -f "$work/many/RandomLandscape1_11_2.png" ] || fail "no RandomLandscape1_11_2.png"
# An output may lie in the textures' folder that the same run makes; a run
# that fails after making that folder leaves no folder behind.
"$tool" --land-cover --depth 5 --texture-scale 2 --textures "$work/inside" --light-map "$work/inside/light.png" \
  2> /dev/null || fail "the light map inside the textures' folder was refused"
cmp -s "$work/inside/light.png" "$work/light.png" || fail "the light map inside the textures' folder differs"
[ "$(ls "$work/inside" | wc -l)" -eq 5 ] || fail "inside: $(ls "$work/inside")"
! "$tool" --land-cover --depth 5 --texture-scale 2 --textures "$work/gone" \
  --light-map "$work/gone/RandomLandscape100.png" 2> "$work/gone-error" || fail "a texture's own name was taken twice"
grep -q "the same file is given for two outputs" "$work/gone-error" || fail "$(cat "$work/gone-error")"
[ ! -e "$work/gone" ] || fail "a failed run left its textures' folder: $(ls -a "$work/gone")"

# Little-endian float32 values, written as a primer file: floats FILE V1 V2 ...
floats() {
  local file="$1"; shift
  perl -e 'print pack("f<*", map { $_ eq "-inf" ? -9**9**9 : $_ } @ARGV)' "$@" > "$file"
}
# The lowest and highest sample of a 16-bit grey PNG, "MIN MAX".
png_grey_range() {
  perl -MCompress::Zlib -e '
    local $/; open(my $f, "<:raw", $ARGV[0]) or die; my $d = <$f>;
    my ($w, $h) = unpack("NN", substr($d, 16, 8)); my ($pos, $z) = (8, "");
    while ($pos < length $d) {
      my ($len, $type) = unpack("Na4", substr($d, $pos, 8));
      $z .= substr($d, $pos + 8, $len) if $type eq "IDAT"; $pos += 12 + $len;
    }
    my $raw = uncompress($z); my $stride = $w * 2; my @prev = (0) x $stride; my ($lo, $hi) = (65535, 0);
    for my $y (0 .. $h - 1) {
      my $filter = ord(substr($raw, $y * ($stride + 1), 1));
      my @cur = unpack("C*", substr($raw, $y * ($stride + 1) + 1, $stride));
      for my $i (0 .. $stride - 1) {
        my $a = $i >= 2 ? $cur[$i - 2] : 0; my $b = $prev[$i]; my $c = $i >= 2 ? $prev[$i - 2] : 0;
        my $p = $a + $b - $c; my ($pa, $pb, $pc) = (abs($p - $a), abs($p - $b), abs($p - $c));
        my $pred = $filter == 1 ? $a : $filter == 2 ? $b : $filter == 3 ? int(($a + $b) / 2)
          : $filter == 4 ? ($pa <= $pb && $pa <= $pc ? $a : $pb <= $pc ? $b : $c) : 0;
        $cur[$i] = ($cur[$i] + $pred) & 255;
      }
      for my $x (0 .. $w - 1) {
        my $v = $cur[2 * $x] * 256 + $cur[2 * $x + 1]; $lo = $v if $v < $lo; $hi = $v if $v > $hi;
      }
      @prev = @cur;
    }
    print "$lo $hi\n";' "$1"
}

# A primer that fixes every cell (depth 1: 3 x 3) is a legitimate map: the JSON
# and the PNG span the heights written, not the generator's empty bounds.
floats "$work/fixed.raw" 0 256 512 -128 640 100 -300 12 900
"$tool" --depth 1 --primer "$work/fixed.raw" --no-erosion-by-rain --no-erosion-by-life --no-sea --no-cyclic \
  --raw "$work/fixed-out.raw" --png "$work/fixed.png" --json "$work/fixed.json" 2> /dev/null
cmp -s "$work/fixed.raw" "$work/fixed-out.raw" || fail "a fully fixed primer changed"
jq -e '.MinHeight == -300 and .MaxHeight == 900 and .HeightRange == 1200' "$work/fixed.json" > /dev/null ||
  fail "fixed primer range $(jq -c '[.MinHeight, .MaxHeight, .HeightRange]' "$work/fixed.json")"
[ "$(png_grey_range "$work/fixed.png")" = "0 65535" ] || fail "fixed primer PNG spans $(png_grey_range "$work/fixed.png")"
# At depth 1 the generated relief and its shaping go past the generator's
# bounds; the PNG still spans exactly the heights written.
"$tool" --depth 1 --png "$work/depth1.png" --json "$work/depth1.json" 2> /dev/null
[ "$(png_grey_range "$work/depth1.png")" = "0 65535" ] || fail "depth 1 PNG spans $(png_grey_range "$work/depth1.png")"

# A write that fails (here: a file-size limit) leaves no partial file, keeps
# the old one and exits 1 with the reason.
echo old > "$work/keep.raw"
status=0
(trap '' XFSZ; ulimit -f 16; "$tool" --raw "$work/keep.raw" --json "$work/keep.json" 2> "$work/err") || status=$?
[ "$status" -eq 1 ] || fail "a failed write exited with $status"
grep -qF "Cannot write \"$work/keep.raw\": File too large" "$work/err" || fail "failed write said: $(cat "$work/err")"
[ "$(cat "$work/keep.raw")" = old ] || fail "a failed run replaced an old output"
[ ! -e "$work/keep.json" ] || fail "a failed run left a new output"
[ -z "$(find "$work" -name '.*.tmp')" ] || fail "a failed run left temporary files"
# Where a private mount is allowed: on a small file system the raw file fits
# and the PNG does not; the run leaves neither.
if unshare -rm true 2> /dev/null; then
  mkdir "$work/small"
  status=0
  unshare -rm sh -c 'mount -t tmpfs -o size=72k tmpfs "$1" && "$2" --raw "$1/a.raw" --png "$1/b.png" && ls -A "$1"; \
    s=$?; ls -A "$1" > "$3"; exit $s' sh "$work/small" "$tool" "$work/left" 2> "$work/err" || status=$?
  [ "$status" -eq 1 ] || fail "a run on a full disk exited with $status: $(cat "$work/err")"
  grep -qF "No space left on device" "$work/err" || fail "full disk said: $(cat "$work/err")"
  [ ! -s "$work/left" ] || fail "a run on a full disk left: $(cat "$work/left")"
fi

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
# An option value reaches the message printable: ESC and U+009B as escapes.
expect_failure 'not "1,2\x1B[31m\u009B"' --light-direction $'1,2\e[31m\xc2\x9b'
expect_failure "a map of 65 x 65 heights needs 16900" --primer "$work/map.raw" --depth 6
expect_failure "--textures needs --land-cover" --textures "$work/unused"
expect_failure "--light-map needs --land-cover" --light-map "$work/unused.png"
expect_failure "it is not a folder" --land-cover --textures "$work/map.raw"
expect_failure "does not exist" --land-cover --textures "$work/missing/textures"
[ ! -e "$work/unused" ] && [ ! -e "$work/unused.png" ] || fail "a refused run left pictures behind"
expect_failure "the same file is given for two outputs" --png "$work/./bad.raw"
expect_failure "--amplitude -2147483648 cannot make a landscape" --amplitude -2147483648
expect_failure "--amplitude 0 cannot make a landscape" --amplitude 0
expect_failure "--sea-level 40 cannot make a landscape" --sea-level 40
expect_failure "the light map would have 30003 x 30003 texels" --depth 1 --texture-scale 10001
floats "$work/inf.raw" 0 0 0 0 -inf 0 0 0 0
expect_failure "holds -inf at [1][1]: every height must be a finite number" --depth 1 --primer "$work/inf.raw"
mkfifo "$work/pipe"
expect_failure "it is a pipe" --primer "$work/pipe"
expect_failure "it is a folder" --primer "$work/folder"
expect_failure "it is a device" --primer /dev/zero

echo "veldt-landscape: all checks passed"
