// The block glass's table of edge offsets, made once per run, gives every
// point the displacement itself gives, for cell sizes with and without a
// remainder, over several cells.
#include <gtest/gtest.h>

#include "artfilters/filters/filter_glass.h"

namespace filter_glass_table_test {

TEST(GlassTable, BlockOffsetsFromTheTableEqualTheDisplacement) {
    for (int size : {10, 11, 37, 50, 399, 400}) {
        FilterGlass f;
        f.kind = 0;
        f.S = static_cast<float>(size);
        f.PrepareRun();
        int differ = 0;
        for (int y = 0; y < 2 * size + 7; y += y < 30 ? 1 : 3)
            for (int x = 0; x < 2 * size + 7; ++x) {
                const VQ::TmpPoint<float> a = f.Displace(x + 1000, y + 3000, 5000, 5000);
                const VQ::TmpPoint<float> b = f.DisplaceTabled(x + 1000, y + 3000, 5000, 5000);
                differ += a.x != b.x || a.y != b.y;
            }
        EXPECT_EQ(differ, 0) << size;
    }
}

}  // namespace filter_glass_table_test
