/*
 * Out-of-line members of the engine's vector edit context. It unhooks itself from the vector
 * layer, files vector undo as one engine undo group, and turns value kinds and cursor kinds into
 * engine info records and cursor ids.
 */
#include "engine/tools/drafter.h"

#include <memory>

#include "engine/tools/status_info.h"
#include "engine/vector/fstroke_basis.h"
#include "engine/vector/undo_path.h"

namespace VQ {

Pinsel::Drafter::~Drafter() {
    // Clears the layer's listener only while it still points at this context.
    if (layer && layer->listener == this) layer->listener = nullptr;
    layer = nullptr;
}

void Pinsel::Drafter::PushUndo(Owner owner, FStroke::UndoAry* vectorUndo) {
    if (!vectorUndo) return;
    auto record = std::make_unique<FBitmap::UndoPath>(vectorUndo);
    engine->BeginUndoGroup(owner);
    engine->AddUndo(record.release());
    engine->EndUndoGroup(true);
}

void Pinsel::Drafter::PostValue(int kind, float a, float b) {
    switch (kind) {
        case InfoKindDist: engine->PostInfo(new InfoDist(a, b)); break;
        case InfoKindRate: engine->PostInfo(new InfoRate(a, b)); break;
        case InfoKindDegree: engine->PostInfo(new InfoDegree(a)); break;
        case InfoKindR: engine->PostInfo(new InfoR(a)); break;
        default: break;
    }
}

void Pinsel::Drafter::SetCursorKind(int kind) {
    // Kinds 2 to 9 map in order, so kind 5 gives 1026 + 3 = 1029; kinds outside 0 to 9 leave the
    // slot as it was.
    if (kind == 0 || kind == 1) {
        engine->cursorSlots[1] = 0;
    } else if (kind >= 2 && kind <= 9) {
        engine->cursorSlots[1] = kFirstVectorCursor + (kind - 2);
    }
}

}  // namespace VQ
