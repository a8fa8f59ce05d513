#!/usr/bin/env bash
# Builds the benchmark programs in Release and runs them (never part of the tests).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/scripts/setup.sh"
# Lets ccache (when installed) reuse objects across clones of the repository.
export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=true
build="$root/build/bench"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
      -DMARROWBY_TESTS=OFF -DMARROWBY_BENCH=ON >/dev/null
cmake --build "$build"
for b in "$build"/bench/bench_*; do
  [[ -x "$b" && ! -d "$b" ]] || continue
  echo "== $(basename "$b")"
  "$b" "$@"
done
