#!/usr/bin/env bash
# Builds Lumo (release) and makes the Debian packages lumo and lumo-server with CPack.
#   tools/package.sh [OUTPUT_DIR]      (default: build-release/packages)
# Install them with `sudo apt-get install ./lumo-server_*.deb ./lumo_*.deb` (see README, "Install").
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
tools/install-deps.sh
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=true
build="${LUMO_RELEASE_BUILD_DIR:-build-release}"
out="$(realpath -m "${1:-$build/packages}")"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DLUMO_TESTS=OFF -DLUMO_BENCH=OFF >/dev/null
cmake --build "$build" -j "$(nproc)"
mkdir -p "$out"
(cd "$build" && cpack --config CPackConfig.cmake -B "$out")
ls -l "$out"/*.deb
