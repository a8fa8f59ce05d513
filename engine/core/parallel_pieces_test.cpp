/*
 * Tests the split runner, which hands each index in [0, count) to a function, possibly on several
 * threads, and may report the finished count to a progress function on the caller whose false
 * return stops the run. Cases cover running each piece once, progress order, stopping, error
 * delivery, nesting, the SplitPays threshold and KeepOnThisThread, each under a thread count set
 * by ThreadCount.
 */
#include "engine/core/parallel_pieces.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <chrono>
#include <stdexcept>
#include <thread>
#include <vector>

namespace parallel_pieces_test {

// Sets the thread count for one case and sets it to 0 again on leaving, so a count never carries
// into the next case or test.
struct ThreadCount {
    explicit ThreadCount(int n) { VQ::SetParallelThreads(n); }
    ~ThreadCount() { VQ::SetParallelThreads(0); }
};

// The others' share of the run, pixels * (threads - 1) / threads, against
// the floor; the tests' switch sets the floor aside but not the count.
TEST(SplitPays, TheOthersShareMustReachTheFloor) {
    struct Case {
        std::int64_t pixels, floor;
        int threads;
        bool any, pays;
    };
    // The table matches pixels × (threads − 1) ≥ floor × threads: 524288 × 1 equals 262144 × 2 and
    // pays, one pixel less does not; 299594 × 7 = 2097158 reaches 2097152, while 299592 × 7 =
    // 2097144 does not. One thread never pays, and neither do zero pixels, even at floor 0;
    // any-size only sets the floor aside.
    const Case cases[] = {
        {1 << 19, 1 << 18, 2, false, true},     {(1 << 19) - 1, 1 << 18, 2, false, false},
        {299594, 1 << 18, 8, false, true},      {299592, 1 << 18, 8, false, false},
        {1 << 30, 1 << 18, 1, false, false},    {0, 0, 8, false, false},
        {1, 0, 2, false, true},                 {std::int64_t{1} << 50, 1 << 18, 4096, false, true},
        {1, 1 << 18, 2, true, true},            {1, 1 << 18, 1, true, false},
    };
    for (const Case& c : cases) {
        VQ::SetSplitAtAnySize(c.any);
        EXPECT_EQ(VQ::SplitPays(c.pixels, c.floor, c.threads), c.pays)
            << c.pixels << " pixels, floor " << c.floor << ", " << c.threads << " threads";
    }
    VQ::SetSplitAtAnySize(false);
}

TEST(ParallelPieces, EveryPieceRunsOnceWhateverTheThreadCount) {
    for (int threads : {1, 2, 3, 8}) {
        for (int count : {0, 1, 2, 7, 100}) {
            ThreadCount use(threads);
            std::vector<std::atomic<int>> runs(static_cast<std::size_t>(count));
            int lastTold = 0;
            const std::thread::id caller = std::this_thread::get_id();
            bool toldOnCaller = true;
            const bool done = VQ::ParallelPieces(
                count, [&](int i) { runs[static_cast<std::size_t>(i)]++; },
                [&](int finished) {
                    // Progress must be reported on the calling thread only, and each report must
                    // exceed the last.
                    toldOnCaller = toldOnCaller && std::this_thread::get_id() == caller;
                    EXPECT_GT(finished, lastTold);
                    lastTold = finished;
                    return true;
                });
            EXPECT_TRUE(done);
            EXPECT_TRUE(toldOnCaller);
            // With no pieces nothing is reported and lastTold stays 0.
            EXPECT_EQ(lastTold, count) << threads << " threads, " << count << " pieces";
            for (auto& r : runs) EXPECT_EQ(r.load(), 1);
        }
    }
}

TEST(ParallelPieces, UsesOtherThreadsWhenAllowed) {
    ThreadCount use(4);
    std::atomic<bool> met{false};
    // Each piece waits for another to run beside it; alone it gives up after a while.
    std::atomic<int> inside{0};
    // Whichever piece first sees another inside sets met and frees all waiting pieces; run on one
    // thread, each piece would wait its full five seconds.
    VQ::ParallelPieces(8, [&](int) {
        ++inside;
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!met && std::chrono::steady_clock::now() < giveUp) {
            if (inside.load() > 1) met = true;
            std::this_thread::yield();
        }
        --inside;
    });
    EXPECT_TRUE(met.load());
}

TEST(ParallelPieces, StopFromTheCallerEndsTheRun) {
    ThreadCount use(4);
    const std::thread::id caller = std::this_thread::get_id();
    std::atomic<bool> stopAsked{false};
    std::atomic<int> ran{0};
    // The other threads' pieces last until the caller has asked to stop.
    const bool done = VQ::ParallelPieces(
        10000,
        [&](int) {
            ran++;
            // Pieces on the caller return at once, leaving it free to report progress; the
            // report's false return ends the run while the others still spin.
            if (std::this_thread::get_id() == caller) return;
            const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(5);
            while (!stopAsked && std::chrono::steady_clock::now() < giveUp) std::this_thread::yield();
        },
        [&](int) {
            stopAsked = true;
            return false;
        });
    EXPECT_FALSE(done);
    // Far fewer than the 10000 pieces ran, so pieces not yet started are dropped once stop is
    // asked.
    EXPECT_LT(ran.load(), 100);
    // A later run is not hindered by the stopped one.
    EXPECT_TRUE(VQ::ParallelPieces(5, [](int) {}));
}

TEST(ParallelPieces, AThrownErrorReachesTheCallerAfterTheOthersEnd) {
    for (int threads : {1, 4}) {
        ThreadCount use(threads);
        std::atomic<int> running{0};
        EXPECT_THROW(VQ::ParallelPieces(200,
                                        [&](int i) {
                                            ++running;
                                            if (i == 3) {
                                                --running;
                                                throw std::runtime_error("piece");
                                            }
                                            --running;
                                        }),
                     std::runtime_error);
        // Back to 0 shows that every piece that had started ended before the exception reached the
        // caller.
        EXPECT_EQ(running.load(), 0);
    }
}

TEST(ParallelPieces, NestedRunsStayOnTheirThread) {
    ThreadCount use(4);
    std::atomic<int> inner{0};
    VQ::ParallelPieces(4, [&](int) {
        const std::thread::id me = std::this_thread::get_id();
        // Inner runs do not spread: each stays on the thread of its outer piece, and 4 × 3 = 12
        // inner pieces run.
        VQ::ParallelPieces(3, [&](int) {
            EXPECT_EQ(std::this_thread::get_id(), me);
            inner++;
        });
    });
    EXPECT_EQ(inner.load(), 12);
}

// Inside the scope the thread it was made on counts one thread and runs its
// pieces alone; scopes nest, and other threads keep the count set.
TEST(ParallelPieces, KeepOnThisThreadKeepsTheRunHere) {
    ThreadCount use(4);
    {
        VQ::KeepOnThisThread outer;
        {
            VQ::KeepOnThisThread inner;
            EXPECT_EQ(VQ::ParallelThreads(), 1);
        }
        EXPECT_EQ(VQ::ParallelThreads(), 1);
        int elsewhere = 0;
        std::thread([&] { elsewhere = VQ::ParallelThreads(); }).join();
        EXPECT_EQ(elsewhere, 4);
        std::vector<std::thread::id> ran(8);
        VQ::ParallelPieces(8, [&](int i) { ran[static_cast<std::size_t>(i)] = std::this_thread::get_id(); });
        for (const std::thread::id& id : ran) EXPECT_EQ(id, std::this_thread::get_id());
    }
    EXPECT_EQ(VQ::ParallelThreads(), 4);
}

}  // namespace parallel_pieces_test
