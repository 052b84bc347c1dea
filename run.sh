#!/usr/bin/env bash
# Builds lumo (release) and starts it; arguments go to lumo (see README).
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")"
tools/install-deps.sh
# Relative paths in the compiler cache let fresh clones reuse earlier builds.
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=true
build="${LUMO_BUILD_DIR:-build}"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLUMO_TESTS=OFF -DLUMO_BENCH=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" >/dev/null
exec "$build/Shell/lumo" "$@"
