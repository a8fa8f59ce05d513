/*
 * Exercises the picture records end to end. The tests cover round trips of each kind through its
 * own reader and through a whole layer record, and refusal of damaged bodies with ErrBadData. They
 * also check referrer registration and id resolution, the size in owner pixels, and a frame's
 * bounds, transforms and change masks. SetUp swaps the n-bit layer maker for tiled layers and
 * TearDown restores the old maker, so every picture here is a tiled 8-bit layer. ReadBack writes
 * an object's record and reads it back through the kind's archive constructor, expecting every
 * byte to be consumed.
 */
#include "engine/vector/fstroke_bitmap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "engine/core/err.h"
#include "engine/layers/tiles/tiled_bitmap.h"
#include "engine/vector/fstroke_basis.h"
#include "engine/vector/fstroke_pt.h"
#include "engine/vector/fstroke_unit.h"
#include "engine/vector/fstroke_unit_bez.h"
#include "engine/vector/testing/record_bytes.h"

namespace VQ::FStroke {
namespace fstroke_bitmap_test {

using namespace testing_vector;

// Runs the call and returns the Err it throws, or 0 when it returns normally. Only Err exceptions
// are caught.
int ErrOf(const std::function<void()>& call) {
    try {
        call();
    } catch (Err e) {
        return e;
    }
    return 0;
}

// Pictures are real 8-bit tiled layers.
class PictureTest : public ::testing::Test {
protected:
    void SetUp() override { previous_ = FBitmap::SetNBitMaker(MakeTiledLayer); }
    void TearDown() override { FBitmap::SetNBitMaker(previous_); }

    // Creates an 8-bit layer through the fixture's maker and sets its scale, which UpdateSize
    // divides the owner's resolution by.
    static FBitmap* NewPicture(int w, int h, float resolution) {
        FBitmap* layer = FBitmap::CreateNBit(w, h, 0, 8, nullptr);
        layer->scale = resolution;
        return layer;
    }

