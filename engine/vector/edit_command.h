#pragma once
// The command every vector tool puts in front of the user: it selects units
// and points, moves the selection, drags segment ends, resizes by a point
// and rotates with Ctrl, showing live outlines; a press that grabs nothing
// goes to the tool's creation command. One undo group per gesture.

#include <cstdint>
#include <vector>

#include "engine/core/geometry.h"
#include "engine/vector/fstroke_drafter.h"

namespace VQ::FStroke {

class Pt;
class Unit;
class UnitBez;
class Basis;

// The creation parameters of the edit command, copied member by member.
struct CmdEdit2Param {
    std::uint8_t concentric = 0;
    std::uint8_t turnConcentric = 0;
    float angleStep = 0;
    float radiusStep = 0;
    float unused1 = 0;
    float centreX = 0;
    float centreY = 0;
    float unused2 = 0;
    float unused3 = 0;
};

class CmdEdit2 : public Cmd {
public:
    // Cursor kinds the command shows.
    enum : int { CursorPlain = 1, CursorMove = 2, CursorMovePoint = 6, CursorSegmentEnd = 7, CursorRotate = 8 };

    CmdEdit2(const CmdEdit2Param* param, Cmd* creation);

    void ButtonDown(Owner owner, Drafter* drafter, const Point& p) override;
    void ButtonUp(Owner owner, Drafter* drafter, const Point& p) override;
    void Move(Owner owner, Drafter* drafter, const Point& p) override;
    void RightButtonDown(Owner owner, Drafter* drafter, const Point& p) override;
    void RightButtonUp(Owner owner, Drafter* drafter, const Point& p) override;
    // Made current: an unfinished gesture is dropped (and its group closed).
    void Cancel(Drafter* drafter) override;
    // Another command takes over: the same, so no group stays open.
    void Deactivate(Drafter* drafter) override { Cancel(drafter); }
    bool IsBusy() override { return (creation && creation->IsBusy()) || busy != 0; }

    Point pressPoint{0, 0};
    Point lastPoint{0, 0};
    Pt* grabbed = nullptr;
    Pt* partner = nullptr;
    Unit* pressedUnit = nullptr;
    Cmd* creation = nullptr;  // not owned
    Point fixedPoint{0, 0};
    Point grabOffset{0, 0};
    float startAngle = 0;
    float rotation = 0;
    std::uint8_t pointDrag = 0;
    std::uint8_t segmentEnd = 0;
    std::uint8_t rotate = 0;
    std::uint8_t moveUnits = 0;
    std::uint8_t selectionChanged = 0;
    float fitU = 0.5f;
    float fitV = 0.5f;
    CmdEdit2Param param;
    // The units a move touches, each with the points first listed for it
    // and its reference point (used by the concentric move).
    std::vector<Unit*> editedUnits;
    std::vector<std::vector<Pt*>> unitPoints;
    std::vector<Point> unitReferences;
    Point referencePoint{0, 0};

private:
    bool AnyMode() const { return pointDrag || rotate || moveUnits; }
    // The point a press grabs, or null.
    Pt* PickPoint(Drafter* drafter, Point p) const;
    void Hover(Drafter* drafter, Point p);
    void PressOnSelection(Drafter* drafter, Point p, float tolerance);
    void StartRotate(Basis& layer, Pt* point);
    void StartSegmentEnd(UnitBez& segment, Pt* point);
    void StartResize(Basis& layer, Pt* point);
    void SelectUnitAt(Drafter* drafter, Point p, float tolerance);
    void ShowOutlines(Drafter* drafter) const;
    void DragSegmentEnd(Drafter* drafter, Point t);
    void DragResize(Drafter* drafter, Point t);
    void DragRotate(Drafter* drafter, Point t);
    void DragMove(Drafter* drafter, Point p);
    void PrepareMove(Drafter* drafter);
    void DragConcentric(Drafter* drafter, Point p);
    void ShowConcentricGuides(Drafter* drafter) const;
    void SelectAtRelease(Drafter* drafter);

    class GroupGuard;
    // The gesture's undo group is open in the Drafter.
    bool groupOpen_ = false;
};

}  // namespace VQ::FStroke
