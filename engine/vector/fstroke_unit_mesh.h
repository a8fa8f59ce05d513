#pragma once
// A grid of bicubic Bezier patches that carries a text or a picture in
// attribute slot 0 and warps it onto the label. Points 0-3 are the frame
// corners (top-left, top-right, bottom-right, bottom-left); node n = row x
// (columns + 1) + column owns the five points from 4 + 5n: its anchor, then
// its up, right, down and left handles. Handles pointing off the grid stay
// empty, and a mesh without handles has anchors only.

#include <cstdint>
#include <vector>

#include "engine/core/archive.h"
#include "engine/core/array.h"
#include "engine/core/geometry.h"
#include "engine/vector/fstroke_undo.h"
#include "engine/vector/fstroke_unit.h"
#include "engine/vector/mesh_patch.h"

namespace VQ::FStroke {

class UnitMesh;
class UndoPtModify;

// Columns and rows are stored in 12 bits.
inline constexpr std::int32_t kMeshMaxCells = 4095;

// Bounds of the mesh as it would be fitted to the alternate text of the
// text in its slot 0; false when there is none. The text fitting installs
// it; while none is installed, bounds cover the current points only.
using MeshAlternateTextBounds = bool (*)(UnitMesh& mesh, TmpRect<float>& out);
inline MeshAlternateTextBounds& InstalledMeshAlternateTextBounds() {
    static MeshAlternateTextBounds bounds = nullptr;
    return bounds;
}

class UnitMesh : public Unit {
public:
    enum PointOffset : int { Anchor = 0, UpHandle = 1, RightHandle = 2, DownHandle = 3, LeftHandle = 4 };

    // An empty grid of the given size (each 1 to kMeshMaxCells, else ErrBadData).
    UnitMesh(std::int32_t columns, std::int32_t rows, Basis* owner);
    // Reads the unit part and the mesh body; bad data throws ErrBadData.
    UnitMesh(ARCBase& archive, Basis* owner);

    std::int32_t Kind() const override { return KindUnitMesh; }
    void CollectReferences(BaseList& list) override;
    // Settings only: same size, no points, name, attributes or owner.
    Base* Clone() const override;
    void Write(ARCBase& archive) override;
    void ResolveIds(const IdTable& table) override;

    bool IntersectsRect(const TmpRect<float>& rect) override;
    bool HitOutline(TmpPoint<float> point, float tolerance) override;
    bool HitFill(TmpPoint<float> point) override;
    Pt* GetPoint(int index) const override;
    Undo* SetPoint(int index, Pt* point, bool wantUndo) override;
    int PointCount() const override { return static_cast<int>(points.size()); }
    Attr* GetOutline(TmpPolyPolygon<float>& paths, int which, bool wholePath) override;
    void DrawGuide(Array<GStroke*>& shapes, int which) override;
    void SwapState(Unit* other) override;
    bool GetCrct() const override { return crct != 0; }
    void SetCrct(bool keepShape) override { crct = keepShape ? 1 : 0; }
    TmpRect<float> ComputeBounds() const override;
    bool GetAlignPoint(TmpPoint<float>& out, int which, bool useGiven, float u, float v) const override;
    std::int32_t StoredPointId(int index) const override;

    // ---- the grid ----
    static int PointCountFor(std::int32_t columns, std::int32_t rows) { return (columns + 1) * (rows + 1) * 5 + 4; }
    // The point index of a node's anchor or handle.
    int NodeIndex(int row, int column, PointOffset part) const { return 4 + 5 * (row * (columns + 1) + column) + part; }
    Pt* NodePoint(int row, int column, PointOffset part) const;
    bool HasHandles() const;
    // Frees both tables and makes them anew for the current size: no points, node bytes 1.
    void AllocateGrid();
    // Takes the new size (each 1 to kMeshMaxCells, else ErrBadData), keeping
    // the frame corners. Grid points still held are dropped as they are, so
    // callers empty the grid first.
    Undo* ChangeDimension(std::int32_t newColumns, std::int32_t newRows, bool wantUndo);
    void SetSourceDirection(std::uint8_t direction);
    // Positions of the frame corners; missing ones leave their entry. Returns how many were present.
    int GetFrameCorners(TmpPoint<float> (&out)[4], int which) const;

