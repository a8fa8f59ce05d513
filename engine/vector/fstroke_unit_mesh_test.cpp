/*
 * Tests the unit mesh on its own: point table sizes, undoable point and size changes, cloning and
 * state swapping, record writing and reading, grid geometry, hit testing, bounds, the align point,
 * and the polyline walk. A fixture builds meshes on a lattice whose handles sit a third of a cell
 * from their anchors, so expected coordinates follow from the origin (10, 20) and 30 x 12 cells.
 * Record tests assemble byte strings with the shared testing helpers and read them through a
 * memory archive, expecting ErrBadData for every malformed body. The alternate text bounds and
 * guide maker hooks are swapped in for one check and then restored.
 */
#include "engine/vector/fstroke_unit_mesh.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "engine/core/err.h"
#include "engine/vector/bezier_guide_maker.h"
#include "engine/vector/fstroke_basis.h"
#include "engine/vector/fstroke_pt.h"
#include "engine/vector/polyline_walk.h"
#include "engine/vector/testing/record_bytes.h"

namespace VQ::FStroke {
namespace fstroke_unit_mesh_test {

using namespace testing_vector;
using FPoint = TmpPoint<float>;

// A text stand-in whose glyphs reach 5 pixels beyond the points.
class TestText : public Attr {
public:
    // Reports the text kind and IsText, so the mesh treats it as text content.
    std::int32_t Kind() const override { return KindAttrString; }
    bool IsText() const override { return true; }
    // Grows a valid rectangle by 5 on each side; an invalid one passes through unchanged.
    TmpRect<float> AdjustBounds(const TmpRect<float>& r) const override {
        return r.IsValid() ? TmpRect<float>(r.x1 - 5, r.y1 - 5, r.x2 + 5, r.y2 + 5) : r;
    }
};

class UnitMeshTest : public ::testing::Test {
protected:
    Pt* NewPt(FPoint at) {
        auto* p = new Pt(&layer, at);
        layer.Insert(p);
        return p;
    }
    // A grid of W x H cells from the origin with every inner handle a third of
    // a cell from its anchor, so each patch is a plain lattice; the frame
    // corners sit on the grid's corners.
    UnitMesh* NewGrid(int columns, int rows, bool handles, FPoint origin = {10, 20}, float w = 30, float h = 12) {
        auto* mesh = new UnitMesh(columns, rows, &layer);
        layer.Insert(mesh);
        auto at = [&](int r, int c) { return FPoint(origin.x + c * w, origin.y + r * h); };
        // Corners go top-left, top-right, bottom-right, bottom-left, the order that slots 0 to 3
        // hold.
        const FPoint frame[4] = {at(0, 0), at(0, columns), at(rows, columns), at(rows, 0)};
        for (int i = 0; i < 4; ++i) delete mesh->SetPoint(i, NewPt(frame[i]), false);
        for (int r = 0; r <= rows; ++r)
            for (int c = 0; c <= columns; ++c) {
                const FPoint a = at(r, c);
                delete mesh->SetPoint(mesh->NodeIndex(r, c, UnitMesh::Anchor), NewPt(a), false);
                // Without handles only the anchors are filled and the handle slots stay null.
                if (!handles) continue;
                auto put = [&](UnitMesh::PointOffset part, FPoint d) {
                    delete mesh->SetPoint(mesh->NodeIndex(r, c, part), NewPt(a + d), false);
                };
                // With the default 30 x 12 cells, handles sit 4 above or below, or 10 left or
                // right of, their anchor.
                if (r > 0) put(UnitMesh::UpHandle, {0, -h / 3});
                if (r < rows) put(UnitMesh::DownHandle, {0, h / 3});
                if (c > 0) put(UnitMesh::LeftHandle, {-w / 3, 0});
                if (c < columns) put(UnitMesh::RightHandle, {w / 3, 0});
            }
        return mesh;
    }
    TestText* NewText() {
        auto* t = new TestText;
        layer.Insert(t);
        return t;
    }

