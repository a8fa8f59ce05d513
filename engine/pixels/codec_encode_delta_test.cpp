// The undo delta formed in one pass (its facts against a plain reading of the
// delta, the AVX2 form against the portable one), the encoder given the
// change count against the one that counts it, and the dense pick of escaped
// samples straight from the region against the portable payload.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "engine/core/archive.h"
#include "engine/pixels/block_arith_kernels.h"
#include "engine/pixels/block_codec.h"
#include "engine/pixels/block_record.h"
#include "engine/pixels/codec_encode_delta.h"
#include "engine/pixels/codec_encode_planar.h"
#include "engine/pixels/pix_blk.h"
#include "engine/pixels/testing/payload_forms.h"

namespace codec_encode_delta_test {

using namespace VQ;
using Samples = std::vector<std::uint16_t>;

// Before and after samples whose delta is of one kind: none (no change),
// uniform (moved by one amount), bytes (every delta v x 257), few (a handful
// of changed samples), noisy, negative (after = 65535 - before), and the
// last one (equal bytes and uniform but for the last sample).
struct Pair {
    Samples before, after;
};

Pair PairOf(const std::string& kind, int n, std::uint32_t seed) {
    std::mt19937 rng(seed);
    Pair p{Samples(static_cast<std::size_t>(n)), Samples(static_cast<std::size_t>(n))};
    for (int i = 0; i < n; ++i) {
        const auto k = static_cast<std::size_t>(i);
        const auto b = static_cast<std::uint16_t>(rng());
        p.before[k] = b;
        // after = before - delta + 0x8000 gives the delta wanted.
        std::uint16_t delta = 0x8000;
        if (kind == "uniform") delta = 0x8123;
        else if (kind == "bytes") delta = static_cast<std::uint16_t>((rng() & 0xFF) * 257);
        else if (kind == "few") delta = i % 613 == 5 ? static_cast<std::uint16_t>(rng()) : 0x8000;
        else if (kind == "noisy") delta = static_cast<std::uint16_t>(rng());
        else if (kind == "last") delta = i == n - 1 ? 0x8001 : 0x8080;
        p.after[k] = kind == "negative" ? static_cast<std::uint16_t>(0xFFFF - b)
                                        : static_cast<std::uint16_t>(b - delta + 0x8000u);
    }
    return p;
}

const char* const kKinds[] = {"none", "uniform", "bytes", "few", "noisy", "negative", "last"};
const int kCounts[] = {1, 2, 15, 16, 17, 31, 33, 100, 4095, 4096};

TEST(CodecEncodeDelta, FormedDeltaAndItsFactsMatchAPlainReading) {
    for (const char* kind : kKinds)
        for (int n : kCounts) {
            SCOPED_TRACE(testing::Message() << kind << " n " << n);
            const Pair p = PairOf(kind, n, 3);
            Samples want(static_cast<std::size_t>(n));
            int changes = 0;
            bool equalBytes = true;
            for (int i = 0; i < n; ++i) {
                const auto k = static_cast<std::size_t>(i);
                want[k] = static_cast<std::uint16_t>(p.before[k] - p.after[k] + 0x8000);
                changes += i == 0 || want[k] != want[k - 1];
                equalBytes = equalBytes && (want[k] >> 8) == (want[k] & 0xFF);
            }
            Samples got(static_cast<std::size_t>(n) + 1, 0xABCD);
            const codec_encode::DeltaFacts facts =
                codec_encode::FormDelta16(n, p.before.data(), p.after.data(), got.data());
            EXPECT_EQ(got.back(), 0xABCD);
            got.pop_back();
            EXPECT_EQ(got, want);
            EXPECT_EQ(facts.changes, changes);
            EXPECT_EQ(facts.equalBytes, equalBytes);
#if defined(VQ_HAVE_BLOCK_ARITH_AVX2)
            if (BlockArithKernels::CpuHasAvx2()) {
                Samples fast(static_cast<std::size_t>(n) + 1, 0xABCD);
                const codec_encode::DeltaFacts fastFacts =
                    codec_encode::FormDelta16Avx2(n, p.before.data(), p.after.data(), fast.data());
                EXPECT_EQ(fast.back(), 0xABCD);
                fast.pop_back();
                EXPECT_EQ(fast, want);
                EXPECT_EQ(fastFacts.changes, changes);
                EXPECT_EQ(fastFacts.equalBytes, equalBytes);
            }
#endif
        }
}

// Blocks for the encoder: deltas of every kind above that code (not uniform)
// and a few more, at the versions that choose differently.
TEST(CodecEncodeDelta, CountedEncodingWritesTheSameStream) {
    for (const char* kind : {"uniform", "bytes", "few", "noisy", "negative", "last"})
        for (int version : {2, 3, 99999})
            for (int maxLevel : {0, 3}) {
                SCOPED_TRACE(testing::Message() << kind << " version " << version << " levels " << maxLevel);
                const Pair p = PairOf(kind, 4096, 8);
                Samples d(4096);
                const codec_encode::DeltaFacts facts =
                    codec_encode::FormDelta16(4096, p.before.data(), p.after.data(), d.data());
                std::vector<std::uint8_t> want(MaxStreamBytes16(4096)), got(want.size());
                const int length = EncodeBlock16(64, 64, d.data(), 0, maxLevel, version, want.data());
                ASSERT_EQ(codec_encode::EncodeBlock16Counted(64, 64, d.data(), 0, maxLevel, version, facts.changes,
                                                             got.data()),
                          length);
                want.resize(static_cast<std::size_t>(length));
                got.resize(want.size());
                EXPECT_EQ(got, want);
            }
}

// The record of samples, counted or not, is the block's own.
TEST(CodecEncodeDelta, SamplesRecordIsTheBlocksRecord) {
    for (const char* kind : {"few", "noisy", "negative"})
        for (int version : {2, 99999}) {
            SCOPED_TRACE(testing::Message() << kind << " version " << version);
            const Pair p = PairOf(kind, 4096, 4);
            PixBlk16 block;
            const codec_encode::DeltaFacts facts =
                codec_encode::FormDelta16(4096, p.before.data(), p.after.data(), block.WritableData(false));
            BuffArc own(1024, 1024), counted(1024, 1024), uncounted(1024, 1024);
            for (BuffArc* arc : {&own, &counted, &uncounted}) arc->SetVersion(version);
            WriteSamplesRecord16(counted, block.Data(), -1, facts.changes);
            WriteSamplesRecord16(uncounted, block.Data(), -1, -1);
            block.SetDirty(true);
            block.Write(own, -1);
            const std::vector<std::uint8_t> want(own.Data(), own.Data() + own.Size());
            EXPECT_EQ(std::vector<std::uint8_t>(counted.Data(), counted.Data() + counted.Size()), want);
            EXPECT_EQ(std::vector<std::uint8_t>(uncounted.Data(), uncounted.Data() + uncounted.Size()), want);
        }
}

#if defined(VQ_HAVE_BLOCK_ARITH_AVX2)

// Regions whose residuals escape densely at every width: every code, every
// other code, whole rows but their ends, only row ends; narrow rows and
// rows that end inside and on a group of eight.
Samples DenseRegion(const std::string& kind, int w, int h, std::uint32_t seed) {
    std::mt19937 rng(seed);
    Samples s(static_cast<std::size_t>(w * h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const bool wild = kind == "all"       ? true
                              : kind == "other"   ? (x + y) % 2 == 0
                              : kind == "inside"  ? x > 0 && x < w - 1
                                                  : x == w - 1 || x == 0;
            s[static_cast<std::size_t>(y * w + x)] =
                static_cast<std::uint16_t>(wild ? rng() : 0x4000 + (rng() & 1));
        }
    return s;
}

TEST(CodecEncodeDelta, Avx2PayloadPicksDenseEscapesAsThePortableOne) {
    if (!BlockArithKernels::CpuHasAvx2()) GTEST_SKIP() << "no AVX2";
    const int shapes[][2] = {{64, 64}, {63, 9}, {9, 40}, {8, 8}, {17, 5}, {24, 3}, {2, 30}, {3, 7}, {16, 1}, {1, 20}};
    for (const char* kind : {"all", "other", "inside", "ends"})
        for (const auto& shape : shapes)
            testing_pixels::ExpectPayloadFormsAgree(kind, shape[0], shape[1], DenseRegion(kind, shape[0], shape[1], 21).data());
}

#endif

}  // namespace codec_encode_delta_test