    // Appends the Bezier path of row index (vertical false) or column index,
    // reversed when asked; missing points are left out.
    void GetGridLine(TmpPolygon<float>& out, int index, bool vertical, bool reverse, int which) const;
    // The closed outline: row 0, last column, last row and column 0, from the
    // top-left anchor round to it.
    void GetBoundary(TmpPolygon<float>& out, int which) const;
    // columns x rows patches in row-major order from the main positions,
    // moved by the offset when given. Empty when an anchor or an inner
    // handle is missing (a 1 x 1 mesh without handles: see GetSimpleQuad).
    std::vector<MeshPatch> BuildPatches(int& outColumns, int& outRows, const TmpPoint<float>* offset) const;
    // For a 1 x 1 mesh without handles whose anchors are all present: the
    // anchors top-left, top-right, bottom-right, bottom-left (moved by the
    // offset when given). False otherwise.
    bool GetSimpleQuad(TmpPolygon<float>& out, const TmpPoint<float>* offset) const;

    // ---- patterns and text fitting ----
    // The grid's positions in pattern order, turned back a quarter turn for
    // vertical text when asked; fractions of the frame unless absolute.
    // out gets (columns + 1) x (rows + 1) x 5 entries (entry k is grid point
    // k + 4). Returns how many were stored; 0 without all frame corners.
    int CapturePattern(std::vector<TmpPoint<float>>& out, bool useTextTurn, bool absolute) const;
    // Rebuilds the grid as columns x rows (turned for vertical text when
    // asked) with new points at the positions: absolute ones indexed by
    // point index, relative ones (fractions of the frame) by point index - 4.
    // Without positions the grid is left empty. None without the frame.
    UndoAry* ApplyPattern(std::int32_t newColumns, std::int32_t newRows, const TmpPoint<float>* positions,
                          bool useTextTurn, bool absolute, bool includeFrame, bool withHandles, bool wantUndo);
    // Fits the frame to a text of the given size (box or arc layout); the
    // grid follows. The frame, when given, holds four corners to use.
    UndoPtModify* FitFrameToText(float width, float height, const TmpPoint<float>* frame, bool wantUndo, int which,
                                 bool useGiven, float u, float v);
    Undo* FitToText(bool wantUndo, int which, bool useGiven, float u, float v) override;

    std::vector<Pt*> points;
    std::vector<std::uint8_t> nodeFlags;
    std::int32_t columns = 1;
    std::int32_t rows = 1;
    float scaleX = 0.0f;
    float scaleY = 0.0f;
    float arcAngle = 0.0f;
    float alignU = 0.0f;
    float alignV = 0.0f;
    std::uint8_t crct = 0;
    std::uint8_t pathMode = 0;
    std::uint8_t sourceDirection = 0;
    std::uint8_t reservedA = 0;
    std::uint8_t reservedB = 0;

private:
    bool HasSlot0() const { return GetAttribute(0) != nullptr; }
    // The corners of a 1 x 1 mesh without handles as straight cubic lines.
    bool IsPlainQuad() const { return columns == 1 && rows == 1 && !HasHandles(); }
    void AddPosition(TmpPolygon<float>& out, int index, int which) const;

    std::vector<std::int32_t> storedPoints_;
};

Base* ReadUnitMesh(ARCBase& archive, Basis* owner);

// The point indices of a columns x rows grid in pattern order and the
// matching mesh indices; vertical, the mesh is the pattern turned a quarter
// turn (rows x columns).
void MeshPointOrder(int columns, int rows, bool vertical, std::vector<int>& patternOrder, std::vector<int>& meshOrder,
                    bool withHandles);

// Reading: sets the text anchor of a mesh carrying a text from the text's
// alignment, turned by the mesh's source direction.
void RepairTextAnchor(UnitMesh& mesh);

// Installs the bounds of meshes fitted to their alternate text.
void InstallMeshTextFitting();

// Undo of a size change: puts the held size back and holds the one it replaced.
class UndoUnitMeshChgDimension : public Undo {
public:
    UndoUnitMeshChgDimension(UnitMesh* mesh, std::int32_t columns, std::int32_t rows)
        : mesh(mesh), columns(columns), rows(rows) {}
    void Flip() override;

    UnitMesh* mesh;
    std::int32_t columns;
    std::int32_t rows;
};

// Marks the mesh dirty on undo and on redo.
class UndoSetDirty : public Undo {
public:
    explicit UndoSetDirty(UnitMesh* mesh) : mesh(mesh) {}
    void Flip() override {
        if (mesh) mesh->MarkDirty();
    }

    UnitMesh* mesh;
};

}  // namespace VQ::FStroke
