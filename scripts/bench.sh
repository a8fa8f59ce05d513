#!/usr/bin/env bash
# Builds the benchmark programs in Release and runs them (never part of the tests).
#
#   ./scripts/bench.sh [ARGS...]        every program, ARGS handed to each
#   ./scripts/bench.sh --pairs N --core C --against OTHER_BUILD --out DIR PROGRAM [ARGS...]
#       N alternating pairs of one program, this tree's build (build/release, or
#       BENCH_BUILD) and the same benchmark source built in another tree
#       (OTHER_BUILD, e.g. /work/wt/a20d2f1/build/release), both on core C, the
#       order inside a pair flipping from pair to pair; each run's output in
#       DIR/PROGRAM.<pair>.<this|other>.txt, with the load average before it.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

if [[ "${1:-}" == "--pairs" ]]; then
  pairs="$2"; core="$4"; other="$6"; out="$8"; shift 8
  program="$1"; shift
  this="${BENCH_BUILD:-$root/build/release}"
  mkdir -p "$out"
  for ((i = 1; i <= pairs; i++)); do
    order=(this other)
    (( i % 2 == 0 )) && order=(other this)
    for side in "${order[@]}"; do
      build="$this"; [[ "$side" == other ]] && build="$other"
      file="$out/$program.$i.$side.txt"
      { echo "# $(date -u +%FT%TZ) load $(cut -d' ' -f1-3 /proc/loadavg) core $core"
        taskset -c "$core" "$build/bench/$program" "$@"; } > "$file" 2>&1 || echo "failed: $file" >&2
    done
  done
  exit 0
fi

"$root/scripts/setup.sh"
# Lets ccache (when installed) reuse objects across clones of the repository.
export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=true
build="$root/build/bench"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
      -DMARROWBY_TESTS=OFF -DMARROWBY_BENCH=ON >/dev/null
cmake --build "$build"
for b in "$build"/bench/bench_*; do
  [[ -x "$b" && ! -d "$b" ]] || continue
  # A program that takes a file of its own (the first picture of a run) is
  # run by --pairs.
  [[ "$(basename "$b")" == bench_first_picture ]] && continue
  echo "== $(basename "$b")"
  "$b" "$@"
done
