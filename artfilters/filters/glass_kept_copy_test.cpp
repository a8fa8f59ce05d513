// Glass keeps its large source copy between runs: the largest copy given
// back (up to the limit) is lent to the next run that fits in it, one run at
// a time, and a run on a lent copy that still holds other samples gives the
// bytes of a run on fresh memory.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "artfilters/filters/cell_filter_test_support.h"
#include "artfilters/filters/filter_glass.h"
#include "artfilters/filters/glass_sampler.h"

namespace glass_kept_copy_test {

using namespace glass_sampler;
using namespace cell_filter_test_support;

// Other tests of the program may have left a copy kept: asking for the
// largest copy kept and giving it back leaves exactly that one.
void KeepTheLargest() {
    FreeSamples(AllocateSamples(kKeptCopyBytes), kKeptCopyBytes);
    ASSERT_EQ(KeptCopyBytes(), kKeptCopyBytes);
}

TEST(GlassKeptCopy, TheLargestCopyGivenBackIsLentToTheNextRunThatFits) {
    KeepTheLargest();
    void* large = AllocateSamples(kHugeFrom);
    EXPECT_EQ(KeptCopyBytes(), 0u);
    // A second run meanwhile takes fresh memory; given back first, it is
    // kept until the larger lent copy comes back.
    void* second = AllocateSamples(kHugeFrom + 1);
    EXPECT_NE(second, large);
    FreeSamples(second, kHugeFrom + 1);
    EXPECT_EQ(KeptCopyBytes(), kHugeFrom + kHugePage);
    FreeSamples(large, kHugeFrom);
    EXPECT_EQ(KeptCopyBytes(), kKeptCopyBytes);
    EXPECT_EQ(AllocateSamples(kHugeFrom * 2), large);
    FreeSamples(large, kHugeFrom * 2);
    // A copy past the limit drops the kept one and is not kept itself.
    void* huge = AllocateSamples(kKeptCopyBytes + 1);
    EXPECT_EQ(KeptCopyBytes(), 0u);
    FreeSamples(huge, kKeptCopyBytes + 1);
    EXPECT_EQ(KeptCopyBytes(), 0u);
    // Small copies come from the heap and leave the kept one alone.
    KeepTheLargest();
    FreeSamples(AllocateSamples(kHugeFrom - 2), kHugeFrom - 2);
    EXPECT_EQ(KeptCopyBytes(), kKeptCopyBytes);
}

class GlassKeptCopyRun : public CellFilterRun {};

// A picture whose source copy is just large enough to be kept.
constexpr int kSide = 1024;

Pixel Scene(int x, int y) {
    const auto c = [](int v) { return static_cast<std::uint16_t>(v & 0xFFFF); };
    return {c(x * 61 + y * 7), c(y * 53 ^ x), c((x * y) >> 3), c(x < 40 && y < 30 ? 0 : 0xFFFF - (x & 255))};
}

TEST_F(GlassKeptCopyRun, ALentCopyHoldingOtherSamplesGivesTheFreshCopysBytes) {
    const std::int32_t record[kGlassRecordFields] = {kGlassRecordId, 0, 50, 0, 0, 0};
    ASSERT_GE(std::size_t{kSide} * kSide * 4 * sizeof(std::uint16_t), kHugeFrom);
    // The kept copy held aside: the first run takes fresh memory.
    KeepTheLargest();
    void* held = AllocateSamples(kKeptCopyBytes);
    MakeLabel(kSide, kSide, Scene);
    ASSERT_TRUE(Run(MakeGlassFilter(record)));
    const std::vector<Pixel> fresh = Pixels();
    EXPECT_EQ(KeptCopyBytes(), kHugeFrom);  // the run's own copy, kept
    // The held copy, full of other samples, is lent to the second run.
    std::memset(held, 0xA5, kHugeFrom);
    FreeSamples(held, kKeptCopyBytes);
    ASSERT_EQ(KeptCopyBytes(), kKeptCopyBytes);
    MakeLabel(kSide, kSide, Scene);
    ASSERT_TRUE(Run(MakeGlassFilter(record)));
    EXPECT_EQ(KeptCopyBytes(), kKeptCopyBytes);
    EXPECT_TRUE(Pixels() == fresh);
}

}  // namespace glass_kept_copy_test
