// The two-tone filter's threshold and pattern kinds split their rows over
// the threads: through the real command and worker, the many-thread run
// gives the one-thread result byte for byte, and a stop at the first
// progress step leaves what the one-thread run leaves.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "artfilters/filters/cell_filter_test_support.h"
#include "artfilters/filters/filter_nichi.h"
#include "engine/core/parallel_pieces.h"

namespace two_tone_split_run_test {

using cell_filter_test_support::Pixel;

class TwoToneSplitRun : public cell_filter_test_support::CellFilterRun {
protected:
    void TearDown() override {
        VQ::SetParallelThreads(0);
        CellFilterRun::TearDown();
    }
    // The label after a run of the kind at threads, stopped at the first
    // step when asked.
    std::vector<Pixel> After(int type, int threads, bool stop) {
        VQ::SetParallelThreads(threads);
        MakeLabel(300, 230, [](int x, int y) {
            return Pixel{static_cast<std::uint16_t>(x * 219 + y * 31), static_cast<std::uint16_t>(y * 280),
                         static_cast<std::uint16_t>((x ^ y) * 97), static_cast<std::uint16_t>(x < 5 ? 0 : 0xFFFF)};
        });
        const std::int32_t record[3] = {kNichiRecordId, 120, type};
        Run(MakeNichiFilter(record), stop);
        return Pixels();
    }
};

TEST_F(TwoToneSplitRun, ManyThreadsGiveTheOneThreadResult) {
    for (int type : {0, 3, 7}) {
        const std::vector<Pixel> one = After(type, 1, false);
        const std::vector<Pixel> many = After(type, 4, false);
        EXPECT_TRUE(one == many) << "kind " << type;
        // The run reached the last rows: black or white there.
        const Pixel& p = one[229 * 300 + 150];
        EXPECT_TRUE((p[0] == 0 || p[0] == 0xFFFF) && p[0] == p[1] && p[1] == p[2]) << "kind " << type;
    }
}

TEST_F(TwoToneSplitRun, AStopAtTheFirstStepLeavesWhatOneThreadLeaves) {
    for (int type : {0, 3}) {
        const std::vector<Pixel> one = After(type, 1, true);
        const std::vector<Pixel> many = After(type, 4, true);
        EXPECT_TRUE(one == many) << "kind " << type;
        // The last rows were never reached.
        EXPECT_EQ(many[229 * 300 + 150][0], 150 * 219 + 229 * 31) << "kind " << type;
    }
}

}  // namespace two_tone_split_run_test
