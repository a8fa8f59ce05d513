/*
 * Keeps undo history in fixed rings of kCapacity slots, one per stack: slots from oldest up to
 * next hold undo steps, and the redoCount slots from next on hold redo steps. Every stack enters a
 * process-wide registry on construction and leaves it on destruction. TrimToBudget uses that
 * registry to weigh the undo bytes of all stacks together and drop the entry with the smallest
 * creation number wherever it lives. totalBytes counts both sides of a ring, undoBytes only the
 * undo side, and only undoBytes is held to the budget.
 */
#include "document/undo_history.h"

#include <limits>

#include "document/label_sheet_shell.h"

namespace {

// Incremented before use, so the first entry's age is 1.
std::uint64_t gNextCreated = 0;
// 32768 kilobytes, that is 33554432 bytes.
std::int64_t gBudget = std::int64_t{32768} * 1024;

VQ::Array<UndoStack*>& Registry() {
    // Built on first use, so a stack constructed during static initialisation still finds it.
    static VQ::Array<UndoStack*> stacks{0, 16};
    return stacks;
}

// Ring arithmetic: 1999 advances to 0 and 0 steps back to 1999.
int Advance(int i) { return i + 1 == UndoStack::kCapacity ? 0 : i + 1; }
int StepBack(int i) { return i == 0 ? UndoStack::kCapacity - 1 : i - 1; }

}  // namespace

// ---- entries -----------------------------------------------------------------------

UTovUndoBase::UTovUndoBase() : created(++gNextCreated) {}

UTovUndoBase::~UTovUndoBase() = default;

UTovUndoDraw::UTovUndoDraw(VQ::FBitmap::UndoBase* record) : record(record) {
    // The size is read once here; a null record counts as 0.
    size = record ? record->GetMemorySize() : 0;
}

UTovUndoDraw::~UTovUndoDraw() { delete record; }

void UTovUndoDraw::Undo() {
    if (record) record->Undo(true);
}

bool UTovUndoDraw::CanMerge(UTovUndoBase* other) {
    auto* draw = dynamic_cast<UTovUndoDraw*>(other);
    // Both wrappers need a record, and the engine record decides through TryMerge.
    return record && draw && draw->record && record->TryMerge(draw->record);
}

void UTovUndoDraw::Merge(UTovUndoBase* other) {
    auto* draw = dynamic_cast<UTovUndoDraw*>(other);
    if (!record || !draw || !draw->record) return;
    record->Absorb(draw->record);
    // Cleared so the other wrapper's destructor does not delete the record now held here.
    draw->record = nullptr;
}

UTovUndoArray::~UTovUndoArray() {
    for (std::int32_t i = children.Count() - 1; i >= 0; --i) delete children[i];
}

void UTovUndoArray::Undo() {
    undone = 1;
    // Children are undone last to first; Redo replays them first to last.
    for (std::int32_t i = children.Count() - 1; i >= 0; --i) children[i]->Undo();
}

void UTovUndoArray::Redo() {
    undone = 0;
    for (UTovUndoBase* member : children) member->Redo();
}

std::int64_t UTovUndoArray::GetSize() {
    std::int64_t sum = 0;
    // Sums the children; the group's own size field is not used.
    for (UTovUndoBase* member : children) sum += member->GetSize();
    return sum;
}

// ---- the ring ----------------------------------------------------------------------

UndoStack::UndoStack() { Registry().Add(this); }

UndoStack::~UndoStack() {
    Clear();
    Registry().RemoveAt(Registry().Find(this));
}

void UndoStack::DeleteAt(int index) {
    delete ring[index];
    ring[index] = nullptr;
}

void UndoStack::DiscardRedo() {
    int at = next;
    // Redo entries sit at next and the slots after it; they already left undoBytes when undone, so
    // only totalBytes shrinks.
    for (; redoCount > 0; --redoCount) {
        totalBytes -= ring[at]->GetSize();
        DeleteAt(at);
        at = Advance(at);
    }
}

