// Input styles driven through the engine's entries: clicks, drags with
// constraints (rubber band and live), lassos, and grid snapping.

#include "engine/tools/input_styles.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/core/archive.h"
#include "engine/layers/testing/tiled_layer_test.h"
#include "engine/layers/tree/fbitmap_group.h"
#include "engine/layers/tree/fbitmap_root.h"
#include "engine/tools/compositions.h"
#include "engine/tools/testing/host_engine.h"

namespace VQ {
namespace {

using testing_tools::HostEngine;
using Point = TmpPoint<float>;

// Each expected value is the input plus half a cell (5), truncated toward zero to a multiple of
// 10. So 15 gives 20, -14.9 gives -9.9 and then 0, and -15.1 gives -10.1 and then -10.
TEST(SnapToGrid, TruncatesTowardZero) {
    Pinsel engine(nullptr, nullptr);
    engine.snapToGrid = 1;
    engine.gridX = engine.gridY = 10;
    struct Case {
        float in, out;
    } cases[] = {{14.9f, 10}, {15, 20}, {-14.9f, 0}, {-15.1f, -10}, {-4, 0}, {0, 0}};
    for (const Case& c : cases) {
        float x = c.in, y = c.in;
        engine.SnapToGrid(x, y);
        EXPECT_EQ(x, c.out) << c.in;
        EXPECT_EQ(y, c.out) << c.in;
    }
    engine.gridY = 0.0001f;  // a tiny grid in either axis: unchanged
    float x = 14.9f, y = -3.3f;
    engine.SnapToGrid(x, y);
    EXPECT_EQ(x, 14.9f);
    EXPECT_EQ(y, -3.3f);
    engine.gridY = 10;
    // With snapping off, the point stays put even on a valid 10-unit grid.
    engine.snapToGrid = 0;
    engine.SnapToGrid(x, y);
    EXPECT_EQ(x, 14.9f);
}

TEST(UIDrag, ComputeRectConstraints) {
    struct Case {
        const char* name;
        int mode;
        bool centre;
        Point start, current;
        Point rs, re, startAfter;
    } cases[] = {
        {"free", 0, false, {5, 5}, {9, 12}, {5, 5}, {9, 12}, {5, 5}},
        {"square, wide", 1, false, {0, 0}, {10, -4}, {0, 0}, {4, -4}, {0, 0}},
        {"square, flat", 1, false, {0, 0}, {0, 5}, {0, 0}, {0, 0}, {0, 0}},
        {"fixed width", 2, false, {3, 3}, {9, 12}, {3, 3}, {10, 12}, {3, 3}},
        {"fixed size follows", 4, false, {3, 3}, {20, 30}, {20, 30}, {27, 35}, {20, 30}},
        {"centre, free", 0, true, {10, 10}, {12, 13}, {8, 7}, {12, 13}, {10, 10}},
        {"centre, fixed width", 2, true, {10.5f, 0}, {30, 4}, {7, -4}, {14, 4}, {10.5f, 0}},
        {"centre, fixed size", 4, true, {0, 0}, {10.5f, 10.5f}, {7, 8}, {14, 13}, {10.5f, 10.5f}},
    };
    for (const Case& c : cases) {
        Pinsel::UIDrag drag;
        drag.constraintMode = c.mode;
        drag.fromCentre = c.centre;
        // With width 7 and height 5, the cases trace as follows. Square takes the smaller side and
        // keeps its sign, so (10, -4) gives (4, -4). Fixed width gives 3 + 7 = 10. Fixed size
        // moves the start to the pointer. From the centre, the free sides are mirrored, and fixed
        // sides are split evenly: 10.5 ± 3.5 gives 7 to 14.
        drag.fixedWidth = 7;
        drag.fixedHeight = 5;
        Point start = c.start, rs, re;
        drag.ComputeRect(start, c.current, rs, re);
        EXPECT_EQ(rs, c.rs) << c.name;
        EXPECT_EQ(re, c.re) << c.name;
        EXPECT_EQ(start, c.startAfter) << c.name;
    }
}

TEST(UIDrag, ParameterBlockIsTheRubberBandByte) {
    Pinsel::UIDrag drag;
    BuffArc archive(4, 4);
    // Saving writes only the rubber band byte, which defaults to 1.
    drag.SaveParams(archive);
    ASSERT_EQ(archive.Size(), 1);
    EXPECT_EQ(archive.Data()[0], 1);
    const std::uint8_t live[1] = {0};
    MemArc in(const_cast<std::uint8_t*>(live), 1);
    drag.LoadParams(in);
    EXPECT_EQ(drag.rubberBand, 0);
    MemArc empty(const_cast<std::uint8_t*>(live), 0);
    // An empty archive throws and leaves the value loaded before. The lasso has no GetParamBlock
    // of its own and answers null with size 0.
    EXPECT_THROW(drag.LoadParams(empty), Err);
    EXPECT_EQ(drag.rubberBand, 0);
    std::int32_t size = -1;
    Pinsel::UILasso lasso;
    EXPECT_EQ(lasso.GetParamBlock(size), nullptr);
    EXPECT_EQ(size, 0);
}

// A paint tool on one grey layer, driven through the engine.
class InputStyles : public testing_layers::TiledLayerTest {
protected:
    void SetUp() override {
        TiledLayerTest::SetUp();
        // A 128×128 16-bit layer serves both as the paint target and as the guide layer. It starts
        // at 0 and is painted with grey 0x8000.
        layer = FBitmap::CreateNBit(128, 128, 0, 16, nullptr);
        root.AddChild(layer, false);
        engine.target = engine.guideLayer = layer;
        Fill(*layer, 0);
        paint.colourSource = &grey;
    }
    void Use(Pinsel::UI* ui, Pinsel::FormBase* form) {
        command = std::make_unique<Pinsel::CmdStd>(&paint, ui, form);
        // Kind 3 is the value the undo groups are stamped with.
        engine.SetCommand(command.get(), 3);
    }
    int Guides() {
        FBitmap::GuideRow* row = layer->GetGuideRow(0);
        // Counts the guides on guide row 0. A missing row means none.
        return row ? row->Count() : 0;
    }
    void Down(Point p) { engine.ButtonDown(&root, p, 65535, false, -1); }
    void Drag(Point p) { engine.Move(&root, p, 65535, false, -1); }
    void Up(Point p) { engine.ButtonUp(&root, p, 65535, false, -1); }

