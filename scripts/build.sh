#!/usr/bin/env bash
# Sets up and builds the program in Release (build/release), as
# ./scripts/run.sh does before it starts it; prints nothing but the build's
# own lines. Without the tests: nothing only they use is built into the
# folder that `cmake --install build/release` installs.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/scripts/setup.sh"
# Lets ccache (when installed) reuse objects across clones of the repository.
export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=true
export CCACHE_SLOPPINESS="${CCACHE_SLOPPINESS:-pch_defines,time_macros}"
# The same build folder as the Release build of ./scripts/test.sh, so either
# reuses what the other compiled; only the program is built here.
build="$root/build/release"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DMARROWBY_TESTS=OFF >/dev/null
cmake --build "$build" --target marrowby3