    Basis layer;
};

// ---- size, points and undo ----

TEST(UnitMeshSize, PointCountsAndBadSizes) {
    struct Case {
        int columns, rows, points;
    } cases[] = {{1, 1, 24}, {4, 1, 54}, {3, 2, 64}};
    for (const Case& c : cases) {
        UnitMesh mesh(c.columns, c.rows, nullptr);
        EXPECT_EQ(mesh.PointCount(), c.points);
        // Two flag entries per node.
        EXPECT_EQ(mesh.nodeFlags.size(), static_cast<std::size_t>((c.columns + 1) * (c.rows + 1) * 2));
        // A new mesh holds no points, and an index past the end also gives null.
        EXPECT_EQ(mesh.GetPoint(c.points - 1), nullptr);
        EXPECT_EQ(mesh.GetPoint(c.points), nullptr);
    }
    // Zero columns, negative rows and 4096 columns are each rejected with ErrBadData.
    for (auto [columns, rows] : {std::pair{0, 1}, {1, -1}, {4096, 1}}) {
        try {
            UnitMesh bad(columns, rows, nullptr);
            ADD_FAILURE() << columns << "x" << rows;
        } catch (Err e) {
            EXPECT_EQ(e, ErrBadData);
        }
    }
}

TEST_F(UnitMeshTest, SetPointUndoesAndRedoesAndChangeDimensionKeepsTheFrame) {
    UnitMesh* mesh = NewGrid(1, 1, false);
    Pt* old = mesh->GetPoint(4);
    Pt* fresh = NewPt({0, 0});
    // Bounds are computed first, so the dirty state seen after SetPoint comes from the change.
    mesh->GetBounds();
    std::unique_ptr<Undo> undo(mesh->SetPoint(4, fresh, true));
    EXPECT_TRUE(mesh->IsDirty());
    // With undo on, the record keeps the old point, but the mesh no longer references it.
    EXPECT_EQ(old->ReferrerCount(), 0);
    // Each Flip toggles between the undone and redone states.
    undo->Flip();
    EXPECT_EQ(mesh->GetPoint(4), old);
    EXPECT_EQ(fresh->ReferrerCount(), 0);
    undo->Flip();
    EXPECT_EQ(mesh->GetPoint(4), fresh);

    // Emptied grid, then resized: the frame stays, the grid is new.
    Pt* frame[4];
    for (int i = 0; i < 4; ++i) frame[i] = mesh->GetPoint(i);
    // Slots from 4 on are cleared, so the resize starts from an empty grid.
    for (int i = 4; i < mesh->PointCount(); ++i) delete mesh->SetPoint(i, nullptr, false);
    std::unique_ptr<Undo> resize(mesh->ChangeDimension(4, 1, true));
    // 4 + 5 * 10 slots for 4 x 1.
    EXPECT_EQ(mesh->PointCount(), 54);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(mesh->GetPoint(i), frame[i]);
        EXPECT_EQ(frame[i]->ReferrerCount(), 1);
    }
    resize->Flip();
    EXPECT_EQ(mesh->columns, 1);
    EXPECT_EQ(mesh->PointCount(), 24);
    resize->Flip();
    EXPECT_EQ(mesh->columns, 4);
    // A bad size throws and leaves the current dimension in place.
    EXPECT_THROW(mesh->ChangeDimension(0, 1, false), Err);
    EXPECT_EQ(mesh->columns, 4);

