/*
 * Checks CopyStrided against dst[y*(width+dstSkip)+k] == src[y*(width*s+srcSkip)+k*s], checks each
 * table entry against CopyStrideN, and checks that empty shapes and strides below 1 write nothing.
 */
#include "engine/pixels/stride_copy.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace VQ {
namespace {

// Every stride through the table or the general copy, on widths with and
// without a tail, with row skips on both sides.
TEST(StrideCopy, PicksEveryStrideThByteOfEachRow) {
    std::vector<std::uint8_t> src(4096);
    for (std::size_t i = 0; i < src.size(); ++i) src[i] = static_cast<std::uint8_t>(i * 7 + 3);
    // Strides 17 to 19 go past the table to CopyStrideN. Widths 1, 7 and 13 leave a tail of 1, 3
    // and 1 after the groups of four, and width 4 leaves none.
    for (int s = 1; s <= 19; ++s) {
        for (int width : {1, 4, 7, 13}) {
            const int rows = 3, srcSkip = 5, dstSkip = 2;
            std::vector<std::uint8_t> dst(static_cast<std::size_t>((width + dstSkip) * rows), 0xEE);
            CopyStrided(dst.data(), src.data(), width, rows, srcSkip, dstSkip, s);
            for (int y = 0; y < rows; ++y) {
                for (int k = 0; k < width; ++k)
                    ASSERT_EQ(dst[y * (width + dstSkip) + k], src[y * (width * s + srcSkip) + k * s])
                        << "s " << s << " width " << width << " row " << y << " k " << k;
                // The dstSkip bytes after each row keep the 0xEE fill, so each row writes exactly
                // width bytes.
                for (int k = width; k < width + dstSkip; ++k) ASSERT_EQ(dst[y * (width + dstSkip) + k], 0xEE);
            }
        }
    }
}

TEST(StrideCopy, StrideOneIsAPlainCopyAndTheTableMatchesTheGeneralCopy) {
    std::vector<std::uint8_t> src(64 * 64), a(64 * 64), b(64 * 64);
    for (std::size_t i = 0; i < src.size(); ++i) src[i] = static_cast<std::uint8_t>(i ^ (i >> 8));
    CopyStride1(a.data(), src.data(), 64, 64, 0, 0);
    EXPECT_EQ(a, src);
    EXPECT_EQ(StrideCopyTable[0], nullptr);
    for (int s = 1; s <= 16; ++s) {
        std::fill(a.begin(), a.end(), 0);
        std::fill(b.begin(), b.end(), 0);
        // Odd width 9 with skips on both sides makes each table entry cover a tail and row steps.
        StrideCopyTable[static_cast<std::size_t>(s)](a.data(), src.data(), 9, 4, 1, 3);
        CopyStrideN(b.data(), src.data(), 9, 4, 1, 3, s);
        ASSERT_EQ(a, b) << s;
    }
}

TEST(StrideCopy, NothingIsWrittenForEmptyShapesOrBadStrides) {
    const std::uint8_t src[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    std::uint8_t dst[8] = {};
    CopyStrided(dst, src, 0, 3, 0, 0, 2);
    CopyStrided(dst, src, 4, 0, 0, 0, 2);
    // A negative width with one row is stopped by the width check in CopyRows.
    CopyStrided(dst, src, -4, 1, 0, 0, 2);
    CopyStrided(dst, src, 4, 1, 0, 0, 0);
    CopyStrided(dst, src, 4, 1, 0, 0, -3);
    for (std::uint8_t v : dst) EXPECT_EQ(v, 0);
}

}  // namespace
}  // namespace VQ
