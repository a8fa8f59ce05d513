// Mesh patterns and fitting a keep-shape mesh to its text.

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "engine/layers/geometry/quad_mapping.h"
#include "engine/vector/fstroke_attr_string.h"
#include "engine/vector/fstroke_basis.h"
#include "engine/vector/fstroke_edit_undo.h"
#include "engine/vector/fstroke_pt.h"
#include "engine/vector/fstroke_undo_records.h"
#include "engine/vector/fstroke_unit_mesh.h"
#include "engine/vector/vector_geometry.h"

namespace VQ::FStroke {

namespace {

using FPoint = TmpPoint<float>;

// Pi for the degree conversion and the half-ring test; kTwoPi caps the arc angle.
constexpr float kMeshFitPi = 3.141592653589f;
constexpr float kTwoPi = 6.2831855f;
// The control distance of a cubic Bezier quarter circle of radius 1, 4/3 x (sqrt 2 - 1).
constexpr float kQuarterArcK = 0.5522847f;

// The text in slot 0, when it is one.
AttrString* TextOf(const UnitMesh& mesh) {
    Attr* a = mesh.GetAttribute(0);
    // The kind is checked first, so only a text yields a non-null result.
    return a && a->Kind() == KindAttrString ? dynamic_cast<AttrString*>(a) : nullptr;
}

bool HoldsVerticalText(const UnitMesh& mesh) {
    const auto* a = TextOf(mesh);
    return a && a->IsVertical();
}

Array<FPoint> QuadOf(const FPoint (&corners)[4]) {
    Array<FPoint> quad(4, 4);
    for (const FPoint& c : corners) quad.Add(c);
    return quad;
}

// Maps p, given in the unit square, into the quad in place; false when the mapping fails.
bool ForwardMap(FPoint& p, const Array<FPoint>& quad) { return QuadMapFromRect(p, TmpRect<float>(0, 0, 1, 1), quad); }

FPoint UnitOr01(FPoint d) {
    const float len = std::sqrt(d.x * d.x + d.y * d.y);
    // A zero-length vector gives (0, 1) instead of dividing by zero, so a collapsed edge still
    // yields a direction.
    if (len == 0.0f) return {0.0f, 1.0f};
    return {d.x / len, d.y / len};
}

// Rotation by angle radians about the origin.
FPoint Rotate(FPoint p, float angle) {
    const float c = std::cos(angle);
    const float s = std::sin(angle);
    return {p.x * c - p.y * s, p.x * s + p.y * c};
}

// Perpendicular distance via the cross product: a (0, 0), b (4, 0), p (1, 3) gives |1 x 0 - 3 x 4|
// / 4 = 3; a zero-length line gives the distance to a.
float DistanceFromLine(FPoint p, FPoint a, FPoint b) {
    const float dx = b.x - a.x;
    const float dy = b.y - a.y;
    const float len = std::sqrt(dx * dx + dy * dy);
    if (len == 0.0f) return std::sqrt((p.x - a.x) * (p.x - a.x) + (p.y - a.y) * (p.y - a.y));
    return std::fabs((p.x - a.x) * dy - (p.y - a.y) * dx) / len;
}

// Snapshots every distinct present point of the mesh.
UndoPtModify* SaveAllPoints(const UnitMesh& mesh) {
    // A point may fill several places, so each is saved once; the caller owns the record and flips
    // it to put every saved point back.
    auto* record = new UndoPtModify;
    std::vector<Pt*> seen;
    for (Pt* p : mesh.points) {
        if (!p || std::find(seen.begin(), seen.end(), p) != seen.end()) continue;
        seen.push_back(p);
        record->Add(p->SaveState());
    }
    return record;
}

// Rotates a set fraction of the text anchor by the source direction.
void RepairAnchor(UnitMesh& mesh, const AttrString& text) {
    // Alignment 0 maps to 0, 1 to 0.5 and 2 to 1; any other value leaves 0.
    float a = 0.0f;
    if (text.alignment == 1) a = 0.5f;
    if (text.alignment == 2) a = 1.0f;
    const bool vertical = text.IsVertical();
    // Which component of (A, B) is set: A for horizontal text, B for vertical.
    switch (mesh.sourceDirection & 3) {
        case 0:
            (vertical ? mesh.alignV : mesh.alignU) = a;
            break;
        case 1:  // (1 - B, A)
            if (vertical) mesh.alignU = 1.0f - a;
            else mesh.alignV = a;
            break;
        case 2:  // (1 - A, 1 - B)
            (vertical ? mesh.alignV : mesh.alignU) = 1.0f - a;
            break;
        default:  // (B, 1 - A)
            if (vertical) mesh.alignU = a;
            else mesh.alignV = 1.0f - a;
            break;
    }
}

// The mesh as fitted to its text's alternate text (see ComputeBounds).
bool AlternateTextBounds(UnitMesh& mesh, TmpRect<float>& out) {
    // Fits the mesh to a clone carrying the alternate text, measures it and undoes it all: notices
    // off, clone in slot 0, points saved, fit, bounds taken, points restored, text back, notices
    // back.
    AttrString* text = TextOf(mesh);
    if (!text || text->AlternateText().IsEmpty()) return false;
    Basis* layer = mesh.owner;
    const std::uint8_t notify = layer ? layer->notifyObjects : 0;
    if (layer) layer->notifyObjects = 0;
    std::unique_ptr<AttrString> copy(text->Clone());
    // The clone's character list is rebuilt from the alternate text before it is fitted.
    ListFromStyle(*copy, CharStyle(), text->AlternateText().Text(), true, nullptr);
    mesh.SetAttr(copy.get(), 0);
    std::unique_ptr<UndoPtModify> saved(SaveAllPoints(mesh));
    // Fitting with wantUndo false yields no record, so the delete frees nothing.
    delete mesh.FitToText(false, 0, false, 0.0f, 0.0f);
    TmpRect<float> r;
    for (int i = 0; i < mesh.PointCount(); ++i)
        if (Pt* p = mesh.GetPoint(i)) {
            const FPoint q = p->GetPosition(0);
            r.Union(TmpRect<float>(q.x, q.y, q.x, q.y));
        }
    // With no point present r stays invalid and the function returns false.
    if (r.IsValid()) r = copy->AdjustBounds(r);
    // Points go back before the original text, and the text goes back before the clone is
    // destroyed at return, so the mesh does not keep a freed attribute.
    saved->Flip();
    mesh.SetAttr(text, 0);
    if (layer) layer->notifyObjects = notify;
    if (!r.IsValid()) return false;
    out = r;
    return true;
}

}  // namespace

// Walks nodes row-major in pattern terms, listing for each its anchor and, with handles, only the
// handles pointing into the grid: up, down, left, right. A 2 x 1 grid with handles lists 6 anchors
// and 14 handles.
void MeshPointOrder(int columns, int rows, bool vertical, std::vector<int>& patternOrder, std::vector<int>& meshOrder,
                    bool withHandles) {
    patternOrder.clear();
    meshOrder.clear();
    for (int i = 0; i <= rows; ++i)
        for (int j = 0; j <= columns; ++j) {
            const int a = 4 + 5 * (i * (columns + 1) + j);
            // The mesh is rows x columns when vertical: node (i, j) becomes (j, rows - i).
            const int m = vertical ? 4 + 5 * (j * (rows + 1) + (rows - i)) : a;
            auto add = [&](int patternOffset, int meshOffset) {
                patternOrder.push_back(a + patternOffset);
                meshOrder.push_back(m + (vertical ? meshOffset : patternOffset));
            };
            add(0, 0);
            if (!withHandles) continue;
            // Turning the grid turns its handles: a pattern up handle is a mesh right handle, down
            // is left, left is up and right is down.
            if (i > 0) add(UnitMesh::UpHandle, UnitMesh::RightHandle);
            if (i < rows) add(UnitMesh::DownHandle, UnitMesh::LeftHandle);
            if (j > 0) add(UnitMesh::LeftHandle, UnitMesh::UpHandle);
            if (j < columns) add(UnitMesh::RightHandle, UnitMesh::DownHandle);
        }
}

void RepairTextAnchor(UnitMesh& mesh) {
    if (const AttrString* text = TextOf(mesh)) RepairAnchor(mesh, *text);
}

void InstallMeshTextFitting() { InstalledMeshAlternateTextBounds() = AlternateTextBounds; }

int UnitMesh::CapturePattern(std::vector<FPoint>& out, bool useTextTurn, bool absolute) const {
    FPoint corners[4];
    // All four frame corners are needed even when absolute. For vertical text the pattern uses the
    // swapped sizes and MeshPointOrder gives the turned mesh index for each pattern index.
    if (GetFrameCorners(corners, 0) < 4) return 0;
    const bool vertical = useTextTurn && HoldsVerticalText(*this);
    const int c = vertical ? rows : columns;
    const int r = vertical ? columns : rows;
    std::vector<int> patternOrder;
    std::vector<int> meshOrder;
    MeshPointOrder(c, r, vertical, patternOrder, meshOrder, true);
    out.assign(static_cast<std::size_t>((columns + 1) * (rows + 1) * 5), FPoint{});
    const Array<FPoint> quad = QuadOf(corners);
    int count = 0;
    for (std::size_t k = 0; k < meshOrder.size(); ++k) {
        Pt* p = GetPoint(meshOrder[k]);
        if (!p) continue;
        FPoint q = p->GetPosition(0);
        // Relative positions are fractions of the frame; the turn (x, y) to (y, 1 - x) maps (0.2,
        // 0.7) to (0.7, 0.8), which ApplyPattern turns back.
        if (!absolute) QuadMapToUnitSquare(q, quad);
        if (vertical) q = {q.y, 1.0f - q.x};
        const std::size_t at = static_cast<std::size_t>(patternOrder[k] - 4);
        // Only indices inside out are stored and counted.
        if (at < out.size()) {
            out[at] = q;
            ++count;
        }
    }
    return count;
}

UndoAry* UnitMesh::ApplyPattern(std::int32_t newColumns, std::int32_t newRows, const FPoint* positions, bool useTextTurn,
                                bool absolute, bool includeFrame, bool withHandles, bool wantUndo) {
    FPoint corners[4];
    if (GetFrameCorners(corners, 0) < 4) return nullptr;
    // Every record goes into one UndoAry; without wantUndo it is freed at return along with what
    // it gathered, and null is returned.
    auto undo = std::make_unique<UndoAry>();
    const bool vertical = useTextTurn && HoldsVerticalText(*this);
    MarkDirty();
    if (wantUndo) undo->Add(new UndoSetDirty(this));
    // A point nothing refers to any more leaves the layer with the grid;
    // its removal record keeps it for undo.
    for (int i = (absolute && includeFrame) ? 0 : 4; i < PointCount(); ++i) {
        Pt* old = GetPoint(i);
        if (!old) continue;
        undo->Add(SetPoint(i, nullptr, wantUndo));
        // A point leaves the layer only when it belongs to this layer, is still in it, and has no
        // referrer left after SetPoint, so points other units still use stay.
        if (owner && old->owner == owner && old->inLayer && old->ReferrerCount() == 0)
            undo->Add(RemoveObject(owner, old, wantUndo, true));
    }
    // For vertical text the mesh takes the swapped size, matching the turn MeshPointOrder applies.
    if (vertical) undo->Add(ChangeDimension(newRows, newColumns, wantUndo));
    else undo->Add(ChangeDimension(newColumns, newRows, wantUndo));
    if (positions) {
        // Points belong to the layer: a mesh outside one gets none.
        auto place = [&](int index, FPoint at) {
            if (!owner) return;
            Pt* p = new Pt(owner, at);
            p->provisional = at;
            undo->Add(InsertObject(owner, p, wantUndo, true));
            undo->Add(SetPoint(index, p, wantUndo));
        };
        std::vector<int> patternOrder;
        std::vector<int> meshOrder;
        MeshPointOrder(newColumns, newRows, vertical, patternOrder, meshOrder, withHandles);
        if (absolute) {
            // Absolute positions are read from and placed at the same point index; the frame
            // corners take positions 0-3.
            if (includeFrame)
                for (int k = 0; k < 4; ++k) place(k, positions[k]);
            for (int k : patternOrder) place(k, positions[k]);
        } else {
            const Array<FPoint> quad = QuadOf(corners);
            for (std::size_t k = 0; k < patternOrder.size(); ++k) {
                // Relative positions are indexed by point index minus 4; the turn (x, y) to (1 -
                // y, x) undoes CapturePattern's.
                FPoint uv = positions[patternOrder[k] - 4];
                if (vertical) uv = {1.0f - uv.y, uv.x};
                // A position the frame cannot map is skipped, so its place stays empty.
                if (!ForwardMap(uv, quad)) continue;
                place(meshOrder[k], uv);
            }
        }
        MarkDirty();
        if (wantUndo) undo->Add(new UndoSetDirty(this));
    }
    if (!wantUndo) return nullptr;
    return undo.release();
}

Undo* UnitMesh::FitToText(bool wantUndo, int which, bool useGiven, float u, float v) {
    // Without crct nothing is fitted. The size comes from the text's extent or, with no text, from
    // a picture attribute whose size updates; any other slot-0 content gives no fit.
    if (!crct) return nullptr;
    float width = 0.0f;
    float height = 0.0f;
    if (AttrString* text = TextOf(*this)) {
        if (!text->Extent(width, height)) return nullptr;
    } else {
        // A picture's natural size: its pixels at the layer's resolution.
        Attr* picture = GetAttribute(0);
        if (!picture || picture->Kind() != KindAttrBitmap || !picture->UpdateSize()) return nullptr;
        width = picture->extentWidth;
        height = picture->extentHeight;
    }
    // A zero scale means unscaled; otherwise e.g. width 100 with scaleX 1.5 becomes 150.
    if (scaleX != 0.0f) width *= scaleX;
    if (scaleY != 0.0f) height *= scaleY;
    return FitFrameToText(width, height, nullptr, wantUndo, which, useGiven, u, v);
}

namespace {

void SetPosition(UnitMesh& mesh, int index, FPoint p, int which) {
    if (Pt* pt = mesh.GetPoint(index)) pt->SetPosition(p, which);
}

// A frame of no size: the text's box laid round its one point (or the given
// frame), the grid spread evenly over it.
void FitBoxAtPoint(UnitMesh& mesh, FPoint at0, float W, float H, float u, float v, const FPoint* frame, int which) {
    // E.g. at0 (50, 20), W 100, H 40, u 0.5, v 0 gives corners (0, 20), (100, 20), (100, 60), (0,
    // 60). Anchors sit at even fractions and handles a third of a cell toward their neighbours;
    // with a frame the same fractions are mapped into it.
    const float left = at0.x - u * W;
    const float top = at0.y - v * H;
    FPoint nc[4] = {{left, top}, {left + W, top}, {left + W, top + H}, {left, top + H}};
    if (frame)
        for (int k = 0; k < 4; ++k) nc[k] = frame[k];
    for (int k = 0; k < 4; ++k) SetPosition(mesh, k, nc[k], which);
    const Array<FPoint> quad = QuadOf(nc);
    // Node positions as fractions of the frame, mapped when a frame is given.
    auto at = [&](float fx, float fy) {
        FPoint p{left + fx * W, top + fy * H};
        if (frame) {
            p = {fx, fy};
            ForwardMap(p, quad);
        }
        return p;
    };
    const int columns = mesh.columns;
    const int rows = mesh.rows;
    const float du = 1.0f / static_cast<float>(columns);
    const float dv = 1.0f / static_cast<float>(rows);
    for (int i = 0; i <= rows; ++i)
        for (int j = 0; j <= columns; ++j) {
            const float fx = static_cast<float>(j) * du;
            const float fy = static_cast<float>(i) * dv;
            SetPosition(mesh, mesh.NodeIndex(i, j, UnitMesh::Anchor), at(fx, fy), which);
            // SetPosition skips empty places, such as handles pointing off the grid.
            SetPosition(mesh, mesh.NodeIndex(i, j, UnitMesh::UpHandle), at(fx, fy - dv / 3.0f), which);
            SetPosition(mesh, mesh.NodeIndex(i, j, UnitMesh::DownHandle), at(fx, fy + dv / 3.0f), which);
            SetPosition(mesh, mesh.NodeIndex(i, j, UnitMesh::LeftHandle), at(fx - du / 3.0f, fy), which);
            SetPosition(mesh, mesh.NodeIndex(i, j, UnitMesh::RightHandle), at(fx + du / 3.0f, fy), which);
        }
}

// New corners for a text of W x H along the frame's edges, the anchor
// fraction (u, v) staying where it was.
void CornersAlongFrame(const FPoint (&c)[4], float W, float H, float u, float v, FPoint (&nc)[4]) {
    // pTop and pBot sit at fraction u along the old top and bottom; each new edge is W long in the
    // old direction with them at the same fraction, then the sides are set H long around fraction
    // v. E.g. old rectangle (0, 0)-(10, 5), u 0.5, v 0, W 20, H 8 gives (-5, 0), (15, 0), (15, 8),
    // (-5, 8).
    const FPoint pTop = c[0] + Scaled(c[1] - c[0], u);
    const FPoint pBot = c[3] + Scaled(c[2] - c[3], u);
    const FPoint dTop = UnitOr01(c[1] - c[0]);
    const FPoint dBot = UnitOr01(c[2] - c[3]);
    const FPoint tl = pTop - Scaled(dTop, u * W);
    const FPoint tr = pTop + Scaled(dTop, (1 - u) * W);
    const FPoint bl = pBot - Scaled(dBot, u * W);
    const FPoint br = pBot + Scaled(dBot, (1 - u) * W);
    const FPoint pLeft = tl + Scaled(bl - tl, v);
    const FPoint pRight = tr + Scaled(br - tr, v);
    const FPoint dLeft = UnitOr01(bl - tl);
    const FPoint dRight = UnitOr01(br - tr);
    nc[0] = pLeft - Scaled(dLeft, v * H);
    nc[1] = pRight - Scaled(dRight, v * H);
    nc[2] = pRight + Scaled(dRight, (1 - v) * H);
    nc[3] = pLeft + Scaled(dLeft, (1 - v) * H);
}

// Moves the frame to its new corners; the grid points follow the frame.
void FitQuadFrame(UnitMesh& mesh, const FPoint (&c)[4], float W, float H, float u, float v, const FPoint* frame,
                  int which) {
    FPoint nc[4];
    // Given frame corners take the place of computed ones.
    if (frame) {
        for (int k = 0; k < 4; ++k) nc[k] = frame[k];
    } else {
        CornersAlongFrame(c, W, H, u, v, nc);
    }
    const Array<FPoint> oldQuad = QuadOf(c);
    const Array<FPoint> newQuad = QuadOf(nc);
    for (int k = 0; k < 4; ++k) SetPosition(mesh, k, nc[k], which);
    std::vector<Pt*> moved;
    for (int i = 4; i < mesh.PointCount(); ++i) {
        Pt* p = mesh.GetPoint(i);
        // A point shared by two places moves once.
        if (!p || std::find(moved.begin(), moved.end(), p) != moved.end()) continue;
        moved.push_back(p);
        FPoint q = p->GetPosition(which);
        // Each grid point keeps its fractions of the frame: mapped into the unit square of the old
        // quad, then out through the new one; a point failing either map stays where it was.
        if (QuadMapToUnitSquare(q, oldQuad) && ForwardMap(q, newQuad)) p->SetPosition(q, which);
    }
}

// The Bezier of one cell's arc on the unit circle, from angle 0.
void UnitCellArc(float a, int columns, FPoint (&arc)[4]) {
    // t is the cell's angle as a fraction of a quarter turn: an arc of pi/2 over 2 columns gives t
    // = 0.5. The quarter circle from (1, 0) to (0, 1) is split there and the first part kept.
    const float t = (a / static_cast<float>(columns)) * 4.0f / kTwoPi;
    float qx[4];
    float qy[4];
    float rx[4];
    float ry[4];
    SplitBezierAt(t, 1.0f, 1.0f, kQuarterArcK, 0.0f, qx[0], qx[1], qx[2], qx[3], rx[0], rx[1], rx[2], rx[3]);
    SplitBezierAt(t, 0.0f, kQuarterArcK, 1.0f, 1.0f, qy[0], qy[1], qy[2], qy[3], ry[0], ry[1], ry[2], ry[3]);
    for (int k = 0; k < 4; ++k) arc[k] = {qx[k], qy[k]};
}

// The ring of the arc layout: rows from the outer radius J in to R, columns
// over the angle a from the start angle s.
struct ArcRing {
    FPoint centre;
    float a;
    float s;
    float J;
    float R;
};

void LayArcGrid(UnitMesh& mesh, const ArcRing& ring, int which) {
    const int columns = mesh.columns;
    const int rows = mesh.rows;
    FPoint arc[4];
    UnitCellArc(ring.a, columns, arc);
    const FPoint centre = ring.centre;
    // Rows run from radius J at row 0 down to R at the last row in steps D; each row's cell arc is
    // scaled to its radius, turned to the start angle s, then turned one cell per column. E.g. J
    // 100, R 60, 2 rows gives radii 100, 80 and 60.
    const float D = (ring.J - ring.R) / static_cast<float>(rows);
    const float step = ring.a / static_cast<float>(columns);
    std::vector<FPoint> radial(static_cast<std::size_t>(columns + 1));
    for (int i = 0; i <= rows; ++i) {
        const float rho = ring.J - static_cast<float>(i) * D;
        FPoint q[4];
        for (int k = 0; k < 4; ++k) q[k] = Rotate(Scaled(arc[k], rho), ring.s);
        for (int j = 0; j <= columns; ++j) {
            // Radial handles are worked out on row 0 only, a third of a row step long along the
            // node's direction from the centre, and reused for the rows below, which share the
            // same angles.
            if (i == 0) radial[static_cast<std::size_t>(j)] = Scaled(UnitOr01(q[0]), D / 3.0f);
            const FPoint anchor = centre + q[0];
            const FPoint off = radial[static_cast<std::size_t>(j)];
            SetPosition(mesh, mesh.NodeIndex(i, j, UnitMesh::Anchor), anchor, which);
            // q[1] is this node's outgoing handle, q[2] the next node's incoming one.
            SetPosition(mesh, mesh.NodeIndex(i, j, UnitMesh::RightHandle), centre + q[1], which);
            if (j < columns) SetPosition(mesh, mesh.NodeIndex(i, j + 1, UnitMesh::LeftHandle), centre + q[2], which);
            // Row 0 has the largest radius, so up handles point away from the centre and down
            // handles toward it.
            SetPosition(mesh, mesh.NodeIndex(i, j, UnitMesh::UpHandle), anchor + off, which);
            SetPosition(mesh, mesh.NodeIndex(i, j, UnitMesh::DownHandle), anchor - off, which);
            for (FPoint& p : q) p = Rotate(p, step);
        }
    }
}

// The frame of an arc layout: the box round the ring's outer chord, from the
// arc's middle to its lowest corner (a half ring or more: round the centre).
void PlaceArcFrame(UnitMesh& mesh, const ArcRing& ring, int which) {
    const FPoint centre = ring.centre;
    // Missing anchors count as the centre. The top edge is the chord line through tl and tr moved
    // by g, the distance of the arc's middle M from it; the bottom edge is moved the other way by
    // h, the distance of bl.
    auto anchorAt = [&](int i, int j) {
        Pt* p = mesh.NodePoint(i, j, UnitMesh::Anchor);
        return p ? p->GetPosition(which) : centre;
    };
    FPoint tl = anchorAt(0, 0);
    FPoint tr = anchorAt(0, mesh.columns);
    FPoint bl = anchorAt(mesh.rows, 0);
    const float mid = ring.a / 2 + ring.s;
    const FPoint M = centre + Scaled(FPoint{std::cos(mid), std::sin(mid)}, ring.J);
    // From half a turn on, tl and tr are put on the line through the centre square to the middle
    // direction, and bl takes the old top-left anchor.
    if (ring.a >= kMeshFitPi) {
        bl = tl;
        const FPoint d = M - centre;
        tl = centre + FPoint{d.y, -d.x};
        tr = centre + FPoint{-d.y, d.x};
    }
    const FPoint chord = tr - tl;
    const FPoint n = UnitOr01(FPoint{-chord.y, chord.x});
    const float g = DistanceFromLine(M, tl, tr);
    const float h = DistanceFromLine(bl, tl, tr);
    SetPosition(mesh, 0, tl - Scaled(n, g), which);
    SetPosition(mesh, 1, tr - Scaled(n, g), which);
    SetPosition(mesh, 2, tr + Scaled(n, h), which);
    SetPosition(mesh, 3, tl + Scaled(n, h), which);
}

// Bends the grid round the layer's centre for a text of W x H.
UndoPtModify* FitArc(UnitMesh& mesh, float W, float H, float u, float v, bool record, int which) {
    // Nothing to bend round without an owner that has a centre.
    if (!mesh.owner || !mesh.owner->hasCentre) return nullptr;
    const FPoint centre = mesh.owner->centre;
    FPoint P = centre;
    mesh.GetReferencePoint(P, which, false, u, v);
    const FPoint toP = P - centre;
    // P is the reference point at (u, v); its distance Y puts fraction v of the text height inside
    // it. E.g. Y 150, H 40, v 0.5 gives R 130 and J 170.
    const float Y = std::sqrt(toP.x * toP.x + toP.y * toP.y);
    const float R = std::max(0.0f, Y - (1 - v) * H);
    const float J = R + H;
    // arcAngle is in degrees; 0 means the arc takes the outer length W: W 340 on J 170 spans 2
    // radians. The angle is capped at a full turn.
    float a = mesh.arcAngle * kMeshFitPi / 180.0f;
    if (mesh.arcAngle == 0.0f) {
        // An empty text on the centre has no radius to bend round.
        if (J == 0.0f) return nullptr;
        a = W / J;
    }
    a = std::min(a, kTwoPi);
    // A non-finite angle or radius stops before any point is saved or moved.
    if (!std::isfinite(a) || !std::isfinite(J)) return nullptr;

    std::unique_ptr<UndoPtModify> undo(record ? SaveAllPoints(mesh) : nullptr);
    FPoint T = centre;
    mesh.GetReferencePoint(T, which, false, u, 0.0f);
    const FPoint toT = T - centre;
    // The start angle puts fraction u of the arc at the top reference point: with a 2 and u 0.5
    // the arc starts 1 radian before it. A reference point on the centre counts as angle 0.
    const float s = ((toT.x == 0.0f && toT.y == 0.0f) ? 0.0f : std::atan2(toT.y, toT.x)) - a * u;
    const ArcRing ring{centre, a, s, J, R};
    LayArcGrid(mesh, ring, which);
    PlaceArcFrame(mesh, ring, which);
    return undo.release();
}

}  // namespace

UndoPtModify* UnitMesh::FitFrameToText(float width, float height, const FPoint* frame, bool wantUndo, int which,
                                       bool useGiven, float u, float v) {
    // Without given values the stored alignment fractions are used.
    if (!useGiven) {
        u = alignU;
        v = alignV;
    }
    float W = width;
    float H = height;
    // An odd source direction is a quarter turn, so width and height swap.
    if (sourceDirection & 1) std::swap(W, H);
    // Undo is recorded only for position 0.
    const bool record = wantUndo && which == 0;
    if (!std::isfinite(W) || !std::isfinite(H) || !std::isfinite(u) || !std::isfinite(v)) return nullptr;
    if (pathMode) return FitArc(*this, W, H, u, v, record, which);

    FPoint c[4];
    if (GetFrameCorners(c, which) < 4) return nullptr;
    std::unique_ptr<UndoPtModify> undo(record ? SaveAllPoints(*this) : nullptr);
    // Corners 0 and 2 coinciding mean a frame of no size, laid out afresh round that point;
    // otherwise the existing frame is moved and the grid carried along.
    if (c[0].x == c[2].x && c[0].y == c[2].y) FitBoxAtPoint(*this, c[0], W, H, u, v, frame, which);
    else FitQuadFrame(*this, c, W, H, u, v, frame, which);
    return undo.release();
}

}  // namespace VQ::FStroke
