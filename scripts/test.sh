#!/usr/bin/env bash
# Sets up, builds the program, the benchmarks and the build's own tools in
# Release with warnings as errors (no tests: they are built once, below), so
# that faults only optimisation shows cannot pass; then builds everything, the
# test programs included, with AddressSanitizer and UBSan and runs every test
# there. A new sanitizer tree compiles with clang (see CMakeLists.txt): GCC
# compiles everything but the tests in the first step, clang all of it in the
# second. A build/test made earlier keeps its compiler; remove it to switch.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/scripts/setup.sh"
# Lets ccache (when installed) reuse objects across clones of the repository,
# and objects compiled with the tests' precompiled headers.
export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=true
export CCACHE_SLOPPINESS="${CCACHE_SLOPPINESS:-pch_defines,time_macros}"

echo "== Release build of the program, benchmarks and tools (a warning stops it)"
release="$root/build/release"
# The test programs are built and run in the sanitizer build below; building
# them again at -O3 would cost CI more than half of this step.
cmake -S "$root" -B "$release" -G Ninja -DCMAKE_BUILD_TYPE=Release \
      -DMARROWBY_TESTS=OFF -DMARROWBY_BENCH=ON -DMARROWBY_WERROR=ON >/dev/null
cmake --build "$release"

echo "== What the README's build installs (tests' faults, paths of the checkout)"
# The same build folder: the README's build adds nothing to compile here.
"$root/scripts/check_install.sh"

echo "== Sanitizer build and tests"
build="$root/build/test"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
      -DMARROWBY_SANITIZE=ON -DMARROWBY_TESTS=ON >/dev/null
cmake --build "$build"
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1}
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
ctest --test-dir "$build" --output-on-failure -j "$(nproc)"
