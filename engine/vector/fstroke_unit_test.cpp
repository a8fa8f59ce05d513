/*
 * Tests stroke units. It covers writing a unit's record and reading it back through an in-memory
 * archive, where stored ids become objects only after ResolveIds runs over a table indexed by the
 * fixture's owned list. It also covers reading shortened, truncated and damaged unit parts, and
 * bounds and the reference point taken from the unit's points and cached until marked. Attribute
 * slots with their holder counts, dirty marking along linked units, and DuplicateUnits copying a
 * set of units with their points and attributes into one list are tested too.
 */
#include "engine/vector/fstroke_unit.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/vector/fstroke_basis.h"
#include "engine/vector/fstroke_pt.h"
#include "engine/vector/testing/record_bytes.h"
#include "engine/vector/testing/test_units.h"

namespace VQ::FStroke {
namespace {

using namespace testing_vector;

// A unit record: common part, the given unit part, then a test body of no points.
Bytes UnitRecord(const std::vector<std::int32_t>& unitPart) {
    // The common part and the two-int body are fixed, so each case varies only the unit part
    // between them.
    Bytes b;
    PutInts(b, {0, 0, -1, -1, 0, 0, kMarkerNone});
    for (std::int32_t v : unitPart) PutInt(b, v);
    PutInts(b, {KindUnitBez, 0});
    return b;
}

std::unique_ptr<TestUnit> ReadUnit(const Bytes& b) {
    // The archive reads straight from the caller's bytes, so the Bytes must outlive the read.
    MemArc arc(static_cast<const void*>(b.data()), static_cast<std::int32_t>(b.size()));
    return std::make_unique<TestUnit>(arc, nullptr);
}

// Objects 0..n-1 for resolving stored ids; the fixture owns them.
class UnitTest : public ::testing::Test {
protected:
    // The position in this list is the id an object resolves from, so creation order fixes the
    // ids.
    std::vector<std::unique_ptr<Base>> owned;
    Attr* NewAttr(std::int32_t value) {
        owned.push_back(std::make_unique<TestAttr>(nullptr, value));
        return static_cast<Attr*>(owned.back().get());
    }
    Pt* NewPt(float x, float y) {
        owned.push_back(std::make_unique<Pt>(nullptr, TmpPoint<float>{x, y}));
        return static_cast<Pt*>(owned.back().get());
    }
    void Resolve(TestUnit& unit) {
        IdTable table(static_cast<std::int32_t>(owned.size()));
        // Every owned object is entered, points included, so the tests can check what a slot does
        // with an id that names a non-attribute.
        for (std::size_t k = 0; k < owned.size(); ++k) table.At(static_cast<std::int32_t>(k)) = owned[k].get();
        unit.ResolveIds(table);
    }
};

TEST_F(UnitTest, TheUnitPartRoundTripsWithEverySlotAndTheFlags) {
    Attr* a[3] = {NewAttr(1), NewAttr(2), NewAttr(3)};
    Pt* p = NewPt(0, 0);
    TestUnit unit(nullptr, KindUnitBez, {});
    for (int s = 0; s < 3; ++s) unit.SetAttr(a[s], s);
    unit.SetLinked(p);
    unit.flags = 0x105;
    // Ids follow creation order: the three attributes get 0 to 2 and the point gets 3.
    for (std::int32_t k = 0; k < 4; ++k) owned[static_cast<std::size_t>(k)]->id = k;

    const Bytes b = Written([&](ARCBase& arc) { unit.WriteRecord(arc); });
    auto back = ReadUnit(b);
    // Before resolving, the read unit holds only the raw id, here slot 2's id 2.
    EXPECT_EQ(back->StoredAttributeId(2), 2);
    Resolve(*back);
    for (int s = 0; s < 3; ++s) {
        EXPECT_EQ(back->GetAttribute(s), a[s]) << s;
        EXPECT_GE(a[s]->holders->Find(back.get()), 0);
    }
    EXPECT_EQ(back->Linked(), p);
    EXPECT_EQ(back->flags, 0x105);
    // The test expects flags 0x105 to make IsLocked report true.
    EXPECT_TRUE(back->IsLocked());
    // After ResolveIds, the stored id reads -1 even though slot 0 now holds an attribute.
    EXPECT_EQ(back->StoredAttributeId(0), -1);
}

TEST_F(UnitTest, ShortenedUnitPartsLeaveTheRestEmpty) {
    NewAttr(1);
    NewAttr(2);
    NewAttr(3);
    struct Case {
        std::vector<std::int32_t> part;
        Base* slots[3];
        std::int32_t flags;
    };
    Base* o0 = owned[0].get();
    Base* o1 = owned[1].get();
    Base* o2 = owned[2].get();
    // Each case gives raw unit-part ints and the slot objects and flags expected after resolving,
    // and each must read with no points.
    const Case cases[] = {
        {{-1, 0, 0}, {o0, nullptr, nullptr}, 0},
        {{-1, 0, 16, 2, 1, 8, 7, 0}, {o0, o1, nullptr}, 7},
        {{-1, 0, 16, 9, 1, 2, 8, 7, 0}, {o0, o1, o2}, 7},
        {{-1, 0, 16, 3, 1, 2, 0}, {o0, o1, o2}, 0},
        {{-1, 0, 16, 0, -5}, {o0, nullptr, nullptr}, 0},
        {{-1, 0, 16, 3, 1, 2, 8, 7, 16, 1, 2, 3, 4}, {o0, o1, o2}, 7},
    };
    for (const Case& c : cases) {
        auto unit = ReadUnit(UnitRecord(c.part));
        Resolve(*unit);
        for (int s = 0; s < 3; ++s) EXPECT_EQ(unit->GetAttribute(s), c.slots[s]) << s;
        EXPECT_EQ(unit->flags, c.flags);
        EXPECT_EQ(unit->PointCount(), 0);
    }
}

TEST_F(UnitTest, DamagedUnitPartsAreBadDataOrNameNothing) {
    Pt* p = NewPt(1, 1);
    // A record that ends on a negative or very large value at this position must throw Err.
    for (const auto& part : {std::vector<std::int32_t>{-1, 0, 16, 3, 1, 2, 8, 7, -4},
                             std::vector<std::int32_t>{-1, 0, 16, 3, 1, 2, 8, 7, 0x7FFFFFF0}}) {
        Bytes b;
        PutInts(b, {0, 0, -1, -1, 0, 0, kMarkerNone});
        for (std::int32_t v : part) PutInt(b, v);
        EXPECT_THROW(ReadUnit(b), Err);
    }
    const Bytes whole = UnitRecord({-1, 0, 16, 3, 1, 2, 8, 7, 0});
    // Every cut from 28 bytes up to, but not into, the last 8 bytes must throw rather than yield a
    // partial unit.
    for (std::size_t n = 28; n < whole.size() - 8; ++n)
        EXPECT_THROW(ReadUnit(Bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(n))), Err) << n;

