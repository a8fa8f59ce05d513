#pragma once
// Undo of a unit's point exchange: each Flip puts the held point back at its
// index and holds the one it replaced, so the same record redoes.

#include "engine/vector/fstroke_undo.h"

namespace VQ::FStroke {

class Pt;
class Unit;

class UndoSetPt : public Undo {
public:
    UndoSetPt(Unit* unit, int index, Pt* point) : unit(unit), index(index), point(point) {}
    void Flip() override;

    Unit* unit;
    int index;
    Pt* point;
};

}  // namespace VQ::FStroke
