#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$here/scripts/build.sh"
cd "$here/build"
# A drawing test that cannot make its OpenGL context fails here instead of being skipped.
export CI=true
ctest --output-on-failure -j "$(nproc)"
