#!/usr/bin/env bash
# Runs veldt-assets as a user would: the files appear, two runs give the same
# bytes, a run writes only what is missing or changed (all with --force),
# --help and the README name exactly the files it writes, and bad output
# folders or names fail with a message and exit code 1.
set -euo pipefail
tool="$1"
readme="$2"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

fail() { echo "FAIL: $*" >&2; exit 1; }

"$tool" --output "$work/first/nested" > /dev/null
"$tool" --output "$work/second" > /dev/null
mapfile -t names < <("$tool" --list)
[ "${#names[@]}" -ge 1 ] || fail "no data files listed"
for name in "${names[@]}"; do
  [ -s "$work/first/nested/$name" ] || fail "$name missing or empty"
  cmp -s "$work/first/nested/$name" "$work/second/$name" || fail "$name differs between two runs"
done
[ -z "$(find "$work" -name '*.part')" ] || fail "temporary files left behind"

# The files a run writes, --list, --help and the README's table of data files
# name the same files.
written="$(ls -A "$work/second" | sort)"
listed="$(printf '%s\n' "${names[@]}" | sort)"
[ "$written" = "$listed" ] || fail "--list says: $listed; a run wrote: $written"
helped="$("$tool" --help | sed -n '/^Files it writes:/,$p' | tail -n +2 | sed 's/^ *//; /^$/d' | sort)"
[ "$helped" = "$written" ] || fail "--help names: $helped; a run wrote: $written"
documented="$(sed -n '/^## Data files/,/^## /p' "$readme" | sed -n 's/^| `\([^`]*\)` |.*/\1/p' | sort)"
[ "$documented" = "$written" ] || fail "the README names: $documented; a run wrote: $written"

jpeg="$work/second/nature073-Terre+Herbe.jpg"
[ "$(head -c 3 "$jpeg" | od -An -tx1 | tr -d ' ')" = "ffd8ff" ] || fail "ground texture is not a JPEG"

[ "$(head -c 4 "$work/second/waste.md2")" = "IDP2" ] || fail "waste.md2 is not an MD2 model"
[ "$(head -c 4 "$work/second/WeaponWaste.md2")" = "IDP2" ] || fail "WeaponWaste.md2 is not an MD2 model"
[ "$(head -c 5 "$work/second/Quake2Animations.aaf" | od -An -c | tr -d ' ')" = 'AAF\r\n' ] || fail "the animation list does not start with AAF CR LF"
"$tool" --output "$work/only" --only waste.jpg > /dev/null
[ "$(ls "$work/only")" = "waste.jpg" ] || fail "--only waste.jpg wrote: $(ls "$work/only")"

# A second run writes nothing that already holds its bytes: it rewrites a
# changed file and makes a missing one, and --force rewrites every file.
again="$work/second"
inode() { stat -c %i "$again/$1"; }
printf 'X' | dd of="$again/waste.jpg" bs=1 seek=100 conv=notrunc status=none
head -c 10 "$work/first/nested/waste.md2" > "$again/waste.md2"
rm "$again/Quake2Animations.aaf"
kept_inode="$(inode mushroom.3ds)"
"$tool" --output "$again" > "$work/out"
for name in "${names[@]}"; do
  cmp -s "$work/first/nested/$name" "$again/$name" || fail "$name not made again after a change"
done
for name in waste.jpg waste.md2 Quake2Animations.aaf; do
  grep -qx "wrote $again/$name .*" "$work/out" || fail "$name not reported as written: $(cat "$work/out")"
done
[ "$(grep -c '^wrote ' "$work/out")" -eq 3 ] || fail "an unchanged file was written again: $(cat "$work/out")"
[ "$(grep -c '^kept ' "$work/out")" -eq $(( ${#names[@]} - 3 )) ] || fail "unchanged files not reported: $(cat "$work/out")"
[ "$(inode mushroom.3ds)" = "$kept_inode" ] || fail "an unchanged file was replaced"
"$tool" --output "$again" --force > "$work/out"
[ "$(grep -c '^wrote ' "$work/out")" -eq "${#names[@]}" ] || fail "--force did not write every file: $(cat "$work/out")"
[ "$(inode mushroom.3ds)" != "$kept_inode" ] || fail "--force left a file in place"

expect_failure() {
  local expected="$1"; shift
  local status=0
  "$tool" "$@" > "$work/out" 2> "$work/err" || status=$?
  [ "$status" -ne 0 ] || fail "'$*' succeeded"
  grep -qF -- "$expected" "$work/err" || fail "'$*' said: $(cat "$work/err"), expected: $expected"
}
touch "$work/plain-file"
expect_failure "is not a folder" --output "$work/plain-file"
expect_failure "Cannot create the output folder" --output "$work/plain-file/below"
expect_failure 'Unknown data file "nope.jpg"' --output "$work/third" --only nope.jpg
echo "veldt-assets: all checks passed"
