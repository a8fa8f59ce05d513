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
    TestUnit(Basis* owner, std::int32_t kind, std::vector<Pt*> pts) : Unit(owner, nullptr), kind_(kind), points(pts) {
        for (Pt* p : points) p->AddReferrer(this);
    }
    TestUnit(ARCBase& archive, Basis* owner) : Unit(archive, owner) {
        archive.ReadInt(kind_);
        if (kind_ != KindUnitBez && kind_ != KindUnitMesh) VQGlobal::Throw(ErrBadData);
        std::int32_t n = 0;
        archive.ReadInt(n);
        if (n < 0 || n > archive.Remaining() / 4) VQGlobal::Throw(ErrBadData);
        for (std::int32_t i = 0; i < n; ++i) pointIds.push_back(ArcReadRef(archive));
        for (std::int32_t& id : attributeIds) id = ArcReadRef(archive);
        archive.ReadInt(flags);
    }

    std::int32_t Kind() const override { return kind_; }
    void MarkDirty() override { ++dirty; }
    Pt* GetPoint(int i) const override {
        return i >= 0 && i < static_cast<int>(points.size()) ? points[static_cast<std::size_t>(i)] : nullptr;
    }
    int PointCount() const override { return static_cast<int>(stored() ? pointIds.size() : points.size()); }
    Base* GetAttribute(int slot) const override { return attributes[slot]; }
    std::int32_t StoredPointId(int i) const override { return pointIds[static_cast<std::size_t>(i)]; }
    std::int32_t StoredAttributeId(int slot) const override { return attributeIds[slot]; }
    void CollectReferences(BaseList& list) override {
        for (Pt* p : points)
            if (p) list.Add(p);
    }
    void SwapState(Unit* other) override { std::swap(points, static_cast<TestUnit*>(other)->points); }
    void SetAttribute(int slot, Base* attribute) {
        attributes[slot] = attribute;
        attribute->AddHolder(this);
    }

    void Write(ARCBase& archive) override {
        archive.WriteInt(kind_);
        archive.WriteInt(static_cast<std::int32_t>(points.size()));
        for (Pt* p : points) ArcWriteRef(archive, p);
        for (Base* a : attributes) ArcWriteRef(archive, a);
        archive.WriteInt(flags);
    }
    void ResolveIds(const IdTable& table) override {
        points.clear();
        for (std::int32_t id : pointIds) {
            Base* b = table(id);
            points.push_back(b && b->IsPt() ? static_cast<Pt*>(b) : nullptr);
        }
        for (int s = 0; s < kUnitAttributeSlots; ++s) attributes[s] = table(attributeIds[s]);
        pointIds.clear();
        resolved = true;
    }

    std::vector<Pt*> points;
    Base* attributes[kUnitAttributeSlots] = {};
    std::vector<std::int32_t> pointIds;
    std::int32_t attributeIds[kUnitAttributeSlots] = {-1, -1, -1};
    bool resolved = false;
    int dirty = 0;

private:
    bool stored() const { return !resolved && !pointIds.empty(); }
};

class TestAttr : public Base {
public:
    TestAttr(Basis* owner, std::int32_t value) : Base(owner, nullptr), value(value) {}
    TestAttr(ARCBase& archive, Basis* owner) : Base(archive, owner) { archive.ReadInt(value); }
    std::int32_t Kind() const override { return KindAttrColor; }
    bool IsAttr() const override { return true; }
    void Write(ARCBase& archive) override { archive.WriteInt(value); }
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
// picture) for one test and removes them again.
class TestKinds {
public:
    TestKinds() {
        SetKindReader(KindUnitBez, ReadAs<TestUnit>);
        SetKindReader(KindUnitMesh, ReadAs<TestUnit>);
        SetKindReader(KindAttrColor, ReadAs<TestAttr>);
        SetKindReader(KindBitmap, ReadAs<TestPicture>);
    }
    ~TestKinds() {
        for (std::int32_t k : {KindUnitBez, KindUnitMesh, KindAttrColor, KindBitmap}) SetKindReader(k, nullptr);
    }
};

}  // namespace VQ::FStroke::testing_vector