    // The kind body of an object record, read back through the kind's reader.
    template <class T>
    static std::unique_ptr<T> ReadBack(Base& object) {
        const Bytes b = Written([&](ARCBase& arc) { object.WriteRecord(arc); });
        MemArc arc(static_cast<const void*>(b.data()), static_cast<std::int32_t>(b.size()));
        auto back = std::make_unique<T>(arc, nullptr);
        // Zero bytes left shows the reader consumed exactly what WriteRecord produced.
        EXPECT_EQ(arc.Remaining(), 0);
        return back;
    }

private:
    // Holds the maker that was in place before SetUp, so TearDown can put it back.
    FBitmap::NBitMaker previous_ = nullptr;
};

// The common part of an object record with no name and no links.
Bytes CommonPart() {
    Bytes b;
    // The values are taken as written; the damaged bodies below are appended to them.
    PutInts(b, {0, 0, -1, -1, 0, 0, kMarkerNone});
    return b;
}

TEST_F(PictureTest, PictureObjectKeepsItsPixelsThroughTheRecord) {
    FBitmap* layer = NewPicture(100, 50, 360.0f);
    // One marked pixel, compared with an unmarked neighbour, shows that the pixels came back and
    // not just the size.
    layer->SetValueRaw({7, 9}, 0x8000, false);
    Bitmap picture(layer);
    const auto back = ReadBack<Bitmap>(picture);
    ASSERT_NE(back->Picture(), nullptr);
    EXPECT_EQ(back->Picture()->width, 100);
    EXPECT_EQ(back->Picture()->height, 50);
    EXPECT_EQ(back->Picture()->scale, 360.0f);
    EXPECT_EQ(back->Picture()->GetValueRaw({7, 9}), layer->GetValueRaw({7, 9}));
    EXPECT_NE(back->Picture()->GetValueRaw({7, 9}), back->Picture()->GetValueRaw({8, 9}));
}

// The largest picture the program takes in (and one of the widest) reads
// back inside a layer's record with its pixels; the grid is sparse, so
// that it costs little.
TEST_F(PictureTest, PicturesAtThePixelLimitReadBackInTheLayer) {
    for (const auto& [w, h] : {std::pair{8192, 16384}, std::pair{65535, 2048}}) {
        SCOPED_TRACE(w);
        FBitmap* layer = NewPicture(w, h, 300.0f);
        const TmpPoint<int> marks[] = {{0, 0}, {w - 1, h - 1}, {w / 3, h / 2}};
        // Marks both corners and one inner point, each with 0x4000 plus its row, so a lost or
        // moved pixel shows.
        for (const TmpPoint<int>& p : marks) layer->SetValueRaw(p, static_cast<std::uint16_t>(0x4000 + p.y), false);
        Basis owner;
        // The layer owns the picture object, and the picture object owns the pixels.
        owner.Insert(new Bitmap(layer, &owner));
        BuffArc arc(4096, 1 << 20);
        owner.WriteRecord(arc);
        MemArc in(static_cast<const void*>(arc.Data()), arc.Size());
        const Basis back(in, nullptr);
        const Base* object = back.First();
        ASSERT_NE(object, nullptr);
        ASSERT_EQ(object->Kind(), KindBitmap);
        FBitmap* picture = static_cast<const Bitmap*>(object)->Picture();
        ASSERT_NE(picture, nullptr);
        EXPECT_EQ(picture->width, w);
        EXPECT_EQ(picture->height, h);
        for (const TmpPoint<int>& p : marks) EXPECT_EQ(picture->GetValueRaw(p), layer->GetValueRaw(p));
    }
}

TEST_F(PictureTest, PictureObjectWithoutALayerWritesFourZeros) {
    Bitmap empty(nullptr);
    const Bytes all = Written([&](ARCBase& arc) { empty.WriteRecord(arc); });
    const Bytes body = Written([&](ARCBase& arc) { empty.Write(arc); });
    Bytes zeros;
    PutInts(zeros, {0, 0, 0, 0});
    // The body alone is four zero ints: no picture, two reserved words and an extension length of
    // 0.
    EXPECT_EQ(body, zeros);
    // The full record must end with the same 16 bytes.
    EXPECT_EQ(Bytes(all.end() - 16, all.end()), zeros);
    EXPECT_EQ(ReadBack<Bitmap>(empty)->Picture(), nullptr);
}

TEST_F(PictureTest, DamagedPictureRecordsAreRefused) {
    Bitmap withLayer(NewPicture(4, 4, 0.0f));
    const Bytes good = Written([&](ARCBase& arc) { withLayer.WriteRecord(arc); });
    auto read = [](const Bytes& b) {
        MemArc arc(static_cast<const void*>(b.data()), static_cast<std::int32_t>(b.size()));
        delete ReadBitmap(arc, nullptr);
    };
    std::vector<Bytes> cases;
    // Dropping the last 20 bytes cuts into the picture's own record, before the reserved words.
    cases.emplace_back(good.begin(), good.end() - 20);  // the picture cut short
    // These bodies have no picture and an extension length that is negative, far beyond the data,
    // or 4 with nothing after it; each must throw.
    for (std::int32_t extension : {-1, 1 << 30, 4}) {
        Bytes b = CommonPart();
        PutInts(b, {0, 0, 0, extension});
        cases.push_back(b);
    }
    Bytes present = CommonPart();
    // Sets flag bit 0 with no picture record after it.
    PutInts(present, {1, 0, 0, 0});  // announces a picture that is not there
    cases.push_back(present);
    // Each case must fail with ErrBadData; on failure the case index is printed.
    for (std::size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(ErrOf([&] { read(cases[i]); }), ErrBadData) << i;
}

TEST_F(PictureTest, CloneCopiesThePictureLayerDeeply) {
    FBitmap* layer = NewPicture(10, 10, 72.0f);
    layer->SetValueRaw({3, 3}, 0xFFFF, false);
    Bitmap picture(layer);
    picture.SetName("p");
    const std::unique_ptr<Bitmap> copy(picture.Clone());
    ASSERT_NE(copy->Picture(), nullptr);
    EXPECT_NE(copy->Picture(), layer);
    EXPECT_EQ(copy->Picture()->GetValueRaw({3, 3}), layer->GetValueRaw({3, 3}));
    // Clone copies neither the name nor the owner.
    EXPECT_EQ(copy->name, nullptr);
    EXPECT_EQ(copy->owner, nullptr);
    // A picture object without a layer clones to one without a layer.
    EXPECT_EQ(std::unique_ptr<Bitmap>(Bitmap(nullptr).Clone())->Picture(), nullptr);
}

TEST_F(PictureTest, AttributesRegisterWithTheirPictureAndCloneOverIt) {
    Bitmap picture(nullptr);
    Bitmap other(nullptr);
    AttrBitmap attr(&picture);
    const char data[] = "xyz";
    attr.SetExtensionData(data, 3);
    // Constructing the attribute registered it with the picture.
    EXPECT_GE(picture.referrers->Find(&attr), 0);

    const std::unique_ptr<AttrBitmap> clone(attr.Clone());
    EXPECT_EQ(clone->Picture(), &picture);
    // The clone is registered too, so the picture is found for both.
    EXPECT_GE(picture.referrers->Find(clone.get()), 0);
    EXPECT_EQ(clone->ExtensionSize(), 3);

    const std::unique_ptr<Attr> over(attr.CloneOverPicture(&other));
    EXPECT_EQ(over->Kind(), KindAttrBitmap);
    EXPECT_EQ(over->Picture(), &other);
    // CloneOverPicture registers with the new picture, which then has exactly one referrer.
    EXPECT_EQ(other.ReferrerCount(), 1);

    BaseList refs(0, 4);
    attr.CollectReferences(refs);
    AttrBitmap none(nullptr);
    none.CollectReferences(refs);
    // The attribute without a picture adds nothing, so only one reference is collected.
    ASSERT_EQ(refs.Count(), 1);
    EXPECT_EQ(refs[0], &picture);
}

TEST_F(PictureTest, StoredPictureIdResolvesOnlyToAPictureObject) {
    Bitmap picture(nullptr);
    Pt point(nullptr, TmpPoint<float>(0, 0));
    picture.id = 1;
    AttrBitmap attr(&picture);
    const Bytes b = Written([&](ARCBase& arc) { attr.WriteRecord(arc); });
    struct Case {
        std::int32_t storedId;
        bool resolves;
    } cases[] = {{1, true}, {0, false}, {-1, false}, {7, false}};
    for (const Case& c : cases) {
        Bytes record = b;
        // The id follows the attribute block; the body ends with two reserved words and the extension length.
        const std::size_t at = record.size() - 16;
        // The written id is the picture's id 1, which confirms the offset before it is
        // overwritten.
        ASSERT_EQ(IntAt(record, at), 1);
        Bytes id;
        PutInt(id, c.storedId);
        std::copy(id.begin(), id.end(), record.begin() + static_cast<std::ptrdiff_t>(at));
        MemArc arc(static_cast<const void*>(record.data()), static_cast<std::int32_t>(record.size()));
        AttrBitmap back(arc, nullptr);
        IdTable table(2);
        // Slot 0 holds a point, so stored id 0 names something that is not a picture and must give
        // null; -1 and 7 fall outside the table.
        table.At(0) = &point;
        table.At(1) = &picture;
        back.ResolveIds(table);
        table.At(0) = table.At(1) = nullptr;
        EXPECT_EQ(back.Picture(), c.resolves ? &picture : nullptr) << c.storedId;
        // This picture object has no layer, so UpdateSize fails even when the id resolves.
        EXPECT_FALSE(back.UpdateSize());
    }
}

TEST_F(PictureTest, UpdateSizeIsThePictureSizeInOwnerPixels) {
    struct Case {
        int w, h;
        float pictureResolution, ownerResolution;
        bool owned;
        float width, height;
    } cases[] = {
        {100, 50, 360, 180, true, 50, 25},
        {100, 50, 360, 0, true, 100, 50},
        {1, 1, 360, 180, true, 1, 1},
        {100, 50, 0, 180, true, 100, 50},
        {100, 50, 360, 180, false, 100, 50},
        {100, 50, 1e-30f, 1e30f, true, 1073741823.0f, 1073741823.0f},
    };
    // The rows trace UpdateSize. 100x50 at 360 in a layer at 180 gives 50x25, and an owner
    // resolution of 0, a picture resolution of 0 or no owner leaves r = 1. A 1x1 picture at half
    // scale truncates to 0 and is raised to 1. 1e30 over 1e-30 overflows to infinity and is capped
    // at half the int range.
    for (const Case& c : cases) {
        Basis layer;
        layer.resolution = c.ownerResolution;
        Bitmap picture(NewPicture(c.w, c.h, c.pictureResolution));
        AttrBitmapFrame frame(&picture, 1, 30, 30, 30, 20, 0, 0);
        if (c.owned) frame.owner = &layer;
        ASSERT_TRUE(frame.UpdateSize());
        EXPECT_EQ(frame.extentWidth, c.width) << c.w << " " << c.ownerResolution;
        EXPECT_EQ(frame.extentHeight, c.height) << c.w << " " << c.ownerResolution;
    }
    Bitmap unbounded(FBitmap::CreateNBit(0, 0, 0, 8, nullptr));
    // A layer marked unbounded has no natural size, so UpdateSize returns false.
    unbounded.Picture()->unbounded = true;
    EXPECT_FALSE(AttrBitmap(&unbounded).UpdateSize());
    Bitmap empty(nullptr);
    EXPECT_FALSE(AttrBitmap(&empty).UpdateSize());
}

TEST_F(PictureTest, FrameRecordKeepsEverySettingAndStartsWithAFullMask) {
    Bitmap picture(nullptr);
    picture.id = 4;
    AttrBitmapFrame frame(&picture, 0, 12.5f, 8.0f, 3.0f, 6.0f, 0.25f, 45.0f);
    for (int i = 0; i < 4; ++i) frame.further[i] = i + 1;
    // A mask set here is never written, so the frame read back has MaskAll.
    frame.changeMask = 0x3;
    const char data[] = "dialog";
    frame.SetExtensionData(data, 6);
    const auto back = ReadBack<AttrBitmapFrame>(frame);
    EXPECT_EQ(back->turn, 0);
    EXPECT_EQ(back->pictureWidth, 12.5f);
    EXPECT_EQ(back->pictureHeight, 8.0f);
    EXPECT_EQ(back->thirdSize, 3.0f);
    EXPECT_EQ(back->gap, 6.0f);
    EXPECT_EQ(back->fifthValue, 0.25f);
    EXPECT_EQ(back->angle, 45.0f);
    EXPECT_EQ(back->further[3], 4);
    EXPECT_EQ(back->changeMask, -1);
    // The six extension bytes survive even though the frame body ends with a zero extension
    // length.
    EXPECT_EQ(back->ExtensionSize(), 6);
    EXPECT_EQ(back->Picture(), nullptr);  // the id waits for the layer reader

    const Bytes b = Written([&](ARCBase& arc) { frame.WriteRecord(arc); });
    // Cutting 4, 20 or 48 bytes off the end leaves the body short; each cut must throw ErrBadData.
    for (std::size_t cut : {4u, 20u, 48u}) {
        MemArc arc(static_cast<const void*>(b.data()), static_cast<std::int32_t>(b.size() - cut));
        EXPECT_EQ(ErrOf([&] { delete ReadAttrBitmapFrame(arc, nullptr); }), ErrBadData) << cut;
    }
}

TEST_F(PictureTest, ALayerReadsBackWithAttributesOnTheirPicture) {
    Basis layer;
    auto* picture = new Bitmap(NewPicture(20, 10, 360.0f), &layer);
    layer.Insert(picture);
    auto* attr = new AttrBitmap(picture);
    auto* frame = new AttrBitmapFrame(picture, 1, 30, 40, 30, 20, 0, 90);
    layer.Insert(attr);
    layer.Insert(frame);
    Pt* p[4];
    for (int i = 0; i < 4; ++i) layer.Insert(p[i] = new Pt(&layer, TmpPoint<float>(i * 10.0f, 0)));
    auto* first = new UnitBez(p[0], p[1], p[2], p[3], &layer);
    auto* second = new UnitBez(p[0], p[1], p[2], p[3], &layer);
    layer.Insert(first);
    layer.Insert(second);
    first->SetAttr(attr, 0);
    // After reading, each attribute must point at the read picture and be among its referrers.
    second->SetAttr(frame, 0);

    BuffArc arc(4096, 4096);
    layer.WriteRecord(arc);
    arc.SetPos(0);
    Basis back(arc, nullptr);
    const Bitmap* readPicture = nullptr;
    std::vector<const AttrBitmap*> attributes;
    for (Base* b = back.First(); b; b = back.After(b)) {
        if (b->Kind() == KindBitmap) readPicture = static_cast<const Bitmap*>(b);
        if (b->Kind() == KindAttrBitmap || b->Kind() == KindAttrBitmapFrame)
            attributes.push_back(static_cast<const AttrBitmap*>(b));
    }
    ASSERT_NE(readPicture, nullptr);
    ASSERT_NE(readPicture->Picture(), nullptr);
    EXPECT_EQ(readPicture->Picture()->width, 20);
    ASSERT_EQ(attributes.size(), 2u);
    for (const AttrBitmap* a : attributes) {
        EXPECT_EQ(a->Picture(), readPicture);
        EXPECT_GE(readPicture->referrers->Find(const_cast<AttrBitmap*>(a)), 0);
    }
    // The second attribute found is taken to be the frame; its height of 40 shows its settings
    // came back.
    EXPECT_EQ(static_cast<const AttrBitmapFrame*>(attributes[1])->pictureHeight, 40.0f);
}

TEST_F(PictureTest, DuplicatedUnitsShowACopiedPicture) {
    Basis layer;
    auto* picture = new Bitmap(NewPicture(8, 8, 0.0f), &layer);
    layer.Insert(picture);
    auto* frame = new AttrBitmapFrame(picture, 0, 5, 6, 7, 8, 9, 10);
    layer.Insert(frame);
    Pt* p[4];
    for (int i = 0; i < 4; ++i) layer.Insert(p[i] = new Pt(&layer, TmpPoint<float>(i * 10.0f, 0)));
    auto* unit = new UnitBez(p[0], p[1], p[2], p[3], &layer);
    layer.Insert(unit);
    unit->SetAttr(frame, 0);

    BaseList units(0, 4);
    units.Add(unit);
    BaseList out(0, 16);
    // Duplicating with true must also copy the picture object over a fresh layer and point the
    // copied frame at that copy.
    DuplicateUnits(units, out, true);
    const Bitmap* copiedPicture = nullptr;
    const AttrBitmapFrame* copiedFrame = nullptr;
    for (Base* b : out) {
        if (b->Kind() == KindBitmap) copiedPicture = static_cast<const Bitmap*>(b);
        if (b->Kind() == KindAttrBitmapFrame) copiedFrame = static_cast<const AttrBitmapFrame*>(b);
    }
    ASSERT_NE(copiedPicture, nullptr);
    ASSERT_NE(copiedFrame, nullptr);
    EXPECT_NE(copiedPicture->Picture(), picture->Picture());
    EXPECT_EQ(copiedFrame->Picture(), copiedPicture);
    EXPECT_EQ(copiedFrame->gap, 8.0f);
    // The duplicates belong to the test, which frees them.
    for (Base* b : out) delete b;
}

TEST_F(PictureTest, FrameBoundsGrowByTheTurnFlagsReach) {
    TmpPolygon<float> diagonal(0, 16);
    diagonal.Add(TmpPoint<float>(0, 0));
    diagonal.Add(TmpPoint<float>(100, 50));
    OutlinePolygons outline(0, 16);
    outline.Add(diagonal);
    struct Case {
        std::int32_t turn;
        float width, height, third;
        float dx, dy;
    } cases[] = {{0, 30, 40, 10, 30, 40}, {1, 30, 40, 10, 60, 60}, {2, 30, 40, 10, 12, 12}};
    // Over the diagonal from 0,0 to 100,50, turn 0 adds 30 and 40, turn 1 adds 1.5 times 40 = 60
    // both ways, and turn 2 adds thirdSize 10 plus 2 = 12.
    for (const Case& c : cases) {
        AttrBitmapFrame frame(nullptr, c.turn, c.width, c.height, c.third, 20, 0, 0);
        const TmpRect<float> r = frame.BoundsOver(outline);
        EXPECT_EQ(r.x1, -c.dx) << c.turn;
        EXPECT_EQ(r.y1, -c.dy) << c.turn;
        EXPECT_EQ(r.x2, 100 + c.dx) << c.turn;
        EXPECT_EQ(r.y2, 50 + c.dy) << c.turn;
    }
    // An empty outline gives an invalid rectangle, which BoundsOver returns unchanged.
    EXPECT_FALSE(AttrBitmapFrame().BoundsOver(OutlinePolygons()).IsValid());
}

TEST_F(PictureTest, TransformedFrameTurnsAndScales) {
    AttrBitmapFrame frame(nullptr, 1, 30, 40, 50, 20, 7, 350);
    AttrTransform t;
    // A quarter turn in radians on an angle of 350 degrees gives 440, normalised to 80.
    t.angle = 3.14159265f / 2;
    t.scaleX = -2;
    t.scaleY = 3;
    t.scaleSizes = true;
    const std::unique_ptr<Attr> turned(frame.CloneTransformed(t));
    ASSERT_NE(turned, nullptr);
    const auto& f = static_cast<const AttrBitmapFrame&>(*turned);
    EXPECT_NEAR(f.angle, 80.0f, 1e-3f);
    // The sizes scale by min(|-2|, 3) = 2, and fifthValue stays 7.
    EXPECT_EQ(f.pictureWidth, 60.0f);
    EXPECT_EQ(f.pictureHeight, 80.0f);
    EXPECT_EQ(f.thirdSize, 100.0f);
    EXPECT_EQ(f.gap, 40.0f);
    EXPECT_EQ(f.fifthValue, 7.0f);

    struct Case {
        float angle, sx, sy;
        bool scaleSizes;
    } untouched[] = {{0, 2, 2, false}, {0, 1, -1, true}, {0, 1, 1, false}};
    // Each case has no rotation and either no size scaling or unit magnitudes, so CloneTransformed
    // returns null.
    for (const Case& c : untouched) {
        AttrTransform u;
        u.angle = c.angle;
        u.scaleX = c.sx;
        u.scaleY = c.sy;
        u.scaleSizes = c.scaleSizes;
        EXPECT_EQ(std::unique_ptr<Attr>(frame.CloneTransformed(u)), nullptr) << c.sx << " " << c.scaleSizes;
    }

    // An angle from a damaged file still ends in range instead of turning forever.
    AttrBitmapFrame far(nullptr, 1, 30, 30, 30, 20, 0, 1e30f);
    // 1e30 plus 90 degrees takes the fmod path, so the loops finish.
    const std::unique_ptr<Attr> farTurned(far.CloneTransformed(t));
    const float a = static_cast<const AttrBitmapFrame&>(*farTurned).angle;
    EXPECT_GE(a, 0.0f);
    EXPECT_LT(a, 360.0f);
}

TEST_F(PictureTest, MasksIntersectAndCopyFieldByField) {
    AttrBitmapFrame a(nullptr, 1, 30, 30, 30, 20, 0, 0);
    AttrBitmapFrame b(nullptr, 1, 30, 30, 30, 25, 0, 0);
    a.IntersectMask(b);
    // Only the gap differs, so only its bit is cleared.
    EXPECT_EQ(a.changeMask, ~AttrBitmapFrame::MaskGap);

    const char one[] = "ab";
    const char two[] = "ac";
    a.SetExtensionData(one, 2);
    b.SetExtensionData(two, 2);
    a.IntersectMask(b);
    // Equal sizes with different bytes clear the extension bit.
    EXPECT_EQ(a.changeMask & AttrBitmapFrame::MaskExtension, 0);
    AttrBitmapFrame c(nullptr, 1, 30, 30, 30, 20, 0, 0);
    AttrBitmapFrame d(nullptr, 1, 30, 30, 30, 20, 0, 0);
    c.IntersectMask(d);  // both empty: extension kept
    EXPECT_EQ(c.changeMask, -1);

    AttrBitmapFrame source(nullptr, 0, 1, 2, 3, 4, 5, 6);
    source.changeMask = AttrBitmapFrame::MaskWidth | AttrBitmapFrame::MaskGap | AttrBitmapFrame::MaskExtension;
    source.SetExtensionData(one, 2);
    AttrBitmapFrame target;
    target.CopyMasked(source);
    // Fields outside the source mask keep the target's default values.
    EXPECT_EQ(target.turn, 1);
    EXPECT_EQ(target.pictureWidth, 1.0f);
    EXPECT_EQ(target.pictureHeight, 30.0f);
    EXPECT_EQ(target.gap, 4.0f);
    EXPECT_EQ(target.angle, 0.0f);
    EXPECT_EQ(target.ExtensionSize(), 2);

    const std::unique_ptr<AttrBitmapFrame> settings(source.CloneSettings());
    EXPECT_EQ(settings->Picture(), nullptr);
    EXPECT_EQ(settings->angle, 6.0f);
    // CloneSettings keeps the settings and the extension but not the picture, and the mask
    // restarts at MaskAll.
    EXPECT_EQ(settings->changeMask, -1);
    EXPECT_EQ(settings->ExtensionSize(), 2);
}

}  // namespace fstroke_bitmap_test
}  // namespace VQ::FStroke
