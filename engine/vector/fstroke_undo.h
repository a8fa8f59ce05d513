#pragma once
// Undo records of vector layers. A record toggles: the first Flip undoes,
// the next redoes. Arrays of records are records themselves and nest.
// Defined in the header: the layer tree keeps vector undo in its own records.

#include <cstdint>

#include "engine/core/array.h"

namespace VQ::FStroke {

class Undo {
public:
    Undo() = default;
    Undo(const Undo&) = delete;
    Undo& operator=(const Undo&) = delete;
    virtual ~Undo() = default;
    virtual void Flip() = 0;
    virtual int GetSize() { return 4; }
    virtual bool CanMerge(Undo* /*other*/) { return false; }
    virtual void Merge(Undo* /*other*/) {}
};

class Basis;

// A move of the selection by vector; successive moves merge into one step.
// Each Flip moves the selected points back (then forward again).
class UndoMove : public Undo {
public:
    UndoMove() = default;
    UndoMove(Basis* layer, float dx, float dy) : layer(layer), vector{dx, dy} {}
    void Flip() override;

    Basis* layer = nullptr;
    struct {
        float x = 0;
        float y = 0;
    } vector;
};

class UndoAry : public Undo, public Array<Undo*> {
public:
    UndoAry() : Array<FStroke::Undo*>(0, kArrayGrowStep) {}
    ~UndoAry() override {
        for (std::int32_t i = Count() - 1; i >= 0; --i) delete (*this)[i];
        Free();
    }

    // Takes ownership; a null record is ignored, and one the array cannot
    // hold (memory) is deleted before the error passes on.
    void Add(FStroke::Undo* record) {
        if (!record) return;
        try {
            // Room doubles: an edit of a whole layer records an entry per
            // object, and growing by the step would copy the array each time.
            if (Count() == Capacity()) Reserve(Count());
            Array<FStroke::Undo*>::Add(record);
        } catch (...) {
            delete record;
            throw;
        }
    }

    void Flip() override {
        if (backward) {
            for (std::int32_t i = Count() - 1; i >= 0; --i) (*this)[i]->Flip();
        } else {
            for (std::int32_t i = 0; i < Count(); ++i) (*this)[i]->Flip();
        }
        backward = !backward;
    }

    bool CanMerge(FStroke::Undo* other) override {
        if (!other) return false;
        if (IsEmpty()) return true;
        if (!dynamic_cast<UndoMove*>((*this)[Count() - 1])) return false;
        if (dynamic_cast<UndoMove*>(other)) return true;
        auto* ary = dynamic_cast<UndoAry*>(other);
        return ary && ary->Count() == 1 && dynamic_cast<UndoMove*>((*ary)[0]);
    }

    void Merge(FStroke::Undo* other) override {
        if (!other) return;
        auto* ary = dynamic_cast<UndoAry*>(other);
        if (!ary) {
            Add(other);
            return;
        }
        for (FStroke::Undo* record : *ary) Add(record);
        ary->RemoveAll();
        delete ary;
    }

    // Older names the layer tree calls.
    virtual void Undo() { Flip(); }
    virtual int GetMemorySize() { return GetSize(); }

    bool backward = true;
};

}  // namespace VQ::FStroke
