#pragma once
// The fan tool's creation command: a click fixes the start, a second press
// the end, and dragging bends the segment into the arc through both that
// bulges toward the pointer. On release the arc becomes an open path of
// cubic segments, one per quarter circle or part of one, as one undo step.
// It lives with the tool engine, whose arc through three points it uses.

#include <cstdint>

#include "engine/core/array.h"
#include "engine/core/geometry.h"
#include "engine/vector/fstroke_drafter.h"

namespace VQ {
class GStroke;
}

namespace VQ::FStroke {

class CmdFan2 : public Cmd {
public:
    enum State : std::int32_t { WaitStart = 1, WaitEnd = 2, Bending = 3 };

    explicit CmdFan2(Attr* templ = nullptr) { templateAttribute = templ; }

    void ButtonDown(Owner owner, Drafter* drafter, const Point& p) override;
    void ButtonUp(Owner owner, Drafter* drafter, const Point& p) override;
    void Move(Owner owner, Drafter* drafter, const Point& p) override;
    void RightButtonDown(Owner owner, Drafter* drafter, const Point& p) override;
    void Cancel(Drafter*) override;
    bool IsBusy() override { return busy != 0 || state == WaitEnd; }

    // The status bar's prompt for the gesture's next step (CP932).
    const char* Prompt() const;
    // The rubber band of the current arc (the caller's shapes).
    void MakeOutlines(Array<GStroke*>& out) const;
    // The arc through start, end and bulge; false (a straight segment) when
    // there is no circle.
    bool ComputeArc(Point a, Point b, Point v);
    // The figure's points: the start, then three per segment.
    void FigurePoints(Point a, Point b, Point v, TmpPolygon<float>& out);

    std::uint8_t mouseCaptured = 0;
    std::uint8_t hasPreviousEnd = 0;
    std::uint8_t isArc = 0;
    std::int32_t state = WaitStart;
    Point start{0, 0};
    Point end{0, 0};
    Point bulge{0, 0};
    Point centre{0, 0};
    float arcLength = 0;
    float radius = 0;
    double startAngle = 0;
    double endAngle = 0;
    struct Arc {
        Point a, b, v;
    };
    Array<Arc> finished{0, 16};

private:
    Point Constrained(const Drafter& drafter, Point p) const;
    void PostArc(Drafter* drafter);
    void Create(Owner owner, Drafter* drafter, const Arc& arc);
};

}  // namespace VQ::FStroke
