#pragma once
// The timing loop the benchmarks share, so that each can set its figures
// beside memcpy of the same bytes measured the same way.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <map>
#include <string>
#include <vector>
#include <cstddef>
#include <cstdint>

// Iterations of the last timed run. The library first runs a benchmark with
// small trial counts to size it, then every repetition with one final count,
// the largest; only runs of that count are measurements.
inline std::int64_t& LastIterations() {
    static std::int64_t iterations = 0;
    return iterations;
}

// Processor time of the calling thread, and of the whole process (pool
// threads included), in nanoseconds.
inline double ThreadCpuNs() {
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e9 + double(t.tv_nsec);
}
inline double ProcessCpuNs() {
    timespec t;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e9 + double(t.tv_nsec);
}

// Runs body once per iteration on the clock given (nanoseconds), counts
// bytes per iteration and returns the mean nanoseconds per iteration.
template <class Clock, class F>
double RunTimedOn(Clock now, benchmark::State& state, std::size_t bytes, F body) {
    const double t0 = now();
    for (auto _ : state) {
        body();
        benchmark::ClobberMemory();
    }
    const double t1 = now();
    LastIterations() = static_cast<std::int64_t>(state.iterations());
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
    return (t1 - t0) / static_cast<double>(state.iterations());
}

// On the wall clock.
template <class F>
double RunTimed(benchmark::State& state, std::size_t bytes, F body) {
    return RunTimedOn(
        [] { return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now().time_since_epoch()).count(); },
        state, bytes, body);
}

// The median of the times recorded so far under one key, so that a ratio
// taken with --benchmark_repetitions compares against the reference's median
// rather than its last repetition; the sizing trial runs (fewer iterations
// than the final count) are left out. A time comes from the RunTimed call
// just before.
inline double RecordMedian(const char* key, double ns) {
    struct Run {
        std::int64_t iterations;
        double ns;
    };
    static std::map<std::string, std::vector<Run>> times;
    std::vector<Run>& t = times[key];
    if (ns > 0) t.push_back({LastIterations(), ns});
    if (t.empty()) return 0;
    std::int64_t most = 0;
    for (const Run& r : t) most = std::max(most, r.iterations);
    std::vector<double> sorted;
    for (const Run& r : t)
        if (r.iterations == most) sorted.push_back(r.ns);
    std::sort(sorted.begin(), sorted.end());
    const std::size_t n = sorted.size();
    return n % 2 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2;
}
// The reference's median without recording a time.
inline double MedianOf(const char* key) { return RecordMedian(key, 0); }

// As RunTimed, but counting the thread's processor time: on a machine shared
// with other builds, waiting for the core is not the code's time.
template <class F>
double RunTimedCpu(benchmark::State& state, std::size_t bytes, F body) {
    return RunTimedOn(ThreadCpuNs, state, bytes, body);
}

// As RunTimed, but counting the whole process's processor time (Qt may hand
// work to its pool threads; a wall clock counts a busy machine's waits).
template <class F>
double RunTimedProcess(benchmark::State& state, std::size_t bytes, F body) {
    return RunTimedOn(ProcessCpuNs, state, bytes, body);
}

// Runs body once per iteration, reporting process processor time as the
// iteration's time (--benchmark use of manual time); setup runs untimed.
template <class Setup, class F>
double RunProcessCpu(benchmark::State& state, Setup setup, F body) {
    double total = 0;
    for (auto _ : state) {
        setup();
        const double t0 = ProcessCpuNs();
        body();
        benchmark::ClobberMemory();
        const double ns = ProcessCpuNs() - t0;
        total += ns;
        state.SetIterationTime(ns / 1e9);
    }
    LastIterations() = static_cast<std::int64_t>(state.iterations());
    return total / static_cast<double>(state.iterations());
}