    FBitmapRoot root{128, 128};
    FBitmap* layer = nullptr;
    HostEngine engine;
    FBitmapSimpleColor grey{static_cast<std::uint16_t>(0x8000)};
    Pinsel::ComposeBitmap paint;
    std::unique_ptr<Pinsel::CmdStd> command;
};

TEST_F(InputStyles, RubberBandDragPaintsOnceAtTheRelease) {
    Pinsel::UIDrag drag;
    Pinsel::FormRect rect;
    Use(&drag, &rect);
    Down({10, 10});
    EXPECT_TRUE(command->IsBusy());
    Drag({20, 30});
    // While dragging, the rubber band shows as one guide and nothing is painted.
    EXPECT_EQ(Guides(), 1);
    EXPECT_EQ(At(*layer, 15, 15), 0);  // nothing painted while dragging
    Up({20, 30});
    EXPECT_EQ(Guides(), 0);
    EXPECT_FALSE(command->IsBusy());
    EXPECT_EQ(At(*layer, 15, 15), 0x8000);
    EXPECT_EQ(At(*layer, 19, 29), 0x8000);
    // The rectangle covers 10..19 by 10..29, so the release point itself stays unpainted.
    EXPECT_EQ(At(*layer, 20, 30), 0);
    ASSERT_EQ(engine.groups.size(), 1u);
    EXPECT_EQ(engine.groups[0]->kind, 3);  // stamped with the command's kind
}

TEST_F(InputStyles, ShiftSquaresTheRectangleAtOnce) {
    Pinsel::UIDrag drag;
    Pinsel::FormRect rect;
    Use(&drag, &rect);
    Down({10, 10});
    Drag({30, 16});
    EXPECT_EQ(drag.rectEnd, Point(30, 16));
    engine.KeyDown(&root, Pinsel::kKeyShift, 1);
    // Shift squares at once, without a move. A 20×6 drag becomes 6×6, and releasing Shift restores
    // the free end.
    EXPECT_EQ(drag.rectEnd, Point(16, 16));
    EXPECT_TRUE(drag.constrained);
    engine.KeyUp(&root, Pinsel::kKeyShift, 1);
    EXPECT_EQ(drag.rectEnd, Point(30, 16));
    Up({30, 16});
}

TEST_F(InputStyles, LiveDragKeepsOnlyTheLastRectangle) {
    Pinsel::UIDrag drag;
    drag.rubberBand = 0;
    Pinsel::FormRect rect;
    Use(&drag, &rect);
    Down({10, 10});
    Drag({40, 40});
    EXPECT_EQ(At(*layer, 35, 35), 0x8000);
    Drag({20, 20});
    // Each move repaints the rectangle, and pixels that only the previous rectangle covered go
    // back to 0.
    EXPECT_EQ(At(*layer, 35, 35), 0);
    EXPECT_EQ(At(*layer, 15, 15), 0x8000);
    Up({20, 20});
    EXPECT_EQ(At(*layer, 15, 15), 0x8000);
    ASSERT_EQ(engine.groups.size(), 1u);
    // The whole live drag forms a single undo group, so one undo clears it.
    engine.groups[0]->Undo(true);
    EXPECT_EQ(At(*layer, 15, 15), 0);
}

// A drag form that logs Begin and End.
class LoggedRect : public Pinsel::FormRect {
public:
    bool Begin(Owner, Pinsel*) override {
        log.push_back("begin");
        return allow;
    }
    void End(Owner, Pinsel*) override { log.push_back("end"); }
    std::vector<std::string> log;
    bool allow = true;
};

TEST_F(InputStyles, RefusedBeginAppliesAndClosesNothing) {
    Pinsel::UIDrag drag;
    LoggedRect rect;
    Use(&drag, &rect);
    paint.colourSource = nullptr;  // the composition refuses
    Down({10, 10});
    Drag({20, 20});
    Up({20, 20});
    // When the composition refuses, Begin is never called, no mask is kept and no group opens.
    EXPECT_TRUE(rect.log.empty());
    EXPECT_EQ(drag.mask, nullptr);
    EXPECT_FALSE(engine.IsUndoGroupOpen());
    EXPECT_TRUE(engine.groups.empty());

    paint.colourSource = &grey;
    rect.allow = false;  // the form refuses
    Down({10, 10});
    Drag({20, 20});
    Up({20, 20});
    // When the form refuses, Begin is called but End is not, and nothing is painted.
    EXPECT_EQ(rect.log, (std::vector<std::string>{"begin"}));
    EXPECT_EQ(At(*layer, 15, 15), 0);
    EXPECT_FALSE(engine.IsUndoGroupOpen());
}

TEST_F(InputStyles, ClickFloodPaintsTheRegion) {
    FillRect(*layer, 20, 20, 39, 39, 0x1000);
    Pinsel::UISingle click;
    Pinsel::FormFlood flood;
    flood.edgeSoftness = 0;
    flood.tolerance = 0;
    Use(&click, &flood);
    EXPECT_FALSE(command->WantsPixelCentre());
    Down({25.7f, 25.7f});
    // The click lands inside the 0x1000 square, which fills completely. The zero area outside
    // keeps its value.
    EXPECT_EQ(At(*layer, 30, 30), 0x8000);
    EXPECT_EQ(At(*layer, 50, 50), 0);
    EXPECT_EQ(engine.groups.size(), 1u);
}

TEST_F(InputStyles, LassoPaintsThePolygonAndIgnoresStillMoves) {
    Pinsel::UILasso lasso;
    Pinsel::FormPolygon polygon;
    Use(&lasso, &polygon);
    Down({10, 10});
    Drag({50, 10});
    Drag({50, 10});
    Drag({10, 50});
    // The repeated move to (50,10) adds no vertex.
    EXPECT_EQ(polygon.vertices.Count(), 3);
    EXPECT_EQ(lasso.pointCounter, 3);
    Up({10, 50});
    EXPECT_EQ(Guides(), 0);
    EXPECT_EQ(At(*layer, 15, 15), 0x8000);
    // In the triangle (10,10), (50,10), (10,50), the point (15,15) lies inside and (45,45) lies
    // past the hypotenuse x + y = 60.
    EXPECT_EQ(At(*layer, 45, 45), 0);
}

TEST_F(InputStyles, WrongFormFamilyDoesNothing) {
    Pinsel::UILasso lasso;
    Pinsel::FormRect rect;
    Use(&lasso, &rect);
    EXPECT_FALSE(lasso.AcceptsForm(&rect));
    Down({10, 10});
    // The lasso refuses a rectangle form, so the press never starts a drag.
    EXPECT_FALSE(lasso.IsBusy());
    Up({10, 10});
    EXPECT_TRUE(engine.groups.empty());
}

}  // namespace
}  // namespace VQ
