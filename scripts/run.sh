#!/usr/bin/env bash
# Installs what is missing, builds, makes the data files and runs the program
# in the folder that holds them. Options are passed on to the program.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$here/scripts/build.sh"
data="$here/build/data"
mkdir -p "$data"
"$here/build/tools/veldt-assets" --output "$data"
cd "$data"
exec "$here/build/app/veldtrunner" "$@"
