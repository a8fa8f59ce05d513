#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs one of them on its corpus.
#   ./scripts/fuzz.sh                 build all and list them
#   ./scripts/fuzz.sh fuzz_NAME [libFuzzer options, e.g. -max_total_time=60]
# The target's seeds (*/fuzz/corpus_NAME/) are read, new inputs go to
# build/fuzz/corpus/fuzz_NAME/ (never into the repository). The first crash,
# leak, timeout, out-of-memory or UBSan report stops the run: the input is
# saved under build/fuzz/findings/fuzz_NAME/ and the script exits non-zero.
# Keep a (minimised) finding as a fixture in */fuzz/crashes_NAME/: the test
# build replays it with every test run.
# FUZZ_BUILD_JOBS sets the build's parallelism (default 4).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/scripts/setup.sh"
# clang and its libFuzzer runtime are needed here only, not by the test build.
sudo=""
[[ $(id -u) -eq 0 ]] || sudo="sudo"
for pkg in clang libclang-rt-14-dev; do
  dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" ||
    { $sudo apt-get update -qq && $sudo apt-get install -y -qq "$pkg"; }
done
export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=true
build="$root/build/fuzz"
CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
    -DMARROWBY_TESTS=OFF -DMARROWBY_FUZZ=ON >/dev/null
jobs="${FUZZ_BUILD_JOBS:-4}"
if [[ $# -eq 0 ]]; then
  cmake --build "$build" -j "$jobs"
  find "$build" -type f -executable -name 'fuzz_*' -printf '%f\n' | sort
  exit 0
fi
target="$1"; shift
cmake --build "$build" -j "$jobs" --target "$target"
exe=$(find "$build" -type f -executable -name "$target" | head -n 1)
src=$(find "$root" -path "$root/build" -prune -o -type d -name "corpus_${target#fuzz_}" -print | head -n 1)
work="$build/corpus/$target"
findings="$build/findings/$target"
mkdir -p "$work" "$findings"

# UBSan stops at its first report (the targets are built with
# -fno-sanitize-recover=undefined), so libFuzzer saves the input.
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1${UBSAN_OPTIONS:+:$UBSAN_OPTIONS}"

before=$(ls -1 "$findings")
rc=0
"$exe" -artifact_prefix="$findings/" "$work" ${src:+"$src"} "$@" || rc=$?
new=$(comm -13 <(echo "$before") <(ls -1 "$findings"))
if [[ -n "$new" || $rc -ne 0 ]]; then
  echo "FINDING in $target (exit $rc)" >&2
  for f in $new; do echo "  saved: $findings/$f" >&2; done
  echo "  replay: $exe $findings/<file>; keep it: copy it into ${src%/corpus_*}/crashes_${target#fuzz_}/" >&2
  [[ $rc -ne 0 ]] || rc=1
fi
exit $rc
