/*
 * Tests that write vector layer records and read them back, as memory, buffer and file archives.
 * Helpers build record bytes by hand: LayerHeader, Settings, Body, Common and the three entry
 * builders. Those bytes show how the reader drops unused objects, leaves unknown kinds empty, cuts
 * one-sided path links, prunes use lists, applies the stored selection and throws ErrBadData on
 * damaged input. Further tests cover byte-exact round trips, cloning, storage through an installed
 * codec and a root, the vector model adapter, and how views and a listener are notified and
 * released.
 */
#include "engine/vector/fstroke_basis.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "engine/layers/tree/fbitmap_root.h"
#include "engine/vector/fstroke_pt.h"
#include "engine/vector/testing/damaged_layers.h"
#include "engine/vector/testing/record_bytes.h"
#include "engine/vector/testing/test_units.h"
#include "engine/vector/vector_codec.h"

namespace VQ::FStroke {
namespace fstroke_basis_test {

using namespace testing_vector;

// The bytes of a layer's own record up to its body.
Bytes LayerHeader() {
    Bytes b;
    // The same layout Common writes: two zeros, no path links (-1, -1), empty holder and referrer
    // lists. Here it is closed by an extension marker with a zero length, where Common closes with
    // kMarkerNone.
    PutInts(b, {0, 0, -1, -1, 0, 0, kMarkerExtension, 0});
    return b;
}

// Follows the order ReadSettings reads: length, the centre flag, the reserved flag, centre, four
// rectangle values, four tail bytes, resolution, a reserved int, then a sized block of extension
// bytes that the reader skips.
Bytes Settings(std::int32_t length, float cx, float cy, float resolution, const Bytes& extension) {
    Bytes b;
    PutInt(b, length);
    b.push_back(1);
    b.push_back(0);
    PutFloat(b, cx);
    PutFloat(b, cy);
    PutInts(b, {0, 0, 0, 0});
    b.insert(b.end(), {0, 0, 0, 0});
    PutFloat(b, resolution);
    PutInt(b, 0);
    PutInt(b, static_cast<std::int32_t>(extension.size()));
    PutBytes(b, extension);
    return b;
}

Bytes RecordOf(Basis& layer) {
    return Written([&](ARCBase& a) { layer.WriteRecord(a); });
}

// A MemArc over the bytes, so every record goes through the in-place branch of ReadObjectRecords
// rather than the piecewise copy.
std::unique_ptr<Basis> Read(const Bytes& b) {
    MemArc arc(static_cast<const void*>(b.data()), static_cast<std::int32_t>(b.size()));
    return std::make_unique<Basis>(arc, nullptr);
}

// Returns the Err the constructor throws, or 0 when the read succeeds; the layer that was read is
// discarded at once.
int ErrOf(const Bytes& b) {
    try {
        Read(b);
    } catch (Err e) {
        return e;
    }
    return 0;
}

// Lists the objects in chain order, which is the order of their table ids with the empty slots
// left out.
std::vector<Base*> Objects(const Basis& layer) {
    std::vector<Base*> out;
    for (Base* b = layer.First(); b; b = layer.After(b)) out.push_back(b);
    return out;
}

class LayerTest : public ::testing::Test {
protected:
    TestKinds kinds;

