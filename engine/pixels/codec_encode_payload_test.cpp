// The 16-bit planar payload's AVX2 form against the portable one on chosen
// residuals: escapes placed where the AVX2 form changes its road (the top
// row, the left column, row ends, the last codes, as many as the choice
// between picking them one by one and eight at a time), every sample of the
// region different so that a sample picked from the wrong place shows.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "engine/pixels/block_arith_kernels.h"
#include "engine/pixels/codec_encode_planar.h"

#if defined(VQ_HAVE_BLOCK_ARITH_AVX2)

namespace codec_encode_payload_test {

using namespace VQ;

// A residual every width codes as an escape, and one no width does.
constexpr std::int16_t kFar = 20000;
constexpr std::int16_t kNear = 1;

struct Shape {
    int w;
    int h;
};

// Rows of one AVX2 step and more, of whole steps and not, the widest, single
// rows, and narrow regions (a single column too); at most 4,096 samples.
const Shape kShapes[] = {{64, 64}, {17, 5}, {31, 9}, {32, 8}, {33, 3}, {63, 2}, {100, 7}, {256, 16},
                         {200, 1}, {16, 16}, {9, 5}, {2, 30}, {1, 40}, {2, 1}};

// Where the escapes go: code i of a region w x h (coding order) is an
// escape when the rule says so.
struct Placement {
    const char* name;
    std::function<bool(int i, int w, int h, std::mt19937& rng)> escapes;
};

// n escapes at random places among count codes.
std::vector<bool> RandomPlaces(int count, int n, std::mt19937& rng) {
    std::vector<bool> at(static_cast<std::size_t>(count), false);
    std::fill_n(at.begin(), std::min(n, count), true);
    std::shuffle(at.begin(), at.end(), rng);
    return at;
}

// Residuals of count codes with escapes at the marked places, the rest
// small; signs and sizes vary.
std::vector<std::int16_t> Residuals(const std::vector<bool>& escapes, std::mt19937& rng) {
    std::vector<std::int16_t> r(escapes.size());
    for (std::size_t i = 0; i < r.size(); ++i) {
        const bool negative = rng() & 1;
        const int v = escapes[i] ? kFar + static_cast<int>(rng() % 12000) : static_cast<int>(rng() % (kNear + 1));
        r[i] = static_cast<std::int16_t>(negative ? -v : v);
        if (escapes[i] && rng() % 50 == 0) r[i] = -32768;
    }
    return r;
}

// Every sample different from its neighbours and from the rest.
std::vector<std::uint16_t> DistinctSamples(int n) {
    std::vector<std::uint16_t> s(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) s[static_cast<std::size_t>(i)] = static_cast<std::uint16_t>(i * 40503u + 17u);
    return s;
}

// Both forms at width b with escapes asked for, guard bytes after the
// payload; the same length and bytes, nothing written past them.
void ExpectSamePayload(const std::vector<std::int16_t>& r, const Shape& shape, const std::uint16_t* s, int b,
                       int escapes) {
    const int count = shape.w * shape.h - 1;
    const codec_encode::PlanarRegion region{shape.w, shape.h, s};
    const int length = 2 * ((count * b + 15) / 16) + 2 * escapes;
    std::vector<std::uint8_t> want(static_cast<std::size_t>(length) + 64, 0xEE), got(want);
    ASSERT_EQ(codec_encode::PlanarPayload16Narrow(r.data(), region, b, escapes, want.data()), length);
    ASSERT_EQ(codec_encode::PlanarPayload16NarrowAvx2(r.data(), region, b, escapes, got.data()), length);
    ASSERT_EQ(got, want);
    ASSERT_TRUE(std::all_of(got.end() - 64, got.end(), [](std::uint8_t v) { return v == 0xEE; }));
}

int EscapesAt(const std::vector<std::int16_t>& r, int b) {
    return static_cast<int>(
        std::count_if(r.begin(), r.end(), [b](std::int16_t v) { return v <= -(1 << (b - 1)) || v >= 1 << (b - 1); }));
}

class CodecEncodePayload : public testing::Test {
protected:
    void SetUp() override {
        if (!BlockArithKernels::CpuHasAvx2()) GTEST_SKIP() << "no AVX2";
    }
};

TEST_F(CodecEncodePayload, Avx2FormWritesTheSameBytesWhereverTheEscapesAre) {
    const Placement placements[] = {
        {"none", [](int, int, int, std::mt19937&) { return false; }},
        {"all", [](int, int, int, std::mt19937&) { return true; }},
        {"top row", [](int i, int w, int, std::mt19937&) { return i < w - 1; }},
        {"left column", [](int i, int w, int h, std::mt19937&) { return i >= w - 1 && i < w - 1 + h - 1; }},
        {"row ends", [](int i, int w, int h, std::mt19937&) {
             const int j = i - (w - 1) - (h - 1);
             return j >= 0 && (j % (w - 1) == 0 || j % (w - 1) == w - 2);
         }},
        {"last codes", [](int i, int w, int h, std::mt19937&) { return i >= w * h - 1 - 40; }},
        {"every other", [](int i, int, int, std::mt19937&) { return i % 2 == 1; }},
        {"three in five", [](int, int, int, std::mt19937& rng) { return rng() % 5 < 3; }},
        {"one in forty", [](int, int, int, std::mt19937& rng) { return rng() % 40 == 0; }},
    };
    for (const Shape& shape : kShapes)
        for (const Placement& placement : placements) {
            const int count = shape.w * shape.h - 1;
            SCOPED_TRACE(testing::Message() << placement.name << " " << shape.w << " x " << shape.h);
            std::mt19937 rng(3);
            std::vector<bool> at(static_cast<std::size_t>(count));
            for (int i = 0; i < count; ++i)
                at[static_cast<std::size_t>(i)] = placement.escapes(i, shape.w, shape.h, rng);
            const std::vector<std::int16_t> r = Residuals(at, rng);
            const std::vector<std::uint16_t> s = DistinctSamples(shape.w * shape.h);
            for (int b = 2; b <= 15; ++b) {
                SCOPED_TRACE(testing::Message() << "width " << b);
                ExpectSamePayload(r, shape, s.data(), b, EscapesAt(r, b));
            }
        }
}

// Escape counts about a sixteenth of the codes, where the AVX2 form changes
// how it picks, others from a few to many, and residuals of every size, so
// that each width has its own count.
TEST_F(CodecEncodePayload, Avx2FormWritesTheSameBytesAtEveryEscapeDensity) {
    for (const Shape& shape : {Shape{64, 64}, Shape{17, 5}, Shape{100, 7}, Shape{256, 16}}) {
        const int count = shape.w * shape.h - 1;
        const std::vector<std::uint16_t> s = DistinctSamples(shape.w * shape.h);
        std::mt19937 rng(9);
        for (int n : {count / 16 - 1, count / 16, count / 16 + 1, count / 8, count / 4, 31, 32, 33}) {
            SCOPED_TRACE(testing::Message() << shape.w << " x " << shape.h << ", " << n << " escapes");
            const std::vector<std::int16_t> r = Residuals(RandomPlaces(count, n, rng), rng);
            for (int b = 2; b <= 15; ++b) {
                SCOPED_TRACE(testing::Message() << "width " << b);
                ExpectSamePayload(r, shape, s.data(), b, EscapesAt(r, b));
            }
        }
        std::vector<std::int16_t> sizes(static_cast<std::size_t>(count));
        for (auto& v : sizes) {
            const int bits = static_cast<int>(rng() % 16);
            v = static_cast<std::int16_t>(static_cast<int>(rng() % (1u << bits)) * (rng() & 1 ? 1 : -1));
        }
        for (int b = 2; b <= 15; ++b) {
            SCOPED_TRACE(testing::Message() << shape.w << " x " << shape.h << " sizes, width " << b);
            ExpectSamePayload(sizes, shape, s.data(), b, EscapesAt(sizes, b));
        }
    }
}

// Asked for fewer escapes than the codes hold, both forms keep the first
// ones in coding order and write nothing after them.
TEST_F(CodecEncodePayload, Avx2FormStopsAtTheEscapesAskedFor) {
    const Shape shape{64, 64};
    const int count = shape.w * shape.h - 1;
    const std::vector<std::uint16_t> s = DistinctSamples(shape.w * shape.h);
    std::mt19937 rng(4);
    const std::vector<std::int16_t> r = Residuals(RandomPlaces(count, count / 2, rng), rng);
    for (int b : {2, 3, 4, 9, 15}) {
        const int all = EscapesAt(r, b);
        for (int asked : {all - 1, all - 20, all / 2, count / 16 + 1, count / 16, 3, 0}) {
            SCOPED_TRACE(testing::Message() << "width " << b << ", " << asked << " of " << all);
            ExpectSamePayload(r, shape, s.data(), b, asked);
        }
    }
}

}  // namespace codec_encode_payload_test

#endif
