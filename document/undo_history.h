#pragma once
// Per-label undo history: a ring of 2000 entries per label, all rings
// together kept within one memory budget (the UndoMax setting, in
// kilobytes). Sizes, sums and the budget are 64-bit, and the age of an entry
// is a 64-bit counter that never wraps.

#include <cstdint>

#include "engine/core/array.h"
#include "engine/layers/tree/fbitmap.h"

class UTovUndoBase {
public:
    UTovUndoBase();
    UTovUndoBase(const UTovUndoBase&) = delete;
    UTovUndoBase& operator=(const UTovUndoBase&) = delete;
    // Frees the children array, not the children.
    virtual ~UTovUndoBase();
    virtual void Undo() {}
    // An undo record is its own inverse.
    virtual void Redo() { Undo(); }
    virtual std::int64_t GetSize() { return size; }
    virtual bool CanMerge(UTovUndoBase* other) { (void)other; return false; }
    virtual void Merge(UTovUndoBase* other) { (void)other; }

    VQ::Array<UTovUndoBase*> children{0, 16};
    std::uint64_t created;
    std::int64_t size = 0;
};

// An engine undo record, owned.
class UTovUndoDraw : public UTovUndoBase {
public:
    explicit UTovUndoDraw(VQ::FBitmap::UndoBase* record);
    ~UTovUndoDraw() override;
    void Undo() override;
    bool CanMerge(UTovUndoBase* other) override;
    // The other wrapper's record goes into this one's; the other keeps none.
    void Merge(UTovUndoBase* other) override;

    VQ::FBitmap::UndoBase* record;
};

// Several entries undone as one step; the members are owned.
class UTovUndoArray : public UTovUndoBase {
public:
    ~UTovUndoArray() override;
    void Add(UTovUndoBase* entry) {
        if (entry) children.Add(entry);
    }
    void Undo() override;
    void Redo() override;
    std::int64_t GetSize() override;

    std::uint8_t undone = 0;
};

class UndoStack {
public:
    static constexpr int kCapacity = 2000;

    UndoStack();
    UndoStack(const UndoStack&) = delete;
    UndoStack& operator=(const UndoStack&) = delete;
    ~UndoStack();

    // Takes the entry; a null entry only discards the redo side.
    void Push(UTovUndoBase* entry);
    // True when more undo (redo) steps remain.
    bool Undo();
    bool Redo();
    void TrimToBudget();
    bool DropOldest();
    // Deletes every entry, redo side included.
    void Clear();

    bool CanUndo() const { return next != oldest; }
    bool CanRedo() const { return redoCount > 0; }
    int UndoCount() const { return (next - oldest + kCapacity) % kCapacity; }
    UTovUndoBase* Oldest() const { return CanUndo() ? ring[oldest] : nullptr; }
    // Moves on every step pushed, undone or redone: each changes the design.
    std::uint64_t Changes() const { return changes_; }

    std::int64_t totalBytes = 0;
    std::int64_t undoBytes = 0;
    int oldest = 0;
    int next = 0;
    int redoCount = 0;
    UTovUndoBase* ring[kCapacity] = {};

private:
    void DiscardRedo();
    std::uint64_t changes_ = 0;
    void DeleteAt(int index);
};

// Every live stack, in order of construction.
const VQ::Array<UndoStack*>& UndoStackRegistry();
// The budget in bytes: UndoMax x 1024.
void SetUndoBudget(std::int64_t bytes);
std::int64_t UndoBudget();
// Empties every registered stack.
void PurgeAllUndo();
