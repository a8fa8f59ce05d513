#include "engine/display/dc_base.h"

#include <gtest/gtest.h>

#include "engine/display/cache_view.h"

namespace {

using IRect = VQ::TmpRect<int>;

class FakeView : public VQ::CacheView {
public:
    double GetScale() const override { return scale; }
    std::int32_t TileColumns() const override { return 8; }
    std::int32_t TileRows() const override { return 6; }
    IRect GetVisibleTiles() const override { return visible; }
    void SetVisibleTiles(const IRect& tiles) override { visible = tiles; }

    double scale = 1.0;
    IRect visible{0, 0, 7, 5};
};

class FakeDC : public VQ::DCBase {
public:
    int DrawCacheView(const VQ::TmpPoint<int>& origin, VQ::CacheView& view, int budgetMs,
                      VQ::BorderPainter painter) override {
        seen = view.GetVisibleTiles();
        seenOrigin = origin;
        seenBudget = budgetMs;
        seenPainter = painter;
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
    FakeView view;
    FakeDC dc;
    EXPECT_EQ(dc.DrawCacheViewRect({3, 4}, view, IRect(0, 0, 64, 64), 200, Painter), 42);
    EXPECT_EQ(dc.seen, IRect(0, 0, 1, 1));
    EXPECT_EQ(dc.seenOrigin, (VQ::TmpPoint<int>{3, 4}));
    EXPECT_EQ(dc.seenBudget, 200);
    EXPECT_EQ(dc.seenPainter, &Painter);
    EXPECT_EQ(view.visible, IRect(0, 0, 7, 5));
}

TEST(DrawCacheViewRect, MissingTheViewDrawsNothing) {
    FakeView view;
    view.scale = 0.5;
    FakeDC dc;
    EXPECT_EQ(dc.DrawCacheViewRect({0, 0}, view, IRect(1100, 0, 1200, 10), 50, nullptr), 0);
    EXPECT_EQ(dc.seenBudget, 0);
}

TEST(DrawCacheViewRect, RangeComesBackWhenDrawingThrows) {
    FakeView view;
    FakeDC dc;
    dc.fail = true;
    EXPECT_THROW(dc.DrawCacheViewRect({0, 0}, view, IRect(64, 64, 128, 128), 50, nullptr), VQ::Err);
    EXPECT_EQ(dc.seen, IRect(1, 1, 2, 2));
    EXPECT_EQ(view.visible, IRect(0, 0, 7, 5));
}

}  // namespace