    mesh->GetBounds();
    // Flipping UndoSetDirty marks the freshly measured mesh dirty again.
    UndoSetDirty dirty(mesh);
    dirty.Flip();
    EXPECT_TRUE(mesh->IsDirty());
    mesh->GetBounds();
    // A source direction of 6 is stored as 2, and the change marks the mesh dirty.
    mesh->SetSourceDirection(6);
    EXPECT_EQ(mesh->sourceDirection, 2);
    EXPECT_TRUE(mesh->IsDirty());
}

TEST_F(UnitMeshTest, CloneCopiesSettingsAndSwapStateExchangesThem) {
    UnitMesh* mesh = NewGrid(2, 1, true);
    mesh->crct = 1;
    mesh->pathMode = 1;
    mesh->scaleX = 1.5f;
    mesh->arcAngle = 90;
    mesh->alignU = 0.5f;
    mesh->sourceDirection = 3;
    mesh->reservedB = 1;
    mesh->flags = 1;
    // The clone has no owner and empty slots: settings are copied, points are not.
    std::unique_ptr<UnitMesh> copy(static_cast<UnitMesh*>(mesh->Clone()));
    EXPECT_EQ(copy->owner, nullptr);
    EXPECT_EQ(copy->columns, 2);
    EXPECT_EQ(copy->PointCount(), mesh->PointCount());
    EXPECT_EQ(copy->GetPoint(0), nullptr);
    EXPECT_TRUE(copy->GetCrct());
    EXPECT_EQ(copy->pathMode, 1);
    EXPECT_EQ(copy->scaleX, 1.5f);
    EXPECT_EQ(copy->arcAngle, 90);
    EXPECT_EQ(copy->alignU, 0.5f);
    EXPECT_EQ(copy->sourceDirection, 3);
    EXPECT_EQ(copy->reservedB, 1);
    EXPECT_EQ(copy->flags, 1);

    UnitMesh plain(1, 1, nullptr);
    // SwapState trades settings, so the mesh takes plain's defaults and plain takes the mesh's
    // values.
    mesh->SwapState(&plain);
    EXPECT_FALSE(mesh->GetCrct());
    EXPECT_EQ(mesh->sourceDirection, 0);
    EXPECT_EQ(plain.arcAngle, 90);
    EXPECT_EQ(plain.reservedB, 1);
    EXPECT_EQ(plain.columns, 1);  // the grid is not state
}

// ---- the record ----

std::unique_ptr<Basis> ReadBack(Basis& layer) {
    BuffArc arc(4096, 4096);
    layer.WriteRecord(arc);
    arc.SetPos(0);
    return std::make_unique<Basis>(arc, nullptr);
}

// Walks the layer in order and returns its first unit mesh, or null.
const UnitMesh* FirstMesh(const Basis& layer) {
    for (Base* b = layer.First(); b; b = layer.After(b))
        if (b->Kind() == KindUnitMesh) return static_cast<const UnitMesh*>(b);
    return nullptr;
}

TEST_F(UnitMeshTest, ALayerWithAMeshReadsBackWithItsGridAndSettings) {
    UnitMesh* mesh = NewGrid(3, 2, true);
    mesh->crct = 1;
    mesh->reservedA = 1;
    mesh->sourceDirection = 2;
    mesh->pathMode = 1;
    mesh->scaleY = 0.75f;
    mesh->alignV = 1;
    mesh->nodeFlags[5] = 7;
    // Anchor (1, 1) is given corner 0's point, so one point fills two slots.
    delete mesh->SetPoint(mesh->NodeIndex(1, 1, UnitMesh::Anchor), mesh->GetPoint(0), false);  // shared

    const std::unique_ptr<Basis> copy = ReadBack(layer);
    const UnitMesh* m = FirstMesh(*copy);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->columns, 3);
    EXPECT_EQ(m->rows, 2);
    EXPECT_EQ(m->crct, 1);
    EXPECT_EQ(m->reservedA, 1);
    EXPECT_EQ(m->reservedB, 0);
    EXPECT_EQ(m->sourceDirection, 2);
    EXPECT_EQ(m->pathMode, 1);
    EXPECT_EQ(m->scaleY, 0.75f);
    EXPECT_EQ(m->alignV, 1);
    EXPECT_EQ(m->nodeFlags[5], 7);
    EXPECT_EQ(m->nodeFlags[4], 1);
    for (int i = 0; i < m->PointCount(); ++i) {
        ASSERT_EQ(m->GetPoint(i) != nullptr, mesh->GetPoint(i) != nullptr) << i;
        if (m->GetPoint(i)) {
            EXPECT_EQ(m->GetPoint(i)->position, mesh->GetPoint(i)->position) << i;
        }
    }
    // Sharing survives the read: the copy has one point in both slots, with a single referrer.
    EXPECT_EQ(m->GetPoint(m->NodeIndex(1, 1, UnitMesh::Anchor)), m->GetPoint(0));
    EXPECT_EQ(m->GetPoint(0)->ReferrerCount(), 1);
    EXPECT_EQ(m->StoredPointId(0), -1);
}

