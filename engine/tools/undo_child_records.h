#pragma once
// Records of a child that the tool engine put into a parent: the first Undo
// takes it out again (the record then owns it), the next puts it back.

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

}  // namespace VQ
