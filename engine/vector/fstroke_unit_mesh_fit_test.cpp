/*
 * Tests how a unit mesh is fitted to its attached text and how relative grid patterns are applied
 * to it and captured from it. A fixture owns one Basis layer, and its helpers create points,
 * collapsed meshes and pre-sized texts and insert each one into that layer. Each test sets crct,
 * the align fractions or path mode, then calls FitToText or ApplyPattern. It reads positions back
 * through GetPoint and flips any returned undo record to check that the earlier state comes back.
 * The last two tests install the vector codec before they clone the layer or measure a copy of the
 * text.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "engine/core/archive.h"
#include "engine/core/err.h"
#include "engine/vector/fstroke_attr_string.h"
#include "engine/vector/fstroke_basis.h"
#include "engine/vector/fstroke_pt.h"
#include "engine/vector/fstroke_undo_records.h"
#include "engine/vector/fstroke_unit_mesh.h"
#include "engine/vector/vector_codec.h"

namespace VQ::FStroke {
namespace {

using FPoint = TmpPoint<float>;

// Fixture whose layer receives every object the helpers create; each test starts with a fresh
// layer.
class MeshFitTest : public ::testing::Test {
protected:
    // Creates a point at the given spot that belongs to the layer and inserts it, so the mesh only
    // ever references points already in the layer.
    Pt* NewPt(FPoint at) {
        auto* p = new Pt(&layer, at);
        layer.Insert(p);
        return p;
    }
    // A mesh whose points all sit at one place, as a new text mesh is made.
    UnitMesh* NewCollapsed(int columns, int rows, FPoint at) {
        auto* mesh = new UnitMesh(columns, rows, &layer);
        layer.Insert(mesh);
        // Slots 0 to 3 are the frame corners; whatever record SetPoint returns with undo off is
        // deleted at once.
        for (int i = 0; i < 4; ++i) delete mesh->SetPoint(i, NewPt(at), false);
        // Every node gets an anchor but only the handles that lead to a neighbour, so a 1 x 1 mesh
        // fills 4 corners, 4 anchors and 8 handles, 16 of its 24 slots.
        for (int r = 0; r <= rows; ++r)
            for (int c = 0; c <= columns; ++c) {
                delete mesh->SetPoint(mesh->NodeIndex(r, c, UnitMesh::Anchor), NewPt(at), false);
                auto put = [&](UnitMesh::PointOffset part) {
                    delete mesh->SetPoint(mesh->NodeIndex(r, c, part), NewPt(at), false);
                };
                if (r > 0) put(UnitMesh::UpHandle);
                if (r < rows) put(UnitMesh::DownHandle);
                if (c > 0) put(UnitMesh::LeftHandle);
                if (c < columns) put(UnitMesh::RightHandle);
            }
        return mesh;
    }
    // A text with a known natural size.
    AttrString* NewText(float w, float h, std::int32_t direction = AttrString::DirectionHorizontal) {
        // The width and height are stored directly and the size flags say they are current, so a
        // 80 x 20 text here gives an 80 x 20 frame in the fit.
        auto* t = new AttrString(AttrString::AlignLeft, direction);
        t->extentWidth = w;
        t->extentHeight = h;
        t->sizeDirty = 0;
        t->sizeValid = 1;
        layer.Insert(t);
        return t;
    }
    // Position of one mesh slot, read through GetPosition(0).
    static FPoint At(const UnitMesh& m, int index) { return m.GetPoint(index)->GetPosition(0); }

    Basis layer;
};

// Compares each axis separately within tol rather than by distance.
void ExpectNear(FPoint a, FPoint b, float tol = 1e-3f) {
    EXPECT_NEAR(a.x, b.x, tol);
    EXPECT_NEAR(a.y, b.y, tol);
}

// For 2 columns and 1 row, turning leaves the pattern order alone and reorders only the mesh side.
TEST(MeshPointOrderTest, TwoByOneInBothTurns) {
    const std::vector<int> flat = {4,  7,  6,  9,  12, 13, 11, 14, 17, 18,
                                   19, 20, 21, 24, 25, 28, 26, 29, 30, 33};
    std::vector<int> pattern;
    std::vector<int> mesh;
    // Node k's anchor is slot 4 + 5k; the flat order interleaves each anchor with the handle slots
    // that exist for it.
    MeshPointOrder(2, 1, false, pattern, mesh, true);
    EXPECT_EQ(pattern, flat);
    EXPECT_EQ(mesh, flat);
    MeshPointOrder(2, 1, true, pattern, mesh, true);
    EXPECT_EQ(pattern, flat);
    const std::vector<int> begin = {9, 13, 12, 19, 23, 20, 22, 29, 33, 30, 4};
    ASSERT_GE(mesh.size(), begin.size());
    EXPECT_EQ(std::vector<int>(mesh.begin(), mesh.begin() + static_cast<long>(begin.size())), begin);
    // Without handles only the anchors remain, so the six nodes of the 3 x 2 lattice give 4, 9,
    // 14, 19, 24, 29.
    MeshPointOrder(2, 1, false, pattern, mesh, false);
    EXPECT_EQ(pattern, (std::vector<int>{4, 9, 14, 19, 24, 29}));
}

// An 80 x 20 text centred on (100, 100) spans 60..140 by 90..110; with sourceDirection 1 the sides
// swap to 90..110 by 60..140.
TEST_F(MeshFitTest, BoxModeFitsACollapsedMeshAroundItsAnchor) {
    struct Case {
        std::uint8_t direction;
        TmpRect<float> frame;
    } cases[] = {{0, {60, 90, 140, 110}}, {1, {90, 60, 110, 140}}};
    for (const Case& c : cases) {
        UnitMesh* m = NewCollapsed(1, 1, {100, 100});
        m->SetAttr(NewText(80, 20), 0);
        m->crct = 1;
        m->alignU = m->alignV = 0.5f;
        m->scaleX = m->scaleY = 1.0f;
        m->sourceDirection = c.direction;
        // Passing true asks for an undo record, which the test owns and flips at the end.
        std::unique_ptr<Undo> undo(m->FitToText(true, 0, false, 0, 0));
        ASSERT_NE(undo, nullptr);
        const TmpRect<float>& f = c.frame;
        ExpectNear(At(*m, 0), {f.x1, f.y1});
        ExpectNear(At(*m, 2), {f.x2, f.y2});
        // The far anchor of the single cell coincides with corner 2.
        ExpectNear(At(*m, m->NodeIndex(1, 1, UnitMesh::Anchor)), {f.x2, f.y2});
        const float w = f.x2 - f.x1;
        const float h = f.y2 - f.y1;
        // Handles land a third of the way along each side; with w = 80 the top-left right handle
        // is at x = 60 + 80 / 3.
        ExpectNear(At(*m, m->NodeIndex(0, 0, UnitMesh::RightHandle)), {f.x1 + w / 3, f.y1});
        ExpectNear(At(*m, m->NodeIndex(0, 0, UnitMesh::DownHandle)), {f.x1, f.y1 + h / 3});
        // Flipping puts the collapsed points back at (100, 100).
        undo->Flip();
        ExpectNear(At(*m, 2), {100, 100});
    }
}

// Before the fit the point at u 0.25, v 0.5 lies between (20, 10) on the top edge and (30, 30) on
// the bottom edge, so at (25, 20); the fit must keep it there while resizing the edges.
TEST_F(MeshFitTest, BoxModeKeepsShearAndTheAnchorPoint) {
    UnitMesh* m = NewCollapsed(2, 1, {0, 0});
    const FPoint sheared[4] = {{10, 10}, {50, 10}, {60, 30}, {20, 30}};
    for (int i = 0; i < 4; ++i) m->GetPoint(i)->position = sheared[i];
    // The grid at the fractions of the sheared frame.
    m->GetPoint(m->NodeIndex(0, 1, UnitMesh::Anchor))->position = {30, 10};
    m->GetPoint(m->NodeIndex(1, 1, UnitMesh::Anchor))->position = {40, 30};
    m->SetAttr(NewText(100, 40), 0);
    m->crct = 1;
    m->alignU = 0.25f;
    m->alignV = 0.5f;
    FPoint before{};
    ASSERT_TRUE(m->GetAlignPoint(before, 0, false, 0, 0));
    // The result is deleted whether or not a record comes back.
    delete m->FitToText(false, 0, false, 0, 0);
    FPoint after{};
    ASSERT_TRUE(m->GetAlignPoint(after, 0, false, 0, 0));
    ExpectNear(after, before);
    const FPoint tl = At(*m, 0);
    const FPoint tr = At(*m, 1);
    const FPoint bl = At(*m, 3);
    // The top edge grows from 40 to the text width 100, and the side from about 22.4 (the square
    // root of 500) to the text height 40.
    EXPECT_NEAR(std::hypot(tr.x - tl.x, tr.y - tl.y), 100.0f, 1e-3f);
    EXPECT_NEAR(std::hypot(bl.x - tl.x, bl.y - tl.y), 40.0f, 1e-3f);
    // The side keeps its slant (dx/dy = 10/20).
    EXPECT_NEAR((bl.x - tl.x) / (bl.y - tl.y), 0.5f, 1e-4f);
    // The middle anchor stays half-way along the top edge.
    ExpectNear(At(*m, m->NodeIndex(0, 1, UnitMesh::Anchor)), {(tl.x + tr.x) / 2, (tl.y + tr.y) / 2}, 1e-2f);
}

TEST_F(MeshFitTest, PathModeLaysTheGridOnArcs) {
    // The layer centre is the arc centre; the collapsed mesh sits 100 above it.
    layer.hasCentre = 1;
    layer.centre = {0, 0};
    UnitMesh* m = NewCollapsed(4, 1, {0, -100});
    m->SetAttr(NewText(100, 20), 0);
    m->crct = 1;
    m->pathMode = 1;
    m->alignU = 0.5f;
    // With alignV at 1 the reference lies on the inner circle, so the 20-high text reaches out to
    // radius 120.
    m->alignV = 1.0f;
    delete m->FitToText(false, 0, false, 0, 0);
    // Reference point (0, -100) at v = 1: inner radius 100, outer 120.
    for (int j = 0; j <= 4; ++j) {
        const FPoint outer = At(*m, m->NodeIndex(0, j, UnitMesh::Anchor));
        const FPoint inner = At(*m, m->NodeIndex(1, j, UnitMesh::Anchor));
        EXPECT_NEAR(std::hypot(outer.x, outer.y), 120.0f, 0.05f);
        EXPECT_NEAR(std::hypot(inner.x, inner.y), 100.0f, 0.05f);
    }
    // The arc is W / J long on the outer circle, centred on the top.
    const FPoint first = At(*m, m->NodeIndex(0, 0, UnitMesh::Anchor));
    const FPoint last = At(*m, m->NodeIndex(0, 4, UnitMesh::Anchor));
    const float angle = std::atan2(last.y, last.x) - std::atan2(first.y, first.x);
    // A width of 100 laid on radius 120 gives 0.833 radians between the first and the last column.
    EXPECT_NEAR(angle, 100.0f / 120.0f, 1e-3f);
    EXPECT_NEAR(first.x, -last.x, 1e-2f);

    // An angle beyond a full turn is capped at one.
    m->arcAngle = 400;
    // The second fit starts from the already spread mesh; with the sweep capped at a full turn,
    // the first and last columns meet.
    delete m->FitToText(false, 0, false, 0, 0);
    const FPoint a = At(*m, m->NodeIndex(0, 0, UnitMesh::Anchor));
    const FPoint b = At(*m, m->NodeIndex(0, 4, UnitMesh::Anchor));
    ExpectNear(a, b, 0.05f);
}

// An empty text whose reference is the centre gives a zero radius; FitToText returns no record and
// every point stays on (50, 50).
TEST_F(MeshFitTest, PathModeLeavesAnEmptyTextOnTheCentreAlone) {
    layer.hasCentre = 1;
    layer.centre = {50, 50};
    UnitMesh* m = NewCollapsed(4, 1, {50, 50});
    m->SetAttr(NewText(0, 0), 0);
    m->crct = 1;
    m->pathMode = 1;
    EXPECT_EQ(m->FitToText(true, 0, false, 0, 0), nullptr);
    // Slots that were never filled return null and are skipped.
    for (int i = 0; i < m->PointCount(); ++i)
        if (Pt* p = m->GetPoint(i)) {
            EXPECT_EQ(p->position.x, 50.0f);
            EXPECT_EQ(p->position.y, 50.0f);
        }
}

TEST_F(MeshFitTest, PatternsRoundTripAndTurnWithVerticalText) {
    UnitMesh* m = NewCollapsed(2, 2, {0, 0});
    const FPoint frame[4] = {{0, 0}, {100, 0}, {100, 100}, {0, 100}};
    for (int i = 0; i < 4; ++i) m->GetPoint(i)->position = frame[i];
    // A relative 2 x 2 pattern: anchors on a lattice, handles near them.
    std::vector<FPoint> pattern(static_cast<std::size_t>(3 * 3 * 5));
    for (int i = 0; i <= 2; ++i)
        for (int j = 0; j <= 2; ++j)
            for (int part = 0; part < 5; ++part)
                pattern[static_cast<std::size_t>(5 * (i * 3 + j) + part)] = {j * 0.5f + part * 0.01f, i * 0.5f};
    // The last argument true asks for a record; relative coordinates are scaled into the 100 x 100
    // frame.
    std::unique_ptr<UndoAry> undo(m->ApplyPattern(2, 2, pattern.data(), false, false, false, true, true));
    ASSERT_NE(undo, nullptr);
    // Node (1, 2) at pattern (1, 0.5) becomes (100, 50).
    ExpectNear(At(*m, m->NodeIndex(1, 2, UnitMesh::Anchor)), {100, 50});
    std::vector<FPoint> captured;
    // 9 anchors plus 24 handles: each of the 3 rows and 3 columns has 2 segments with 2 handles
    // apiece.
    EXPECT_EQ(m->CapturePattern(captured, false, false), 3 * 3 + 2 * 3 * 2 * 2);
    for (int i = 0; i <= 2; ++i)
        for (int j = 0; j <= 2; ++j) {
            const std::size_t k = static_cast<std::size_t>(5 * (i * 3 + j));
            // Only the anchor entries are compared.
            ExpectNear(captured[k], pattern[k]);
        }
    // Undo returns the anchor to the collapsed origin.
    undo->Flip();
    ExpectNear(At(*m, m->NodeIndex(1, 2, UnitMesh::Anchor)), {0, 0});

    // Vertical text: pattern node (0, 0) lands on mesh node (0, 2), (2, 0) on (0, 0).
    m->SetAttr(NewText(10, 10, 4), 0);
    // The fourth argument true turns the pattern; the last false applies it without undo.
    delete m->ApplyPattern(2, 2, pattern.data(), true, false, false, true, false);
    ExpectNear(At(*m, m->NodeIndex(0, 2, UnitMesh::Anchor)), {100, 0});
    ExpectNear(At(*m, m->NodeIndex(0, 0, UnitMesh::Anchor)), {0, 0});
    // Pattern node (0, 2) is at (1, 0): mesh node (2, 2), turned to (1, 1).
    ExpectNear(At(*m, m->NodeIndex(2, 2, UnitMesh::Anchor)), {100, 100});
    // Capturing turned gives the same count and turns back, so entry 10, node (0, 2), matches the
    // pattern.
    EXPECT_EQ(m->CapturePattern(captured, true, false), 3 * 3 + 2 * 3 * 2 * 2);
    ExpectNear(captured[5 * 2], pattern[5 * 2]);

    // Without all frame corners nothing is done.
    delete m->SetPoint(1, nullptr, false);
    EXPECT_EQ(m->ApplyPattern(1, 1, nullptr, false, false, false, true, true), nullptr);
    EXPECT_EQ(m->CapturePattern(captured, false, false), 0);
}

// The grid's old points leave the layer with the pattern and its new points
// enter it, both as undo steps that redo and undo cleanly.
TEST_F(MeshFitTest, ApplyPatternMovesPointsInAndOutOfTheLayerWithUndo) {
    UnitMesh* m = NewCollapsed(1, 1, {0, 0});
    const FPoint frame[4] = {{0, 0}, {100, 0}, {100, 50}, {0, 50}};
    for (int i = 0; i < 4; ++i) m->GetPoint(i)->position = frame[i];
    // Counted once the mesh and its 16 points are already in the layer.
    const int before = layer.ObjectCount();
    std::vector<Pt*> oldGrid;
    for (int i = 4; i < m->PointCount(); ++i)
        if (Pt* p = m->GetPoint(i)) oldGrid.push_back(p);
    // Slots from 4 on hold the 4 anchors and 8 handles of the collapsed 1 x 1 grid.
    ASSERT_EQ(oldGrid.size(), 4u + 8u);

    // A 2 x 1 relative pattern without handles: anchors only.
    std::vector<FPoint> pattern(static_cast<std::size_t>(3 * 2 * 5));
    for (int i = 0; i <= 1; ++i)
        for (int j = 0; j <= 2; ++j) pattern[static_cast<std::size_t>(5 * (i * 3 + j))] = {j * 0.5f, i * 1.0f};
    std::unique_ptr<UndoAry> undo(m->ApplyPattern(2, 1, pattern.data(), false, false, false, false, true));
    ASSERT_NE(undo, nullptr);
    // Walks the layer's list, so membership is checked for each point rather than inferred from
    // the count.
    auto inLayer = [&](const Base* b) {
        for (Base* o = layer.First(); o; o = layer.After(o))
            if (o == b) return true;
        return false;
    };
    // The 12 old grid points leave and the 6 new anchors enter.
    EXPECT_EQ(layer.ObjectCount(), before - 12 + 6);
    for (Pt* p : oldGrid) EXPECT_FALSE(inLayer(p));
    for (int i = 0; i <= 1; ++i)
        for (int j = 0; j <= 2; ++j) {
            Pt* p = m->NodePoint(i, j, UnitMesh::Anchor);
            ASSERT_NE(p, nullptr);
            EXPECT_TRUE(inLayer(p));
            // Relative (0.5j, i) in the 100 x 50 frame gives (50j, 50i).
            ExpectNear(p->GetPosition(0), {j * 50.0f, i * 50.0f});
        }

    undo->Flip();  // undo
    EXPECT_EQ(layer.ObjectCount(), before);
    EXPECT_EQ(m->columns, 1);
    for (Pt* p : oldGrid) EXPECT_TRUE(inLayer(p));
    std::vector<Pt*> restored;
    for (int i = 4; i < m->PointCount(); ++i)
        if (Pt* p = m->GetPoint(i)) restored.push_back(p);
    // The old points return to their own slots in their old order, each referenced once, by the
    // mesh.
    EXPECT_EQ(restored, oldGrid);
    for (Pt* p : oldGrid) EXPECT_EQ(p->ReferrerCount(), 1);
    undo->Flip();  // redo
    EXPECT_EQ(layer.ObjectCount(), before - 12 + 6);
    // Redo puts node (0, 2), relative (1, 0), on the frame's top-right corner (100, 0).
    ExpectNear(m->NodePoint(0, 2, UnitMesh::Anchor)->GetPosition(0), {100, 0});
    undo->Flip();  // undone again: dropping the record frees the new points
    undo.reset();
    EXPECT_EQ(layer.ObjectCount(), before);

    // Without undo the old points are destroyed at once.
    delete m->ApplyPattern(2, 1, pattern.data(), false, false, false, false, false);
    EXPECT_EQ(layer.ObjectCount(), before - 12 + 6);
}

TEST_F(MeshFitTest, ReadingRepairsTheTextAnchor) {
    // Each row gives the alignU and alignV expected after a copy for one text alignment, text
    // direction and sourceDirection; a 0.3 or 0.7 there means that value came through unchanged.
    struct Case {
        std::int32_t alignment;
        std::int32_t direction;
        std::uint8_t source;
        float u, v;
    } cases[] = {
        {1, AttrString::DirectionHorizontal, 0, 0.5f, 0.7f},
        {2, AttrString::DirectionHorizontal, 1, 0.3f, 1.0f},
        {2, AttrString::DirectionHorizontal, 2, 0.0f, 0.7f},
        {0, AttrString::DirectionHorizontal, 3, 0.3f, 1.0f},
        {2, 4, 0, 0.3f, 1.0f},
        {2, 4, 1, 0.0f, 0.7f},
        {2, 4, 3, 1.0f, 0.7f},
        {7, AttrString::DirectionHorizontal, 0, 0.0f, 0.7f},
    };
    // The clone below goes through the installed codec.
    InstallVectorCodec();
    for (const Case& c : cases) {
        Basis source;
        auto* text = new AttrString(c.alignment, c.direction);
        source.Insert(text);
        auto* mesh = new UnitMesh(1, 1, &source);
        source.Insert(mesh);
        mesh->SetAttr(text, 0);
        mesh->alignU = 0.3f;
        mesh->alignV = 0.7f;
        mesh->sourceDirection = c.source;
        std::unique_ptr<Basis> read;
        try {
            // The whole layer is cloned; an Err thrown while copying fails the test with its code.
            read.reset(static_cast<Basis*>(source.Clone()));
        } catch (Err e) {
            FAIL() << static_cast<int>(e);
        }
        UnitMesh* back = nullptr;
        // The copied layer is a ring through next that ends back at its head; the last mesh found
        // is kept.
        for (auto* k = read->next; k && k != read.get(); k = k->next)
            if (static_cast<Base*>(k)->Kind() == KindUnitMesh) back = static_cast<UnitMesh*>(static_cast<Base*>(k));
        ASSERT_NE(back, nullptr);
        EXPECT_FLOAT_EQ(back->alignU, c.u) << c.alignment << "/" << c.direction << "/" << int(c.source);
        EXPECT_FLOAT_EQ(back->alignV, c.v) << c.alignment << "/" << c.direction << "/" << int(c.source);
    }
}

TEST_F(MeshFitTest, BoundsCoverTheMeshFittedToTheAlternateText) {
    InstallVectorCodec();
    UnitMesh* m = NewCollapsed(1, 1, {100, 100});
    AttrString* text = NewText(10, 10);
    m->SetAttr(text, 0);
    m->crct = 1;
    // This fit spans (100, 100) to (110, 110), as the final check confirms.
    delete m->FitToText(false, 0, false, 0, 0);
    const TmpRect<float> plain = m->ComputeBounds();
    // The copy is measured anew; give it a size layout that makes it wide.
    const TextSizeLayout saved = InstalledTextSizeLayout();
    InstalledTextSizeLayout() = [](AttrString&, RenderStrokeForCalcDimension& r) {
        r.BeginLine(0, TmpRect<float>(), 300, 10, 0, 10, 0);
    };
    // Setting the alternate text makes ComputeBounds measure a copy with that layout.
    text->SetAlternateText("ABC");
    const TmpRect<float> wide = m->ComputeBounds();
    // Restored before any check, so later tests see the saved layout.
    InstalledTextSizeLayout() = saved;
    EXPECT_GE(wide.x2 - wide.x1, 300.0f);
    EXPECT_LT(plain.x2 - plain.x1, 300.0f);
    // The mesh and its text are as they were.
    EXPECT_EQ(m->GetAttribute(0), text);
    ExpectNear(At(*m, 2), {110, 110});
}

}  // namespace
}  // namespace VQ::FStroke
