#pragma once
// The creation commands of the vector tools: a drag draws a rubber band and
// on release builds a rectangle, oval, polygon, star or line of Bezier
// segments in the layer as one undo step; a click places a text.

#include <cstdint>

#include "engine/core/geometry.h"
#include "engine/vector/fstroke_drafter.h"

namespace VQ {
class GStroke;
}

namespace VQ::FStroke {

// The pointer snapped to the Drafter's grid when its snap switch is on.
TmpPoint<float> SnapToGrid(const Drafter& drafter, TmpPoint<float> p);

// Rectangle family: press, drag with a rubber band, release creates.
class CmdRect : public Cmd {
public:
    explicit CmdRect(Attr* templ = nullptr) { templateAttribute = templ; }

    void ButtonDown(Owner owner, Drafter* drafter, const Point& p) override;
    void Move(Owner owner, Drafter* drafter, const Point& p) override;
    void ButtonUp(Owner owner, Drafter* drafter, const Point& p) override;
    void Cancel(Drafter*) override { busy = 0; }

    // Which Shift constraint applies: a 45-degree line, or a square.
    virtual bool IsLine() const { return false; }
    // A new rubber-band shape (the caller's).
    virtual GStroke* MakeOutline(Point start, Point end) const;
    // Builds the figure in the layer, selected; the units go to out.
    virtual UndoAry* CreateUnits(Drafter* drafter, Basis* layer, Point start, Point end, BaseList& out);
    virtual bool CreatesOnClick() const { return false; }

    // The start and end point after the size mode, for the pointer p.
    void AdjustForSizeMode(Point anchor, Point p, Point& start, Point& end) const;

    Point start{0, 0};
    Point end{0, 0};
    float cornerRadiusX = 0;
    float cornerRadiusY = 0;
    float width = 100.0f;
    float height = 100.0f;
    // 0 free, 1 equal sides, 2 fixed width, 3 fixed height, 4 fixed size.
    std::int32_t sizeMode = 0;
};

// Ovals (two corners or fewer), regular polygons and stars.
class CmdOval : public CmdRect {
public:
    explicit CmdOval(Attr* templ = nullptr, std::int32_t corners = 0, bool star = false)
        : CmdRect(templ), corners(corners), star(star ? 1 : 0) {}

    GStroke* MakeOutline(Point start, Point end) const override;
    UndoAry* CreateUnits(Drafter* drafter, Basis* layer, Point start, Point end, BaseList& out) override;
    // The polygon's or star's vertices; a box flat on one axis gives a flat
    // figure, a box without extent none.
    void Vertices(Point start, Point end, TmpPolygon<float>& out) const;

    std::int32_t corners;
    float innerRadius = 0.5f;
    std::uint8_t star;
};

class CmdLine : public CmdRect {
public:
    explicit CmdLine(Attr* templ = nullptr) : CmdRect(templ) {}
    bool IsLine() const override { return true; }
    GStroke* MakeOutline(Point start, Point end) const override;
    UndoAry* CreateUnits(Drafter* drafter, Basis* layer, Point start, Point end, BaseList& out) override;
};

// A click asks the host for a text and places it at the pointer.
class CmdString2 : public Cmd {
public:
    void ButtonDown(Owner, Drafter*, const Point&) override { busy = 1; }
    void ButtonUp(Owner owner, Drafter* drafter, const Point& p) override;
    // The undo of a new text at the point, or null when the host gave none.
    UndoAry* CreateText(Drafter* drafter, Basis* layer, Point p);
};

}  // namespace VQ::FStroke