// The mesh body after the unit part.
Bytes MeshBody(std::int32_t columns, std::int32_t rows, std::uint8_t flagByte, int refs, int nodeBytes) {
    Bytes b;
    PutInts(b, {columns, rows});
    b.insert(b.end(), {flagByte, 0xFF});
    for (float f : {1.0f, 2.0f, 3.0f, 0.5f, 1.0f}) PutFloat(b, f);
    PutInt(b, 123);
    for (int i = 0; i < refs; ++i) PutInt(b, i == 0 ? 9 : -1);
    b.insert(b.end(), static_cast<std::size_t>(nodeBytes), 1);
    PutInt(b, 0);
    return b;
}

// Prefixes the common part and a unit part without slot block, so the body follows these ten ints.
Bytes MeshRecord(const Bytes& body) {
    Bytes b;
    PutInts(b, {0, 0, -1, -1, 0, 0, kMarkerNone});  // common part
    PutInts(b, {-1, -1, 0});                          // unit part without slot block
    PutBytes(b, body);
    return b;
}

// Reads one mesh from the bytes through a memory archive; a bad record throws.
std::unique_ptr<UnitMesh> ReadMesh(const Bytes& b) {
    MemArc arc(static_cast<const void*>(b.data()), static_cast<std::int32_t>(b.size()));
    return std::make_unique<UnitMesh>(arc, nullptr);
}

// Returns the Err that a read throws, or 0 when reading succeeds.
int ErrOf(const Bytes& b) {
    try {
        ReadMesh(b);
    } catch (Err e) {
        return e;
    }
    return 0;
}

TEST(UnitMeshRecord, BodyBytesAndCountsTakenIn12Bits) {
    UnitMesh written(1, 1, nullptr);
    written.crct = 1;
    written.reservedB = 1;
    written.sourceDirection = 3;
    written.pathMode = 1;
    const Bytes bytes = Written([&](ARCBase& arc) { written.Write(arc); });
    // The written unit part takes 36 bytes before the body: two refs, the slot block and the flag
    // block.
    const std::size_t body = 36;  // unit part: two refs, slot block, flag block
    EXPECT_EQ(IntAt(bytes, body), 1);
    // The flag byte holds crct, reservedB and sourceDirection 3; pathMode is the byte after it.
    EXPECT_EQ(bytes[body + 8], 0x1 | 0x4 | 0x18);
    EXPECT_EQ(bytes[body + 9], 1);
    EXPECT_EQ(IntAt(bytes, body + 30), 0);   // reserved
    EXPECT_EQ(IntAt(bytes, body + 34), -1);  // first point reference
    // Body size: 34 bytes up to the point references, 24 references of 4 bytes, 8 node flag bytes
    // and the 4-byte extension length.
    EXPECT_EQ(bytes.size(), body + 34 + 24 * 4 + 8 + 4);

    // 4097 columns are 1 in 12 bits; the body sizes its tables by that.
    const auto m = ReadMesh(MeshRecord(MeshBody(4097, 1, 0x1E, 24, 8)));
    // Only the low 12 bits of 4097 count, so the mesh is 1 x 1, and the 24 references and 8 node
    // bytes fit it exactly.
    EXPECT_EQ(m->columns, 1);
    EXPECT_EQ(m->PointCount(), 24);
    // Flag byte 0x1E leaves crct off but sets reservedA, reservedB and sourceDirection 3; the 0xFF
    // byte gives pathMode 1.
    EXPECT_EQ(m->crct, 0);
    EXPECT_EQ(m->reservedA, 1);
    EXPECT_EQ(m->reservedB, 1);
    EXPECT_EQ(m->sourceDirection, 3);
    EXPECT_EQ(m->pathMode, 1);
    EXPECT_EQ(m->arcAngle, 3.0f);
    EXPECT_EQ(m->StoredPointId(0), 9);
    EXPECT_EQ(m->StoredPointId(1), -1);

    // An extension block is skipped.
    Bytes extended = MeshBody(1, 1, 0, 24, 8);
    // The zero length is replaced by 3 followed by three bytes, which the reader passes over.
    extended.resize(extended.size() - 4);
    PutInt(extended, 3);
    extended.insert(extended.end(), {7, 7, 7});
    EXPECT_EQ(ErrOf(MeshRecord(extended)), 0);
}

