#pragma once
// Screen-only marks that show how the selected vector objects are built: a
// marker on a point, a line from a handle to its point, a Bezier curve along
// a text's path. A guide refers to what it shows and owns the outline shape
// the drawing context draws; views compare guides to find what to redraw.

#include <cstdint>

#include "engine/core/geometry.h"
#include "engine/vector/gstroke.h"

namespace VQ::FStroke {

class Pt;
class Unit;

class Guide {
public:
    enum : std::int32_t { KindPt = 1, KindBez = 2, KindLine = 3 };

    Guide() = default;
    Guide(const Guide&) = delete;
    Guide& operator=(const Guide&) = delete;
    virtual ~Guide() { delete shape; }
    virtual std::int32_t Kind() const = 0;
    // Both show the same thing at the same place (positions compared exactly).
    virtual bool IsSame(const Guide& other) const = 0;
    // A fresh guide of the same kind; point guides read their points anew.
    virtual Guide* Clone() const = 0;
    // Hands the shape to the caller.
    GStroke* ReleaseShape() {
        GStroke* s = shape;
        shape = nullptr;
        return s;
    }

    GStroke* shape = nullptr;
};

// A fixed-size square marker on a point; flag is the marker's fill.
class GuidePt : public Guide {
public:
    GuidePt(Pt* point, std::uint8_t flag);
    std::int32_t Kind() const override { return KindPt; }
    bool IsSame(const Guide& other) const override;
    Guide* Clone() const override;

    TmpPoint<float> position;
    Pt* point = nullptr;
    std::uint8_t flag = 0;
};

// A line between two points.
class GuideLine : public Guide {
public:
    GuideLine(Pt* first, Pt* second);
    std::int32_t Kind() const override { return KindLine; }
    bool IsSame(const Guide& other) const override;
    Guide* Clone() const override;

    TmpPoint<float> start;
    TmpPoint<float> end;
    Pt* first = nullptr;
    Pt* second = nullptr;
};

// One cubic segment belonging to a unit.
class GuideBez : public Guide {
public:
    // The positions of the unit's points 0-3 (0 main, 1 provisional).
    GuideBez(Unit* unit, int which);
    GuideBez(Unit* unit, const TmpPoint<float> (&positions)[4]);
    std::int32_t Kind() const override { return KindBez; }
    bool IsSame(const Guide& other) const override;
    Guide* Clone() const override;

    TmpPoint<float> positions[4];
    Unit* unit = nullptr;

private:
    void BuildShape();
};

}  // namespace VQ::FStroke
