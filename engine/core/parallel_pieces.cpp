#include "engine/core/parallel_pieces.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

#if defined(__x86_64__) || defined(__i386__)
#include <xmmintrin.h>
#endif

namespace VQ {

namespace {

std::atomic<int> gThreadsSet{0};
std::atomic<bool> gRunOn{false};
thread_local bool tInsidePiece = false;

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

bool RunAlone(int count, const std::function<void(int)>& piece, const std::function<bool(int)>& onCaller) {
    for (int i = 0; i < count; ++i) {
        piece(i);
        if (onCaller && !onCaller(i + 1)) return false;
    }
    return true;
}

}  // namespace

int ParallelThreads() {
    const int set = gThreadsSet.load(std::memory_order_relaxed);
    if (set > 0) return set;
    return std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
}

void SetParallelThreads(int threads) { gThreadsSet.store(std::max(0, threads), std::memory_order_relaxed); }

bool ParallelPieces(int count, const std::function<void(int)>& piece, const std::function<bool(int)>& onCaller) {
    if (count <= 0) return true;
    const int threads = std::min(ParallelThreads(), count);
    bool expected = false;
    if (threads <= 1 || tInsidePiece || !gRunOn.compare_exchange_strong(expected, true)) {
        return RunAlone(count, piece, onCaller);
    }
    SplitRun run;
    run.count = count;
    run.piece = &piece;
    const unsigned control = ControlState();
    std::vector<std::thread> pool;
    pool.reserve(static_cast<std::size_t>(threads - 1));
    try {
        for (int t = 1; t < threads; ++t) {
            pool.emplace_back([&run, control] {
                SetControlState(control);
                run.Work();
            });
        }
    } catch (const std::system_error&) {
        // Fewer threads than asked: the ones started and the caller share the pieces.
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
    // Then waits for the pieces still running, telling as they end.
    {
        std::unique_lock<std::mutex> hold(run.lock);
        for (;;) {
            const int started = std::min(run.next.load(std::memory_order_relaxed), count);
            if (run.finished >= started) break;
            const int finished = run.finished;
            hold.unlock();
            tell(finished);
            hold.lock();
            run.ended.wait(hold, [&] { return run.finished != finished; });
        }
    }
    for (std::thread& t : pool) t.join();
    gRunOn.store(false);
    if (run.failure) std::rethrow_exception(run.failure);
    tell(run.finished);
    return !stopped && run.finished == count;
}

}  // namespace VQ
