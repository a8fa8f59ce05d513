#pragma once
// A vector layer's own undo array carried as a raster undo record, so that
// vector edits join the same undo steps as the raster ones. The layer tree
// receives these as plain undo records (FBitmap::VectorModel::TransformModel).

#include <utility>

#include "engine/layers/undo/undo_records.h"
#include "engine/vector/fstroke_undo.h"

namespace VQ {

class FBitmap::UndoPath : public FBitmap::UndoBase {
public:
    // Takes ownership of the vector array (null allowed).
    explicit UndoPath(FStroke::UndoAry* vectorUndo) : vectorUndo_(vectorUndo) {}
    UndoPath(const UndoPath&) = delete;
    UndoPath& operator=(const UndoPath&) = delete;
    ~UndoPath() override { delete vectorUndo_; }

    void SaveTile(int, int) override {}
    // The vector array toggles too, so this also redoes.
    void Undo(bool) override {
        if (vectorUndo_) vectorUndo_->Undo();
    }
    int GetMemorySize() override { return vectorUndo_ ? vectorUndo_->GetMemorySize() : 0; }
    // This record is the older step: its array decides whether the newer
    // one joins it (successive moves of the selection do).
    bool TryMerge(UndoBase* other) override {
        auto* path = dynamic_cast<UndoPath*>(other);
        return path && vectorUndo_ && path->vectorUndo_ && vectorUndo_->CanMerge(path->vectorUndo_);
    }
    // This record's array takes the newer record's in; that record then
    // holds none.
    void Absorb(UndoBase* other) override {
        auto* path = dynamic_cast<UndoPath*>(other);
        if (!path || !path->vectorUndo_ || !vectorUndo_) return;
        vectorUndo_->Merge(std::exchange(path->vectorUndo_, nullptr));
    }

    FStroke::UndoAry* VectorUndo() const { return vectorUndo_; }

private:
    FStroke::UndoAry* vectorUndo_;
};

}  // namespace VQ
