// Nested undo groups of the engine. A nested group joins its parent only
// when it closes: records go to the innermost open group alone, so the
// parent's order is the same, and a group that stays empty never has to be
// taken out of its parent again.

#include <memory>

#include "engine/layers/undo/undo_records.h"
#include "engine/tools/pinsel.h"

namespace VQ {

int Pinsel::BeginUndoGroup(Owner owner) {
    if (groupDepth <= 0 || !outermostGroup) {
        DeleteOpenGroups();
        groupOwner = owner;
    }
    groupStack.Reserve(1);
    auto* group = new FBitmap::UndoAry;
    groupStack.Add(group);
    if (!outermostGroup) outermostGroup = group;
    groupDepth = groupStack.Count();
    return groupDepth;
}

void Pinsel::AddUndo(FBitmap::UndoBase* record) {
    if (!record || groupStack.IsEmpty()) return;
    if (auto* ary = dynamic_cast<FBitmap::UndoAry*>(record); ary && ary->Count() == 0) {
        delete ary;
        return;
    }
    groupStack[groupStack.Count() - 1]->Add(record);
}

FBitmap::UndoAry* Pinsel::EndUndoGroup(bool handOver) {
    if (groupStack.IsEmpty()) return nullptr;
    std::unique_ptr<FBitmap::UndoAry> group(groupStack[groupStack.Count() - 1]);
    groupStack.RemoveAt(groupStack.Count() - 1);
    groupDepth = groupStack.Count();
    if (group->Count() == 0) group.reset();

    if (groupStack.IsEmpty()) {
        outermostGroup = nullptr;
        groupDepth = 0;
        if (!group) return nullptr;
        group->kind = editKind;
        if (handOver) {
            PushUndo(groupOwner, this, group.release());
            return nullptr;
        }
        return group.release();
    }
    if (group && handOver) {
        groupStack[groupStack.Count() - 1]->Add(group.release());
        return nullptr;
    }
    return group.release();
}

void Pinsel::HandOverOpenGroup() {
    if (groupStack.IsEmpty()) {
        DeleteOpenGroups();
        return;
    }
    while (groupStack.Count() > 1) EndUndoGroup(true);
    EndUndoGroup(true);
}

void Pinsel::DeleteOpenGroups() {
    for (int i = groupStack.Count() - 1; i >= 0; --i) delete groupStack[i];
    groupStack.RemoveAll();
    outermostGroup = nullptr;
    groupDepth = 0;
}

}  // namespace VQ
