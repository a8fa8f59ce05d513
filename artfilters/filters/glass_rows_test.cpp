// The glass a row at a time: the packed sampler gives the plain one's bytes
// and carry for every shape of source (one column, the last row and column,
// transparent patches, five planes), and a row of block displacements
// equals the point-by-point displacement.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "artfilters/filters/filter_glass.h"
#include "artfilters/filters/glass_sampler.h"

namespace glass_rows_test {

using glass_sampler::Carry;
using glass_sampler::Source;

std::uint32_t Next(std::uint32_t& state) {
    state = state * 1664525u + 1013904223u;
    return state >> 8;
}

// A source over (x1, y1)-(x2, y2) of random samples, alpha 0 in a patch and
// now and then alone.
Source MakeSource(int planes, int x1, int y1, int x2, int y2, std::uint32_t seed) {
    Source s;
    glass_sampler::ShapeSource(s, planes, x1, y1, x2, y2);
    for (int y = y1; y <= y2; ++y)
        for (int x = x1; x <= x2; ++x)
            for (int p = 0; p < planes; ++p) {
                const std::uint32_t r = Next(seed);
                std::uint16_t v = static_cast<std::uint16_t>(r);
                if (p == 0 && ((x - x1 < 3 && y - y1 < 3) || r % 7 == 0)) v = 0;
                if (p == 0 && r % 11 == 0) v = 0xFFFF;
                s.At(x, y, p) = v;
            }
    return s;
}

TEST(GlassSampler, PackedAndPlainGiveTheSameSamplesAndCarry) {
    struct Case {
        int planes, x1, y1, x2, y2;
    };
    const Case cases[] = {
        {4, 0, 0, 40, 30}, {4, -5, 7, 20, 9}, {2, 0, 0, 0, 12}, {5, 3, 3, 19, 3}, {1, 0, 0, 9, 9}, {3, 10, 20, 10, 20},
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (const Case& c : cases) {
        const Source source = MakeSource(c.planes, c.x1, c.y1, c.x2, c.y2, static_cast<std::uint32_t>(c.planes * 977));
        // Points over and past the area: whole, halves, fine fractions, the
        // last row and column, NaN.
        std::vector<float> px, py;
        std::uint32_t seed = 12345;
        for (int i = 0; i < 700; ++i) {
            const float fx = static_cast<float>(Next(seed) % 100000) / 100000.0f;
            const float fy = static_cast<float>(Next(seed) % 100000) / 100000.0f;
            px.push_back(static_cast<float>(c.x1 - 2) + fx * static_cast<float>(c.x2 - c.x1 + 4));
            py.push_back(static_cast<float>(c.y1 - 2) + fy * static_cast<float>(c.y2 - c.y1 + 4));
        }
        for (float x : {static_cast<float>(c.x2), static_cast<float>(c.x2) - 0.5f, static_cast<float>(c.x1), nan}) {
            px.push_back(x);
            py.push_back(static_cast<float>(c.y2) - 0.25f);
            px.push_back(static_cast<float>(c.x1) + 0.5f);
            py.push_back(x == nan ? nan : static_cast<float>(c.y2));
        }
        const int count = static_cast<int>(px.size());
        std::vector<std::uint16_t> plain(static_cast<std::size_t>(count) * c.planes, 1),
            packed(static_cast<std::size_t>(count) * c.planes, 2);
        std::uint16_t* outPlain[glass_sampler::kMaxPlanes];
        std::uint16_t* outPacked[glass_sampler::kMaxPlanes];
        for (int p = 0; p < c.planes; ++p) {
            outPlain[p] = plain.data() + static_cast<std::size_t>(count) * p;
            outPacked[p] = packed.data() + static_cast<std::size_t>(count) * p;
        }
        // Two calls each: the carry goes on from the first to the second.
        Carry carryPlain, carryPacked;
        const int half = count / 2;
        glass_sampler::SampleRowPlain(source, c.planes, px.data(), py.data(), half, outPlain, 0, carryPlain);
        glass_sampler::SampleRowSse2(source, c.planes, px.data(), py.data(), half, outPacked, 0, carryPacked);
        for (int p = 0; p < c.planes; ++p) {
            outPlain[p] += half;
            outPacked[p] += half;
        }
        glass_sampler::SampleRowPlain(source, c.planes, px.data() + half, py.data() + half, count - half, outPlain,
                                      static_cast<std::size_t>(half), carryPlain);
        glass_sampler::SampleRowSse2(source, c.planes, px.data() + half, py.data() + half, count - half, outPacked,
                                     static_cast<std::size_t>(half), carryPacked);
        EXPECT_EQ(plain, packed) << c.planes << " planes, " << c.x1 << "," << c.y1;
        EXPECT_EQ(carryPlain.sampled, carryPacked.sampled);
        EXPECT_EQ(carryPlain.leading, carryPacked.leading);
        for (int ch = 0; ch + 1 < c.planes; ++ch) EXPECT_EQ(carryPlain.values[ch], carryPacked.values[ch]);
    }
}

TEST(GlassSampler, WeightsFollowThePointAndTransparentTapsCarry) {
    // One plane of alpha and one channel over 4 x 2 pixels (the sampler
    // never reads the last column and row of its area).
    Source s;
    glass_sampler::ShapeSource(s, 2, 0, 0, 3, 1);
    const std::uint16_t alpha[2][4] = {{0, 0, 40000, 0}, {0, 0, 0, 0}};
    const std::uint16_t value[2][4] = {{100, 200, 300, 400}, {1000, 2000, 3000, 4000}};
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x) {
            s.At(x, y, 0) = alpha[y][x];
            s.At(x, y, 1) = value[y][x];
        }
    // (1.5, 0): halfway between columns 1 and 2; the last row read reads its
    // own samples twice. Then (0, 0), all four taps transparent: alpha 0 and the
    // channel carried on. Then (0.25, 0) of the same kind.
    const float px[] = {0.0f, 1.5f, 0.0f, 0.25f};
    const float py[] = {0.0f, 0.0f, 0.0f, 0.0f};
    std::vector<std::uint16_t> a(4), v(4);
    std::uint16_t* out[] = {a.data(), v.data()};
    Carry carry;
    glass_sampler::SampleRow(s, 2, px, py, 4, out, 10, carry);
    EXPECT_EQ(a, (std::vector<std::uint16_t>{0, 20000, 0, 0}));
    EXPECT_EQ(v, (std::vector<std::uint16_t>{0, 250, 250, 250}));
    EXPECT_TRUE(carry.sampled);
    EXPECT_EQ(carry.leading, 11u);
}

TEST(GlassSampler, PackedAndPlainCopiesAgree) {
    for (int planes = 1; planes <= glass_sampler::kMaxPlanes; ++planes)
        for (int width : {1, 7, 8, 9, 23}) {
            std::uint32_t seed = static_cast<std::uint32_t>(planes * 100 + width);
            std::vector<std::vector<std::uint16_t>> rows(static_cast<std::size_t>(planes));
            const std::uint16_t* from[glass_sampler::kMaxPlanes];
            for (int p = 0; p < planes; ++p) {
                for (int x = 0; x < width; ++x) rows[static_cast<std::size_t>(p)].push_back(static_cast<std::uint16_t>(Next(seed)));
                from[p] = rows[static_cast<std::size_t>(p)].data();
            }
            Source plain, packed;
            glass_sampler::ShapeSource(plain, planes, 3, 5, 3 + width - 1, 6);
            glass_sampler::ShapeSource(packed, planes, 3, 5, 3 + width - 1, 6);
            glass_sampler::InterleaveRowPlain(plain, planes, from, 3, width, 6);
            glass_sampler::InterleaveRowSse2(packed, planes, from, 3, width, 6);
            EXPECT_EQ(plain.samples, packed.samples) << planes << " planes, " << width;
            EXPECT_EQ(plain.At(3 + width - 1, 6, planes - 1), rows[static_cast<std::size_t>(planes - 1)].back());
        }
}

// A copy past the huge-page size: zeroed when asked, its far corner kept,
// and given back (a mismatched free shows under the sanitizer).
TEST(GlassSampler, ALargeCopyIsZeroedAndKept) {
    Source s;
    glass_sampler::ShapeSource(s, 4, 0, 0, 1199, 999);
    ASSERT_GE(s.samples.size() * sizeof(std::uint16_t), std::size_t{8} << 20);
    EXPECT_EQ(s.At(1199, 999, 3), 0);
    s.At(1199, 999, 3) = 0xBEEF;
    EXPECT_EQ(s.samples.back(), 0xBEEF);
    glass_sampler::ShapeSource(s, 2, 0, 0, 9, 9, false);
    EXPECT_EQ(s.samples.size(), 10u * 10u * 4u);
}

TEST(GlassRows, ARowOfBlockPointsEqualsEachPoint) {
    for (int size : {10, 13, 50, 400}) {
        FilterGlass f;
        f.kind = 0;
        f.S = static_cast<float>(size);
        f.PrepareRun();
        const int w = 3 * size + 5, h = 2 * size + 3;
        std::vector<float> dx(static_cast<std::size_t>(w)), dy(static_cast<std::size_t>(w));
        int differ = 0;
        for (int y = 0; y < h; ++y) {
            f.DisplaceRow(y, w, h, dx.data(), dy.data());
            for (int x = 0; x < w; ++x) {
                const VQ::TmpPoint<float> d = f.Displace(x, y, w, h);
                differ += d.x != dx[static_cast<std::size_t>(x)] || d.y != dy[static_cast<std::size_t>(x)];
            }
        }
        EXPECT_EQ(differ, 0) << size;
    }
}

}  // namespace glass_rows_test