TEST(UnitMeshRecord, ShortEmptyOrOversizedBodiesThrowBadData) {
    const Bytes full = MeshRecord(MeshBody(2, 1, 0, 34, 12));
    // Every cut from the body's first byte up to one byte short must throw ErrBadData.
    const std::size_t bodyStart = full.size() - MeshBody(2, 1, 0, 34, 12).size();
    for (std::size_t n = bodyStart; n < full.size(); ++n)
        EXPECT_EQ(ErrOf(Bytes(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(n))), ErrBadData) << n;

    struct Case {
        const char* what;
        Bytes body;
    } cases[] = {
        {"no columns (4096 in 12 bits)", MeshBody(4096, 1, 0, 24, 8)},
        {"no rows", MeshBody(1, 0, 0, 24, 8)},
        // 4095 x 4095 cells declare 84 million references over a few bytes.
        {"huge grid", MeshBody(4095, 4095, 0, 24, 8)},
        {"bad extension", [] {
             Bytes b = MeshBody(1, 1, 0, 24, 8);
             b.resize(b.size() - 4);
             // A negative extension length is rejected.
             PutInt(b, -1);
             return b;
         }()},
    };
    for (const Case& c : cases) EXPECT_EQ(ErrOf(MeshRecord(c.body)), ErrBadData) << c.what;
}

// ---- the grid ----

TEST_F(UnitMeshTest, GridLinesAndBoundaryFollowAnchorsAndHandles) {
    UnitMesh* mesh = NewGrid(2, 1, true);
    TmpPolygon<float> row;
    // Row 0 chains anchor, right handle, left handle, anchor and so on: 3 anchors and 4 handles
    // give 7 points from (10, 20) to (70, 20), with the first handle 10 across at (20, 20).
    mesh->GetGridLine(row, 0, false, false, 0);
    ASSERT_EQ(row.Count(), 7);
    EXPECT_EQ(row[0], FPoint(10, 20));
    EXPECT_EQ(row[1], FPoint(20, 20));
    EXPECT_EQ(row[6], FPoint(70, 20));
    TmpPolygon<float> column;
    // Column 1 lies at x = 40 from y 20 to 32; the reverse flag starts it at the bottom.
    mesh->GetGridLine(column, 1, true, true, 0);
    ASSERT_EQ(column.Count(), 4);
    EXPECT_EQ(column[0], FPoint(40, 32));  // reversed: bottom first
    EXPECT_EQ(column[3], FPoint(40, 20));
    TmpPolygon<float> none;
    // Column 3 of a 2-column mesh and row -1 are out of range and add nothing.
    mesh->GetGridLine(none, 3, true, false, 0);
    mesh->GetGridLine(none, -1, false, false, 0);
    EXPECT_TRUE(none.IsEmpty());

    TmpPolygon<float> boundary;
    boundary.Add({1, 1});  // emptied first
    // Closed outline of the grid: 7 points along the top, 3 down the right, 6 back along the
    // bottom and 3 up the left make 19, ending where it began; index 6 is top-right and 9
    // bottom-right.
    mesh->GetBoundary(boundary, 0);
    EXPECT_EQ(boundary.Count(), 19);
    EXPECT_EQ(boundary.flag, 1);
    EXPECT_EQ(boundary[0], FPoint(10, 20));
    EXPECT_EQ(boundary[18], FPoint(10, 20));
    EXPECT_EQ(boundary[6], FPoint(70, 20));
    EXPECT_EQ(boundary[9], FPoint(70, 32));

    TmpPolyPolygon<float> outline(4, 4);
    // Two row lines, then three column lines; row 1 starts at (10, 32) and column 2 has 4 points.
    EXPECT_EQ(mesh->GetOutline(outline, 0, false), nullptr);
    ASSERT_EQ(outline.Count(), 2 + 3);
    EXPECT_EQ(outline[1][0], FPoint(10, 32));
    EXPECT_EQ(outline[4].Count(), 4);
}

