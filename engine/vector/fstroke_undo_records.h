#pragma once
// The undo records made by the selection, flag, point and name changes of a
// vector layer. Records point at layer objects without owning them.

#include <cstdint>

#include "engine/vector/fstroke_basis.h"
#include "engine/vector/fstroke_pt.h"
#include "engine/vector/fstroke_undo.h"
#include "engine/vector/fstroke_unit.h"

namespace VQ::FStroke {

// An object that was activated (state 1) or deactivated (state 0); each Flip
// does the opposite and inverts the state.
class UndoActive : public Undo {
public:
    UndoActive(Base* object, Basis* layer, std::uint8_t state = 1) : object(object), layer(layer), state(state) {}
    void Flip() override;

    Base* object;
    Basis* layer;
    std::uint8_t state;
};

class UndoActiveDel : public UndoActive {
public:
    UndoActiveDel(Base* object, Basis* layer) : UndoActive(object, layer, 0) {}
};

// The same for a whole list; state 1 undoes by deactivating everything.
class UndoActiveAll : public Undo {
public:
    UndoActiveAll(const BaseList& objects, Basis* layer, std::uint8_t state = 1)
        : objects(objects), layer(layer), state(state) {}
    void Flip() override;

    BaseList objects;
    Basis* layer;
    std::uint8_t state;
};

class UndoActiveDelAll : public UndoActiveAll {
public:
    UndoActiveDelAll(const BaseList& objects, Basis* layer) : UndoActiveAll(objects, layer, 0) {}
};

// Exchanges a unit's flags with the saved value.
class UndoUnitFlg : public Undo {
public:
    UndoUnitFlg(Unit* unit, std::int32_t savedFlags) : unit(unit), saved(savedFlags) {}
    void Flip() override;

    Unit* unit;
    std::int32_t saved;
};

// Snapshots of points taken before they moved; owns them.
class UndoPtModify : public Undo {
public:
    UndoPtModify() = default;
    ~UndoPtModify() override;
    void Add(Pt::Storage* storage) {
        if (storage) storages.Add(storage);
    }
    void Flip() override;

    Array<Pt::Storage*> storages{0, kArrayGrowStep};
    bool backward = true;
};

// A clone of a unit taken before a change; each Flip swaps the two states.
class UndoUnitEmptyMember : public Undo {
public:
    UndoUnitEmptyMember(Unit* unit, Unit* before) : unit(unit), before(before) {}
    ~UndoUnitEmptyMember() override { delete before; }
    void Flip() override {
        if (unit && before) unit->SwapState(before);
    }

    Unit* unit;
    Unit* before;
};

// Exchanges an object's name with the saved one (a copy, or none).
class UndoChgName : public Undo {
public:
    UndoChgName(Base* object, const char* savedName);
    ~UndoChgName() override { delete[] saved; }
    void Flip() override;

    Base* object;
    char* saved = nullptr;
};

// Added after geometry changes: undo and redo rebuild the selection guides.
class UndoGuideDirty : public Undo {
public:
    explicit UndoGuideDirty(Basis* layer) : layer(layer) {}
    void Flip() override { layer->Invalidate(true); }

    Basis* layer;
};

}  // namespace VQ::FStroke
