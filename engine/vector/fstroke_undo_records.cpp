/*
 * Flips for the selection, flag, point-snapshot and name records: each Flip applies the saved
 * side, keeps the current one and inverts its direction, so one record serves both undo and redo.
 */
#include "engine/vector/fstroke_undo_records.h"

#include <cstring>
#include <utility>

namespace VQ::FStroke {

void UndoActive::Flip() {
    // Both calls pass false for the undo argument, so any record they return is deleted at once;
    // the activation is exclusive, dropping other active objects.
    if (state == 1)
        delete layer->Deactivate(object, false);
    else
        delete layer->SetActive(object, false, true);
    state = state ? 0 : 1;
}

void UndoActiveAll::Flip() {
    if (state == 1) {
        delete layer->DeactivateAll(false);
    } else {
        for (Base* b : objects) delete layer->SetActive(b, false, true);
    }
    state = state ? 0 : 1;
}

void UndoUnitFlg::Flip() { std::swap(unit->flags, saved); }

UndoPtModify::~UndoPtModify() {
    for (Pt::Storage* s : storages) delete s;
}

void UndoPtModify::Flip() {
    const std::int32_t n = storages.Count();
    for (std::int32_t i = 0; i < n; ++i) storages[backward ? n - 1 - i : i]->Flip();
    backward = !backward;
}

UndoChgName::UndoChgName(Base* object, const char* savedName) : object(object) {
    // The copy includes the terminator; a null name leaves saved null, which the next Flip hands
    // to the object.
    if (savedName) {
        const std::size_t n = std::strlen(savedName) + 1;
        saved = new char[n];
        std::memcpy(saved, savedName, n);
    }
}

void UndoChgName::Flip() {
    // The object's current name becomes the saved one without a copy.
    char* current = object->name;
    object->name = saved;
    saved = current;
}

}  // namespace VQ::FStroke
