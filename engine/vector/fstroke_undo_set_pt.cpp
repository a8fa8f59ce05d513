/*
 * Puts the held point back without a further record, keeps the replaced one and marks the unit
 * dirty.
 */
#include "engine/vector/fstroke_undo_set_pt.h"

#include "engine/vector/fstroke_unit.h"

namespace VQ::FStroke {

void UndoSetPt::Flip() {
    if (!unit) return;
    Pt* replaced = unit->GetPoint(index);
    delete unit->SetPoint(index, point, false);
    point = replaced;
    unit->MarkDirty();
}

}  // namespace VQ::FStroke