    // A slot naming a point, or an id out of range, stays empty.
    auto unit = ReadUnit(UnitRecord({0, 0, 16, 3, 99, -7, 8, 0, 0}));
    Resolve(*unit);
    EXPECT_EQ(unit->GetAttribute(0), nullptr);
    EXPECT_EQ(unit->GetAttribute(1), nullptr);
    EXPECT_EQ(unit->Linked(), p);
    // Linking a point records no holder on it.
    EXPECT_TRUE(p->holders == nullptr);
}

TEST_F(UnitTest, BoundsAndReferencePointComeFromThePoints) {
    TestUnit empty(nullptr, KindUnitBez, {});
    // With no points the bounds are invalid, and GetReferencePoint leaves out unchanged.
    EXPECT_FALSE(empty.GetBounds().IsValid());
    TmpPoint<float> out{7, 8};
    empty.GetReferencePoint(out, 0, true, 0.5f, 0.5f);
    EXPECT_EQ(out, (TmpPoint<float>{7, 8}));

    Pt* a = NewPt(0, 10);
    Pt* b = NewPt(6, -2);
    // The null entry is skipped, so bounds come from (0,10) and (6,-2) alone.
    TestUnit unit(nullptr, KindUnitBez, {a, nullptr, b});
    EXPECT_EQ(unit.GetBounds(), TmpRect<float>(0, -2, 6, 10));
    EXPECT_FALSE(unit.IsDirty());
    unit.GetReferencePoint(out, 0, true, 0, 0);
    // With these arguments the result is the bounds centre: (0+6)/2 = 3 and (-2+10)/2 = 4.
    EXPECT_EQ(out, (TmpPoint<float>{3, 4}));
    a->position = {-4, 0};
    EXPECT_EQ(unit.GetBounds().x1, 0.0f) << "cached until marked";
    unit.MarkDirty();
    EXPECT_EQ(unit.GetBounds().x1, -4.0f);
}

TEST_F(UnitTest, SetAttrKeepsHoldersAndMarksOnlyOnChange) {
    Attr* a = NewAttr(1);
    Attr* b = NewAttr(2);
    TestUnit unit(nullptr, KindUnitBez, {});
    unit.SetAttr(a, 0);
    unit.SetAttr(a, 1);
    // One unit counts once as a holder however many slots carry the same attribute.
    EXPECT_EQ(a->HolderCount(), 1);
    const int marks = unit.dirty;
    unit.SetAttr(a, 0);
    EXPECT_EQ(unit.dirty, marks);
    unit.SetAttr(b, 0);
    // A real change raises the dirty counter by 2, while setting the same value leaves it alone.
    EXPECT_EQ(unit.dirty, marks + 2);
    EXPECT_EQ(a->HolderCount(), 1) << "slot 1 still carries it";
    unit.SetAttr(nullptr, 1);
    EXPECT_EQ(a->HolderCount(), 0);
    unit.SetAttr(a, 3);
    // Slot 3 is outside the three slots and is ignored.
    EXPECT_EQ(a->HolderCount(), 0);

    BaseList list(0, 16);
    list.Add(b);
    unit.SetAttr(a, 2);
    unit.CollectAttributes(list);
    // The list already holds b, which sits in slot 0, so only a is added and the count is 2.
    EXPECT_EQ(list.Count(), 2);
}

TEST_F(UnitTest, MarkingPassesAlongLinksAndStopsAtARing) {
    TestUnit first(nullptr, KindUnitBez, {});
    TestUnit second(nullptr, KindUnitBez, {});
    first.SetLinked(&second);
    second.SetLinked(&first);
    // Bounds are computed first so that the marks made next can be seen.
    first.GetBounds();
    second.GetBounds();
    first.MarkDirty();
    EXPECT_TRUE(first.IsDirty());
    // Marking reached the linked unit and stopped instead of looping round the two-unit ring.
    EXPECT_TRUE(second.IsDirty());
}

class DuplicateTest : public ::testing::Test {
protected:
    // The layer receives the originals in the constructor, while the copies in out are deleted by
    // the fixture.
    Basis layer;
    Pt* p[3] = {new Pt(nullptr, {0, 0}), new Pt(nullptr, {1, 1}), new Pt(nullptr, {2, 2})};
    TestUnit* first = new TestUnit(nullptr, KindUnitBez, {p[0], p[1]});
    TestUnit* second = new TestUnit(nullptr, KindUnitBez, {p[1], p[2]});
    AttrColor* colour = new AttrColor;
    BaseList out{0, 16};

