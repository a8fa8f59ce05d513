#!/usr/bin/env bash
# Sets up, builds the program and starts it; arguments go to the program.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/scripts/setup.sh"
# Lets ccache (when installed) reuse objects across clones of the repository.
export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=true
export CCACHE_SLOPPINESS="${CCACHE_SLOPPINESS:-pch_defines,time_macros}"
# The same build folder as the Release build of ./scripts/test.sh, so either
# reuses what the other compiled; only the program is built here.
build="$root/build/release"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --target marrowby3
exec "$build/app/marrowby3" "$@"
