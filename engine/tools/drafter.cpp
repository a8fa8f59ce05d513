#include "engine/tools/drafter.h"

#include <memory>

#include "engine/layers/undo_path.h"

namespace VQ {

void Pinsel::Drafter::PushUndo(Owner owner, FStroke::UndoAry* vectorUndo) {
    if (!vectorUndo) return;
    auto record = std::make_unique<FBitmap::UndoPath>(vectorUndo);
    engine->BeginUndoGroup(owner);
    engine->AddUndo(record.release());
    engine->EndUndoGroup(true);
}

}  // namespace VQ