void UndoStack::Push(UTovUndoBase* entry) {
    // Done before the null check, so Push(nullptr) still discards the redo side.
    DiscardRedo();
    if (!entry) return;
    ++changes_;
    ring[next] = entry;
    const std::int64_t size = entry->GetSize();
    totalBytes += size;
    undoBytes += size;
    next = Advance(next);
    // Advancing onto oldest means all 2000 slots would be used; dropping the oldest keeps at most
    // 1999 undo steps.
    if (next == oldest) DropOldest();
    TrimToBudget();
}

bool UndoStack::DropOldest() {
    // A full ring has next == oldest too; the slot then still holds the entry.
    if (!ring[oldest] || (next == oldest && redoCount > 0)) return false;
    const std::int64_t size = ring[oldest]->GetSize();
    totalBytes -= size;
    undoBytes -= size;
    DeleteAt(oldest);
    oldest = Advance(oldest);
    return true;
}

bool UndoStack::Undo() {
    if (next == oldest) return false;
    const int at = StepBack(next);
    UTovUndoBase* entry = ring[at];
    // Sizes are taken before and after because undoing may change an entry's size: 50 before and
    // 60 after add 10 to totalBytes and take 50 from undoBytes.
    const std::int64_t before = entry->GetSize();
    // Counted first: an undo that throws may have changed part of the design.
    ++changes_;
    {
        WaitCursor wait;
        // An undo that throws leaves its entry the next to undo, as a redo
        // that throws leaves its entry the next to redo.
        entry->Undo();
    }
    // next moves only after Undo returns, so a throw leaves the ring positions unchanged.
    next = at;
    const std::int64_t after = entry->GetSize();
    totalBytes += after - before;
    undoBytes -= before;
    ++redoCount;
    return next != oldest;
}

bool UndoStack::Redo() {
    if (redoCount == 0) return false;
    UTovUndoBase* entry = ring[next];
    const std::int64_t before = entry->GetSize();
    ++changes_;
    {
        WaitCursor wait;
        entry->Redo();
    }
    const std::int64_t after = entry->GetSize();
    totalBytes += after - before;
    undoBytes += after;
    --redoCount;
    next = Advance(next);
    return redoCount > 0;
}

void UndoStack::Clear() {
    DiscardRedo();
    while (next != oldest) DropOldest();
    redoCount = 0;
    totalBytes = 0;
    undoBytes = 0;
}

void UndoStack::TrimToBudget() {
    auto sum = [] {
        std::int64_t total = 0;
        for (UndoStack* s : Registry()) total += s->undoBytes;
        return total;
    };
    // The loop stops once the total is at most three quarters of the budget: at budget 1000 a
    // total of 1200 drops to 900, still above 750, then to 600.
    if (sum() <= gBudget) return;
    for (;;) {
        const std::int64_t total = sum();
        UndoStack* candidate = nullptr;
        std::uint64_t age = std::numeric_limits<std::uint64_t>::max();
        for (UndoStack* s : Registry()) {
            if (!s->CanUndo()) continue;
            // The entry just pushed is never dropped.
            if (s == this && s->UndoCount() == 1) continue;
            if (!candidate || s->ring[s->oldest]->created < age) {
                candidate = s;
                age = s->ring[s->oldest]->created;
            }
        }
        // With no candidate left, the loop ends even above the budget.
        if (!candidate || total * 4 / 3 <= gBudget) return;
        candidate->DropOldest();
    }
}

const VQ::Array<UndoStack*>& UndoStackRegistry() { return Registry(); }

// Only stores the value; the next Push trims to it.
void SetUndoBudget(std::int64_t bytes) { gBudget = bytes; }

std::int64_t UndoBudget() { return gBudget; }

void PurgeAllUndo() {
    for (UndoStack* s : Registry()) s->Clear();
}
