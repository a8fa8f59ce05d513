// The freehand pen input: its parameter block, dab placement along straight,
// smoothed and curve segments, fade, build-up, timer repeat, clone and
// smudge, and the undo of a stroke.

#include "engine/tools/pen_input.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <limits>
#include <memory>
#include <vector>

#include "engine/core/archive.h"
#include "engine/layers/testing/tiled_layer_test.h"
#include "engine/layers/tree/fbitmap_root.h"
#include "engine/tools/compositions.h"
#include "engine/tools/pen_form.h"
#include "engine/tools/testing/host_engine.h"
#include "engine/vector/gstroke.h"
#include "engine/vector/guide_shapes.h"

namespace VQ {
namespace {

using testing_tools::HostEngine;

class PressureRecordingPen : public Pinsel::FormPen {
public:
    using FormPen::FormPen;
    // Every dab, whether built as a plane or as a layer, passes here.
    void BuildDab(TmpRect<float>& rect, Owner owner, Pinsel* engine, const TmpPoint<float>& position,
                  const CoveragePlane16*& coverage, TmpPoint<int>& offset, std::uint16_t& po, int pressure, int index,
                  float angle, int half) override {
        if (recording) {
            positions.push_back(position);
            pressures.push_back(pressure);
        }
        FormPen::BuildDab(rect, owner, engine, position, coverage, offset, po, pressure, index, angle, half);
    }
    bool recording = true;
    std::vector<TmpPoint<float>> positions;
    std::vector<int> pressures;
};

// A filter-like paint: it reads a margin around what it writes and notes
// what it sees at a probe pixel on each call.
class MarginReadingPaint : public Pinsel::ComposeBitmap {
public:
    void WidenRect(TmpRect<int>& r) override {
        r.x1 -= 64;
        r.y1 -= 64;
        r.x2 += 64;
        r.y2 += 64;
    }
    void Apply(Owner owner, Pinsel* engine, FBitmap* mask, const TmpRect<int>* clip) override {
        seen.push_back(GetTargetLayer(engine)->GetValueRaw(probe));
        ComposeBitmap::Apply(owner, engine, mask, clip);
    }
    TmpPoint<int> probe;
    std::vector<int> seen;
};

// Tells a radius far smaller than its dabs.
class ShortSightedPen : public Pinsel::FormPen {
public:
    using FormPen::FormPen;
    bool GetRadius(float& radius, int) override {
        radius = 0.5f;
        return true;
    }
};

class PenInput : public testing_layers::TiledLayerTest {
protected:
    void SetUp() override {
        TiledLayerTest::SetUp();
        layer = FBitmap::CreateNBit(128, 128, 0, 16, nullptr);
        root.AddChild(layer, false);
        engine.target = engine.guideLayer = layer;
        Fill(*layer, 0);
        paint.colourSource = &grey;
        engine.composition = &paint;
        engine.pendingForm = &pen;
    }
    void Press(float x, float y, int pressure = 65535) { ui.OnButtonDown(&root, &engine, {x, y}, pressure, false, -1); }
    void MoveTo(float x, float y, int pressure = 65535) { ui.OnMove(&root, &engine, {x, y}, pressure, false, -1); }
    void Release(float x, float y) { ui.OnButtonUp(&root, &engine, {x, y}, 65535, false, -1); }

