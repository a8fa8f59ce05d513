#pragma once
// Records of a child that the tool engine put into a parent: the first Undo
// takes it out again (the record then owns it), the next puts it back.

#include "engine/layers/tree/fbitmap_root.h"
#include "engine/layers/undo/undo_records.h"

namespace VQ {

// The child an index names at the time of recording; negative names the last.
inline FBitmap* ChildNamedByIndex(FBitmap* parent, int index) {
    if (!parent) return nullptr;
    return parent->GetChild(index < 0 ? parent->GetChildCount() - 1 : index);
}

// A child inserted at an index of its parent.
class FBitmap::UndoChildIns : public FBitmap::UndoChildBase {
public:
    // The child is the one now at the index; a child the index does not
    // name (null) leaves a record that does nothing.
    UndoChildIns(FBitmap* parent, int index)
        : UndoChildBase(parent, index, ChildNamedByIndex(parent, index), false, true) {}
};

// A child appended to its parent.
class FBitmap::UndoChildAdd : public FBitmap::UndoChildBase {
public:
    explicit UndoChildAdd(FBitmap* parent, int index = -1)
        : UndoChildBase(parent, index, ChildNamedByIndex(parent, index), false, true) {}
};

// Empty mask slots that an edit added to the root on the way (making sure a
// selection index exists): the first Undo takes the trailing empty slots
// back off down to the count before, so the document comes back as it was;
// the next adds them again.
class UndoMaskSlotsAdded : public FBitmap::UndoBase {
public:
    UndoMaskSlotsAdded(FBitmapRoot* root, int before, int after) : root_(root), before_(before), after_(after) {}
    void SaveTile(int, int) override {}
    void Undo(bool) override {
        if (applied_) {
            for (int i = root_->GetPlaneCount() - 1; i >= before_ && !root_->GetPlane(i); --i) root_->RemovePlane(i);
        } else if (after_ > 0) {
            root_->EnsureMaskSlots(after_ - 1);
        }
        applied_ = !applied_;
    }
    int GetMemorySize() override { return static_cast<int>(sizeof(*this)); }

private:
    FBitmapRoot* root_;
    int before_;
    int after_;
    bool applied_ = true;
};

}  // namespace VQ
