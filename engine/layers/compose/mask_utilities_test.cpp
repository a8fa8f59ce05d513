// Growing and shrinking masks, checked against a pixel-by-pixel reference.

#include "engine/layers/compose/mask_utilities.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "engine/core/err.h"
#include "engine/layers/testing/tiled_layer_test.h"
#include "engine/layers/tree/fbitmap_group.h"
#include "engine/layers/tree/progress.h"

namespace VQ {
namespace {

// The least neighbour normalises to 0, so the product always comes out at
// the minimum of the four; the table pins that down, soft values included.
TEST(NeighbourProduct, SamplesComeOutAtTheLeastNeighbour) {
    // Each row gives the four neighbour values and the result. The least neighbour contributes 0
    // to the product, so {4, 4, 2, 4} gives 2 + 2 x 0 = 2 and {300, 100, 250, 200} gives 100.
    struct Case {
        std::uint16_t left, right, up, down, want;
    } cases[] = {
        {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF},
        {0xFFFF, 0xFFFF, 0xFFFF, 0, 0},  // one unset neighbour clears
        {0x1234, 0x1234, 0x1234, 0x1234, 0x1234},
        {0x8000, 0x4000, 0x8000, 0x8000, 0x4000},
        {3, 2, 1, 0, 0},
        {4, 4, 2, 4, 2},
        {0xFFFF, 0xFFFE, 0xFFFF, 0xFFFF, 0xFFFE},
        {300, 100, 250, 200, 100},
    };
    // Each case sets a single sample, at 7,9, in blocks that are otherwise 0, so the fast path for
    // equal uniform blocks is not taken. Sample 0,0 has four zero neighbours and must stay 0.
    for (const Case& c : cases) {
        PixBlk16 l(0), r(0), u(0), d(0);
        l.SetPixel(7, 9, c.left);
        r.SetPixel(7, 9, c.right);
        u.SetPixel(7, 9, c.up);
        d.SetPixel(7, 9, c.down);
        PixBlk16 out;
        NeighbourProduct(out, l, r, u, d);
        EXPECT_EQ(out.GetPixel(7, 9), c.want) << c.left << " " << c.right << " " << c.up << " " << c.down;
        EXPECT_EQ(out.GetPixel(0, 0), 0);
    }
}

// Equal uniform inputs take the early return and stay uniform, even with out aliasing left.
// Unequal uniforms go sample by sample, and the all-zero result collapses to a uniform. Aliasing
// works in both paths because the result is built in a separate block and assigned to out last.
TEST(NeighbourProduct, UniformInputsGiveUniformResultsAndOutMayAlias) {
    PixBlk16 a(0x4000);
    NeighbourProduct(a, a, PixBlk16(0x4000), PixBlk16(0x4000), PixBlk16(0x4000));
    EXPECT_FALSE(a.HasStorage());
    EXPECT_EQ(a.Uniform(), 0x4000);

    // Different uniform values: computed per sample, then collapsed.
    PixBlk16 full(0xFFFF);
    NeighbourProduct(full, full, PixBlk16(0xFFFF), PixBlk16(0), PixBlk16(0xFFFF));
    EXPECT_FALSE(full.HasStorage());
    EXPECT_EQ(full.Uniform(), 0);

    PixBlk16 left(0xFFFF);
    left.SetPixel(3, 4, 0);
    NeighbourProduct(left, left, PixBlk16(0xFFFF), PixBlk16(0xFFFF), PixBlk16(0xFFFF));
    EXPECT_EQ(left.GetPixel(3, 4), 0);
    EXPECT_EQ(left.GetPixel(4, 4), 0xFFFF);
}

// Counts what the passes report and can stop them at a given step.
class CountingProgress : public Progress {
public:
    void ProgressBegin(int steps, const char*) override {
        ++open;
        total = steps;
    }
    // Once done reaches a positive cancelAt, ErrCancelled is thrown from inside the passes; a
    // cancelAt of 0 never cancels.
    void ProgressStep(int n) override {
        done += n;
        if (cancelAt > 0 && done >= cancelAt) throw ErrCancelled;
    }
    void ProgressEnd() override { --open; }

    // open rises on ProgressBegin and falls on ProgressEnd, so 0 after a run means every range
    // that was begun was also ended.
    int open = 0;
    int total = -1;
    int done = 0;
    int cancelAt = 0;
};

class MaskPasses : public testing_layers::TiledLayerTest {
protected:
    using Bits = std::vector<std::vector<bool>>;

