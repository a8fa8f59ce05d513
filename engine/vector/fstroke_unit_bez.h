#pragma once
// One cubic Bezier segment of a vector layer over four points: start anchor,
// two control points, end anchor. Segments form paths through the path
// links; neighbours share the anchor where one ends and the next begins.

#include <cstdint>

#include "engine/core/archive.h"
#include "engine/core/array.h"
#include "engine/core/geometry.h"
#include "engine/vector/fstroke_unit.h"

namespace VQ::FStroke {

class UnitBez : public Unit {
public:
    enum : std::uint8_t {
        FitLoneSegment = 0x1,  // a lone straight segment grows to its text
        FitWholePath = 0x2,    // the path headed by this segment is laid out for its text
    };

    // Any point may be none; present points list the segment as a referrer.
    UnitBez(Pt* p0, Pt* p1, Pt* p2, Pt* p3, Basis* owner);
    // Reads the unit part and the segment body; bad data throws ErrBadData.
    UnitBez(ARCBase& archive, Basis* owner);

    std::int32_t Kind() const override { return KindUnitBez; }
    void CollectReferences(BaseList& list) override;
    void Reverse() override;
    // Settings only: no points, name, attributes or owner.
    Base* Clone() const override;
    void Write(ARCBase& archive) override;
    void ResolveIds(const IdTable& table) override;

    bool IntersectsRect(const TmpRect<float>& rect) override;
    bool HitOutline(TmpPoint<float> point, float tolerance) override;
    bool HitFill(TmpPoint<float> point) override;
    Pt* GetPoint(int index) const override;
    Undo* SetPoint(int index, Pt* point, bool wantUndo) override;
    int PointCount() const override { return 4; }
    Undo* FitToText(bool wantUndo, int which, bool useGiven, float u, float v) override;
    Attr* GetOutline(TmpPolyPolygon<float>& paths, int which, bool wholePath) override;
    void DrawGuide(Array<GStroke*>& shapes, int which) override;
    void CollectAttributes(BaseList& list) const override;
    void SwapState(Unit* other) override;
    std::int32_t StoredPointId(int index) const override;

    // The segment as a polyline at the main positions; empty while a point is missing.
    void Flatten(TmpPolygon<float>& out) const;
    // The main positions of the four points; false when one is missing.
    // With a rectangle, true only when their bounding box meets it (edges included).
    bool GetControlPoints(TmpPoint<float> (&out)[4], const TmpRect<float>* rect) const;
    // Point 1 on point 0 and point 2 on point 3, exactly.
    bool IsStraight(int which) const;

    Pt* points[4] = {};
    std::uint8_t reserved1 = 1;
    std::uint8_t reserved2 = 1;
    std::uint8_t arcLayout = 0;
    std::uint8_t fitLayout = FitLoneSegment;

private:
    bool HasAllPoints() const { return points[0] && points[1] && points[2] && points[3]; }
    Undo* FitLoneStraight(bool wantUndo, int which, float length, std::int32_t alignment, std::int32_t direction);
    Undo* FitPath(bool wantUndo, int which, float length, std::int32_t alignment, std::int32_t direction);

    std::int32_t storedPoints_[4] = {-1, -1, -1, -1};
    bool pointsPending_ = false;
};

Base* ReadUnitBez(ARCBase& archive, Basis* owner);

}  // namespace VQ::FStroke
