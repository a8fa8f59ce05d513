#pragma once
// The drawable objects of a vector layer, as far as the layer, its reader and
// its undo records treat them alike. Units reference points by index and up
// to three attributes by slot; until a read layer is resolved they hold the
// stored ids instead.

#include <cstdint>

#include "engine/vector/fstroke_base.h"

namespace VQ::FStroke {

class Pt;

inline constexpr int kUnitAttributeSlots = 3;

class Unit : public Base {
public:
    using Base::Base;

    bool IsUnit() const override { return true; }

    virtual Pt* GetPoint(int /*index*/) const { return nullptr; }
    virtual int PointCount() const { return 0; }
    virtual Base* GetAttribute(int /*slot*/) const { return nullptr; }
    // Exchanges the kind's state with another unit of the same kind.
    virtual void SwapState(Unit* /*other*/) {}
    // While the layer is being read: the stored id of a point or attribute
    // slot, -1 for none.
    virtual std::int32_t StoredPointId(int /*index*/) const { return -1; }
    virtual std::int32_t StoredAttributeId(int /*slot*/) const { return -1; }

    // Bit 0: locked; other bits are kept as read.
    std::int32_t flags = 0;
};

}  // namespace VQ::FStroke