    DuplicateTest() {
        for (Base* b : std::initializer_list<Base*>{p[0], p[1], p[2], first, second, colour}) layer.Insert(b);
        // This makes first's pathNext second, which the copies are expected to mirror.
        first->InsertInPathAfter(second);
        first->SetAttr(colour, 0);
        second->SetAttr(colour, 0);
        first->SetName("first");
        p[1]->SetName("middle");
    }
    ~DuplicateTest() override {
        for (Base* b : out) delete b;
    }
    BaseList Set(std::initializer_list<Base*> units) {
        BaseList list(0, 16);
        for (Base* b : units) list.Add(b);
        return list;
    }
};

TEST_F(DuplicateTest, SharedPointsAndAttributesStaySharedAmongTheCopies) {
    // first appears twice but is copied once; out holds points, then units, then the attribute.
    DuplicateUnits(Set({first, second, first}), out, false);
    ASSERT_EQ(out.Count(), 3 + 2 + 1);
    auto* k1 = static_cast<TestUnit*>(out[3]);
    auto* k2 = static_cast<TestUnit*>(out[4]);
    // The copies share the copy of the middle point just as the originals share p[1].
    EXPECT_EQ(k1->points[0], out[0]);
    EXPECT_EQ(k1->points[1], out[1]);
    EXPECT_EQ(k2->points[0], out[1]);
    EXPECT_EQ(k2->points[1], out[2]);
    EXPECT_STREQ(out[1]->name, "middle");
    EXPECT_STREQ(k1->name, "first");
    EXPECT_EQ(k1->pathNext, k2);
    EXPECT_EQ(k2->pathPrev, k1);
    EXPECT_EQ(k1->GetAttribute(0), out[5]);
    EXPECT_EQ(k2->GetAttribute(0), out[5]);
    EXPECT_NE(out[5], colour);
    // The single attribute copy is held by both unit copies and is distinct from the original.
    EXPECT_EQ(out[5]->HolderCount(), 2);
    for (Base* b : out) EXPECT_EQ(b->prev, nullptr) << "nothing is in a layer yet";
}

TEST_F(DuplicateTest, LinksToUnitsOutsideTheSetAreNotCarried) {
    // Only the copy of first is made, so its path links to second are dropped.
    DuplicateUnits(Set({first}), out, true);
    ASSERT_EQ(out.Count(), 2 + 1 + 1);
    auto* k1 = static_cast<TestUnit*>(out[2]);
    EXPECT_EQ(k1->pathNext, nullptr);
    EXPECT_EQ(k1->pathPrev, nullptr);
    EXPECT_EQ(k1->GetAttribute(0), out[3]);
}

}  // namespace
}  // namespace VQ::FStroke
