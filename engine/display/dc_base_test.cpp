/*
 * Checks that DrawCacheViewRect narrows the view's visible tile range to the tiles under an
 * engine-pixel rectangle, passes origin, budget and painter to DrawCacheView unchanged, and
 * restores the full range afterwards, also when drawing throws. FakeDC overrides DrawCacheView to
 * record what it receives and, when asked, throws.
 */
#include "engine/display/dc_base.h"

#include <gtest/gtest.h>

#include <memory>

#include "engine/display/cache_view.h"
#include "engine/layers/tree/fbitmap.h"
#include "engine/layers/testing/sample_layer.h"
#include "engine/display/testing/recording_dc.h"

namespace {

using IRect = VQ::TmpRect<int>;

// A real view over a 512 x 384 layer: 8 x 6 view tiles at scale 1.
struct ViewFixture {
    explicit ViewFixture(double scale) {
        view = std::make_unique<VQ::CacheView>(&layer, scale, false, true);
    }
    VQ::testing_layers::SampleLayer layer{512, 384};
    std::unique_ptr<VQ::CacheView> view;
};

class FakeDC : public VQ::Testing::RecordingDC {
public:
    int DrawCacheView(const VQ::TmpPoint<int>& origin, VQ::CacheView& view, int budgetMs,
                      VQ::BorderPainter painter) override {
        seen = view.GetVisibleTiles();
        seenOrigin = origin;
        seenBudget = budgetMs;
        seenPainter = painter;
        // Throwing here tests the restore that happens during unwinding.
        if (fail) throw VQ::ErrNoMemory;
        return 42;
    }
    IRect seen;
    VQ::TmpPoint<int> seenOrigin;
    int seenBudget = 0;
    VQ::BorderPainter seenPainter = nullptr;
    bool fail = false;
};

void Painter(VQ::DCBase&, const IRect&, int*, int) {}

TEST(DrawCacheViewRect, DrawsOnlyTheCoveringTilesAndRestoresTheRange) {
    ViewFixture f(1.0);
    VQ::CacheView& view = *f.view;
    FakeDC dc;
    // The rectangle's right and bottom edge, pixel 64, falls in tile 1, so tiles 0..1 are drawn.
    EXPECT_EQ(dc.DrawCacheViewRect({3, 4}, view, IRect(0, 0, 64, 64), 200, Painter), 42);
    EXPECT_EQ(dc.seen, IRect(0, 0, 1, 1));
    EXPECT_EQ(dc.seenOrigin, (VQ::TmpPoint<int>{3, 4}));
    EXPECT_EQ(dc.seenBudget, 200);
    EXPECT_EQ(dc.seenPainter, &Painter);
    EXPECT_EQ(view.GetVisibleTiles(), IRect(0, 0, 7, 5));
}

TEST(DrawCacheViewRect, MissingTheViewDrawsNothing) {
    ViewFixture f(0.5);
    VQ::CacheView& view = *f.view;
    FakeDC dc;
    // At scale 0.5 the rectangle lies past the view, so DrawCacheView is never called and the
    // recorded budget stays 0.
    EXPECT_EQ(dc.DrawCacheViewRect({0, 0}, view, IRect(1100, 0, 1200, 10), 50, nullptr), 0);
    EXPECT_EQ(dc.seenBudget, 0);
}

TEST(DrawCacheViewRect, RangeComesBackWhenDrawingThrows) {
    ViewFixture f(1.0);
    VQ::CacheView& view = *f.view;
    FakeDC dc;
    dc.fail = true;
    EXPECT_THROW(dc.DrawCacheViewRect({0, 0}, view, IRect(64, 64, 128, 128), 50, nullptr), VQ::Err);
    // Pixels 64..128 span tiles 1 and 2.
    EXPECT_EQ(dc.seen, IRect(1, 1, 2, 2));
    EXPECT_EQ(view.GetVisibleTiles(), IRect(0, 0, 7, 5));
}

}  // namespace
