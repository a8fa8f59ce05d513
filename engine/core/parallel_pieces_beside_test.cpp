// Split runs with work of the caller's own beside the pieces.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/parallel_pieces.h"

namespace parallel_pieces_beside_test {

struct ThreadCount {
    explicit ThreadCount(int n) { VQ::SetParallelThreads(n); }
    ~ThreadCount() { VQ::SetParallelThreads(0); }
};

TEST(ParallelPiecesBeside, TheCallersWorkRunsOnceOnTheCallerAndEveryPieceOnce) {
    for (int threads : {1, 4}) {
        for (int count : {0, 1, 9, 64}) {
            ThreadCount use(threads);
            std::vector<std::atomic<int>> runs(static_cast<std::size_t>(count));
            int callerRuns = 0;
            bool onCaller = false;
            const std::thread::id caller = std::this_thread::get_id();
            const bool done = VQ::ParallelPiecesBeside(
                count, [&](int i) { runs[static_cast<std::size_t>(i)]++; },
                [&] {
                    ++callerRuns;
                    onCaller = std::this_thread::get_id() == caller;
                });
            EXPECT_TRUE(done);
            EXPECT_EQ(callerRuns, 1) << threads << " threads, " << count << " pieces";
            EXPECT_TRUE(onCaller);
            for (auto& r : runs) EXPECT_EQ(r.load(), 1);
        }
    }
}

// On one thread the caller's work comes first; a split run it starts runs
// all its pieces (alone, as the pool is taken) instead of waiting for it.
TEST(ParallelPiecesBeside, OneThreadRunsTheCallersWorkFirstAndNestedRunsFinish) {
    {
        ThreadCount use(1);
        std::vector<std::string> order;
        VQ::ParallelPiecesBeside(3, [&](int i) { order.push_back("piece " + std::to_string(i)); },
                                 [&] { order.push_back("caller"); });
        EXPECT_EQ(order, (std::vector<std::string>{"caller", "piece 0", "piece 1", "piece 2"}));
    }
    ThreadCount use(4);
    std::atomic<int> outer{0}, inner{0};
    const bool done = VQ::ParallelPiecesBeside(
        16, [&](int) { outer++; },
        [&] { EXPECT_TRUE(VQ::ParallelPieces(40, [&](int) { inner++; })); });
    EXPECT_TRUE(done);
    EXPECT_EQ(outer.load(), 16);
    EXPECT_EQ(inner.load(), 40);
}

// The caller's failure wins and stops the pieces not started; without it a
// piece's failure comes through as before.
TEST(ParallelPiecesBeside, FailuresComeBackOnTheCaller) {
    for (int threads : {1, 4}) {
        ThreadCount use(threads);
        std::atomic<int> ran{0};
        try {
            VQ::ParallelPiecesBeside(
                1000,
                [&](int i) {
                    ran++;
                    if (i == 0) throw std::logic_error("piece");
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                },
                [] { throw std::runtime_error("caller"); });
            ADD_FAILURE() << "no exception";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "caller");
        }
        EXPECT_LT(ran.load(), 1000) << threads << " threads";

        try {
            VQ::ParallelPiecesBeside(
                50, [](int i) { if (i == 7) throw std::logic_error("piece"); }, [] {});
            ADD_FAILURE() << "no exception";
        } catch (const std::logic_error& e) {
            EXPECT_STREQ(e.what(), "piece");
        }
        // The pool is free again afterwards.
        std::atomic<int> after{0};
        EXPECT_TRUE(VQ::ParallelPieces(20, [&](int) { after++; }));
        EXPECT_EQ(after.load(), 20);
    }
}

}  // namespace parallel_pieces_beside_test
