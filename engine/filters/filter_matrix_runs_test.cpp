// Fixed kernels: columns the kernel reaches whole go as runs in 32-bit sums;
// every output must be the one the pixel-by-pixel rule gives, holes in the
// selection, transparent taps, left-out columns and chunk borders included.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "engine/filters/filter_matrix.h"

namespace VQ {
namespace filter_matrix_runs_test {

// Extents above, below, left and right of the output pixel come first. Next are the row-major
// weights: top + bottom + 1 rows of left + right + 1 columns. Then come merge kind, normalisation
// mode and divisor as Expected reads them, per-channel offsets, and invert, which flips each
// finished colour sample.
struct Kernel {
    const char* name;
    int top, bottom, left, right;
    std::vector<std::int16_t> weights;
    int mergeKind, normMode, divisor;
    std::vector<std::int32_t> offsets;  // empty: none
    std::uint8_t invert;
};

// The band: rows -top..bottom around the output row, columns -left ..
// width + right - 1, as the band executor lays them out.
struct Band {
    // margin columns pad each side of a row; rows = top + bottom + 1.
    int width, stride, margin, rows, top;
    std::vector<std::uint16_t> mask, alpha, outAlpha;
    std::vector<std::uint16_t> in[3], out[3];
    std::vector<std::uint8_t> flags;
    // This is the offset of column 0 of the output row: top rows down and past the left margin.
    std::size_t Origin() const { return static_cast<std::size_t>(top) * stride + margin; }
};

// A 32-bit linear congruential step that returns the top 24 bits, so a given seed always yields
// the same band.
std::uint32_t Next(std::uint32_t& state) {
    state = state * 1664525u + 1013904223u;
    return state >> 8;
}

Band MakeBand(const Kernel& k, int width, std::uint32_t seed, bool holes) {
    Band b;
    b.width = width;
    // A margin of 4 on each side covers left and right extents up to 4. The table's widest reach
    // is 2.
    b.margin = 4;
    b.stride = width + 2 * b.margin;
    b.top = k.top;
    b.rows = k.top + k.bottom + 1;
    const std::size_t size = static_cast<std::size_t>(b.rows) * b.stride;
    b.mask.assign(size, 0xFFFF);
    b.alpha.assign(size, 0xFFFF);
    // out and outAlpha start at 0x7777 and 0x5555, so pixels the filter must skip keep a known
    // value on both sides of the comparison.
    b.outAlpha.assign(size, 0x5555);
    b.flags.assign(static_cast<std::size_t>(width), 1);
    std::uint32_t s = seed;
    for (int c = 0; c < 3; ++c) {
        b.in[c].resize(size);
        b.out[c].assign(size, 0x7777);
        for (auto& v : b.in[c]) {
            const std::uint32_t r = Next(s);
            // Extremes often: the clamps and the sign bit are where sums go wrong.
            v = (r & 7) == 0 ? 0 : (r & 7) == 1 ? 0xFFFF : static_cast<std::uint16_t>(r >> 4);
        }
    }
    // Alpha is 0x100 + (r & 0xFEFF), between 0x100 and 0xFFFF and never zero, so only the holes
    // make samples transparent.
    for (std::size_t i = 0; i < size; ++i) b.alpha[i] = static_cast<std::uint16_t>(0x100 + (Next(s) & 0xFEFF));
    if (holes) {
        // A few unselected and transparent samples, and a left-out column.
        for (int n = 0; n < width / 16 + 1; ++n) {
            // There are width / 16 + 1 tries of each kind: 1 for widths 1 and 5, and 19 for 300.
            // The same index may be hit twice.
            b.mask[Next(s) % size] = 0;
            b.alpha[Next(s) % size] = 0;
        }
        // Exactly one column gets flag 0.
        b.flags[Next(s) % static_cast<std::size_t>(width)] = 0;
    }
    return b;
}

// The pointers sit at Origin, so the offsets from -top × stride to bottom × stride reach every
// band row. ProcessBand must report success.
void RunBand(FilterMatrix& f, Band& b, int channels) {
    std::uint16_t* in[3];
    std::uint16_t* out[3];
    for (int c = 0; c < 3; ++c) {
        in[c] = b.in[c].data() + b.Origin();
        out[c] = b.out[c].data() + b.Origin();
    }
    const TmpRect<int> area(0, 0, b.width - 1, 0);
    const TmpPoint<int> position(0, 0);
    ASSERT_TRUE(f.ProcessBand(nullptr, &area, b.stride, b.width, &position, b.mask.data() + b.Origin(), channels, in,
                              b.alpha.data() + b.Origin(), out, b.outAlpha.data() + b.Origin(), b.flags.data()));
}

// The rule one pixel at a time: taps count where selected and (colours)
// not transparent; normalised by the weights used where the kernel asks so.
void Expected(const Kernel& k, Band& b, int channels) {
    std::int64_t sum = 0;
    for (std::int16_t w : k.weights) sum += w;
    // n is the whole weight sum for mode 1, the divisor for mode 2, and 1 otherwise. A negative n
    // is made positive and the result negated afterwards, so divisor -3 gives n = 3 with negate
    // set.
    std::int64_t n = k.normMode == 1 ? sum : (k.normMode == 2 ? k.divisor : 1);
    const bool negate = n < 0;
    if (negate) n = -n;
    const auto normalise = [&](std::int64_t s, std::int64_t w) {
        // Mode 1 divides by the weights actually used, w. When w equals the full sum, it uses
        // Normalise instead. A lost tap in the box of ones gives w = 8 and s / 8, truncated. No
        // usable weights give 0.
        const std::int64_t v = k.normMode != 1 || w == n ? FilterMatrix::Normalise(s, n) : (w == 0 ? 0 : s / w);
        return negate ? -v : v;
    };
    const std::size_t o = b.Origin();
    const auto at = [&](int x, int dy, int dx) { return o + static_cast<std::ptrdiff_t>(dy) * b.stride + x + dx; };
    const bool colour = k.mergeKind == 1 || k.mergeKind == 2;
    const bool alpha = k.mergeKind == 1 || k.mergeKind == 3;
    for (int x = 0; x < b.width; ++x) {
        // Unselected or left-out pixels are not written and keep their preset values.
        if (b.mask[o + x] == 0 || b.flags[static_cast<std::size_t>(x)] == 0) continue;
        bool compute = true;
        // Outside mode 1, a transparent pixel still gets colour if any tap in the window is both
        // opaque and selected, whatever that tap's weight. Alpha is computed either way.
        if (k.normMode != 1 && b.alpha[o + x] == 0) {
            compute = false;
            for (int dy = -k.top; dy <= k.bottom; ++dy)
                for (int dx = -k.left; dx <= k.right; ++dx)
                    compute = compute || (b.alpha[at(x, dy, dx)] != 0 && b.mask[at(x, dy, dx)] != 0);
        }
        // Channels at or past channels stay at 0x7777.
        for (int c = 0; c < channels && colour && compute; ++c) {
            std::int64_t s = 0, w = 0;
            const std::int16_t* kw = k.weights.data();
            for (int dy = -k.top; dy <= k.bottom; ++dy)
                for (int dx = -k.left; dx <= k.right; ++dx, ++kw) {
                    const std::size_t i = at(x, dy, dx);
                    // Colour skips zero weights, transparent taps and unselected taps.
                    if (*kw == 0 || b.alpha[i] == 0 || b.mask[i] == 0) continue;
                    s += std::int64_t{*kw} * b.in[c][i];
                    w += *kw;
                }
            std::int64_t v = normalise(s, w);
            // The offset is added after normalisation and before Finish; invert then flips the
            // finished value.
            if (c < static_cast<int>(k.offsets.size())) v += k.offsets[static_cast<std::size_t>(c)];
            std::uint16_t r = FilterMatrix::Finish(v);
            if (k.invert) r = static_cast<std::uint16_t>(0xFFFF - r);
            b.out[c][o + x] = r;
        }
        if (alpha) {
            std::int64_t s = 0, w = 0;
            const std::int16_t* kw = k.weights.data();
            for (int dy = -k.top; dy <= k.bottom; ++dy)
                for (int dx = -k.left; dx <= k.right; ++dx, ++kw) {
                    const std::size_t i = at(x, dy, dx);
                    // Alpha taps ignore transparency: only zero weights and unselected samples are
                    // skipped.
                    if (*kw == 0 || b.mask[i] == 0) continue;
                    s += std::int64_t{*kw} * b.alpha[i];
                    w += *kw;
                }
            // The 0x40 matches the alpha offset the test passes to SetOffsets whenever offsets are
            // given.
            b.outAlpha[o + x] = FilterMatrix::Finish(normalise(s, w) + (k.offsets.empty() ? 0 : 0x40));
        }
    }
}

TEST(FixedKernelRuns, EveryColumnAsThePixelRuleGivesIt) {
    const std::vector<std::int16_t> emboss = {-1, -1, 0, -1, 0, 1, 0, 1, 1};
    const std::vector<std::int16_t> ones(9, 1);
    const std::vector<std::int16_t> sharpen = {0, -1, 0, -1, 5, -1, 0, -1, 0};
    const std::vector<std::int16_t> negativeSum = {0, -1, 0, -1, -1, -1, 0, -1, 0};
    const std::vector<std::int16_t> huge(9, 32767);  // sums beyond 32 bits
    const std::vector<std::int32_t> midGrey(4, 0x8000);
    // Fields come in order: name, top, bottom, left, right, weights, merge kind, normalisation
    // mode, divisor, offsets, invert. "wide and flat" has one row and four columns, two left of
    // the output and one right. "sums beyond 32 bits" reaches 9 × 32767 × 65535, about 1.9 ×
    // 10^10.
    const Kernel kernels[] = {
        {"emboss, mid-grey offsets", 1, 1, 1, 1, emboss, 2, 0, 0, midGrey, 0},
        {"emboss inverted", 1, 1, 1, 1, emboss, 2, 0, 0, midGrey, 1},
        {"mean of the weights used", 1, 1, 1, 1, ones, 2, 1, 0, {}, 0},
        {"sharpen", 1, 1, 1, 1, sharpen, 2, 1, 0, {}, 0},
        {"negative sum by the weights used", 1, 1, 1, 1, negativeSum, 2, 1, 0, {}, 0},
        {"divisor -3 with an offset", 1, 1, 1, 1, sharpen, 2, 2, -3, {0x100, -0x100, 7}, 0},
        {"divisor 2", 1, 1, 1, 1, emboss, 2, 2, 2, midGrey, 0},
        {"sums beyond 32 bits", 1, 1, 1, 1, huge, 2, 0, 0, {}, 0},
        {"wide and flat", 0, 0, 2, 1, {1, -2, 3, -1}, 2, 0, 0, midGrey, 0},
        {"colour and alpha", 1, 1, 1, 1, emboss, 1, 0, 0, midGrey, 0},
    };
    // Widths 1, 5 and 300 give a band narrower than the kernel, a short one and a long one. Each
    // kernel runs under all twelve combinations.
    for (const Kernel& k : kernels)
        for (int width : {1, 5, 300})
            for (bool holes : {false, true})
                for (int channels : {1, 3}) {
                    SCOPED_TRACE(testing::Message() << k.name << ", width " << width << (holes ? ", holes" : "")
                                                    << ", channels " << channels);
                    FilterEmbossWithData f;
                    f.SetKernel(k.top, k.bottom, k.left, k.right, k.mergeKind, k.weights.data(), k.normMode,
                                k.divisor);
                    if (!k.offsets.empty()) f.SetOffsets(k.offsets, 0x40);
                    f.invert = k.invert;
                    // The seed depends only on width and holes, so every kernel sees the same
                    // bands.
                    Band got = MakeBand(k, width, static_cast<std::uint32_t>(width * 7 + holes), holes);
                    // want is copied before the run, so both sides start from identical samples.
                    Band want = got;
                    RunBand(f, got, channels);
                    Expected(k, want, channels);
                    for (int c = 0; c < 3; ++c) EXPECT_EQ(got.out[c], want.out[c]) << "channel " << c;
                    EXPECT_EQ(got.outAlpha, want.outAlpha);
                }
}

}  // namespace filter_matrix_runs_test
}  // namespace VQ
