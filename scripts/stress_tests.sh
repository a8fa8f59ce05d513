#!/usr/bin/env bash
# Runs the sanitizer test programs while the machine is kept busy, to find
# tests that pass only on a quiet machine (fixed waits, timers that outlive
# what they capture). Each round runs every test program beside one busy loop
# per core; a test that fails in any round is reported. A tool for people,
# not part of .ci/run.
#
#   scripts/stress_tests.sh [ROUNDS] [CTEST_REGEX]
#
# Builds build/test first unless STRESS_NO_BUILD=1. STRESS_HOGS sets the
# number of busy loops (default: one per core; 0 when the machine is busy
# already). Run it under nice on a shared machine. Logs stay in
# build/test/stress/.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
rounds="${1:-3}"
filter="${2:-}"
build="$root/build/test"
cores="$(nproc)"
hog_count="${STRESS_HOGS:-$cores}"

if [[ "${STRESS_NO_BUILD:-0}" != 1 ]]; then
  export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=true
  export CCACHE_SLOPPINESS="${CCACHE_SLOPPINESS:-pch_defines,time_macros}"
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
        -DMARROWBY_SANITIZE=ON -DMARROWBY_TESTS=ON >/dev/null
  cmake --build "$build"
fi

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1}
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}

logs="$build/stress"
mkdir -p "$logs"
hogs=()
stop_hogs() {
  for pid in "${hogs[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${hogs[@]}"; do wait "$pid" 2>/dev/null || true; done
  hogs=()
}
trap stop_hogs EXIT

declare -A failed=()
clean=0
for ((round = 1; round <= rounds; ++round)); do
  for ((i = 0; i < hog_count; ++i)); do
    ( while :; do :; done ) &
    hogs+=("$!")
  done
  log="$logs/round_$round.log"
  args=(--test-dir "$build" --output-on-failure -j "$cores")
  [[ -n "$filter" ]] && args+=(-R "$filter")
  if ctest "${args[@]}" >"$log" 2>&1; then
    echo "round $round: clean"
    clean=$((clean + 1))
  else
    names=$(sed -n 's/^[[:space:]]*[0-9]\+ - \([^ ]*\) .*/\1/p' "$log")
    echo "round $round: failed: ${names//$'\n'/ } (see $log)"
    for name in $names; do failed[$name]+="$round "; done
  fi
  stop_hogs
done

echo "$clean of $rounds rounds clean"
for name in "${!failed[@]}"; do echo "  $name failed in round(s) ${failed[$name]}"; done
[[ $clean -eq $rounds ]]
