#pragma once
// One run's independent pieces (bands, tiles) spread over the machine's
// cores. The calling thread takes part, and it alone is told how far the run
// is and may stop it, so to its caller a split run looks like the one-thread
// run: progress and stop stay on the thread that started it.

#include <cstdint>
#include <functional>

namespace VQ {

// Threads a split run uses: the count set by SetParallelThreads, else the
// CPUs the process may run on (UsableCpus, engine/core/usable_cpus.h, read
// the first time it is asked), at least 1. Every pool the program keeps is
// sized by it.
int ParallelThreads();
// Sets the count for the whole process; 0 or less goes back to the CPUs'.
// Tests and benchmarks compare one thread with many through it.
void SetParallelThreads(int threads);

// While one lives, ParallelThreads() answers 1 on the thread that made it
// (they nest): a run whose work does not pay for other threads keeps all of
// it there, its undo record's coding among it, whatever the count set.
class KeepOnThisThread {
public:
    KeepOnThisThread();
    ~KeepOnThisThread();
    KeepOnThisThread(const KeepOnThisThread&) = delete;
    KeepOnThisThread& operator=(const KeepOnThisThread&) = delete;
};

// Whether a run of `pixels` pixels is finished sooner on `threads` threads
// than on one, for work of which `floor` pixels take as long as handing work
// to other threads and back: the share the others take off the calling
// thread, pixels * (threads - 1) / threads, must reach the floor. On two
// threads that is twice the floor, on many a little over it.
bool SplitPays(std::int64_t pixels, std::int64_t floor, int threads);

// Tests: true sets the floors aside, every run splitting however small it
// is, so that the split roads are compared with one thread on small
// pictures.
void SetSplitAtAnySize(bool any);

// Split runs that went to the pool threads since the process began (tests
// read it to see whether a run split).
std::int64_t SplitRunsStarted();

// Runs piece(i) once for every i in [0, count), in any order, on up to
// ParallelThreads() threads, the caller's among them. Whenever a piece ends,
// onCaller(finished) is called on the calling thread with the number of
// pieces ended so far (not necessarily once per piece); answering false
// stops the run: no piece starts after that, the running ones end, and the
// answer is false. Answers true when every piece ran. The first exception a
// piece throws is rethrown on the caller once no piece runs any more; the
// pieces not yet started are then skipped. A call from inside a piece, or
// while another split run is on, runs its pieces on the calling thread alone.
// The pool threads run with the caller's floating-point control state.
bool ParallelPieces(int count, const std::function<void(int)>& piece,
                    const std::function<bool(int)>& onCaller = {});

// ParallelPieces where the caller first does work of its own beside the
// pieces: the pool threads start on them while the caller runs callerWork,
// then the caller takes pieces too. callerWork must touch nothing the pieces
// touch. An exception from callerWork stops the run (pieces not started are
// skipped) and is rethrown, before any a piece threw, once no piece runs.
// Where the pieces would run on the calling thread alone, callerWork runs
// first, then the pieces. Answers true when every piece ran.
bool ParallelPiecesBeside(int count, const std::function<void(int)>& piece, const std::function<void()>& callerWork);

}  // namespace VQ
