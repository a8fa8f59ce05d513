#pragma once
// Structural edits of a vector layer and their undo records. An object taken
// out of the layer is not destroyed: the record that took it out keeps it
// and destroys it only when the record goes while the object is still out.

#include <cstdint>

#include "engine/core/geometry.h"
#include "engine/vector/fstroke_base.h"
#include "engine/vector/fstroke_undo.h"

namespace VQ::FStroke {

class Attr;
class Basis;
class Unit;

// Puts an object into the layer or takes it out; Flip toggles.
class UndoBaseInsDel : public Undo {
public:
    // Made right after an insertion (inLayer 1) or right before a removal
    // (inLayer 0): saves the path neighbours and the chain successor.
    UndoBaseInsDel(Basis* layer, Base* object, bool inLayer, bool owning);
    ~UndoBaseInsDel() override;
    void Flip() override;

    Base* pathPrevUnit = nullptr;
    Base* pathNextUnit = nullptr;
    Basis* layer = nullptr;
    Base* object = nullptr;
    // The next newer object, or the layer itself when the object was newest.
    Chain* successor = nullptr;
    std::uint8_t inLayer = 0;
    std::uint8_t owning = 0;
    // The object's place in each of its references' referrer lists (and a
    // unit's in its attributes' holder lists), so that putting it back
    // keeps those lists, and the saved layer, as they were.
    Array<std::int32_t> usePlaces{0, 8};

private:
    void TakeOut();
    void PutBack();
};

class UndoBaseIns : public UndoBaseInsDel {
public:
    UndoBaseIns(Basis* layer, Base* object, bool owning) : UndoBaseInsDel(layer, object, true, owning) {}
};

class UndoBaseDel : public UndoBaseInsDel {
public:
    UndoBaseDel(Basis* layer, Base* object, bool owning) : UndoBaseInsDel(layer, object, false, owning) {}
};

// Exchanges the attribute in a unit's slot. Made before the new attribute
// goes in. The record keeps (and finally deletes) only an attribute that it
// took out of the layer itself: an attribute still held by another unit
// stays the layer's, and later records may take it out and own it.
class UndoSetAttr : public Undo {
public:
    UndoSetAttr(Unit* unit, int slot, bool owning);
    ~UndoSetAttr() override;
    void Flip() override;

    Basis* layer = nullptr;
    Unit* unit = nullptr;
    Attr* saved = nullptr;
    std::int32_t slot = 0;
    std::uint8_t owning = 0;
    // saved is out of the layer through this record.
    std::uint8_t savedTakenOut = 0;
    // What followed saved in the chain when it was taken out: it goes back
    // in front of it, so that undo restores the layer's order.
    Chain* savedNext = nullptr;
};

// The layer's centre before a transform.
class UndoBasisCenter : public Undo {
public:
    UndoBasisCenter(Basis* layer, bool valid, TmpPoint<float> centre)
        : layer(layer), savedValid(valid ? 1 : 0), savedCentre(centre) {}
    void Flip() override;

    Basis* layer = nullptr;
    std::uint8_t savedValid = 0;
    TmpPoint<float> savedCentre;
};

// Links the object as the newest of the layer; the record with wantUndo.
UndoBaseIns* InsertObject(Basis* layer, Base* object, bool wantUndo, bool owning);
// Links the object directly before anchor (older than it), or as the newest
// without one. Records nothing.
void InsertBefore(Basis* layer, Base* anchor, Base* object);
// Deletes the object and, recursively, what only it used: points no other
// unit uses, its first attribute once no unit holds it, the units drawn
// through a deleted point. Without wantUndo the removed objects are
// destroyed at once (when owning).
UndoAry* RemoveObject(Basis* layer, Base* object, bool wantUndo, bool owning);
// Rebuilds every holder and referrer list from the references the objects
// actually make, and drops one-sided path links: stored lists of a layer
// from outside are not trusted.
void RebuildUseLists(Basis* layer);
// Converts a detached layer's objects to what a layer of the mode accepts
// and removes the attributes and points no unit uses any more. The use
// lists are rebuilt first (also for mode -1).
void ConvertToMode(Basis* layer, std::int32_t mode);

}  // namespace VQ::FStroke
