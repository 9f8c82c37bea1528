#!/usr/bin/env bash
# Configures and builds Murnavel into ./build (RelWithDebInfo). Uses ccache when present, set up
# so that another checkout of the same sources on this machine reuses the cache.
set -euo pipefail
cd "$(dirname "$0")/.."
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=true CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-5G}"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
cmake --build build -j"$(nproc)"
