// The encoder's vector forms against their portable forms: the 8-bit planar
// residuals and escape counts, and the change mask with its values.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "engine/pixels/block_arith_kernels.h"
#include "engine/pixels/codec_encode_mask.h"
#include "engine/pixels/codec_encode_planar.h"
#include "engine/pixels/codec_kernels.h"

namespace codec_encode_planar_test {

using namespace VQ;

#if defined(VQ_HAVE_BLOCK_ARITH_AVX2)

// Samples of n up to maxValue: noise, uniform, the range's two ends in
// turn (the largest residuals), runs with rare changes, and changes in one
// byte of a 16-bit sample only.
std::vector<std::uint16_t> MakeSamples(const std::string& kind, int n, int maxValue, std::uint32_t seed) {
    std::mt19937 rng(seed);
    auto uniform = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    std::vector<std::uint16_t> s(static_cast<std::size_t>(n));
    // The base is drawn once. "uniform" matches no branch below, so it keeps the base for every
    // sample, as would any unknown kind.
    const int base = uniform(0, maxValue);
    for (int i = 0; i < n; ++i) {
        int v = base;
        // In "ends", (i + i / 7) % 2 alternates 0 and maxValue but slips every seventh sample: i =
        // 6 and i = 7 both give 0, so equal neighbours sit among the largest jumps. "runs" redraws
        // about 3 samples in 100 and otherwise repeats the previous one.
        if (kind == "noise") v = uniform(0, maxValue);
        else if (kind == "ends") v = (i + i / 7) % 2 ? maxValue : 0;
        else if (kind == "runs") v = uniform(0, 99) < 3 ? uniform(0, maxValue) : (i ? s[i - 1] : base);
        else if (kind == "bytes") v = (base & 0xFF00) | (uniform(0, 9) == 0 ? uniform(0, 255) : (base & 0xFF));
        else if (kind == "small") v = std::clamp(base + uniform(-3, 3), 0, maxValue);
        // The min clips "bytes" for a maxValue such as 1000: with base 900 (0x384), a new low byte
        // can give 0x3FF = 1023, which is stored as 1000.
        s[static_cast<std::size_t>(i)] = static_cast<std::uint16_t>(std::min(v, maxValue));
    }
    return s;
}

const char* const kKinds[] = {"noise", "uniform", "ends", "runs", "bytes", "small"};

void ExpectSamePlanar(int w, int h, const std::vector<std::uint16_t>& tile, const std::string& what) {
    const std::vector<std::uint8_t> s(tile.begin(), tile.end());
    // Both residual forms are expected to write w * h - 1 values; a 1 x 2 tile gives one.
    const int count = w * h - 1;
    // The two buffers get different fill values, so any slot that one form leaves unwritten shows
    // up as a mismatch.
    std::vector<std::int16_t> want(static_cast<std::size_t>(count), 0x5A5A), got(want.size(), 0x3C3C);
    int wantEscapes[16] = {}, gotEscapes[16] = {};
    codec_encode::PlanarResiduals8(w, h, s.data(), want.data());
    codec_encode::PlanarResiduals8Avx2(w, h, s.data(), got.data());
    codec_encode::CountPlanarEscapes8(count, want.data(), wantEscapes);
    codec_encode::CountPlanarEscapes8Avx2(count, got.data(), gotEscapes);
    ASSERT_EQ(got, want) << what;
    for (int b = 2; b <= 7; ++b) EXPECT_EQ(gotEscapes[b], wantEscapes[b]) << what << " width " << b;
}

TEST(CodecEncodePlanar, VectorResidualsAndEscapesMatchThePortableForms) {
    if (!BlockArithKernels::CpuHasAvx2()) GTEST_SKIP() << "no AVX2 here";
    // Widths 16, 17, 18 and 33 sit on and just past the vector steps. The 1-wide and 1-high shapes
    // have no second column or row, and 64 x 64 is the largest.
    const std::pair<int, int> shapes[] = {{1, 2}, {2, 1}, {16, 2}, {17, 3}, {18, 4}, {33, 5}, {48, 40},
                                          {63, 64}, {64, 63}, {64, 64}, {64, 1}, {1, 64}};
    for (auto [w, h] : shapes)
        for (const char* kind : kKinds)
            for (std::uint32_t seed = 1; seed <= 3; ++seed) {
                const std::string what = std::string(kind) + " " + std::to_string(w) + "x" + std::to_string(h);
                // An ASSERT inside the helper only returns from it; this wrapper stops the loops
                // at the first failing case.
                ASSERT_NO_FATAL_FAILURE(ExpectSamePlanar(w, h, MakeSamples(kind, w * h, 255, seed), what));
            }
}

// Residuals on every width's bound (2^(b-1) - 1 is coded, 2^(b-1) escapes)
// and the largest 8-bit ones, at every count around the vector steps.
TEST(CodecEncodePlanar, VectorEscapeCountsMatchOnTheWidthsBounds) {
    if (!BlockArithKernels::CpuHasAvx2()) GTEST_SKIP() << "no AVX2 here";
    std::mt19937 rng(5);
    std::vector<std::int16_t> r8(4096);
    for (std::size_t i = 0; i < r8.size(); ++i) {
        // k runs from 0 to 17, so bound is 1, 2, 4 and so on up to 65536; k = 16 and k = 17 both
        // give 65536.
        const int k = static_cast<int>(rng() % 18);
        const int bound = 1 << std::min(k, 16);
        // v is the bound or one below it. The (bound > 1) factor keeps k = 0 at 1 rather than 0,
        // and k = 6 gives 64 or 63.
        const int v = bound - static_cast<int>(rng() % 2) * (bound > 1);
        const int sign = rng() % 2 ? -1 : 1;
        // Every k from 9 up clamps to 510, since 512 and 511 both become 510.
        r8[i] = static_cast<std::int16_t>(sign * std::min(v, 510));
    }
    // Counts around 16 and 32 cover whole and partial vectors. A count of 0 checks that an empty
    // input leaves both arrays alike.
    for (int count : {0, 1, 15, 16, 17, 31, 32, 33, 255, 4095, 4096}) {
        int want[16] = {}, got[16] = {};
        codec_encode::CountPlanarEscapes8(count, r8.data(), want);
        codec_encode::CountPlanarEscapes8Avx2(count, r8.data(), got);
        for (int b = 2; b <= 7; ++b) EXPECT_EQ(got[b], want[b]) << count << " width " << b;
    }
}

TEST(CodecEncodeMask, VectorMaskAndItsValuesMatchThePortableForms) {
    if (!BlockArithKernels::CpuHasAvx2()) GTEST_SKIP() << "no AVX2 here";
    for (int n : {1, 2, 8, 31, 32, 33, 63, 64, 65, 100, 1023, 4095, 4096})
        for (const char* kind : kKinds)
            for (std::uint32_t seed = 1; seed <= 3; ++seed) {
                const std::string what = std::string(kind) + " n " + std::to_string(n);
                const auto tile8 = MakeSamples(kind, n, 255, seed);
                const auto tile16 = MakeSamples(kind, n, 65535, seed);
                const std::vector<std::uint8_t> s8(tile8.begin(), tile8.end());
                const std::vector<std::uint16_t>& s16 = tile16;
                const int bytes = (n + 7) / 8;
                // The buffers hold the mask, one bit per sample rounded up to whole bytes (n = 33
                // gives 5), plus up to two value bytes per sample.
                std::vector<std::uint8_t> want(static_cast<std::size_t>(bytes + 2 * n), 0xA5);
                std::vector<std::uint8_t> got(want.size(), 0x5A);

                int wantCount = BuildChangeMask8(n, s8.data(), want.data());
                int gotCount = codec_encode::ChangeMask8Avx2(n, s8.data(), got.data());
                ASSERT_EQ(gotCount, wantCount) << what;
                ASSERT_TRUE(std::equal(want.begin(), want.begin() + bytes, got.begin())) << what;
                // The mask payload: the same mask, then the values.
                int wantLength = MaskEncode8(n, s8.data(), want.data());
                // The got side reuses the mask ChangeMask8Avx2 just wrote and appends the values
                // after it. WriteMaskValues returns the value bytes only, so bytes is added.
                int gotLength = bytes + codec_encode::WriteMaskValues(n, s8.data(), got.data(), got.data() + bytes);
                ASSERT_EQ(gotLength, wantLength) << what;
                ASSERT_TRUE(std::equal(want.begin(), want.begin() + wantLength, got.begin())) << what;

                wantCount = BuildChangeMask16(n, s16.data(), want.data());
                gotCount = codec_encode::ChangeMask16Avx2(n, s16.data(), got.data());
                ASSERT_EQ(gotCount, wantCount) << what;
                ASSERT_TRUE(std::equal(want.begin(), want.begin() + bytes, got.begin())) << what;
                // MaskEncode16 is given 2 * n, while the 16-bit WriteMaskValues takes n, for the
                // same tile.
                wantLength = MaskEncode16(2 * n, s16.data(), want.data());
                gotLength = bytes + codec_encode::WriteMaskValues(n, s16.data(), got.data(), got.data() + bytes);
                ASSERT_EQ(gotLength, wantLength) << what;
                ASSERT_TRUE(std::equal(want.begin(), want.begin() + wantLength, got.begin())) << what;
            }
}

#endif

// The portable value writer against the kernels' mask payload, so that a
// machine without AVX2 checks it too.
TEST(CodecEncodeMask, ValuesFollowTheMaskAsTheKernelsWriteThem) {
    std::mt19937 rng(9);
    for (int n : {1, 7, 8, 9, 64, 65, 200, 4096}) {
        std::vector<std::uint8_t> s8(static_cast<std::size_t>(n));
        std::vector<std::uint16_t> s16(s8.size());
        for (int i = 0; i < n; ++i) {
            // One sample in four takes a fresh random value, and the rest repeat the previous one
            // (300 at the start).
            s16[i] = rng() % 4 == 0 ? static_cast<std::uint16_t>(rng()) : (i ? s16[i - 1] : 300);
            // s8 keeps bits 3 to 10, so 300 >> 3 = 37. A 16-bit change only in the low three bits,
            // or only above bit 10, vanishes in s8.
            s8[i] = static_cast<std::uint8_t>(s16[i] >> 3);
        }
        const int bytes = (n + 7) / 8;
        std::vector<std::uint8_t> want(static_cast<std::size_t>(bytes + 2 * n)), got(want.size());
        int length = MaskEncode8(n, s8.data(), want.data());
        // Only the mask is copied over, and WriteMaskValues reads that mask from want. The values
        // it writes into got are therefore checked against those MaskEncode8 put after the same
        // mask.
        std::copy(want.begin(), want.begin() + bytes, got.begin());
        EXPECT_EQ(bytes + codec_encode::WriteMaskValues(n, s8.data(), want.data(), got.data() + bytes), length) << n;
        EXPECT_TRUE(std::equal(want.begin(), want.begin() + length, got.begin())) << n;
        length = MaskEncode16(2 * n, s16.data(), want.data());
        std::copy(want.begin(), want.begin() + bytes, got.begin());
        EXPECT_EQ(bytes + codec_encode::WriteMaskValues(n, s16.data(), want.data(), got.data() + bytes), length) << n;
        EXPECT_TRUE(std::equal(want.begin(), want.begin() + length, got.begin())) << n;
    }
}

}  // namespace codec_encode_planar_test
