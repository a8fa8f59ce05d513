#include "engine/core/parallel_pieces.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#if defined(__x86_64__) || defined(__i386__)
#include <xmmintrin.h>
#endif

#include "engine/core/usable_cpus.h"

namespace VQ {

namespace {

std::atomic<int> gThreadsSet{0};
std::atomic<bool> gRunOn{false};
std::atomic<std::int64_t> gSplitRuns{0};
std::atomic<bool> gAnySize{false};
thread_local bool tInsidePiece = false;
thread_local int tKeptHere = 0;  // KeepOnThisThread scopes open on this thread

unsigned ControlState() {
#if defined(__x86_64__) || defined(__i386__)
    return _mm_getcsr();
#else
    return 0;
#endif
}

void SetControlState(unsigned state) {
#if defined(__x86_64__) || defined(__i386__)
    _mm_setcsr(state);
#else
    (void)state;
#endif
}

// What the threads of one run share.
struct SplitRun {
    int count = 0;
    const std::function<void(int)>* piece = nullptr;
    std::atomic<int> next{0};
    std::atomic<bool> stop{false};
    std::mutex lock;
    std::condition_variable ended;
    int finished = 0;  // under lock
    int joined = 0;    // pool threads inside Work, under lock
    std::exception_ptr failure;  // under lock

    // Takes pieces until none is left or the run stops.
    void Work() {
        tInsidePiece = true;
        for (;;) {
            if (stop.load(std::memory_order_relaxed)) break;
            const int i = next.fetch_add(1, std::memory_order_relaxed);
            if (i >= count) break;
            std::exception_ptr thrown;
            try {
                (*piece)(i);
            } catch (...) {
                thrown = std::current_exception();
            }
            std::lock_guard<std::mutex> hold(lock);
            ++finished;
            if (thrown) {
                if (!failure) failure = thrown;
                stop.store(true, std::memory_order_relaxed);
            }
            ended.notify_all();
        }
        tInsidePiece = false;
    }
};

// The threads kept between runs: starting threads for every run costs more
// than a short run's pieces, and on a busy machine a fresh thread may wait
// long for its first turn. They sleep until a run opens seats for them; a
// thread that wakes after the run has closed them goes back to sleep.
struct KeptThreads {
    std::mutex lock;
    std::condition_variable wake;
    std::vector<std::thread> threads;  // never joined: they live as long as the process
    SplitRun* run = nullptr;           // the open run, under lock
    int seats = 0;                     // threads the open run still takes, under lock
    unsigned control = 0;

    void Loop() {
        std::unique_lock<std::mutex> hold(lock);
        for (;;) {
            wake.wait(hold, [this] { return run && seats > 0; });
            SplitRun* joining = run;
            --seats;
            const unsigned state = control;
            {
                std::lock_guard<std::mutex> inside(joining->lock);
                ++joining->joined;
            }
            hold.unlock();
            SetControlState(state);
            joining->Work();
            {
                std::lock_guard<std::mutex> inside(joining->lock);
                --joining->joined;
                joining->ended.notify_all();
            }
            hold.lock();
        }
    }

    // Opens seats for up to helpers threads; answers how many it opened.
    int Open(SplitRun& r, int helpers, unsigned state) {
        {
            std::lock_guard<std::mutex> hold(lock);
            try {
                while (static_cast<int>(threads.size()) < helpers) threads.emplace_back([this] { Loop(); });
            } catch (const std::system_error&) {
                // Fewer threads than asked: the ones there and the caller share the pieces.
            }
            helpers = std::min(helpers, static_cast<int>(threads.size()));
            run = &r;
            seats = helpers;
            control = state;
        }
        wake.notify_all();
        return helpers;
    }