    Pt* AddPoint(Basis& layer, float x, float y) {
        auto* p = new Pt(nullptr, {x, y});
        layer.Insert(p);
        return p;
    }
    TestUnit* AddUnit(Basis& layer, std::vector<Pt*> pts, std::int32_t kind = KindUnitBez) {
        auto* u = new TestUnit(nullptr, kind, pts);
        layer.Insert(u);
        return u;
    }
};

// A settings length of kLayerSettingsBytes with no extension. The expected bytes after it are the
// record end, zero objects, zero active ids, an empty block and the closing marker.
TEST_F(LayerTest, AnEmptyLayerWritesItsSettingsAndNoObjects) {
    Basis layer(nullptr, -1);
    layer.hasCentre = 1;
    layer.centre = {3, 4};
    layer.resolution = 300;
    Bytes expected = LayerHeader();
    PutInt(expected, 0);
    PutBytes(expected, Settings(kLayerSettingsBytes, 3, 4, 300, {}));
    PutInts(expected, {kMarkerNone, 0, 0, 0, kMarkerNone});
    const Bytes written = RecordOf(layer);
    EXPECT_EQ(written, expected);

    auto back = Read(written);
    EXPECT_EQ(back->ObjectCount(), 0);
    EXPECT_EQ(back->hasCentre, 1);
    EXPECT_EQ(back->centre, (TmpPoint<float>{3, 4}));
    EXPECT_EQ(back->resolution, 300);
    EXPECT_EQ(back->mode, 0);
    // Writing the read layer again must give the same bytes, so nothing is lost or reordered on
    // the round trip.
    EXPECT_EQ(RecordOf(*back), written);
}

TEST_F(LayerTest, SettingsOfAnyPositiveLengthAreReadAndMissingOnesStayUnset) {
    // A settings length of 0 makes ReadSettings return before any field, so centre flag,
    // resolution and rectangle keep their defaults.
    Bytes none = LayerHeader();
    PutInts(none, {0, 0, kMarkerNone, 0, 0, 0, kMarkerNone});
    auto plain = Read(none);
    EXPECT_EQ(plain->hasCentre, 0);
    EXPECT_EQ(plain->resolution, 0);
    EXPECT_FALSE(plain->storedRect.IsValid());

    Bytes longer = LayerHeader();
    PutInt(longer, 0);
    // Length 50 with eight extension bytes. The reader takes the fixed fields by position and
    // skips the rest as a block, so a longer settings record still reads.
    PutBytes(longer, Settings(50, 1, 2, 72, Bytes(8, 0xEE)));
    // This record end carries four extension bytes that the reader passes over before the object
    // count of 0.
    PutInts(longer, {kMarkerExtension, 4, 0, 0, 0, 0, kMarkerNone});
    auto read = Read(longer);
    EXPECT_EQ(read->centre, (TmpPoint<float>{1, 2}));
    EXPECT_EQ(read->resolution, 72);
}

TEST_F(LayerTest, ObjectsPathsAndSelectionSurviveARoundTrip) {
    Basis layer;
    Pt* p[4];
    for (int i = 0; i < 4; ++i) p[i] = AddPoint(layer, float(i), float(-i));
    TestUnit* a = AddUnit(layer, {p[0], p[1], p[2], p[3]});
    TestUnit* b = AddUnit(layer, {p[3], p[2], p[1], p[0]});
    auto* attr = new TestAttr(nullptr, 42);
    layer.Insert(attr);
    a->SetAttribute(0, attr);
    b->SetAttribute(2, attr);
    a->SetName("-title1");
    a->InsertInPathAfter(b);
    a->flags = 5;
    // Selects b alone. After the read, active must hold just the unit in b's place.
    delete layer.SetActive(b, false, true);

    const Bytes written = RecordOf(layer);
    auto back = Read(written);
    EXPECT_EQ(RecordOf(*back), written);
    std::vector<Base*> o = Objects(*back);
    // Four points, two units and the attribute, in insertion order: points at 0–3, units at 4 and
    // 5, attribute at 6.
    ASSERT_EQ(o.size(), 7u);
    auto* ra = static_cast<TestUnit*>(o[4]);
    auto* rb = static_cast<TestUnit*>(o[5]);
    EXPECT_STREQ(ra->name, "-title1");
    EXPECT_EQ(ra->flags, 5);
    EXPECT_EQ(ra->pathNext, rb);
    EXPECT_EQ(rb->pathPrev, ra);
    EXPECT_EQ(ra->points[1], o[1]);
    EXPECT_EQ(rb->attributes[2], o[6]);
    EXPECT_EQ(static_cast<TestAttr*>(o[6])->value, 42);
    EXPECT_EQ(o[6]->HolderCount(), 2);
    // Point 0 is named by both units, so after ResolveLinks and DropFalseUses its referrer list
    // still holds two entries.
    EXPECT_EQ(o[0]->ReferrerCount(), 2);
    for (Base* x : o) EXPECT_EQ(x->owner, back.get());
    ASSERT_EQ(back->active.Count(), 1);
    EXPECT_EQ(back->active[0], rb);
}

// A layer body over hand-made entries: {kind, record bytes}.
Bytes Body(const std::vector<std::pair<std::int32_t, Bytes>>& entries, std::initializer_list<std::int32_t> active) {
    Bytes b = LayerHeader();
    PutInt(b, 0);
    PutBytes(b, Settings(kLayerSettingsBytes, 0, 0, 0, {}));
    PutInts(b, {kMarkerNone, static_cast<std::int32_t>(entries.size())});
    for (const auto& [kind, record] : entries) {
        PutInts(b, {kind, static_cast<std::int32_t>(record.size())});
        PutBytes(b, record);
    }
    PutInt(b, static_cast<std::int32_t>(active.size()));
    for (std::int32_t id : active) PutInt(b, id);
    PutInts(b, {0, kMarkerNone});
    return b;
}

// The common part of a record with the given path links and lists.
Bytes Common(std::int32_t pathPrev, std::int32_t pathNext, std::initializer_list<std::int32_t> holders,
             std::initializer_list<std::int32_t> referrers) {
    // Holder and referrer lists are stored as a count followed by table ids; -1 stands for no path
    // link.
    Bytes b;
    PutInts(b, {0, 0, pathPrev, pathNext, static_cast<std::int32_t>(holders.size())});
    for (std::int32_t id : holders) PutInt(b, id);
    PutInt(b, static_cast<std::int32_t>(referrers.size()));
    for (std::int32_t id : referrers) PutInt(b, id);
    PutInts(b, {kMarkerNone});
    return b;
}

Bytes PointEntry(std::initializer_list<std::int32_t> referrers) {
    Bytes b = Common(-1, -1, {}, referrers);
    PutFloat(b, 1);
    PutFloat(b, 2);
    PutInt(b, 0);
    return b;
}

Bytes UnitEntry(std::initializer_list<std::int32_t> points, std::int32_t attr, std::int32_t pathPrev = -1,
                std::int32_t pathNext = -1) {
    Bytes b = Common(pathPrev, pathNext, {}, {});
    PutInts(b, {-1, attr, 16, 3, -1, -1, 8, 0, 0});
    PutInts(b, {KindUnitBez, static_cast<std::int32_t>(points.size())});
    for (std::int32_t id : points) PutInt(b, id);
    return b;
}

Bytes AttrEntry(std::initializer_list<std::int32_t> holders) {
    Bytes b = Common(-1, -1, holders, {});
    PutInts(b, {kMarkerExtension, 0, 9});
    return b;
}

TEST_F(LayerTest, AnUnknownKindIsSkippedAndReferencesToItResolveToNone) {
    // Kind 9999 has no reader, so its five bytes are skipped by length and table slot 1 stays
    // empty.
    Bytes unknown = {1, 2, 3, 4, 5};
    auto layer = Read(Body({{KindPt, PointEntry({3})},
                            {9999, unknown},
                            {KindPt, PointEntry({3, 1, 3})},
                            {KindUnitBez, UnitEntry({0, 1, 2, 0}, -1)}},
                           {}));
    std::vector<Base*> o = Objects(*layer);
    ASSERT_EQ(o.size(), 3u);
    // Only three objects remain: point 0, point 2 and the unit; the empty slot 1 leaves no gap in
    // the chain.
    auto* unit = static_cast<TestUnit*>(o[2]);
    EXPECT_EQ(unit->points[0], o[0]);
    // The unit's stored id 1 names the skipped entry, so that point resolves to null.
    EXPECT_EQ(unit->points[1], nullptr);
    EXPECT_EQ(unit->points[2], o[1]);
    // The list 3, 1, 3 keeps the unit once and drops the skipped entry.
    ASSERT_EQ(o[1]->ReferrerCount(), 1);
    EXPECT_EQ((*o[1]->referrers)[0], unit);
}

TEST_F(LayerTest, UnusedAttributesAndPointsAreDroppedButPicturesKept) {
    // Point 0 has no unit naming it and is dropped. The colour attribute lists unit 3 as holder,
    // but the unit's own attribute id is -1; DropUnused goes by the units' ids, so it is dropped
    // too. The bitmap is neither attribute nor point, so it stays.
    auto layer = Read(Body({{KindPt, PointEntry({})},
                            {KindPt, PointEntry({3})},
                            {KindAttrColor, AttrEntry({3})},
                            {KindUnitBez, UnitEntry({1}, -1)},
                            {KindBitmap, Common(-1, -1, {}, {})}},
                           {0}));
    std::vector<Base*> o = Objects(*layer);
    ASSERT_EQ(o.size(), 3u);
    EXPECT_TRUE(o[0]->IsPt());
    EXPECT_TRUE(o[1]->IsUnit());
    EXPECT_TRUE(o[2]->IsBitmap());
    EXPECT_EQ(layer->active.Count(), 0);  // id 0 named the dropped point
}

TEST_F(LayerTest, StoredSelectionIsAppliedExclusively) {
    // The ids 1, 1, 7 and -1 leave one active object: the repeat is seen once, and 7 (past n = 2)
    // and -1 are skipped.
    auto twice = Read(Body({{KindPt, PointEntry({1})}, {KindUnitBez, UnitEntry({0}, -1)}}, {1, 1, 7, -1}));
    ASSERT_EQ(twice->active.Count(), 1);

    auto points = Read(Body({{KindPt, PointEntry({2})}, {KindPt, PointEntry({2})}, {KindUnitBez, UnitEntry({0, 1}, -1)}},
                            {2, 0, 1}));
    std::vector<Base*> o = Objects(*points);
    ASSERT_EQ(points->active.Count(), 2);
    EXPECT_EQ(points->active[0], o[0]);
    EXPECT_EQ(points->active[1], o[1]);
}

TEST_F(LayerTest, PathLinksThatAreNotReturnedAreCut) {
    // 0 -> 1 -> 2 -> 1: following pathPrev from 0 would never end.
    auto layer = Read(Body({{KindUnitBez, UnitEntry({}, -1, 1, 1)},
                            {KindUnitBez, UnitEntry({}, -1, 2, 2)},
                            {KindUnitBez, UnitEntry({}, -1, 1, 1)}},
                           {}));
    std::vector<Base*> o = Objects(*layer);
    ASSERT_EQ(o.size(), 3u);
    // Each walk must end, which holds only because the one-sided links were cut.
    for (Base* b : o) b->PathFirst();
    EXPECT_EQ(o[0]->pathPrev, nullptr);
    EXPECT_EQ(o[0]->pathNext, nullptr);
    EXPECT_EQ(o[1]->pathNext, o[2]);
    EXPECT_EQ(o[2]->pathPrev, o[1]);
}

// A record is as long as its writer made it: an attribute whose record
// passes the fixed caps the reader once had (16 MiB an object, 64 MiB an
// attribute's data) reads back whole from memory, in place and from a file.
TEST_F(LayerTest, RecordsOfAnyLengthTheWriterMakesReadBack) {
    constexpr std::int32_t kMiB = 1 << 20;
    const std::string path = ::testing::TempDir() + "/long_record.bin";
    // One size just under the 16 MiB cap, and one just over each of the two caps named above.
    for (const std::int32_t size : {16 * kMiB - 64, 16 * kMiB + 1, 64 * kMiB + 1}) {
        SCOPED_TRACE(size);
        Bytes record;
        {
            Basis layer;
            TestUnit* unit = AddUnit(layer, {AddPoint(layer, 1, 2)});
            auto* attr = new TestAttr(nullptr, 7);
            std::vector<char> data(static_cast<std::size_t>(size));
            // Every 4093rd byte holds its index shifted right by 12. Index 4093 × 4096 is such a
            // byte and lies inside even the smallest size, and its value is 4093 cast to char.
            for (std::size_t i = 0; i < data.size(); i += 4093) data[i] = static_cast<char>(i >> 12);
            data.back() = 'z';
            attr->SetExtensionData(data.data(), size);
            layer.Insert(attr);
            unit->SetAttribute(0, attr);
            record = RecordOf(layer);
        }
        // The layer, point and unit around the attribute make the record longer than the data
        // alone.
        ASSERT_GT(record.size(), static_cast<std::size_t>(size));
        const auto check = [&](ARCBase& arc) {
            const Basis back(arc, nullptr);
            // A successful read consumes exactly the record, leaving nothing unread in any of the
            // three archives.
            EXPECT_EQ(arc.Remaining(), 0);
            const TestAttr* attr = nullptr;
            for (Base* b : Objects(back))
                if (b->Kind() == KindAttrColor) attr = static_cast<const TestAttr*>(b);
            ASSERT_NE(attr, nullptr);
            EXPECT_EQ(attr->value, 7);
            ASSERT_EQ(attr->ExtensionSize(), size);
            EXPECT_EQ(attr->ExtensionData()[size - 1], 'z');
            EXPECT_EQ(attr->ExtensionData()[4093 * 4096], static_cast<char>(4093 * 4096 >> 12));
        };
        MemArc fixed(static_cast<const void*>(record.data()), static_cast<std::int32_t>(record.size()));
        check(fixed);
        {
            // A small growth step makes the buffer grow many times while the long record is
            // written.
            BuffArc held(64, 64);
            held.Write(record.data(), static_cast<std::int32_t>(record.size()));
            held.SetPos(0);
            check(held);
        }
        {
            // The inner scope closes the writer, so the file is complete before it is opened for
            // reading.
            WARC out(path.c_str(), "wb");
            out.Write(record.data(), static_cast<std::int32_t>(record.size()));
        }
        WARC in(path.c_str(), "rb");
        check(in);
    }
    std::remove(path.c_str());
}

TEST_F(LayerTest, DamagedBodiesThrowBadDataWithoutLeaking) {
    const Bytes good = Body({{KindPt, PointEntry({1})}, {KindUnitBez, UnitEntry({0}, -1)}}, {1});
    // Every cut of the good body, from empty up to one byte short, must throw ErrBadData rather
    // than read past the end or succeed.
    for (std::size_t n = 0; n < good.size(); ++n)
        EXPECT_EQ(ErrOf(Bytes(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(n))), ErrBadData) << n;

    Bytes hugeCount = LayerHeader();
    // An object count of 0x7FFFFFFF fails RequireStoredCount, since each entry needs at least 8
    // bytes.
    PutInts(hugeCount, {0, 0, kMarkerNone, 0x7FFFFFFF});
    Bytes hugeRecord = LayerHeader();
    // A point record that claims 0x7FFFFFF0 bytes is far more than remain.
    PutInts(hugeRecord, {0, 0, kMarkerNone, 1, KindPt, 0x7FFFFFF0, 0, 0});
    Bytes negativeRecord = LayerHeader();
    // An unknown kind with length -8 reaches the explicit negative-length check before the skip.
    PutInts(negativeRecord, {0, 0, kMarkerNone, 1, 9999, -8, 0, 0});
    Bytes hugeActive = LayerHeader();
    // No objects, but 0x40000000 active ids at 4 bytes each are more than the archive holds.
    PutInts(hugeActive, {0, 0, kMarkerNone, 0, 0x40000000});
    Bytes badMarker = LayerHeader();
    // The value 5 stands where the record end after the settings must be.
    PutInts(badMarker, {0, 0, 5, 0, 0, 0, kMarkerNone});
    Bytes badClosing = LayerHeader();
    // The value 7 stands where the final record end must be.
    PutInts(badClosing, {0, 0, kMarkerNone, 0, 0, 0, 7});
    for (const Bytes& b : {hugeCount, hugeRecord, negativeRecord, hugeActive, badMarker, badClosing})
        EXPECT_EQ(ErrOf(b), ErrBadData);
}

TEST_F(LayerTest, CloneIsIndependentWithEqualContentAndSettings) {
    InstallVectorCodec();
    Basis layer(nullptr, 3);
    layer.hasCentre = 1;
    layer.centre = {5, 6};
    layer.resolution = 300;
    Pt* p = AddPoint(layer, 1, 1);
    AddUnit(layer, {p});
    View view;
    layer.views.Add(&view);
    std::unique_ptr<Basis> copy(layer.Clone());
    EXPECT_EQ(copy->mode, 0);
    // Views are not copied, and mode comes back 0 although the original was built with 3.
    EXPECT_EQ(copy->views.Count(), 0);
    EXPECT_EQ(copy->centre, layer.centre);
    EXPECT_EQ(copy->resolution, 300);
    EXPECT_EQ(RecordOf(*copy), RecordOf(layer));
    // Moving the original's point leaves the clone's point at (1, 1), so the clone holds its own
    // objects.
    p->SetPosition({9, 9}, 0);
    EXPECT_EQ(static_cast<Pt*>(copy->First())->position, (TmpPoint<float>{1, 1}));
    // The view lives on the stack and is declared after the layer, so it is destroyed first.
    // Removing it here keeps the layer's destructor from reaching a dead view.
    layer.views.RemoveAll();
}

// Layers in memory are written and read in place; every other archive
// takes each object's record through a buffer of its own. Both roads give
// the same bytes and the same layers, a clone included, and the same errors.
TEST(RecordRoadsTest, InMemoryAndBufferedRoadsAgree) {
    InstallVectorCodec();
    VQ::testing_vector::BoxGlyphHost host;
    VQGlobal::Init(&host, 0);
    std::vector<VQ::testing_vector::DamagedLayer> layers = VQ::testing_vector::MakeDamagedLayers();
    const auto viaFixed = [](Basis& layer) {
        // One MiB of fixed room is enough for these layers; the buffer is trimmed to the written
        // position afterwards.
        Bytes room(1 << 20);
        MemArc arc(static_cast<void*>(room.data()), static_cast<std::int32_t>(room.size()));
        layer.WriteRecord(arc);
        room.resize(static_cast<std::size_t>(arc.GetPos()));
        return room;
    };
    for (VQ::testing_vector::DamagedLayer& d : layers) {
        // The first write settles a picture's colour flag, which is written too.
        VQ::testing_vector::LayerBytes(*d.layer);
        const Bytes inPlace = VQ::testing_vector::LayerBytes(*d.layer);
        EXPECT_EQ(viaFixed(*d.layer), inPlace) << d.name;
        BuffArc held(64, 64);
        held.Write(inPlace.data(), static_cast<std::int32_t>(inPlace.size()));
        held.SetPos(0);
        const std::unique_ptr<Basis> fromBuffer(ReadLayerRecord(held));
        MemArc fixed(static_cast<const void*>(inPlace.data()), static_cast<std::int32_t>(inPlace.size()));
        const std::unique_ptr<Basis> fromFixed(ReadLayerRecord(fixed));
        const std::unique_ptr<Basis> clone(d.layer->Clone());
        EXPECT_EQ(VQ::testing_vector::LayerBytes(*fromBuffer), VQ::testing_vector::LayerBytes(*fromFixed)) << d.name;
        EXPECT_EQ(VQ::testing_vector::LayerBytes(*clone), VQ::testing_vector::LayerBytes(*fromFixed)) << d.name;
        EXPECT_EQ(viaFixed(*clone), VQ::testing_vector::LayerBytes(*clone)) << d.name;
        // Cut half way, the record fails alike both ways.
        const Bytes cut(inPlace.begin(), inPlace.begin() + static_cast<std::ptrdiff_t>(inPlace.size() / 2));
        BuffArc short_(64, 64);
        short_.Write(cut.data(), static_cast<std::int32_t>(cut.size()));
        short_.SetPos(0);
        MemArc shortFixed(static_cast<const void*>(cut.data()), static_cast<std::int32_t>(cut.size()));
        const auto errOf = [](ARCBase& arc) {
            try {
                // The layer read from the cut record is deleted if the read ever succeeds, so both
                // archives are measured alike.
                delete ReadLayerRecord(arc);
            } catch (Err e) {
                return static_cast<int>(e);
            }
            return 0;
        };
        const int bufferErr = errOf(short_);
        EXPECT_EQ(bufferErr, errOf(shortFixed)) << d.name;
        // Both roads must fail, and with the same error.
        EXPECT_NE(bufferErr, 0) << d.name;
    }
    VQGlobal::Init(nullptr, 0);
}

TEST_F(LayerTest, TheRootStoresItsVectorLayersThroughTheInstalledCodec) {
    InstallVectorCodec();
    auto* layer = new Basis;
    AddPoint(*layer, 2, 3);
    AddUnit(*layer, {static_cast<Pt*>(layer->First())});
    BuffArc arc(64, 64);
    arc.SetVersion(kArchiveVersionNewest);
    // The installed codec writes the layer at the newest archive version, and ReadLayerRecord
    // reads it back into a new Basis.
    WriteLayerRecord(arc, layer);
    arc.SetPos(0);
    std::unique_ptr<Basis> back(ReadLayerRecord(arc));
    EXPECT_EQ(back->ObjectCount(), 2);

    // The same through a root, which holds its layers as vector models.
    FBitmapRoot source(8, 8);
    source.AddVectorLayer(layer);
    BuffArc body(64, 64);
    body.SetVersion(kArchiveVersionNewest);
    source.WriteData(body, nullptr, nullptr);
    MemArc in(body.Data(), body.Size());
    // The reading archive gets the same version the writer used.
    in.SetVersion(kArchiveVersionNewest);
    FBitmapRoot target(8, 8);
    target.ReadData(in, nullptr);
    ASSERT_EQ(target.VectorLayers().Count(), 1);
    auto* read = dynamic_cast<Basis*>(target.VectorLayers()[0]);
    ASSERT_NE(read, nullptr);
    // The layer read back through the root must write the same bytes as the layer it came from.
    EXPECT_EQ(RecordOf(*read), RecordOf(*layer));
    // Uninstalls both codecs so later tests start without them.
    FBitmapRoot::SetVectorLayerCodec(nullptr, nullptr);
    InstalledStreamCodec() = nullptr;
}

// A layer whose transform reports its arguments.
struct MovedLayer : Basis {
    UndoAry* Transform(int, float angle, float, float, const TmpPoint<float>* translation, float, float,
                       const TmpPoint<float>*, float, float, const TmpPoint<float>*, bool, bool, bool, int,
                       int attributeFlag) override {
        ++calls;
        lastAngle = angle;
        lastTranslation = translation;
        lastFlag = attributeFlag;
        // With changes cleared it returns null, which stands for a transform that changed nothing.
        return changes ? new UndoAry : nullptr;
    }
    bool changes = true;
    int calls = 0;
    float lastAngle = 0;
    const TmpPoint<float>* lastTranslation = nullptr;
    int lastFlag = 0;
};

// The layer tree moves and copies vector layers through FBitmap::VectorModel:
// the move's vector undo comes back as a raster undo record.
TEST_F(LayerTest, TheLayerTreeMovesAndCopiesThroughTheVectorModel) {
    MovedLayer layer;
    FBitmap::VectorModel& model = layer;
    const TmpPoint<float> shift{3, 4};
    // TransformModel passes angle, translation and the final attribute flag on to Transform and
    // wraps the returned vector undo in a raster UndoPath.
    std::unique_ptr<FBitmap::UndoBase> record(model.TransformModel(0, 1.5f, 1, 1, &shift, 0.5f, 0.5f, nullptr, 0.5f,
                                                                   0.5f, nullptr, true, true, false, 7, 9));
    auto* path = dynamic_cast<FBitmap::UndoPath*>(record.get());
    ASSERT_NE(path, nullptr);
    EXPECT_NE(path->VectorUndo(), nullptr);
    EXPECT_EQ(layer.calls, 1);
    EXPECT_EQ(layer.lastAngle, 1.5f);
    EXPECT_EQ(layer.lastTranslation, &shift);
    EXPECT_EQ(layer.lastFlag, 9);
    layer.changes = false;
    // When Transform reports no change, TransformModel returns null instead of an empty undo
    // record.
    EXPECT_EQ(model.TransformModel(0, 0, 1, 1, nullptr, 0.5f, 0.5f, nullptr, 0.5f, 0.5f, nullptr, true, true, false,
                                   0, 0),
              nullptr);

    InstallVectorCodec();
    Basis plain;
    AddUnit(plain, {AddPoint(plain, 1, 2)});
    // CloneModel through the base interface must give a separate Basis that writes the same
    // record.
    std::unique_ptr<FBitmap::VectorModel> copy(static_cast<FBitmap::VectorModel&>(plain).CloneModel());
    auto* twin = dynamic_cast<Basis*>(copy.get());
    ASSERT_NE(twin, nullptr);
    EXPECT_NE(twin, &plain);
    EXPECT_EQ(RecordOf(*twin), RecordOf(plain));
    FBitmapRoot::SetVectorLayerCodec(nullptr, nullptr);
    InstalledStreamCodec() = nullptr;
}

// Records what the layer tells its views and listener.
struct Observer : View, Drafter {
    // Adds 10 for a call with all set and 1 otherwise, so the kinds of call show in one total.
    void SetDirtyAll(bool all) override { dirtyAll += all ? 10 : 1; }
    void Refresh() override { ++refreshed; }
    void AddDirtyObject(Base*) override { ++objects; }
    void OnActiveChanged(Basis*, std::int32_t count, std::int32_t) override { lastCount = count; }
    int dirtyAll = 0, refreshed = 0, objects = 0, lastCount = -1;
};

TEST_F(LayerTest, ViewsAndListenerHearOfChangesAndAreReleasedWithTheLayer) {
    Observer o;
    {
        Basis layer;
        layer.views.Add(&o);
        o.View::layer = &layer;
        layer.listener = &o;
        o.Drafter::layer = &layer;
        Pt* p = AddPoint(layer, 0, 0);
        layer.Invalidate();
        layer.UpdateViews();
        layer.NotifyDirtyObject(p);
        // With notifyObjects cleared, the second NotifyDirtyObject does not reach the view, which
        // leaves objects at 1.
        layer.notifyObjects = 0;
        layer.NotifyDirtyObject(p);
        delete layer.SetActive(p, false, false);
        EXPECT_EQ(o.lastCount, 1);
        EXPECT_EQ(o.dirtyAll, 20);
        EXPECT_EQ(o.refreshed, 1);
        EXPECT_EQ(o.objects, 1);
        EXPECT_TRUE(layer.changed);
    }
    // Leaving the scope destroys the layer, whose destructor cleared the back pointers in both the
    // view and the listener.
    EXPECT_EQ(o.View::layer, nullptr);
    EXPECT_EQ(o.Drafter::layer, nullptr);
}

}  // namespace fstroke_basis_test
}  // namespace VQ::FStroke
