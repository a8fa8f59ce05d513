/*
 * Checks the object record of a point byte for byte, then the path walks and the holder list of
 * Base. PointRecord builds a record by hand, ReadPoint reads it back through a MemArc into a Pt
 * and resolves it against an empty IdTable, and ErrOf turns a failed read into its Err code.
 * PathFixture links three test units as an open path or a ring for the path tests.
 */
#include "engine/vector/fstroke_base.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "engine/vector/fstroke_basis.h"
#include "engine/vector/fstroke_pt.h"
#include "engine/vector/testing/record_bytes.h"
#include "engine/vector/testing/test_units.h"

namespace VQ::FStroke {
namespace fstroke_base_test {

using namespace testing_vector;

// A point's record: common part with the given name, markers and extensions.
Bytes PointRecord(const char* name, std::int32_t leadingExtension, std::int32_t marker, std::int32_t tailExtension) {
    // Layout: leading extension length and its filler bytes, name length and name, the two path
    // ids, the two list counts, the marker, then (extension marker only) a tail extension, and
    // finally the point body.
    Bytes b;
    PutInt(b, leadingExtension);
    b.insert(b.end(), static_cast<std::size_t>(leadingExtension), 0xAB);
    const std::int32_t n = name ? static_cast<std::int32_t>(std::strlen(name) + 1) : 0;
    PutInt(b, n);
    if (name) b.insert(b.end(), name, name + n);
    // -1, -1 mean no path neighbours; 0, 0 are empty holder and referrer lists.
    PutInts(b, {-1, -1, 0, 0, marker});
    if (marker == kMarkerExtension) {
        PutInt(b, tailExtension);
        b.insert(b.end(), static_cast<std::size_t>(tailExtension), 0xCD);
    }
    // The point body; the tests expect position (10.5, -3.0) back from these two floats.
    PutFloat(b, 10.5f);
    PutFloat(b, -3.0f);
    PutInt(b, 0);
    return b;
}

std::unique_ptr<Pt> ReadPoint(const Bytes& bytes) {
    MemArc arc(static_cast<const void*>(bytes.data()), static_cast<std::int32_t>(bytes.size()));
    auto p = std::make_unique<Pt>(arc, nullptr);
    // The record names no object, so an empty table is enough: any id outside the table resolves
    // to null.
    p->ResolveLinks(IdTable(0));
    return p;
}

// 0 when the bytes read as a point, else the code of the thrown Err.
int ErrOf(const Bytes& bytes) {
    try {
        ReadPoint(bytes);
    } catch (Err e) {
        return e;
    }
    return 0;
}

TEST(ObjectRecord, NamesAreWrittenWithTheirNulAndReadBack) {
    struct Case {
        const char* name;
        std::int32_t storedLength;
    } cases[] = {{nullptr, 0}, {"a", 2}, {"-title1", 8}};
    for (const Case& c : cases) {
        Pt p(nullptr, {10.5f, -3.0f});
        p.SetName(c.name);
        const Bytes b = Written([&](ARCBase& a) { p.WriteRecord(a); });
        // Offset 4 is the name length after the leading int 0 that WriteRecord writes; "-title1"
        // is 7 characters plus its NUL, so 8.
        EXPECT_EQ(IntAt(b, 4), c.storedLength) << (c.name ? c.name : "(none)");
        // WriteRecord always writes the extension marker followed by a zero-length extension,
        // which is what this expected record holds.
        EXPECT_EQ(b, PointRecord(c.name, 0, kMarkerExtension, 0));
        auto back = ReadPoint(b);
        if (c.name)
            EXPECT_STREQ(back->name, c.name);
        else
            EXPECT_EQ(back->name, nullptr);
        EXPECT_EQ(back->position, (TmpPoint<float>{10.5f, -3.0f}));
        // Reading leaves the provisional position equal to the stored one.
        EXPECT_EQ(back->provisional, back->position);
    }
}

TEST(ObjectRecord, ExtensionsAreSkippedAndBothMarkersAccepted) {
    for (const Bytes& b : {PointRecord("x", 8, kMarkerExtension, 12), PointRecord("x", 0, kMarkerNone, 0)}) {
        auto p = ReadPoint(b);
        EXPECT_STREQ(p->name, "x");
        EXPECT_EQ(p->position, (TmpPoint<float>{10.5f, -3.0f}));
    }
}

// Three bytes with no NUL still give the name "abc"; a block with a NUL inside ends the name
// there, so "ab".
TEST(ObjectRecord, ANameBlockWithoutNulIsTakenWhole) {
    Bytes b;
    PutInts(b, {0, 3});
    b.insert(b.end(), {'a', 'b', 'c'});
    Bytes rest = PointRecord(nullptr, 0, kMarkerNone, 0);
    // Skips the leading int and the zero name length of the nameless record, keeping everything
    // after them.
    b.insert(b.end(), rest.begin() + 8, rest.end());
    EXPECT_STREQ(ReadPoint(b)->name, "abc");

    Bytes c;
    PutInts(c, {0, 5});
    c.insert(c.end(), {'a', 'b', 0, 'c', 'd'});
    c.insert(c.end(), rest.begin() + 8, rest.end());
    EXPECT_STREQ(ReadPoint(c)->name, "ab");
}

// A marker that is neither of the two, a name length near 2^31, a holder count of 2^30, and a
// negative leading extension each exceed or break the record.
TEST(ObjectRecord, BadRecordsThrowBadData) {
    Bytes badMarker = PointRecord(nullptr, 0, 12345, 0);
    Bytes hugeName;
    PutInts(hugeName, {0, 0x7FFFFFF0});
    Bytes hugeList;
    PutInts(hugeList, {0, 0, -1, -1, 0x40000000});
    Bytes negativeExtension;
    PutInts(negativeExtension, {-4});
    for (const Bytes& b : {badMarker, hugeName, hugeList, negativeExtension}) EXPECT_EQ(ErrOf(b), ErrBadData);

    // Every truncated prefix of a valid record, the empty one included, must fail with bad data
    // rather than read past the end.
    const Bytes whole = PointRecord("name", 8, kMarkerExtension, 12);
    for (std::size_t n = 0; n < whole.size(); ++n)
        EXPECT_EQ(ErrOf(Bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(n))), ErrBadData) << n;
}

// WriteIdList counts and writes only non-null entries that have an owner: the loose point and the
// null give a count of 0 as four zero bytes.
TEST(ObjectRecord, ListEntriesOutsideALayerAreLeftOut) {
    Basis layer;
    auto* p = new Pt(nullptr);
    layer.Insert(p);
    Pt loose(nullptr);
    loose.owner = nullptr;
    BaseList list(0, 16);
    list.Add(&loose);
    list.Add(nullptr);
    EXPECT_EQ(Written([&](ARCBase& a) { ArcWriteIdList(a, &list); }), (Bytes{0, 0, 0, 0}));
    // p got its owner from Insert, so it is written as its id, 7, after a count of 1.
    list.Add(p);
    p->id = 7;
    Bytes expected;
    PutInts(expected, {1, 7});
    EXPECT_EQ(Written([&](ARCBase& a) { ArcWriteIdList(a, &list); }), expected);
    EXPECT_EQ(Written([&](ARCBase& a) { ArcWriteIdList(a, nullptr); }), (Bytes{0, 0, 0, 0}));
}

// Three units linked as a path; closed joins the last to the first.
struct PathFixture {
    explicit PathFixture(bool closed) {
        for (auto& u : units) u = std::make_unique<testing_vector::TestUnit>(nullptr, KindUnitBez, std::vector<Pt*>{});
        for (int i = 0; i + 1 < 3; ++i) {
            units[i]->pathNext = units[i + 1].get();
            units[i + 1]->pathPrev = units[i].get();
        }
        if (closed) {
            units[2]->pathNext = units[0].get();
            units[0]->pathPrev = units[2].get();
        }
    }
    Base* U(int i) { return units[i].get(); }
    std::unique_ptr<testing_vector::TestUnit> units[3];
};

// From any unit of a ring the search comes back to the asker, so the asker is first; an open path
// is walked back to the unit with no pathPrev.
TEST(Paths, FirstOfARingIsTheAskingUnitAndOfAnOpenPathItsHead) {
    PathFixture ring(true);
    EXPECT_EQ(ring.U(1)->PathFirst(), ring.U(1));
    EXPECT_TRUE(ring.U(0)->InSamePath(ring.U(2)));
    PathFixture open(false);
    EXPECT_EQ(open.U(2)->PathFirst(), open.U(0));
    EXPECT_TRUE(open.U(2)->InSamePath(open.U(1)));
    // An open path is searched from its head up to the asking unit only.
    EXPECT_FALSE(open.U(1)->InSamePath(open.U(2)));
}

// U(1) lists all three units of the ring, itself first; toggling from U(0) finds the same three
// already held and takes them out.
TEST(Paths, AddPathToWithToggleRemovesAPathTheListHolds) {
    PathFixture ring(true);
    BaseList list(0, 16);
    ring.U(1)->AddPathTo(list, false);
    ASSERT_EQ(list.Count(), 3);
    EXPECT_EQ(list[0], ring.U(1));
    ring.U(0)->AddPathTo(list, true);
    EXPECT_EQ(list.Count(), 0);
}

TEST(Paths, InsertInPathAfterLinksBothWaysAndMarksTheThree) {
    PathFixture open(false);
    testing_vector::TestUnit extra(nullptr, KindUnitBez, {});
    open.U(0)->InsertInPathAfter(&extra);
    EXPECT_EQ(open.U(0)->pathNext, &extra);
    EXPECT_EQ(extra.pathPrev, open.U(0));
    EXPECT_EQ(extra.pathNext, open.U(1));
    EXPECT_EQ(open.U(1)->pathPrev, &extra);
    EXPECT_EQ(open.units[0]->dirty, 2);
    EXPECT_EQ(open.units[1]->dirty, 2);
    EXPECT_EQ(extra.dirty, 1);
}

// Through the point, the three units of U(2)'s path plus the lone unit give 4; without viaPoint
// only the point itself is collected.
TEST(Paths, CollectPathsThroughAPointTakesEveryPathOfItsUnits) {
    PathFixture open(false);
    Pt p(nullptr);
    p.AddReferrer(open.U(2));
    testing_vector::TestUnit alone(nullptr, KindUnitBez, {});
    p.AddReferrer(&alone);
    BaseList list(0, 16);
    p.CollectPaths(list, true);
    EXPECT_EQ(list.Count(), 4);
    BaseList own(0, 16);
    p.CollectPaths(own, false);
    ASSERT_EQ(own.Count(), 1);
    EXPECT_EQ(own[0], &p);
}

// A second AddHolder of the same unit adds nothing; removing the last holder frees the list and
// leaves it null.
TEST(DependentLists, HoldersAreKeptOnceAndFreedWhenEmpty) {
    Pt a(nullptr);
    Pt unit(nullptr);
    a.AddHolder(&unit);
    a.AddHolder(&unit);
    EXPECT_EQ(a.HolderCount(), 1);
    a.RemoveHolder(&unit);
    EXPECT_EQ(a.holders, nullptr);
    EXPECT_EQ(a.HolderCount(), 0);
}

}  // namespace fstroke_base_test
}  // namespace VQ::FStroke
