#!/usr/bin/env bash
# Installs the Debian packages the build, the program and the tests need,
# then the glTF validator the tests run (tools/gltf-validator, the version
# its lock file pins, from the npm registry).
# Safe to run again: packages already present are left alone.
set -euo pipefail

packages=(
  build-essential cmake clang libclang-rt-14-dev pkg-config
  qt6-base-dev libqt6opengl6-dev libgl-dev libegl-dev libgl1-mesa-dri libegl-mesa0 mesa-utils
  libjpeg-dev libpng-dev libstb-dev libx11-dev libxcb1-dev
  nlohmann-json3-dev libcli11-dev jq libtinygltf-dev
  nodejs
  libgtest-dev libgmock-dev libbenchmark-dev
  assimp-testmodels libassimp-dev
  xvfb xauth xdotool x11-utils openbox
  imagemagick
)

# npm comes with some builds of nodejs; Debian's nodejs needs its own package.
if ! command -v npm > /dev/null; then
  packages+=(npm)
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  if [ "$(id -u)" -ne 0 ]; then
    sudo="sudo"
  fi
  echo "Installing: ${missing[*]}"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# The validator, again only when the lock file is newer than the last install.
validator="$(cd "$(dirname "$0")/../tools/gltf-validator" && pwd)"
if [ ! -f "$validator/node_modules/.package-lock.json" ] ||
   [ "$validator/package-lock.json" -nt "$validator/node_modules/.package-lock.json" ]; then
  echo "Installing the glTF validator into $validator"
  (cd "$validator" && npm ci --ignore-scripts --no-audit --no-fund --loglevel=error)
fi
