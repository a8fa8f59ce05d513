/*
 * Minimal unit, attribute and picture kinds for tests, plus a guard that installs their readers in
 * the global kind table. A TestUnit read from an archive first holds only point ids, which
 * PointCount and StoredPointId serve until ResolveIds turns them into points. TestAttr carries one
 * integer after the attribute block, and TestPicture nothing beyond the base record. TestKinds
 * swaps the readers in for its lifetime and puts the saved ones back when destroyed.
 */
#pragma once
// Small stand-ins for the unit and attribute kinds, enough to exercise the
// layer's reader, selection and undo: a unit over points with three attribute
// slots, and an attribute with one number.

#include <vector>

#include "engine/vector/fstroke_basis.h"
#include "engine/vector/fstroke_kind_readers.h"
#include "engine/vector/fstroke_pt.h"
#include "engine/vector/fstroke_unit.h"

namespace VQ::FStroke::testing_vector {

class TestUnit : public Unit {
    std::int32_t kind_ = KindUnitBez;

public:
    // Each non-null point learns that this unit refers to it.
    TestUnit(Basis* owner, std::int32_t kind, std::vector<Pt*> pts) : Unit(owner), kind_(kind), points(pts) {
        for (Pt* p : points)
            if (p) p->AddReferrer(this);
    }
    // Reads in the order Write writes: the base unit block, the kind, the point count, then one
    // reference per point.
    TestUnit(ARCBase& archive, Basis* owner) : Unit(archive, owner) {
        archive.ReadInt(kind_);
        // Only the bezier and mesh kinds are accepted; any other kind throws ErrBadData.
        if (kind_ != KindUnitBez && kind_ != KindUnitMesh) VQGlobal::Throw(ErrBadData);
        std::int32_t n = 0;
        archive.ReadInt(n);
        // A count above the remaining bytes divided by four throws before any id is read, so 40
        // bytes left allow at most 10 ids; negative counts throw too.
        if (n < 0 || n > archive.Remaining() / 4) VQGlobal::Throw(ErrBadData);
        for (std::int32_t i = 0; i < n; ++i) pointIds.push_back(ArcReadRef(archive));
    }

    std::int32_t Kind() const override { return kind_; }
    // Counts the calls in dirty so tests can see how often the unit was marked, then lets the base
    // react.
    void MarkDirty() override {
        ++dirty;
        Unit::MarkDirty();
    }
    Pt* GetPoint(int i) const override {
        return i >= 0 && i < static_cast<int>(points.size()) ? points[static_cast<std::size_t>(i)] : nullptr;
    }
    // An out-of-range index changes nothing. An in-range one stores p, registers the unit with it
    // and marks the unit dirty. No undo record is returned.
    Undo* SetPoint(int i, Pt* p, bool /*wantUndo*/) override {
        if (i < 0 || i >= static_cast<int>(points.size())) return nullptr;
        points[static_cast<std::size_t>(i)] = p;
        if (p) p->AddReferrer(this);
        MarkDirty();
        return nullptr;
    }
    // Before the ids are resolved, the count comes from the ids read; afterwards it comes from the
    // point list.
    int PointCount() const override { return static_cast<int>(stored() ? pointIds.size() : points.size()); }
    std::int32_t StoredPointId(int i) const override { return pointIds[static_cast<std::size_t>(i)]; }
    void CollectReferences(BaseList& list) override {
        for (Pt* p : points)
            if (p) list.Add(p);
    }
    // Only the point lists are exchanged, and other must be a TestUnit.
    void SwapState(Unit* other) override { std::swap(points, static_cast<TestUnit*>(other)->points); }
    // Settings only: as many empty point places as this unit has.
    Base* Clone() const override {
        auto* copy = new TestUnit(owner, kind_, std::vector<Pt*>(points.size(), nullptr));
        // Only the flags are carried over; attributes and points are not.
        copy->flags = flags;
        return copy;
    }
    void SetAttribute(int slot, Attr* attribute) { SetAttr(attribute, slot); }

    void Write(ARCBase& archive) override {
        Unit::Write(archive);
        archive.WriteInt(kind_);
        archive.WriteInt(static_cast<std::int32_t>(points.size()));
        for (Pt* p : points) ArcWriteRef(archive, p);
    }
    // Ids that resolve to nothing or to a non-point become null points, so each place is kept. The
    // ids are then dropped and the unit counts as resolved.
    void ResolveIds(const IdTable& table) override {
        Unit::ResolveIds(table);
        points.clear();
        for (std::int32_t id : pointIds) {
            Base* b = table(id);
            points.push_back(b && b->IsPt() ? static_cast<Pt*>(b) : nullptr);
        }
        pointIds.clear();
        resolved = true;
    }

    std::vector<Pt*> points;
    std::vector<std::int32_t> pointIds;
    bool resolved = false;
    int dirty = 0;

private:
    // True only between reading ids and resolving them; a unit read with zero points is never
    // stored.
    bool stored() const { return !resolved && !pointIds.empty(); }
};

// An attribute with one number after the attribute block.
class TestAttr : public Attr {
public:
    TestAttr(Basis* owner, std::int32_t value) : value(value) { this->owner = owner; }
    TestAttr(ARCBase& archive, Basis* owner) : Attr(archive, owner) { archive.ReadInt(value); }
    // Reports the colour attribute kind, so it is read and written wherever colour attributes are.
    std::int32_t Kind() const override { return KindAttrColor; }
    void Write(ARCBase& archive) override {
        Attr::Write(archive);
        archive.WriteInt(value);
    }
    TestAttr* Clone() const override { return new TestAttr(nullptr, value); }
    std::int32_t value = 0;
};

// A picture object that nothing needs to show to be kept.
class TestPicture : public Base {
public:
    explicit TestPicture(Basis* owner) : Base(owner, nullptr) {}
    TestPicture(ARCBase& archive, Basis* owner) : Base(archive, owner) {}
    std::int32_t Kind() const override { return KindBitmap; }
    bool IsBitmap() const override { return true; }
};

template <class T>
Base* ReadAs(ARCBase& archive, Basis* owner) {
    return new T(archive, owner);
}

// Installs the stand-in readers (257 and 260 units, 513 attribute, 768
// picture) for one test and puts the previous ones back.
class TestKinds {
public:
    // With realAttributes the colour attribute keeps its own reader.
    explicit TestKinds(bool realAttributes = false) {
        // All four readers are saved, including the colour one when realAttributes leaves it in
        // place, so the destructor restores every slot the same way.
        for (int i = 0; i < 4; ++i) saved_[i] = GetKindReader(kKinds[i]);
        SetKindReader(KindUnitBez, ReadAs<TestUnit>);
        SetKindReader(KindUnitMesh, ReadAs<TestUnit>);
        if (!realAttributes) SetKindReader(KindAttrColor, ReadAs<TestAttr>);
        SetKindReader(KindBitmap, ReadAs<TestPicture>);
    }
    ~TestKinds() {
        // Copying is deleted below, so each guard restores the readers exactly once.
        for (int i = 0; i < 4; ++i) SetKindReader(kKinds[i], saved_[i]);
    }
    TestKinds(const TestKinds&) = delete;
    TestKinds& operator=(const TestKinds&) = delete;

private:
    static constexpr std::int32_t kKinds[4] = {KindUnitBez, KindUnitMesh, KindAttrColor, KindBitmap};
    KindReader saved_[4] = {};
};

}  // namespace VQ::FStroke::testing_vector