TEST_F(UnitMeshTest, APlainQuadGivesStraightCubicsAndASimpleQuadButNoPatches) {
    UnitMesh* mesh = NewGrid(1, 1, false);
    TmpPolygon<float> line;
    // With no handles the controls take the anchor positions, giving a straight cubic with doubled
    // ends.
    mesh->GetGridLine(line, 1, true, false, 0);
    ASSERT_EQ(line.Count(), 4);
    EXPECT_EQ(line[0], FPoint(40, 20));
    EXPECT_EQ(line[1], FPoint(40, 20));
    EXPECT_EQ(line[2], FPoint(40, 32));
    EXPECT_EQ(line[3], FPoint(40, 32));

    TmpPolygon<float> quad;
    const FPoint shift{1, 2};
    // The four frame corners moved by the shift.
    ASSERT_TRUE(mesh->GetSimpleQuad(quad, &shift));
    ASSERT_EQ(quad.Count(), 4);
    EXPECT_EQ(quad[0], FPoint(11, 22));
    EXPECT_EQ(quad[2], FPoint(41, 34));
    EXPECT_EQ(quad[3], FPoint(11, 34));
    int columns = 0;
    int rows = 0;
    // Without handles no patches are built.
    EXPECT_TRUE(mesh->BuildPatches(columns, rows, nullptr).empty());

    // A single handle is enough to make the quad no longer simple.
    delete mesh->SetPoint(mesh->NodeIndex(0, 0, UnitMesh::RightHandle), NewPt({0, 0}), false);
    EXPECT_FALSE(mesh->GetSimpleQuad(quad, nullptr));
}

TEST_F(UnitMeshTest, PatchesOfARegularGridMapItsUnitSquareLinearly) {
    UnitMesh* mesh = NewGrid(3, 2, true);
    int columns = 0;
    int rows = 0;
    const FPoint shift{-10, -20};
    // The shift moves the origin to (0, 0), so the grid spans 90 x 24; patches come row by row.
    const std::vector<MeshPatch> patches = mesh->BuildPatches(columns, rows, &shift);
    ASSERT_EQ(patches.size(), 6u);
    EXPECT_EQ(columns, 3);
    EXPECT_EQ(rows, 2);
    const MeshPatch& last = patches[5];  // row 1, column 2
    EXPECT_EQ(last.points[0], FPoint(60, 12));
    EXPECT_EQ(last.points[15], FPoint(90, 24));
    // Index 5 is the inner control at row 1, column 1 of the 4 x 4; no slot holds it, so it is
    // computed a third of a cell in from the corner, (60 + 10, 12 + 4).
    EXPECT_EQ(last.points[5], FPoint(70, 16));  // completed inner point
    for (auto [fx, fy] : {std::pair{0.5f, 0.5f}, {0.1f, 0.9f}, {1.0f, 1.0f}}) {
        float x = fx;
        float y = fy;
        // On a lattice the mapping is linear: fraction (fx, fy) lands at (90 fx, 24 fy).
        MeshPatch::MapGridPoint(patches.data(), columns, rows, x, y);
        EXPECT_NEAR(x, 90 * fx, 1e-4);
        EXPECT_NEAR(y, 24 * fy, 1e-4);
    }

    // One missing handle leaves no patches at all.
    delete mesh->SetPoint(mesh->NodeIndex(1, 2, UnitMesh::LeftHandle), nullptr, false);
    EXPECT_TRUE(mesh->BuildPatches(columns, rows, nullptr).empty());
}

// ---- hits, bounds, alignment ----

TEST_F(UnitMeshTest, ContentIsPickedInsideItsWarpedOutlineAnEmptyMeshOnItsLines) {
    UnitMesh* mesh = NewGrid(2, 1, true);
    // Without content an interior point is no hit; only grid lines are, within the tolerance.
    EXPECT_FALSE(mesh->HitFill({40, 26}));
    EXPECT_TRUE(mesh->HitOutline({40.5f, 26}, 1));  // on column line 1
    EXPECT_FALSE(mesh->HitOutline({25, 26}, 1));

    mesh->SetAttr(NewText(), 0);
    // Once text is attached, lines are not hit even with tolerance 100, but the area inside the
    // outline is.
    EXPECT_FALSE(mesh->HitOutline({40, 26}, 100));
    EXPECT_TRUE(mesh->HitFill({25, 26}));
    EXPECT_FALSE(mesh->HitFill({5, 26}));
    EXPECT_FALSE(mesh->HitFill({25, 40}));

    // Bow the top edge upward: the bulge is inside.
    for (int c : {0, 1, 2})
        for (UnitMesh::PointOffset part : {UnitMesh::LeftHandle, UnitMesh::RightHandle})
            if (Pt* p = mesh->GetPoint(mesh->NodeIndex(0, c, part))) p->position.y -= 12;
    // Raising the top handles by 12 puts them at y = 8; at x = 25 the cubic is half-way, y = 0.25
    // * 20 + 0.75 * 8 = 11, so (25, 14) is above the old edge and inside.
    EXPECT_TRUE(mesh->HitFill({25, 14}));
}

