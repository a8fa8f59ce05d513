/*
 * Checks the status slots against a HostEngine, whose default limit gives four slots, as the first
 * test shows. Values are posted directly or through the point, colour and size posters, then read
 * back with Kinds and FindKind and cast to their concrete types. CountedLength counts deletions,
 * so a test can see which values a full slot set drops. The readout tests build real layers,
 * groups and roots, so the colour and size paths run against stored pixels.
 */
#include "engine/tools/status_info.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "engine/core/palette.h"
#include "engine/layers/tree/fbitmap_index.h"
#include "engine/layers/tree/fbitmap_multi_plane.h"
#include "engine/layers/tree/fbitmap_root.h"
#include "engine/layers/testing/layer_fixtures.h"
#include "engine/layers/testing/tiled_layer_test.h"
#include "engine/layers/tiles/tiled_bitmap.h"
#include "engine/tools/testing/host_engine.h"

namespace VQ {
namespace {

using testing_tools::HostEngine;

std::vector<int> Kinds(const Pinsel& engine) {
    std::vector<int> kinds;
    // A null slot shows as -99, so it cannot be mistaken for an empty value's -1.
    for (Pinsel::Info* info : engine.infoSlots) kinds.push_back(info ? info->GetKind() : -99);
    return kinds;
}

// Returns the first slot holding the kind, or null.
Pinsel::Info* FindKind(const Pinsel& engine, int kind) {
    for (Pinsel::Info* info : engine.infoSlots)
        if (info && info->GetKind() == kind) return info;
    return nullptr;
}

// A value that counts its deletion, to see what the slots drop.
class CountedLength : public Pinsel::InfoLength {
public:
    CountedLength(float v, int& deleted) : InfoLength(v), deleted_(deleted) {}
    // Adds one to the caller's counter, which must outlive the value.
    ~CountedLength() override { ++deleted_; }

private:
    int& deleted_;
};

TEST(StatusSlots, ResetFillsTheSlotsWithEmptyValues) {
    HostEngine engine;
    engine.PostInfo(new Pinsel::InfoDegree(30.0f));
    // The earlier angle is deleted, and the default limit puts back four empty values.
    EXPECT_EQ(engine.ResetInfo(), 4);
    EXPECT_EQ(Kinds(engine), (std::vector<int>{-1, -1, -1, -1}));
    for (Pinsel::Info* info : engine.infoSlots) {
        EXPECT_EQ(info->GetLabel(), nullptr);
        // An empty value has no label and yields its slot to any kind.
        EXPECT_TRUE(info->IsSameSlot(InfoKindR));
    }
}

TEST(StatusSlots, ColourReadingsShareOneSlotAndOtherKindsTakeTheirOwn) {
    HostEngine engine;
    engine.PostInfo(new Pinsel::InfoRGB(1, 2, 3));
    engine.PostInfo(new Pinsel::InfoPoint(5.0f, 6.0f));
    // Gray replaces RGB in slot 0 because a colour value accepts every colour kind; the point
    // stays in slot 1.
    engine.PostInfo(new Pinsel::InfoGray(0x4000));
    EXPECT_EQ(Kinds(engine), (std::vector<int>{InfoKindGray, InfoKindPoint, -1, -1}));
    EXPECT_EQ(static_cast<Pinsel::InfoGray*>(engine.infoSlots[0])->gray, 0x4000);
    EXPECT_STREQ(engine.infoSlots[0]->GetLabel(), Texts::InfoLabelGray);

    // An index reading with no layer still takes the colour slot.
    engine.PostInfo(new Pinsel::InfoIndexColor(7, nullptr));
    // The second point replaces the first rather than taking an empty slot, because slot 1 comes
    // before the empty ones.
    engine.PostInfo(new Pinsel::InfoPoint(8.0f, 9.0f));
    EXPECT_EQ(Kinds(engine), (std::vector<int>{InfoKindIndexColor, InfoKindPoint, -1, -1}));
    EXPECT_EQ(static_cast<Pinsel::InfoPoint*>(engine.infoSlots[1])->X(), 8.0f);
    // Point kinds 4, 5 and 6 are separate slots.
    engine.PostInfo(new Pinsel::InfoPoint1(0.0f, 0.0f));
    EXPECT_EQ(Kinds(engine), (std::vector<int>{InfoKindIndexColor, InfoKindPoint, InfoKindPoint1, -1}));
}

TEST(StatusSlots, FullSlotsDropANewKindUnlessTheLimitIsNegative) {
    int deleted = 0;  // outlives the engine, whose slots count into it
    HostEngine engine;
    engine.PostInfo(new Pinsel::InfoSize(1, 2));
    engine.PostInfo(new Pinsel::InfoRate(1, 1));
    engine.PostInfo(new Pinsel::InfoDegree(45));
    engine.PostInfo(new Pinsel::InfoMove(3, 4));
    const std::vector<int> full{InfoKindSize, InfoKindRate, InfoKindDegree, InfoKindMove};
    // Four distinct kinds already fill the four slots, so the length finds no slot and is deleted
    // at once.
    engine.PostInfo(new CountedLength(10, deleted));
    EXPECT_EQ(deleted, 1);
    EXPECT_EQ(Kinds(engine), full);

    // A negative limit appends the new kind as a fifth slot without deleting it.
    engine.infoSlotLimit = -1;
    engine.PostInfo(new CountedLength(11, deleted));
    EXPECT_EQ(deleted, 1);
    ASSERT_EQ(engine.infoSlots.Count(), 5);
    EXPECT_EQ(engine.infoSlots[4]->GetKind(), InfoKindLength);
    // The existing slot of the kind is replaced, not appended to.
    engine.PostInfo(new CountedLength(12, deleted));
    EXPECT_EQ(deleted, 2);
    EXPECT_EQ(engine.infoSlots.Count(), 5);
}

TEST(StatusSlots, LabelsOfTheKinds) {
    struct Case {
        std::unique_ptr<Pinsel::Info> info;
        int kind;
        const char* label;
    };
    Case cases[] = {
        {std::make_unique<Pinsel::InfoCMYK>(1, 2, 3, 4), InfoKindCMYK, Texts::InfoLabelCMYK},
        {std::make_unique<Pinsel::InfoPoint2>(0, 0), InfoKindPoint2, Texts::InfoLabelPoint2},
        {std::make_unique<Pinsel::InfoDist>(0, 0), InfoKindDist, Texts::InfoLabelDist},
        {std::make_unique<Pinsel::InfoSizeSrc>(0, 0), InfoKindSizeSrc, Texts::InfoLabelSizeSrc},
        {std::make_unique<Pinsel::InfoSizeDst>(0, 0), InfoKindSizeDst, Texts::InfoLabelSizeDst},
        {std::make_unique<Pinsel::InfoR>(0), InfoKindR, Texts::InfoLabelR},
        {std::make_unique<Pinsel::InfoIndexColor>(0, nullptr), InfoKindIndexColor, Texts::InfoLabelIndexColor},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.info->GetKind(), c.kind);
        EXPECT_STREQ(c.info->GetLabel(), c.label);
        // Every value starts marked as changed.
        EXPECT_EQ(c.info->changed, 1);
    }
}

TEST(StatusSlots, PointsShowInTheFloatingLayersCoordinatesAfterARedirect) {
    layer_fixtures::TestLayer floating(10, 10);
    floating.offset = TmpPoint<int>(100, 200);
    layer_fixtures::TestLayer original(10, 10);
    // The floating layer is the target; with no saved target, the point is posted unshifted.
    HostEngine engine(&floating);
    engine.PostPointInfo({1.5f, 2.0f}, InfoKindPoint1);
    EXPECT_EQ(static_cast<Pinsel::InfoPoint1*>(engine.infoSlots[0])->first, 1.5f);
    engine.savedTarget = &original;
    // With a saved target, the offset (100, 200) is subtracted, so (101.5, 202) shows as (1.5, 2).
    engine.PostPointInfo({101.5f, 202.0f}, InfoKindPoint2);
    auto* end = static_cast<Pinsel::InfoPoint2*>(engine.infoSlots[1]);
    EXPECT_EQ(end->first, 1.5f);
    EXPECT_EQ(end->second, 2.0f);
    // A distance kind is ignored by the point poster, so slots 2 and 3 stay empty.
    engine.PostPointInfo({0, 0}, InfoKindDist);
    EXPECT_EQ(Kinds(engine), (std::vector<int>{InfoKindPoint1, InfoKindPoint2, -1, -1}));
}

TEST(StatusSlots, AnIndexReadingForgetsADeletedLayer) {
    auto layer = std::make_unique<layer_fixtures::TestLayer>(4, 4);
    Pinsel::InfoIndexColor info(3, layer.get());
    EXPECT_EQ(info.Layer(), layer.get());
    // Deleting the layer clears the reference held by the reading.
    layer.reset();
    EXPECT_EQ(info.Layer(), nullptr);
}

class ColourReadout : public testing_layers::TiledLayerTest {};

TEST_F(ColourReadout, EachModePostsItsKind) {
    FBitmap16Bit gray(100, 100, 0);
    gray.SetValueRaw({70, 3}, 0x4000, false);
    HostEngine engine(&gray);
    // The pointer truncates to (70, 3), the pixel set above.
    engine.PostColorInfo({70.9f, 3.7f});
    ASSERT_EQ(engine.infoSlots[0]->GetKind(), InfoKindGray);
    EXPECT_EQ(static_cast<Pinsel::InfoGray*>(engine.infoSlots[0])->gray, 0x4000);

    FBitmapRGB rgb(100, 100, 0, 16, true);
    ChannelValues v;
    v.Add(0x1000);
    v.Add(0x2000);
    v.Add(0x3000);
    rgb.SetPixel({3, 80}, v, false);
    // The guide layer outranks the target, so the RGB layer is the one read.
    engine.guideLayer = &rgb;
    engine.PostColorInfo({3, 80});
    ASSERT_EQ(engine.infoSlots[0]->GetKind(), InfoKindRGB);
    auto* reading = static_cast<Pinsel::InfoRGB*>(engine.infoSlots[0]);
    EXPECT_EQ(reading->red, 0x1000);
    EXPECT_EQ(reading->blue, 0x3000);
    // Opacity keeps its default because the poster does not set it.
    EXPECT_EQ(reading->opacity, 0xFFFF);

    // The readout layer comes first; nothing under the pointer posts nothing.
    FBitmap16Bit empty(10, 10, 0);
    // (3, 80) lies outside the 10x10 readout layer, so no colour is posted and slot 0 keeps the
    // RGB reading.
    engine.colourReadoutLayer.Bind(&empty);
    engine.PostColorInfo({3, 80});
    EXPECT_EQ(engine.infoSlots[0]->GetKind(), InfoKindRGB);
    engine.colourReadoutLayer.Bind(nullptr);

    // A pointer far outside the label is no fault.
    engine.PostColorInfo({3e30f, -3e30f});
    engine.PostColorInfo({std::nanf(""), 0});
    EXPECT_EQ(engine.infoSlots[0]->GetKind(), InfoKindRGB);
}

TEST_F(ColourReadout, IndexedPixelsReportTheHighByteAsTheIndex) {
    layer_fixtures::TestLayer group;
    auto* indexed = new FBitmapIndex(64, 64, 0);
    group.AddChild(indexed, false);
    indexed->SetValueRaw({5, 5}, 0x2A00, false);
    HostEngine engine(&group);
    engine.PostColorInfo({5, 5});
    ASSERT_EQ(engine.infoSlots[0]->GetKind(), InfoKindIndexColor);
    auto* reading = static_cast<Pinsel::InfoIndexColor*>(engine.infoSlots[0]);
    // 0x2A00 has the high byte 0x2A, which is 42.
    EXPECT_EQ(reading->index, 42);
    EXPECT_EQ(reading->Layer(), indexed);

    // A child without colour there gives its palette's transparent index.
    auto* palette = new Palette();
    palette->SetTransparent(9);
    indexed->SetPalette(palette);
    // (70, 70) is outside the 64x64 child, so no child gives a colour. The palette's transparent
    // index 9 is posted, naming the group's only child as its layer.
    engine.PostColorInfo({70, 70});
    reading = static_cast<Pinsel::InfoIndexColor*>(engine.infoSlots[0]);
    EXPECT_EQ(reading->index, 9);
    EXPECT_EQ(reading->Layer(), indexed);
}

class SizeReadout : public testing_layers::TiledLayerTest {};

TEST_F(SizeReadout, SelectionBoundsGiveTheSize) {
    FBitmapRoot root(256, 256);
    FBitmap* mask = root.EnsureMask(0);
    // The fill's corners at (10, 20) and (19, 24) read back as a size of 10 by 5.
    FillRect(*mask, 10, 20, 19, 24, 0xFFFF);
    HostEngine engine(&root);
    // PostSizeInfo resets the slots first, so this angle is dropped.
    engine.PostInfo(new Pinsel::InfoDegree(1));
    engine.PostSizeInfo({12, 22});
    // The slots start afresh: the earlier angle is gone; nothing is under
    // the pointer, so the position comes first.
    EXPECT_EQ(Kinds(engine), (std::vector<int>{InfoKindPoint, InfoKindSize, -1, -1}));
    auto* size = static_cast<Pinsel::InfoSize*>(FindKind(engine, InfoKindSize));
    ASSERT_NE(size, nullptr);
    EXPECT_EQ(size->Width(), 10.0f);
    EXPECT_EQ(size->Height(), 5.0f);

    // With the mask hidden, no bounds are gathered and no size is posted.
    mask->visible = false;
    engine.PostSizeInfo({12, 22});
    EXPECT_EQ(FindKind(engine, InfoKindSize), nullptr);
}

TEST_F(SizeReadout, FloatingLayersGiveTheUnionOfTheirPlacedBounds) {
    FBitmapRoot root(256, 256);
    auto* a = new FBitmap16Bit(10, 4, 0);
    auto* b = new FBitmap16Bit(5, 5, 0);
    auto* hidden = new FBitmap16Bit(100, 100, 0);
    root.AddChild(a, false);
    root.AddChild(b, false);
    root.AddChild(hidden, false);
    a->offset = TmpPoint<int>(20, 30);
    b->offset = TmpPoint<int>(40, 30);
    hidden->visible = false;
    root.AddActiveChild(a, false);
    root.AddActiveChild(b, false);
    // The hidden child is active too but is skipped; counting its 100x100 bounds would widen the
    // size.
    root.AddActiveChild(hidden, false);
    HostEngine engine(&root);
    engine.PostSizeInfo({0, 0});
    auto* size = static_cast<Pinsel::InfoSize*>(FindKind(engine, InfoKindSize));
    ASSERT_NE(size, nullptr);
    // a spans x 20..30 and y 30..34, while b spans x 40..45 and y 30..35. Their union is 25 by 5.
    EXPECT_EQ(size->Width(), 25.0f);
    EXPECT_EQ(size->Height(), 5.0f);
}

}  // namespace
}  // namespace VQ