    void Close() {
        std::lock_guard<std::mutex> hold(lock);
        run = nullptr;
        seats = 0;
    }
};

KeptThreads& Kept() {
    // Left to the end of the process: its threads sleep in it.
    static KeptThreads* kept = new KeptThreads;
    return *kept;
}

// The CPUs the process may run on, read once: the pool threads and the
// pieces are sized by it for the rest of the process.
int MachineThreads() {
    static const int cpus = UsableCpus();
    return cpus;
}

bool RunAlone(int count, const std::function<void(int)>& piece, const std::function<bool(int)>& onCaller) {
    for (int i = 0; i < count; ++i) {
        piece(i);
        if (onCaller && !onCaller(i + 1)) return false;
    }
    return true;
}

}  // namespace

KeepOnThisThread::KeepOnThisThread() { ++tKeptHere; }
KeepOnThisThread::~KeepOnThisThread() { --tKeptHere; }

int ParallelThreads() {
    if (tKeptHere > 0) return 1;
    const int set = gThreadsSet.load(std::memory_order_relaxed);
    if (set > 0) return set;
    return MachineThreads();
}

void SetParallelThreads(int threads) { gThreadsSet.store(std::max(0, threads), std::memory_order_relaxed); }

bool SplitPays(std::int64_t pixels, std::int64_t floor, int threads) {
    if (threads <= 1 || pixels <= 0) return false;
    if (gAnySize.load(std::memory_order_relaxed)) return true;
    // Pixels of one run stay far below 2^40 and threads below 2^10.
    const std::int64_t t = std::min(threads, 1024);
    return std::min<std::int64_t>(pixels, std::int64_t{1} << 40) * (t - 1) >= std::max<std::int64_t>(floor, 0) * t;
}

void SetSplitAtAnySize(bool any) { gAnySize.store(any, std::memory_order_relaxed); }

std::int64_t SplitRunsStarted() { return gSplitRuns.load(std::memory_order_relaxed); }

namespace {

bool RunPieces(int count, const std::function<void(int)>& piece, const std::function<bool(int)>& onCaller,
               const std::function<void()>* callerWork) {
    if (count <= 0) {
        if (callerWork) (*callerWork)();
        return true;
    }
    const int threads = std::min(ParallelThreads(), count);
    bool expected = false;
    if (threads <= 1 || tInsidePiece || !gRunOn.compare_exchange_strong(expected, true)) {
        if (callerWork) (*callerWork)();
        return RunAlone(count, piece, onCaller);
    }
    gSplitRuns.fetch_add(1, std::memory_order_relaxed);
    SplitRun run;
    run.count = count;
    run.piece = &piece;
    KeptThreads& kept = Kept();
    kept.Open(run, threads - 1, ControlState());

    // The caller's own work goes first, outside the pieces: a split run it
    // starts runs alone, as the pool is taken.
    std::exception_ptr callerFailure;
    if (callerWork) {
        try {
            (*callerWork)();
        } catch (...) {
            callerFailure = std::current_exception();
            run.stop.store(true, std::memory_order_relaxed);
        }
    }

    bool stopped = false;
    int told = 0;
    auto tell = [&](int finished) {
        if (stopped || finished == told || !onCaller) return;
        told = finished;
        if (!onCaller(finished)) {
            stopped = true;
            run.stop.store(true, std::memory_order_relaxed);
        }
    };
    // The caller takes pieces too, telling after each one it ran.
    tInsidePiece = true;
    for (;;) {
        if (run.stop.load(std::memory_order_relaxed)) break;
        const int i = run.next.fetch_add(1, std::memory_order_relaxed);
        if (i >= count) break;
        std::exception_ptr thrown;
        try {
            piece(i);
        } catch (...) {
            thrown = std::current_exception();
        }
        int finished;
        {
            std::lock_guard<std::mutex> hold(run.lock);
            finished = ++run.finished;
            if (thrown) {
                if (!run.failure) run.failure = thrown;
                run.stop.store(true, std::memory_order_relaxed);
            }
        }
        tell(finished);
    }
    tInsidePiece = false;
    // No thread joins from here on; then waits for the pieces still running
    // and for the threads that joined to leave, telling as pieces end.
    kept.Close();
    {
        std::unique_lock<std::mutex> hold(run.lock);
        for (;;) {
            const int started = std::min(run.next.load(std::memory_order_relaxed), count);
            if (run.finished >= started && run.joined == 0) break;
            const int finished = run.finished;
            const int joined = run.joined;
            hold.unlock();
            tell(finished);
            hold.lock();
            run.ended.wait(hold, [&] { return run.finished != finished || run.joined != joined; });
        }
    }
    gRunOn.store(false);
    if (callerFailure) std::rethrow_exception(callerFailure);
    if (run.failure) std::rethrow_exception(run.failure);
    tell(run.finished);
    return !stopped && run.finished == count;
}

}  // namespace

bool ParallelPieces(int count, const std::function<void(int)>& piece, const std::function<bool(int)>& onCaller) {
    return RunPieces(count, piece, onCaller, nullptr);
}

bool ParallelPiecesBeside(int count, const std::function<void(int)>& piece,
                          const std::function<void()>& callerWork) {
    return RunPieces(count, piece, {}, &callerWork);
}

}  // namespace VQ
