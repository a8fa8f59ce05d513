#pragma once
// The timing loop the benchmarks share, so that each can set its figures
// beside memcpy of the same bytes measured the same way.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstddef>
#include <cstdint>

// Runs body once per iteration, counts bytes per iteration and returns the
// mean nanoseconds per iteration.
template <class F>
double RunTimed(benchmark::State& state, std::size_t bytes, F body) {
    auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) {
        body();
        benchmark::ClobberMemory();
    }
    auto t1 = std::chrono::steady_clock::now();
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
    return std::chrono::duration<double, std::nano>(t1 - t0).count() /
           static_cast<double>(state.iterations());
}