    // Fails on any sample other than 0 or 0xFFFF, because a binary mask must stay binary through
    // minimum-based passes.
    static Bits Read(FBitmap& l) {
        Bits b(l.height, std::vector<bool>(l.width));
        for (int y = 0; y < l.height; ++y)
            for (int x = 0; x < l.width; ++x) {
                const std::uint16_t v = l.GetValueRaw({x, y});
                EXPECT_TRUE(v == 0 || v == 0xFFFF) << x << "," << y << ": " << v;
                b[y][x] = v != 0;
            }
        return b;
    }

    // One pass on a 0 / 0xFFFF mask by the definition: shrinking keeps a
    // pixel only when its four neighbours are set, growing sets it when any
    // is; outside the layer nothing is set.
    static Bits Reference(const Bits& in, bool shrink) {
        const int h = static_cast<int>(in.size()), w = static_cast<int>(in[0].size());
        auto at = [&](int x, int y) { return x >= 0 && y >= 0 && x < w && y < h && in[y][x]; };
        Bits out(h, std::vector<bool>(w));
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const bool n[4] = {at(x - 1, y), at(x + 1, y), at(x, y - 1), at(x, y + 1)};
                out[y][x] = shrink ? (n[0] && n[1] && n[2] && n[3]) : (n[0] || n[1] || n[2] || n[3]);
            }
        return out;
    }
};

// Pixel 64,40 is in the first column of tile 1, so its left neighbour lies in tile 0. A grow pass
// reads only neighbours. After one pass the four pixels around 64,40 are set, while 64,40 itself
// and the diagonal 65,41 stay 0. A second pass sets both of those, and also 66,40. Pixel 65,40
// stays 0 because all four of its neighbours were clear after the first pass.
TEST_F(MaskPasses, SinglePixelGrowsIntoItsNeighboursThenFillsAgain) {
    FBitmap16Bit mask(130, 100, 0);
    mask.SetValueRaw({64, 40}, 0xFFFF, false);  // on a tile border
    std::unique_ptr<FBitmap> once(MaskNeighbourPasses(mask, 1, false, nullptr));
    ASSERT_NE(once, nullptr);
    EXPECT_EQ(At(*once, 64, 40), 0);
    for (auto [x, y] : {std::pair{63, 40}, {65, 40}, {64, 39}, {64, 41}}) EXPECT_EQ(At(*once, x, y), 0xFFFF);
    EXPECT_EQ(At(*once, 65, 41), 0);

    std::unique_ptr<FBitmap> twice(MaskNeighbourPasses(mask, 2, false, nullptr));
    EXPECT_EQ(At(*twice, 64, 40), 0xFFFF);
    EXPECT_EQ(At(*twice, 65, 41), 0xFFFF);
    EXPECT_EQ(At(*twice, 66, 40), 0xFFFF);
    EXPECT_EQ(At(*twice, 65, 40), 0);
}

// A fixed seed fixes the mask. At 150 x 140 there are three tile columns and three tile rows, and
// the last of each is partial. Every call starts again from the original mask, so want applies the
// reference once more for each added pass.
TEST_F(MaskPasses, RandomMasksMatchThePixelDefinition) {
    FBitmap16Bit mask(150, 140, 0);
    std::mt19937 random(11);
    for (int y = 0; y < 140; ++y)
        for (int x = 0; x < 150; ++x)
            // Dense on the right so whole tiles and the layer edge take part.
            if (x > 100 ? random() % 8 != 0 : random() % 3 == 0) mask.SetValueRaw({x, y}, 0xFFFF, false);
    const Bits start = Read(mask);
    for (bool shrink : {false, true}) {
        SCOPED_TRACE(shrink ? "shrink" : "grow");
        Bits want = start;
        for (int passes = 1; passes <= 3; ++passes) {
            want = Reference(want, shrink);
            std::unique_ptr<FBitmap> got(MaskNeighbourPasses(mask, passes, shrink, nullptr));
            ASSERT_NE(got, nullptr);
            EXPECT_EQ(got->width, 150);
            EXPECT_EQ(got->height, 140);
            EXPECT_TRUE(Read(*got) == want) << passes << " passes";
        }
    }
}

// Pixels past the edge count as unset, so shrinking a full mask clears its outer ring. Pixels 1,1
// and 68,64 keep four inside neighbours and stay set.
TEST_F(MaskPasses, LayerEdgesCountAsUnselected) {
    FBitmap16Bit mask(70, 66, 0);
    Fill(mask, 0xFFFF);
    std::unique_ptr<FBitmap> shrunk(MaskNeighbourPasses(mask, 1, true, nullptr));
    for (int x = 0; x < 70; ++x) {
        EXPECT_EQ(At(*shrunk, x, 0), 0);
        EXPECT_EQ(At(*shrunk, x, 65), 0);
    }
    for (int y = 0; y < 66; ++y) {
        EXPECT_EQ(At(*shrunk, 0, y), 0);
        EXPECT_EQ(At(*shrunk, 69, y), 0);
    }
    EXPECT_EQ(At(*shrunk, 1, 1), 0xFFFF);
    EXPECT_EQ(At(*shrunk, 68, 64), 0xFFFF);

    // Growing a full mask changes nothing, inside or past the edge.
    std::unique_ptr<FBitmap> grown(MaskNeighbourPasses(mask, 2, false, nullptr));
    for (int y = 0; y < 66; ++y)
        for (int x = 0; x < 70; ++x) ASSERT_EQ(At(*grown, x, y), 0xFFFF) << x << "," << y;
}

// After one grow pass, 10,10 clears and its neighbour 10,11 becomes set, because a pass reads only
// neighbours. With either pass count the mask's 0x8000 square over 0..20 is carried over as a
// separate layer.
TEST_F(MaskPasses, ResultStandsWhereTheMaskStoodWithItsMask) {
    FBitmap16Bit mask(80, 80, 0);
    mask.SetValueRaw({10, 10}, 0xFFFF, false);
    mask.SetOffset({5, -7}, false);
    auto* own = new FBitmap16Bit(80, 80, 0);
    FillRect(*own, 0, 0, 20, 20, 0x8000);
    mask.SetMaskLayer(own, false);
    for (int passes : {0, 1}) {
        SCOPED_TRACE(passes);
        std::unique_ptr<FBitmap> got(MaskNeighbourPasses(mask, passes, false, nullptr));
        ASSERT_NE(got, nullptr);
        EXPECT_NE(got.get(), &mask);
        EXPECT_EQ(got->offset, TmpPoint<int>(5, -7));
        ASSERT_NE(got->mask, nullptr);
        EXPECT_NE(got->mask, own);
        EXPECT_EQ(At(*got->mask, 20, 20), 0x8000);
        EXPECT_EQ(At(*got->mask, 21, 20), 0);
        EXPECT_EQ(At(*got, 10, 10), passes == 0 ? 0xFFFF : 0);
        EXPECT_EQ(At(*got, 10, 11), passes == 0 ? 0 : 0xFFFF);
    }
    // The source is left as it was.
    EXPECT_EQ(At(mask, 10, 11), 0);
}

// 3 x 2 tiles times two passes gives 12 steps. Cancelling at step 8, the second tile of the second
// pass, leaves done at 8 and open back at 0: the range is ended while the exception passes
// through.
TEST_F(MaskPasses, ProgressCountsTilesTimesPassesAndCancelPasses) {
    FBitmap16Bit mask(130, 70, 0);  // 3 x 2 tiles
    CountingProgress progress;
    std::unique_ptr<FBitmap> got(MaskNeighbourPasses(mask, 2, false, &progress));
    EXPECT_EQ(progress.total, 12);
    EXPECT_EQ(progress.done, 12);
    EXPECT_EQ(progress.open, 0);

    CountingProgress stopping;
    stopping.cancelAt = 8;
    EXPECT_THROW(MaskNeighbourPasses(mask, 2, true, &stopping), Err);
    EXPECT_EQ(stopping.open, 0);
    EXPECT_EQ(stopping.done, 8);
}

// A group is not a one-channel tiled layer, so it gives null. An 8-bit mask is grown in its own
// kind.
TEST_F(MaskPasses, OnlyOneChannelTiledLayersAreGrown) {
    FBitmapGroup group(64, 64, 0);
    EXPECT_EQ(MaskNeighbourPasses(group, 1, false, nullptr), nullptr);
    FBitmap8Bit eight(64, 64, 0);
    eight.SetValueRaw({3, 3}, 0xFFFF, false);
    std::unique_ptr<FBitmap> got(MaskNeighbourPasses(eight, 1, false, nullptr));
    ASSERT_NE(got, nullptr);
    EXPECT_EQ(got->GetKind(), LayerKind8Bit);
    EXPECT_EQ(At(*got, 4, 3), 0xFFFF);
}

}  // namespace
}  // namespace VQ
