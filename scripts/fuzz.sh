#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs one of them on its corpus.
#   ./scripts/fuzz.sh                 build all and list them
#   ./scripts/fuzz.sh fuzz_NAME [libFuzzer options, e.g. -max_total_time=60]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/scripts/setup.sh"
for pkg in clang libclang-rt-14-dev; do
  dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" ||
    { apt-get update -qq && apt-get install -y -qq "$pkg"; }
done
build="$root/build/fuzz"
CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
    -DMARROWBY_TESTS=OFF -DMARROWBY_FUZZ=ON >/dev/null
cmake --build "$build"
if [[ $# -eq 0 ]]; then
  find "$build" -type f -executable -name 'fuzz_*' -printf '%f\n'
  exit 0
fi
target="$1"; shift
exe=$(find "$build" -type f -executable -name "$target" | head -n 1)
src=$(find "$root" -path "$root/build" -prune -o -type d -name "corpus_${target#fuzz_}" -print | head -n 1)
work="$build/corpus/$target"; mkdir -p "$work"
exec "$exe" "$work" ${src:+"$src"} "$@"