TEST_F(UnitMeshTest, BoundsCoverPointsContentAndTheFittedAlternateText) {
    UnitMesh* mesh = NewGrid(1, 1, false);
    // Without content the bounds are the points': 10..40 by 20..32.
    EXPECT_EQ(mesh->GetBounds(), TmpRect<float>(10, 20, 40, 32));
    EXPECT_TRUE(mesh->IntersectsRect({40, 32, 50, 50}));  // edges count
    EXPECT_TRUE(mesh->IntersectsRect({50, 50, 40, 32}));  // corners ordered first
    EXPECT_FALSE(mesh->IntersectsRect({41, 20, 50, 50}));

    mesh->SetAttr(NewText(), 0);
    // TestText widens the bounds by 5 on every side.
    EXPECT_EQ(mesh->GetBounds(), TmpRect<float>(5, 15, 45, 37));

    // Static, so the capture-free lambda can record which mesh asked it.
    static UnitMesh* asked = nullptr;
    const MeshAlternateTextBounds saved = InstalledMeshAlternateTextBounds();
    InstalledMeshAlternateTextBounds() = [](UnitMesh& m, TmpRect<float>& out) {
        asked = &m;
        out = TmpRect<float>(0, 0, 100, 25);
        return true;
    };
    // Marked dirty, so the next GetBounds computes afresh and consults the hook.
    mesh->MarkDirty();
    // Union of the hook's 0..100 by 0..25 and the text bounds 5..45 by 15..37.
    EXPECT_EQ(mesh->GetBounds(), TmpRect<float>(0, 0, 100, 37));
    EXPECT_EQ(asked, mesh);
    InstalledMeshAlternateTextBounds() = saved;
}

TEST_F(UnitMeshTest, AlignPointMapsTheFractionsThroughTheFrameOrBetweenTheArcs) {
    // The frame spans 0..40 by 0..20.
    UnitMesh* mesh = NewGrid(4, 1, true, {0, 0}, 10, 20);
    FPoint out{-1, -1};
    EXPECT_FALSE(mesh->GetAlignPoint(out, 0, false, 0, 0));  // crct off
    mesh->crct = 1;
    mesh->alignU = 0.5f;
    mesh->alignV = 1;
    // u 0.5 and v 1 map to the middle of the bottom edge, (20, 20).
    ASSERT_TRUE(mesh->GetAlignPoint(out, 0, false, 0, 0));
    EXPECT_NEAR(out.x, 20, 1e-4);
    EXPECT_NEAR(out.y, 20, 1e-4);
    // With the override flag, the fractions passed in replace alignU and alignV: (0.25, 0.5) gives
    // (10, 10).
    ASSERT_TRUE(mesh->GetAlignPoint(out, 0, true, 0.25f, 0.5f));
    EXPECT_NEAR(out.x, 10, 1e-4);
    EXPECT_NEAR(out.y, 10, 1e-4);

    // Path mode: between the points at fraction u along the first and last rows.
    mesh->pathMode = 1;
    // The bottom row and its horizontal handles move 10 right, so the top row's midpoint (20, 0)
    // and the bottom row's (30, 20) average to (25, 10) at v 0.5.
    for (int c = 0; c <= 4; ++c) mesh->GetPoint(mesh->NodeIndex(1, c, UnitMesh::Anchor))->position.x += 10;
    for (int c = 0; c < 4; ++c) mesh->GetPoint(mesh->NodeIndex(1, c, UnitMesh::RightHandle))->position.x += 10;
    for (int c = 1; c <= 4; ++c) mesh->GetPoint(mesh->NodeIndex(1, c, UnitMesh::LeftHandle))->position.x += 10;
    ASSERT_TRUE(mesh->GetAlignPoint(out, 0, true, 0.5f, 0.5f));
    EXPECT_NEAR(out.x, 25, 1e-3);
    EXPECT_NEAR(out.y, 10, 1e-3);

    mesh->pathMode = 0;
    // Without corner 2 the frame mapping yields no point.
    delete mesh->SetPoint(2, nullptr, false);
    EXPECT_FALSE(mesh->GetAlignPoint(out, 0, false, 0, 0));
}