    FBitmapRoot root{128, 128};
    FBitmap* layer = nullptr;
    HostEngine engine;
    FBitmapSimpleColor grey{static_cast<std::uint16_t>(0x8000)};
    Pinsel::ComposeBitmap paint;
    PressureRecordingPen pen{3, 25};
    Pinsel::UIPen ui;
};

TEST_F(PenInput, ParameterBlockLayoutAndMending) {
    using P = Pinsel::UIPen::Params;
    EXPECT_EQ(offsetof(P, outlineCursor), 4u);
    EXPECT_EQ(offsetof(P, curveWidthByPressure), 14u);
    EXPECT_EQ(offsetof(P, curveSideOffset), 16u);
    EXPECT_EQ(offsetof(P, curveMinStep), 20u);
    EXPECT_EQ(offsetof(P, spacing), 24u);
    EXPECT_EQ(offsetof(P, repeatInterval), 28u);
    EXPECT_EQ(offsetof(P, fadeOut), 32u);
    EXPECT_EQ(offsetof(P, fadeLength), 36u);

    ui.params.spacing = 3.5f;
    ui.params.fadeOut = 1;
    BuffArc arc(64, 64);
    ui.SaveParams(arc);
    ASSERT_EQ(arc.Size(), 40);
    Pinsel::UIPen other;
    arc.SetPos(0);
    other.LoadParams(arc);
    EXPECT_EQ(other.params.spacing, 3.5f);
    EXPECT_EQ(other.params.fadeOut, 1);
    EXPECT_EQ(other.params.curveMinStep, 16.0f);

    // A block with a zero minimum step, negative intervals and NaNs is mended.
    P bad;
    bad.axisLock = 7;
    bad.curveMinStep = 0.0f;
    bad.curveSideOffset = std::numeric_limits<float>::quiet_NaN();
    bad.spacing = -4.0f;
    bad.repeatInterval = -50;
    bad.fadeLength = -1;
    BuffArc in(64, 64);
    in.Write(&bad, sizeof(bad));
    in.SetPos(0);
    other.LoadParams(in);
    EXPECT_EQ(other.params.axisLock, 0);
    EXPECT_EQ(other.params.curveMinStep, 16.0f);
    EXPECT_EQ(other.params.curveSideOffset, 16.0f);
    EXPECT_EQ(other.params.spacing, 0.0f);
    EXPECT_EQ(other.params.repeatInterval, 0);
    EXPECT_EQ(other.params.fadeLength, 0);
    bad.curveMinStep = -3.0f;
    in.SetPos(0);
    in.Write(&bad, sizeof(bad));
    in.SetPos(0);
    other.LoadParams(in);
    EXPECT_GT(other.params.curveMinStep, 0.0f);
}

TEST_F(PenInput, StraightSegmentsKeepEvenSpacing) {
    ui.params.spacing = 4;
    ui.params.smooth = 0;
    Press(20, 20);
    ASSERT_EQ(pen.positions.size(), 1u);  // the press dab
    MoveTo(22, 20);                       // shorter than the spacing: nothing, the anchor stays
    EXPECT_EQ(pen.positions.size(), 1u);
    EXPECT_EQ(ui.lastPoint, TmpPoint<float>(20, 20));
    MoveTo(30, 20);
    ASSERT_EQ(pen.positions.size(), 3u);
    EXPECT_FLOAT_EQ(pen.positions[1].x, 24);
    EXPECT_FLOAT_EQ(pen.positions[2].x, 28);
    EXPECT_FLOAT_EQ(ui.lastPoint.x, 28);
    Release(30, 20);
    EXPECT_GT(At(*layer, 25, 20), 0x4000);
    EXPECT_EQ(At(*layer, 25, 30), 0);

    // Press, moves and release leave one undo group; its undo restores the layer.
    ASSERT_EQ(engine.groups.size(), 1u);
    engine.groups[0]->Undo(true);
    EXPECT_EQ(At(*layer, 25, 20), 0);
    EXPECT_EQ(ui.strokeBuffer, nullptr);
}

TEST_F(PenInput, LaterSegmentsKeepEarlierPaintInTheirTiles) {
    // The second segment restores its tiles from before the stroke; the
    // first segment's paint in those tiles must come back with it.
    ui.params.spacing = 2;
    ui.params.smooth = 0;
    Press(70, 10);
    MoveTo(120, 10);
    const int before = At(*layer, 80, 10);
    ASSERT_GT(before, 0x4000);
    MoveTo(120, 60);
    EXPECT_EQ(At(*layer, 80, 10), before);
    EXPECT_GT(At(*layer, 120, 50), 0x4000);
    Release(120, 60);
    ASSERT_EQ(engine.groups.size(), 1u);
    engine.groups[0]->Undo(true);
    EXPECT_EQ(At(*layer, 80, 10), 0);
    EXPECT_EQ(At(*layer, 120, 50), 0);
}

TEST_F(PenInput, AFilterSeesItsMarginAsBeforeTheStroke) {
    MarginReadingPaint filter;
    filter.colourSource = &grey;
    filter.probe = {100, 20};
    engine.composition = &filter;
    ui.params.interpolate = 0;  // one dab per event: each dirties one tile
    Press(100, 20);             // tile (1, 0)
    const int painted = At(*layer, 100, 20);
    ASSERT_GT(painted, 0x4000);
    filter.seen.clear();
    MoveTo(100, 100);  // tile (1, 1); tile (1, 0) lies in its margin
    ASSERT_EQ(filter.seen.size(), 1u);
    EXPECT_EQ(filter.seen[0], 0);               // the saved pixels were swapped in
    EXPECT_EQ(At(*layer, 100, 20), painted);    // and swapped back
    EXPECT_GT(At(*layer, 100, 100), 0x4000);
    Release(100, 100);
    ASSERT_EQ(engine.groups.size(), 1u);
    engine.groups[0]->Undo(true);
    EXPECT_EQ(At(*layer, 100, 20), 0);
    EXPECT_EQ(At(*layer, 100, 100), 0);
}

TEST_F(PenInput, DabsReachingPastTheWorkingAreaStillLand) {
    // The segment's working area is sized from the pen's radius; a pen that
    // understates it paints exactly as one that does not.
    ui.params.spacing = 3;
    ui.params.smooth = 0;
    Pinsel::FormPen honest(8, 25);
    ShortSightedPen understating(8, 25);
    std::vector<int> columns[2];
    int k = 0;
    for (Pinsel::FormPen* p : {static_cast<Pinsel::FormPen*>(&honest), static_cast<Pinsel::FormPen*>(&understating)}) {
        Fill(*layer, 0);
        engine.pendingForm = p;
        Press(20, 60);
        MoveTo(100, 60);
        Release(100, 60);
        for (int y = 48; y <= 72; ++y) columns[k].push_back(At(*layer, 60, y));
        ++k;
    }
    EXPECT_EQ(columns[0], columns[1]);
    EXPECT_GT(columns[1][12 - 6], 0);  // six pixels off the line
}

TEST_F(PenInput, AxisLockAndSmoothing) {
    ui.params.spacing = 2;
    ui.params.axisLock = 1;
    Press(20, 40);
    MoveTo(50, 70);
    for (std::size_t k = 1; k < pen.positions.size(); ++k) EXPECT_FLOAT_EQ(pen.positions[k].y, 40) << k;
    Release(50, 70);

    // The segment after a corner follows a curve through the previous point,
    // so its dabs leave the straight line x = 60.
    ui.params.axisLock = 0;
    pen.positions.clear();
    Press(20, 20);
    MoveTo(60, 20);
    MoveTo(60, 60);
    bool offLine = false;
    for (const TmpPoint<float>& p : pen.positions)
        if (p.x > 61.0f && p.y > 20.5f) offLine = true;
    EXPECT_TRUE(offLine);
    Release(60, 60);
}

TEST_F(PenInput, CurveModeBowsAndKeepsPressureInRange) {
    ui.params.curveMode = 1;
    ui.params.spacing = 2;
    Press(20, 60, 65535);
    MoveTo(60, 60, 0);
    ASSERT_GT(pen.positions.size(), 5u);
    bool bowed = false;
    for (std::size_t k = 1; k < pen.positions.size(); ++k) {
        if (pen.positions[k].y < 59.0f) bowed = true;  // toward the normal (dy, -dx)
        EXPECT_GE(pen.pressures[k], 0);
        EXPECT_LE(pen.pressures[k], 65535);
    }
    EXPECT_TRUE(bowed);
    EXPECT_EQ(pen.pressures.back(), 0);  // beyond t = 1 the ramp is held at 0, not wrapped
    Release(60, 60);
}

TEST_F(PenInput, FadeEndsTheStroke) {
    Pinsel::FormPen tenSpacing(10, 50);  // spacing 10 at full pressure
    ui.params.fadeOut = 1;
    ui.params.fadeLength = 100;
    EXPECT_EQ(ui.FadeDabCount(&tenSpacing), 10);
    ui.fadeCounter = 1;
    std::vector<int> faded;
    for (int k = 1; k <= 12; ++k) faded.push_back(ui.Fade(&tenSpacing, 65535));
    EXPECT_GT(faded[0], faded[4]);
    EXPECT_EQ(faded[9], 0);
    EXPECT_EQ(faded[11], 0);
}

TEST_F(PenInput, BuildUpAccumulates) {
    paint.SetOpacity(0x4000);
    ui.params.interpolate = 0;
    auto strokeAtOnePlace = [&] {
        Fill(*layer, 0);
        Press(60, 60);
        for (int k = 0; k < 12; ++k) MoveTo(k & 1 ? 60.0f : 60.5f, 60);
        Release(60, 60);
        return At(*layer, 60, 60);
    };
    const int plain = strokeAtOnePlace();
    ui.params.buildUp = 1;
    const int builtUp = strokeAtOnePlace();
    EXPECT_NEAR(plain, 0x2000, 0x400);  // the stroke is applied once
    EXPECT_GT(builtUp, plain + 0x800);   // every 255 units apply it again
    ui.params.buildUpBlend = 1;          // dimmed multiply: over black stays dark
    const int blended = strokeAtOnePlace();
    EXPECT_LT(blended, builtUp);
    paint.SetOpacity(0xFFFF);
}

TEST_F(PenInput, TimerRepeatsWhileStill) {
    ui.params.repeat = 1;
    engine.tick = 1000;
    Press(40, 40);
    ASSERT_EQ(pen.positions.size(), 1u);
    engine.tick = 1050;
    ui.OnTimer(&root, &engine);
    EXPECT_EQ(pen.positions.size(), 1u);
    engine.tick = 1101;
    ui.OnTimer(&root, &engine);
    EXPECT_EQ(pen.positions.size(), 2u);
    engine.tick = 1150;
    ui.OnTimer(&root, &engine);
    EXPECT_EQ(pen.positions.size(), 2u);
    // Ticks compare by unsigned difference, so a wrapped counter still repeats.
    Release(40, 40);
    engine.tick = 0xFFFFFFF0u;
    Press(40, 40);
    engine.tick = 0x60;
    const std::size_t before = pen.positions.size();
    ui.OnTimer(&root, &engine);
    EXPECT_EQ(pen.positions.size(), before + 1);
    Release(40, 40);
}

TEST_F(PenInput, CloneCopiesFromTheSource) {
    for (int y = 0; y < 128; ++y)
        for (int x = 0; x < 32; ++x) layer->SetValueRaw({x, y}, 0xC000, false);
    ui.params.clone = 1;
    ui.params.spacing = 2;
    // A stroke without a source places nothing.
    Press(80, 80);
    EXPECT_TRUE(pen.positions.empty());
    Release(80, 80);
    // Ctrl click sets the source, the next stroke copies from it.
    engine.keyState = Pinsel::kCtrlHeld;
    Release(10, 60);
    engine.keyState = 0;
    Press(80, 60);
    MoveTo(90, 60);
    Release(90, 60);
    EXPECT_GT(At(*layer, 84, 60), 0x8000);
    EXPECT_EQ(At(*layer, 84, 80), 0);
    ASSERT_FALSE(engine.groups.empty());
}

TEST_F(PenInput, CloneAndSmudgeKeepToTheSelectionUnlessASecondLayerIsReferenced) {
    for (int y = 0; y < 128; ++y)
        for (int x = 0; x < 40; ++x) layer->SetValueRaw({x, y}, 0xFFFF, false);
    engine.FillSelection(&root, 0, 0);  // an empty selection
    ASSERT_GT(root.GetPlaneCount(), 0);
    ui.params.spacing = 1;
    ui.params.smudge = 1;
    auto smudge = [&] {
        Press(36, 50);
        MoveTo(50, 50);
        Release(50, 50);
        return At(*layer, 42, 50);
    };
    EXPECT_EQ(smudge(), 0);
    std::unique_ptr<FBitmap> other(FBitmap::CreateNBit(8, 8, 0, 16, nullptr));
    engine.secondLayerReference.Bind(other.get());
    EXPECT_GT(smudge(), 0x2000);
    engine.secondLayerReference.Bind(nullptr);

    ui.params.smudge = 0;
    ui.params.clone = 1;
    engine.keyState = Pinsel::kCtrlHeld;
    Release(10, 90);
    engine.keyState = 0;
    auto clone = [&] {
        Press(80, 90);
        MoveTo(90, 90);
        Release(90, 90);
        return At(*layer, 84, 90);
    };
    EXPECT_EQ(clone(), 0);
    engine.secondLayerReference.Bind(other.get());
    EXPECT_GT(clone(), 0x8000);
    engine.secondLayerReference.Bind(nullptr);
}

TEST_F(PenInput, SmudgeDragsColour) {
    for (int y = 0; y < 128; ++y)
        for (int x = 0; x < 40; ++x) layer->SetValueRaw({x, y}, 0xFFFF, false);
    ui.params.smudge = 1;
    ui.params.spacing = 1;
    Press(36, 50);
    MoveTo(50, 50);
    Release(50, 50);
    EXPECT_GT(At(*layer, 42, 50), 0x2000);  // light pulled past the edge
    EXPECT_EQ(At(*layer, 42, 70), 0);
}

TEST_F(PenInput, SmudgeKeepsToOpaquePixelsAndTheSelection) {
    for (int y = 0; y < 128; ++y)
        for (int x = 0; x < 40; ++x) layer->SetValueRaw({x, y}, 0xFFFF, false);
    ui.params.smudge = 1;
    ui.params.spacing = 1;
    auto smudge = [&](float y) {
        Press(36, y);
        MoveTo(56, y);
        Release(56, y);
    };

    // A selection that ends at x = 45: the colour is pulled up to its edge
    // and not a pixel beyond.
    engine.FillSelection(&root, 0xFFFF, 0);
    FBitmap* selection = root.GetPlane(0);
    ASSERT_NE(selection, nullptr);
    for (int y = 0; y < 128; ++y)
        for (int x = 45; x < 128; ++x) selection->SetValueRaw({x, y}, 0, false);
    smudge(30);
    EXPECT_GT(At(*layer, 42, 30), 0x2000);
    EXPECT_EQ(At(*layer, 46, 30), 0);
    EXPECT_EQ(At(*layer, 50, 30), 0);
    engine.FillSelection(&root, 0xFFFF, 0);

    // Transparent pixels take no colour and no alpha.
    layer->ResetMask(0xFFFF, 16);
    ASSERT_NE(layer->mask, nullptr);
    for (int y = 0; y < 128; ++y)
        for (int x = 40; x < 128; ++x) layer->mask->SetValueRaw({x, y}, 0, false);
    smudge(80);
    EXPECT_EQ(At(*layer, 44, 80), 0);
    EXPECT_EQ(layer->mask->GetValueRaw({44, 80}), 0);
    EXPECT_EQ(layer->mask->GetValueRaw({38, 80}), 0xFFFF);
}

TEST_F(PenInput, CloneSourceCrossFollowsThePointer) {
    ui.params.clone = 1;
    ui.params.outlineCursor = 0;
    auto crossCentre = [&]() -> TmpPoint<float> {
        FBitmap::GuideRow* row = layer->GetGuideRow(0);
        if (!row) return {-1, -1};
        std::vector<const GStrokeLine*> lines;
        for (FBitmap::Guide* g : *row)
            if (auto* shape = dynamic_cast<ShapeGuide*>(g))
                if (auto* line = dynamic_cast<const GStrokeLine*>(shape->shape.get())) lines.push_back(line);
        if (lines.size() != 2) return {-1, -1};
        EXPECT_FLOAT_EQ(lines[0]->end.x - lines[0]->start.x, 20);
        EXPECT_FLOAT_EQ(lines[1]->end.y - lines[1]->start.y, 20);
        return {(lines[0]->start.x + lines[0]->end.x) / 2, (lines[0]->start.y + lines[0]->end.y) / 2};
    };
    // Without a source the cross sits on the pointer.
    MoveTo(70, 70);
    EXPECT_EQ(crossCentre(), TmpPoint<float>(70, 70));
    // A Ctrl click sets the source and the cross stays on it until a stroke
    // fixes the offset.
    engine.keyState = Pinsel::kCtrlHeld;
    Release(10, 60);
    engine.keyState = 0;
    EXPECT_EQ(crossCentre(), TmpPoint<float>(10, 60));
    MoveTo(80, 60);
    EXPECT_EQ(crossCentre(), TmpPoint<float>(10, 60));
    Press(80, 60);
    MoveTo(90, 64);
    Release(90, 64);
    MoveTo(90, 64);
    EXPECT_EQ(crossCentre(), TmpPoint<float>(20, 64));
    ui.OnIdle(&root, &engine);
    EXPECT_EQ(crossCentre(), TmpPoint<float>(-1, -1));
}

}  // namespace
}  // namespace VQ
