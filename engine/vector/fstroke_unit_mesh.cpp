/*
 * Keeps a grid of Bezier nodes as a flat list of shared points plus two flag bytes per node, reads
 * and writes it to an archive, and turns it into lines, a boundary, patches and hit tests. The
 * archive constructor holds point ids in storedPoints_ until ResolveIds swaps them for live
 * points, so ResolveIds must run before geometry reads the grid. SetPoint changes one place while
 * keeping the referrer link both ways and marking bounds stale; ChangeDimension and the undo
 * records go through it. GetGridLine is the base that GetBoundary, GetOutline, the hit tests and
 * GetAlignPoint build on.
 */
#include "engine/vector/fstroke_unit_mesh.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "engine/core/bezier.h"
#include "engine/layers/geometry/quad_mapping.h"
#include "engine/vector/bezier_guide_maker.h"
#include "engine/vector/fstroke_basis.h"
#include "engine/vector/fstroke_pt.h"
#include "engine/vector/fstroke_undo_set_pt.h"
#include "engine/vector/polyline_walk.h"

namespace VQ::FStroke {

namespace {

// Tolerance and depth handed to FlattenBezierPath by Flatten, which the hit tests and the
// path-mode align point use to turn Bezier lines into vertices.
constexpr float kMeshFlattenTolerance = 1.0f;
constexpr int kMeshFlattenDepth = 16;
// Masks a read size to its low 12 bits, so no read value exceeds 4095, the same bound as
// kMeshMaxCells; ValidSize then rejects 0.
constexpr std::int32_t kCellBits = 0xFFF;

// Bit layout of the flag byte that Write packs and the archive constructor unpacks: bit 0 crct,
// bits 1 and 2 reservedA and reservedB, bits 3 and 4 the source direction.
enum : std::uint8_t {
    FlagCrct = 0x1,
    FlagReservedA = 0x2,
    FlagReservedB = 0x4,
    DirectionShift = 3,
};

// Both sizes must lie in 1 to kMeshMaxCells; 0 or a negative size fails.
bool ValidSize(std::int32_t columns, std::int32_t rows) {
    return columns >= 1 && columns <= kMeshMaxCells && rows >= 1 && rows <= kMeshMaxCells;
}

// Nodes sit at cell corners, so a 2 x 3 grid has 3 x 4 = 12 nodes; the product is taken in size_t.
std::size_t NodeCount(std::int32_t columns, std::int32_t rows) {
    return static_cast<std::size_t>(columns + 1) * static_cast<std::size_t>(rows + 1);
}

// Null for a null unit or any other kind, so SwapState ignores units that are not meshes.
UnitMesh* AsMesh(Unit* unit) { return unit && unit->Kind() == KindUnitMesh ? static_cast<UnitMesh*>(unit) : nullptr; }

void Flatten(const TmpPolygon<float>& path, TmpPolygon<float>& out) {
    FlattenBezierPath(path, out, kMeshFlattenTolerance, kMeshFlattenDepth, true);
}

}  // namespace

// The size is checked before anything is stored, so a bad size throws with the grid tables unmade.
UnitMesh::UnitMesh(std::int32_t newColumns, std::int32_t newRows, Basis* owner) : Unit(owner) {
    if (!ValidSize(newColumns, newRows)) VQGlobal::Throw(ErrBadData);
    columns = newColumns;
    rows = newRows;
    AllocateGrid();
}

// Reads the fields in the order Write puts them; a change to one side must be matched on the
// other.
UnitMesh::UnitMesh(ARCBase& archive, Basis* owner) : Unit(archive, owner) {
    std::int32_t value = 0;
    archive.ReadInt(value);
    // Sizes are written as whole ints but only their low 12 bits are kept, e.g. a stored 4097
    // reads as 1.
    columns = value & kCellBits;
    archive.ReadInt(value);
    rows = value & kCellBits;
    // No operation copes with an empty grid; nothing writes one.
    if (!ValidSize(columns, rows)) VQGlobal::Throw(ErrBadData);
    std::uint8_t flagByte = 0;
    archive.ReadByte(flagByte);
    // crct keeps only bit 0, so it is 0 or 1.
    crct = flagByte & FlagCrct;
    reservedA = (flagByte & FlagReservedA) ? 1 : 0;
    reservedB = (flagByte & FlagReservedB) ? 1 : 0;
    // Two bits, giving a direction 0 to 3.
    sourceDirection = (flagByte >> DirectionShift) & 3;
    archive.ReadByte(pathMode);
    // Only the low bit is kept, so pathMode is 0 or 1 where FitFrameToText and GetAlignPoint test
    // it.
    pathMode &= 1;
    archive.ReadFloat(scaleX);
    archive.ReadFloat(scaleY);
    archive.ReadFloat(arcAngle);
    archive.ReadFloat(alignU);
    archive.ReadFloat(alignV);
    std::int32_t reserved = 0;
    // Write stores 0 here; the value is read only to move past it.
    archive.ReadInt(reserved);

    // The tables cost memory only as far as their bytes are really there.
    const std::int64_t pointBytes = std::int64_t{PointCountFor(columns, rows)} * 4;
    // Each point place takes a 4-byte reference and each node two flag bytes: a 1 x 1 mesh needs
    // 24 x 4 + 4 x 2 = 104 bytes. A negative Remaining skips the check.
    const std::int64_t nodeBytes = static_cast<std::int64_t>(NodeCount(columns, rows)) * 2;
    const std::int64_t left = archive.Remaining();
    if (left >= 0 && pointBytes + nodeBytes > left) VQGlobal::Throw(ErrBadData);
    AllocateGrid();
    // Point places stay null until ResolveIds turns these ids into points; -1 is only the fill
    // before each id is read.
    storedPoints_.assign(points.size(), -1);
    for (std::int32_t& id : storedPoints_) id = ArcReadRef(archive);
    // The node flag bytes are read in one block, two per node, straight into the table
    // AllocateGrid sized.
    archive.Read(nodeFlags.data(), static_cast<std::int32_t>(nodeFlags.size()));
    // Write ends the body with an int 0 that is not read here; SkipBlock is left to move past the
    // rest of the block.
    archive.SkipBlock();
}

Base* ReadUnitMesh(ARCBase& archive, Basis* owner) { return new UnitMesh(archive, owner); }

// Points held before are dropped without RemoveReferrer, which is why ChangeDimension takes the
// frame corners out through SetPoint first.
void UnitMesh::AllocateGrid() {
    points.assign(static_cast<std::size_t>(PointCountFor(columns, rows)), nullptr);
    nodeFlags.assign(NodeCount(columns, rows) * 2, 1);
}

// Null places are skipped.
void UnitMesh::CollectReferences(BaseList& list) {
    for (Pt* p : points)
        if (p) list.Add(p);
}

Base* UnitMesh::Clone() const {
    auto* copy = new UnitMesh(columns, rows, nullptr);
    copy->crct = crct;
    copy->pathMode = pathMode;
    copy->scaleX = scaleX;
    copy->scaleY = scaleY;
    copy->arcAngle = arcAngle;
    copy->sourceDirection = sourceDirection;
    copy->reservedA = reservedA;
    copy->reservedB = reservedB;
    copy->alignU = alignU;
    copy->alignV = alignV;
    // flags is the inherited field; the copy's grid tables stay as its constructor's AllocateGrid
    // made them.
    copy->flags = flags;
    return copy;
}

// After the unit part: both sizes, the packed flag byte, pathMode, the five floats, a reserved int
// 0, one reference per point place including null ones, the node bytes and a closing int 0.
void UnitMesh::Write(ARCBase& archive) {
    Unit::Write(archive);
    archive.WriteInt(columns);
    archive.WriteInt(rows);
    // E.g. crct 1 with source direction 2 packs as 1 | 2 << 3 = 17.
    archive.WriteByte(static_cast<std::uint8_t>((crct & 1) | (reservedA & 1) << 1 | (reservedB & 1) << 2 |
                                                (sourceDirection & 3) << DirectionShift));
    archive.WriteByte(pathMode);
    archive.WriteFloat(scaleX);
    archive.WriteFloat(scaleY);
    archive.WriteFloat(arcAngle);
    archive.WriteFloat(alignU);
    archive.WriteFloat(alignV);
    archive.WriteInt(0);
    for (const Pt* p : points) ArcWriteRef(archive, p);
    archive.Write(nodeFlags.data(), static_cast<std::int32_t>(nodeFlags.size()));
    archive.WriteInt(0);
}

void UnitMesh::ResolveIds(const IdTable& table) {
    Unit::ResolveIds(table);
    // An empty id table means the mesh was built in memory or already resolved, so a second call
    // changes nothing here.
    if (storedPoints_.empty()) return;
    // Both sizes bound the loop; the archive constructor made them equal.
    for (std::size_t i = 0; i < points.size() && i < storedPoints_.size(); ++i) {
        Base* b = table(storedPoints_[i]);
        // A stored id may name any kind; only points fill a place.
        points[i] = b && b->IsPt() ? static_cast<Pt*>(b) : nullptr;
        // A damaged point record may not list the mesh; the link must hold both ways.
        if (points[i]) points[i]->AddReferrer(this);
    }
    // Frees the id table; StoredPointId answers -1 from here on.
    storedPoints_.clear();
    storedPoints_.shrink_to_fit();
}

// Only between reading and ResolveIds does this give a real id; an index out of range gives -1.
std::int32_t UnitMesh::StoredPointId(int index) const {
    return index >= 0 && static_cast<std::size_t>(index) < storedPoints_.size()
               ? storedPoints_[static_cast<std::size_t>(index)]
               : -1;
}

Pt* UnitMesh::GetPoint(int index) const {
    return index >= 0 && static_cast<std::size_t>(index) < points.size() ? points[static_cast<std::size_t>(index)]
                                                                          : nullptr;
}

Undo* UnitMesh::SetPoint(int index, Pt* point, bool wantUndo) {
    // An index out of range changes nothing and returns no record.
    if (index < 0 || static_cast<std::size_t>(index) >= points.size()) return nullptr;
    Pt*& place = points[static_cast<std::size_t>(index)];
    // The record is made before the place changes, so it holds the point being replaced.
    Undo* record = wantUndo ? new UndoSetPt(this, index, place) : nullptr;
    Pt* old = place;
    place = point;
    // The mesh stays a referrer while another place still holds the old point.
    if (old && std::find(points.begin(), points.end(), old) == points.end()) old->RemoveReferrer(this);
    if (point) point->AddReferrer(this);
    // Bounds are marked stale on every accepted change, even when the same point is set again.
    boundsDirty = 1;
    return record;
}

Undo* UnitMesh::ChangeDimension(std::int32_t newColumns, std::int32_t newRows, bool wantUndo) {
    // The size is checked before the undo record is made, so a bad size throws with the mesh
    // untouched.
    if (!ValidSize(newColumns, newRows)) VQGlobal::Throw(ErrBadData);
    Undo* record = wantUndo ? new UndoUnitMeshChgDimension(this, columns, rows) : nullptr;
    Pt* frame[4] = {};
    // The four frame corners are taken out through SetPoint so their referrer links drop before
    // AllocateGrid clears the table; putting them back re-adds the links. E.g. a 2 x 2 mesh (49
    // places) becoming 3 x 1 gets 44 places with only 0-3 filled.
    for (int i = 0; i < 4; ++i) {
        frame[i] = points[static_cast<std::size_t>(i)];
        // With wantUndo false SetPoint returns null, so deleting its result frees nothing.
        delete SetPoint(i, nullptr, false);
    }
    columns = newColumns;
    rows = newRows;
    AllocateGrid();
    for (int i = 0; i < 4; ++i) delete SetPoint(i, frame[i], false);
    return record;
}

// Swaps the held size with the mesh's, so one record serves both undo and redo; the inner change
// makes no record of its own.
void UndoUnitMeshChgDimension::Flip() {
    if (!mesh) return;
    const std::int32_t oldColumns = mesh->columns;
    const std::int32_t oldRows = mesh->rows;
    delete mesh->ChangeDimension(columns, rows, false);
    columns = oldColumns;
    rows = oldRows;
}

void UnitMesh::SetSourceDirection(std::uint8_t direction) {
    // Only two bits are kept, and the mesh is marked dirty only when the direction really changes.
    const std::uint8_t d = direction & 3;
    if (d == sourceDirection) return;
    sourceDirection = d;
    MarkDirty();
}

int UnitMesh::GetFrameCorners(TmpPoint<float> (&out)[4], int which) const {
    int present = 0;
    for (int i = 0; i < 4; ++i)
        if (const Pt* p = GetPoint(i)) {
            out[i] = p->GetPosition(which);
            ++present;
        }
    return present;
}

Pt* UnitMesh::NodePoint(int row, int column, PointOffset part) const {
    // Node rows run 0 to rows and columns 0 to columns, so both bounds are inclusive. E.g. with 2
    // columns, node (1, 2)'s down handle is 4 + 5 x (1 x 3 + 2) + 3 = 32.
    if (row < 0 || row > rows || column < 0 || column > columns) return nullptr;
    return GetPoint(NodeIndex(row, column, part));
}

bool UnitMesh::HasHandles() const {
    // Places 4, 9, 14 and so on are anchors, since (i - 4) % 5 == 0 for them; any other filled
    // place past the frame is a handle.
    for (std::size_t i = 4; i < points.size(); ++i)
        if ((i - 4) % 5 != 0 && points[i]) return true;
    return false;
}

void UnitMesh::AddPosition(TmpPolygon<float>& out, int index, int which) const {
    if (const Pt* p = GetPoint(index)) out.Add(p->GetPosition(which));
}

void UnitMesh::GetGridLine(TmpPolygon<float>& out, int index, bool vertical, bool reverse, int which) const {
    const int last = vertical ? columns : rows;
    if (index < 0 || index > last) return;
    TmpPolygon<float> line(64, 64);
    // A plain quad has only anchors, so each side is drawn as a cubic whose control points sit on
    // its ends (a, a, b, b), giving a straight line.
    if (IsPlainQuad()) {
        const int a = vertical ? NodeIndex(0, index, Anchor) : NodeIndex(index, 0, Anchor);
        const int b = vertical ? NodeIndex(1, index, Anchor) : NodeIndex(index, 1, Anchor);
        for (int k : {a, a, b, b}) AddPosition(line, k, which);
    } else if (vertical) {
        // Down a column each node gives up handle, anchor, down handle; the first node's up handle
        // and the last node's down handle are empty and AddPosition skips them, so a 1-row column
        // yields anchor, down, up, anchor: one cubic.
        for (int r = 0; r <= rows; ++r)
            for (PointOffset part : {UpHandle, Anchor, DownHandle}) AddPosition(line, NodeIndex(r, index, part), which);
    } else {
        for (int c = 0; c <= columns; ++c)
            for (PointOffset part : {LeftHandle, Anchor, RightHandle})
                AddPosition(line, NodeIndex(index, c, part), which);
    }
    // Reversal happens on the finished line, before it is appended as a new move.
    if (reverse) ReversePoints(line);
    AppendMove(out, line);
}

void UnitMesh::GetBoundary(TmpPolygon<float>& out, int which) const {
    out.RemoveAll();
    // Each side after the first starts at the anchor the previous side ended on, so the last point
    // of each side is dropped to avoid doubled corners; the sides run top, right, bottom reversed,
    // left reversed.
    auto dropLast = [&] {
        if (!out.IsEmpty()) out.RemoveAt(out.Count() - 1);
    };
    GetGridLine(out, 0, false, false, which);
    dropLast();
    GetGridLine(out, columns, true, false, which);
    dropLast();
    GetGridLine(out, rows, false, true, which);
    dropLast();
    GetGridLine(out, 0, true, true, which);
    out.flag = 1;
}

std::vector<MeshPatch> UnitMesh::BuildPatches(int& outColumns, int& outRows, const TmpPoint<float>* offset) const {
    outColumns = columns;
    outRows = rows;
    std::vector<MeshPatch> patches(static_cast<std::size_t>(columns) * static_cast<std::size_t>(rows));
    // Control point k of a cell and where it comes from: node (row, column) offsets and the part.
    struct Source {
        int index, dr, dc;
        PointOffset part;
    };
    // kSources fills 12 of a patch's 16 control points, where point 4u + v is column u, row v of
    // the 4 x 4 net: 0-3 and 12-15 are the left and right edges, 4, 8, 7 and 11 the top and bottom
    // handles; 5, 6, 9 and 10 are left to CompleteInterior.
    static constexpr Source kSources[] = {
        {0, 0, 0, Anchor},     {1, 0, 0, DownHandle}, {2, 1, 0, UpHandle},   {3, 1, 0, Anchor},
        {12, 0, 1, Anchor},    {13, 0, 1, DownHandle}, {14, 1, 1, UpHandle}, {15, 1, 1, Anchor},
        {4, 0, 0, RightHandle}, {7, 1, 0, RightHandle}, {8, 0, 1, LeftHandle}, {11, 1, 1, LeftHandle},
    };
    for (int i = 0; i < rows; ++i)
        for (int j = 0; j < columns; ++j) {
            MeshPatch& patch = patches[static_cast<std::size_t>(i) * static_cast<std::size_t>(columns) +
                                       static_cast<std::size_t>(j)];
            for (const Source& s : kSources) {
                const Pt* p = NodePoint(i + s.dr, j + s.dc, s.part);
                // One missing point drops every patch, not only its own cell.
                if (!p) return {};
                // Patches use position 0 whatever position other calls read.
                patch.points[s.index] = p->GetPosition(0);
            }
            MeshPatch::CompleteInterior(patch);
            if (offset) MeshPatch::Offset(patch, offset->x, offset->y);
        }
    return patches;
}

bool UnitMesh::GetSimpleQuad(TmpPolygon<float>& out, const TmpPoint<float>* offset) const {
    if (!IsPlainQuad()) return false;
    const Pt* corners[4] = {NodePoint(0, 0, Anchor), NodePoint(0, 1, Anchor), NodePoint(1, 1, Anchor),
                            NodePoint(1, 0, Anchor)};
    // Any missing anchor returns false before out is cleared.
    if (std::find(std::begin(corners), std::end(corners), nullptr) != std::end(corners)) return false;
    out.RemoveAll();
    for (const Pt* p : corners) out.Add(p->GetPosition(0));
    if (offset) out.Offset(*offset);
    return true;
}

// Adds rows + 1 row lines then columns + 1 column lines as separate paths, e.g. 7 paths for 2
// columns by 3 rows, and returns the slot-0 attribute.
Attr* UnitMesh::GetOutline(TmpPolyPolygon<float>& paths, int which, bool /*wholePath*/) {
    for (int r = 0; r <= rows; ++r) {
        TmpPolygon<float> line(64, 64);
        GetGridLine(line, r, false, false, which);
        paths.Add(line);
    }
    for (int c = 0; c <= columns; ++c) {
        TmpPolygon<float> line(64, 64);
        GetGridLine(line, c, true, false, which);
        paths.Add(line);
    }
    return GetAttribute(0);
}

void UnitMesh::DrawGuide(Array<GStroke*>& shapes, int which) {
    BezierGuideMaker maker = InstalledBezierGuideMaker();
    // Nothing is drawn without an installed maker, and paths the maker turns down are skipped.
    if (!maker) return;
    TmpPolyPolygon<float> paths(8, 8);
    GetOutline(paths, which, true);
    for (const TmpPolygon<float>& path : paths)
        if (GStroke* shape = maker(path, which)) shapes.Add(shape);
}

void UnitMesh::SwapState(Unit* other) {
    // Exchanges the settings only; points, size and node bytes stay with each mesh.
    UnitMesh* mesh = AsMesh(other);
    if (!mesh) return;
    std::swap(crct, mesh->crct);
    std::swap(pathMode, mesh->pathMode);
    std::swap(scaleX, mesh->scaleX);
    std::swap(scaleY, mesh->scaleY);
    std::swap(arcAngle, mesh->arcAngle);
    std::swap(alignU, mesh->alignU);
    std::swap(alignV, mesh->alignV);
    std::swap(sourceDirection, mesh->sourceDirection);
    std::swap(reservedA, mesh->reservedA);
    std::swap(reservedB, mesh->reservedB);
    MarkDirty();
}

bool UnitMesh::IntersectsRect(const TmpRect<float>& rect) {
    const TmpRect<float> b = GetBounds();
    return b.Intersects(rect);
}

bool UnitMesh::HitOutline(TmpPoint<float> point, float tolerance) {
    // A mesh showing content is picked by its inside only.
    if (HasSlot0()) return false;
    // Only flattened vertices are tested, each against a square of side 2 x tolerance: with
    // tolerance 2 a vertex at (10, 10) is hit by (11.5, 8.5).
    TmpPolyPolygon<float> paths(8, 8);
    GetOutline(paths, 0, true);
    for (const TmpPolygon<float>& path : paths) {
        TmpPolygon<float> flat(64, 64);
        Flatten(path, flat);
        for (const TmpPoint<float>& v : flat)
            if (std::fabs(v.x - point.x) <= tolerance && std::fabs(v.y - point.y) <= tolerance) return true;
    }
    return false;
}

bool UnitMesh::HitFill(TmpPoint<float> point) {
    if (!HasSlot0()) return false;
    // The boundary at position 0 is flattened into one closed polygon and tested for containment;
    // a mesh without slot-0 content never counts as filled.
    TmpPolygon<float> boundary(64, 64);
    GetBoundary(boundary, 0);
    TmpPolygon<float> flat(256, 256);
    Flatten(boundary, flat);
    return flat.Contains(point);
}

TmpRect<float> UnitMesh::ComputeBounds() const {
    TmpRect<float> r = Unit::ComputeBounds();
    const Attr* content = GetAttribute(0);
    if (content) r = content->AdjustBounds(r);
    // Fitting to the alternate text needs the owner layer to hold back its notices.
    if (content && content->IsText() && owner)
        if (MeshAlternateTextBounds fitted = InstalledMeshAlternateTextBounds()) {
            TmpRect<float> alternate;
            // The fitting briefly swaps the attribute and moves the points before putting them
            // back, hence the const_cast.
            if (fitted(const_cast<UnitMesh&>(*this), alternate)) r.Union(alternate);
        }
    return r;
}

bool UnitMesh::GetAlignPoint(TmpPoint<float>& out, int which, bool useGiven, float u, float v) const {
    // Without crct there is no align point.
    if (!crct) return false;
    if (!useGiven) {
        u = alignU;
        v = alignV;
    }
    // Frame mode: (u, v) in the unit square is mapped onto the four frame corners, so for a
    // rectangle frame u 0.5, v 0 gives the middle of the top edge; fewer than four corners gives
    // false.
    if (!pathMode) {
        TmpPoint<float> corners[4];
        if (GetFrameCorners(corners, which) < 4) return false;
        Array<TmpPoint<float>> quad(4, 4);
        for (const TmpPoint<float>& c : corners) quad.Add(c);
        TmpPoint<float> p{u, v};
        if (!QuadMapFromRect(p, TmpRect<float>(0, 0, 1, 1), quad)) return false;
        out = p;
        return true;
    }
    // Path mode: the point at fraction u along row 0 and along the last row, then blended by v,
    // e.g. top (0, 0), bottom (0, 10), v 0.3 gives (0, 3).
    auto along = [&](int row, TmpPoint<float>& at) {
        TmpPolygon<float> line(64, 64);
        GetGridLine(line, row, false, false, which);
        TmpPolygon<float> flat(64, 64);
        Flatten(line, flat);
        return PointAtFraction(flat, at, u, nullptr);
    };
    TmpPoint<float> top;
    TmpPoint<float> bottom;
    if (!along(0, top) || !along(rows, bottom)) return false;
    out = {top.x * (1 - v) + bottom.x * v, top.y * (1 - v) + bottom.y * v};
    return true;
}

}  // namespace VQ::FStroke