TEST_F(UnitMeshTest, DrawGuideMakesOneShapePerGridLine) {
    struct Shape : GStroke {
        explicit Shape(int n) : count(n) {}
        int count;
    };
    const BezierGuideMaker saved = InstalledBezierGuideMaker();
    // Each shape records the point count of the grid line it was made from.
    InstalledBezierGuideMaker() = [](const TmpPolygon<float>& path, int) -> GStroke* { return new Shape(path.Count()); };
    UnitMesh* mesh = NewGrid(2, 1, true);
    Array<GStroke*> shapes;
    mesh->DrawGuide(shapes, 0);
    InstalledBezierGuideMaker() = saved;
    // One shape per grid line: 2 rows of 7 points and 3 columns of 4.
    ASSERT_EQ(shapes.Count(), 5);
    EXPECT_EQ(static_cast<Shape*>(shapes[0])->count, 7);
    EXPECT_EQ(static_cast<Shape*>(shapes[4])->count, 4);
    // The caller deletes the returned shapes.
    for (GStroke* s : shapes) delete s;
}

// ---- walking a polyline ----

TEST(PolylineWalk, PointAtFractionOfTheLength) {
    TmpPolygon<float> line;
    // The repeated first point adds a zero-length segment; the total length is 10 + 30 = 40.
    for (FPoint p : {FPoint(0, 0), FPoint(0, 0), FPoint(10, 0), FPoint(10, 30)}) line.Add(p);
    // 0.125 of 40 is 5 along the first edge; 0.5 is 20, that is 10 along the first edge and 10 up
    // the second at angle atan2(1, 0); fractions above 1 give the first point.
    struct Case {
        float f;
        FPoint want;
        float angle;
    } cases[] = {
        {0.0f, {0, 0}, 0},
        {0.125f, {5, 0}, 0},
        {0.5f, {10, 10}, std::atan2(1.0f, 0.0f)},
        {1.0f, {10, 30}, std::atan2(1.0f, 0.0f)},
        {1.5f, {0, 0}, 0},  // beyond the end: the first point
    };
    for (const Case& c : cases) {
        FPoint out;
        float angle = -7;
        ASSERT_TRUE(PointAtFraction(line, out, c.f, &angle)) << c.f;
        EXPECT_NEAR(out.x, c.want.x, 1e-5) << c.f;
        EXPECT_NEAR(out.y, c.want.y, 1e-5) << c.f;
        EXPECT_NEAR(angle, c.angle, 1e-6) << c.f;
    }
    // Closed, the way back counts.
    line.flag = 1;
    // The closing edge from (10, 30) back to (0, 0) is sqrt(1000) long; half the total is 10 along
    // x, then total / 2 - 10 along the second edge.
    const float total = 40 + std::sqrt(1000.0f);
    FPoint out;
    ASSERT_TRUE(PointAtFraction(line, out, 0.5f, nullptr));
    EXPECT_NEAR(out.x, 10, 1e-4);
    EXPECT_NEAR(out.y, total / 2 - 10, 1e-4);

    TmpPolygon<float> empty;
    // An empty line gives false; a single point returns that point.
    EXPECT_FALSE(PointAtFraction(empty, out, 0.5f, nullptr));
    TmpPolygon<float> one;
    one.Add({3, 4});
    ASSERT_TRUE(PointAtFraction(one, out, 0.5f, nullptr));
    EXPECT_EQ(out, FPoint(3, 4));
}

}  // namespace fstroke_unit_mesh_test
}  // namespace VQ::FStroke
