/*
 * Exercises the mask-list selection functions on sample layers: tile and plane coverage as the
 * product of visible entries, the area queries, content and layer bounds, and CopySelected for a
 * layer inside a rooted tree. MaskList owns the layers of an ad hoc list. The CopySelectedTest
 * fixture builds a 300 x 300 root holding one 16-bit layer and the root's first selection mask.
 * SetUp installs the sample-layer maker and TearDown restores the previous one; the static_casts
 * of copies and their masks to SampleLayer depend on that maker, and the restore keeps later tests
 * unaffected.
 */
#include "engine/layers/compose/mask_list_selection.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/layers/tree/fbitmap_root.h"
#include "engine/layers/testing/sample_layer.h"

namespace VQ {
namespace {

using testing_layers::SampleLayer;

// Deletes every entry of list when it goes out of scope; a null pushed straight into list is
// harmless, since deleting null does nothing.
struct MaskList {
    ~MaskList() {
        for (FBitmap* l : list) delete l;
    }
    SampleLayer* Add(int w, int h, TmpPoint<int> at = {}) {
        auto* l = new SampleLayer(w, h);
        l->offset = at;
        list.Add(l);
        return l;
    }
    Array<FBitmap*> list;
};

// With no entries everything is selected, so the bounds are the layer's own: 100 x 50 gives pixels
// 0..99 by 0..49 and tile columns 0..1, since pixel 99 lies in tile 99 / 64 = 1.
TEST(MaskListSelection, EmptyListSelectsEverythingAndKeepsBounds) {
    Array<FBitmap*> none;
    PixBlk16 t;
    GetMaskListTile(t, none, {64, 64});
    EXPECT_TRUE(t.IsFullUniform());
    SampleLayer layer(100, 50);
    TmpRect<int> px, tiles;
    GetMaskListBounds(px, tiles, &layer, none, nullptr);
    EXPECT_EQ(px, TmpRect<int>(0, 0, 99, 49));
    EXPECT_EQ(tiles, TmpRect<int>(0, 0, 1, 0));
}

// Entry a covers x 10..49, y 0..39 at full and b covers 0..127 at half, so inside a the product is
// 0x8000 and at x 9 or 50 it is 0. With a hidden, the tile at 64,64 lies wholly in b, and the tile
// at x 128 lies past b's last column.
TEST(MaskListSelection, TileIsTheProductClippedToEachEntrysBounds) {
    MaskList m;
    SampleLayer* a = m.Add(40, 40, {10, 0});
    a->FillRect(0, 0, 39, 39, 0xFFFF);
    SampleLayer* b = m.Add(128, 128);
    b->FillRect(0, 0, 127, 127, 0x8000);
    PixBlk16 t;
    GetMaskListTile(t, m.list, {0, 0});
    EXPECT_EQ(t.GetPixel(9, 0), 0);
    EXPECT_EQ(t.GetPixel(10, 0), 0x8000);
    EXPECT_EQ(t.GetPixel(49, 39), 0x8000);
    EXPECT_EQ(t.GetPixel(50, 0), 0);
    a->visible = false;  // hidden entries take no part
    GetMaskListTile(t, m.list, {64, 64});
    EXPECT_EQ(t.Uniform(), 0x8000);
    GetMaskListTile(t, m.list, {128, 0});
    EXPECT_TRUE(t.IsEmpty());
}

// With no entries the plane has no samples, only the uniform 0xFFFF, but it keeps the requested
// width. Then x 1 lies before the first entry (which starts at 2) and x 20 lies past the second
// (which ends at 19). Between them the product of 0xFFFF and 0x8000 may be off by one step of
// rounding.
TEST(MaskListSelection, PlaneIsTheProductOverARectangle) {
    MaskList m;
    CoveragePlane16 plane;
    GetMaskListPlane(plane, m.list, {5, 5}, 10, 4);
    EXPECT_EQ(plane.data, nullptr);
    EXPECT_EQ(plane.uniform, 0xFFFF);
    EXPECT_EQ(plane.width, 10);

    m.Add(20, 20, {2, 0})->FillRect(0, 0, 19, 19, 0xFFFF);
    m.Add(20, 20)->FillRect(0, 0, 19, 19, 0x8000);
    m.Add(20, 20)->visible = false;
    GetMaskListPlane(plane, m.list, {0, 0}, 30, 2);
    EXPECT_EQ(plane.At(1, 0), 0);
    EXPECT_NEAR(plane.At(2, 1), 0x8000, 1);
    EXPECT_NEAR(plane.At(19, 0), 0x8000, 1);
    EXPECT_EQ(plane.At(20, 0), 0);
}

// The entries are a hidden 10 x 10, a 100 x 100, two 50 x 50 and a null. The smallest is index 2,
// the first of the equal pair. The areas differ until the 100 x 100 entry is hidden, and an
// unbounded entry makes the query fail.
TEST(MaskListSelection, AreaQueries) {
    MaskList m;
    m.Add(10, 10)->visible = false;
    m.Add(100, 100);
    m.Add(50, 50);
    m.Add(50, 50);
    m.list.Add(nullptr);
    int index = -1;
    ASSERT_TRUE(MaskListSmallestIndex(index, m.list));
    EXPECT_EQ(index, 2);
    bool same = true;
    ASSERT_TRUE(MaskListSameArea(same, m.list));
    EXPECT_FALSE(same);
    m.list[1]->visible = false;
    ASSERT_TRUE(MaskListSameArea(same, m.list));
    EXPECT_TRUE(same);
    m.list[2]->unbounded = true;
    EXPECT_FALSE(MaskListSameArea(same, m.list));
    m.list[2]->unbounded = false;
    Array<FBitmap*> none;
    EXPECT_FALSE(MaskListSameArea(same, none));
    EXPECT_FALSE(MaskListSmallestIndex(index, none));
}

// Content at 10..100 spans tiles 0..1 and content at 90..200 spans tiles 1..3, so their tile
// intersection is tile 1,1 alone, and the layer's bounds are cut down to it.
TEST(MaskListSelection, EqualMasksLimitBoundsToTheirCommonContentTiles) {
    MaskList m;
    m.Add(256, 256)->FillRect(10, 10, 100, 100, 0xFFFF);
    m.Add(256, 256)->FillRect(90, 90, 200, 200, 0xFFFF);
    TmpRect<int> px, tiles;
    GetMaskListContentBounds(px, tiles, m.list, nullptr);
    EXPECT_EQ(tiles, TmpRect<int>(1, 1, 1, 1));
    SampleLayer layer(256, 256);
    GetMaskListBounds(px, tiles, &layer, m.list, nullptr);
    EXPECT_TRUE(px.IsValid());
    EXPECT_EQ(tiles, TmpRect<int>(1, 1, 1, 1));
}

// Entries that exist but hold no content select nothing, so both rectangles come back invalid
// instead of the layer's bounds.
TEST(MaskListSelection, EmptyMasksSelectNothing) {
    MaskList m;
    m.Add(64, 64);
    m.Add(64, 64);
    SampleLayer layer(64, 64);
    TmpRect<int> px, tiles;
    GetMaskListBounds(px, tiles, &layer, m.list, nullptr);
    EXPECT_FALSE(px.IsValid());
    EXPECT_FALSE(tiles.IsValid());
}

// The 64 x 64 entry at x 128 is the last one with content, so the pixels are 128..191 by 0..63 and
// the tile is column 128 / 64 = 2, row 0.
TEST(MaskListSelection, DifferentSizesUseTheSmallestMasksContent) {
    MaskList m;
    m.Add(512, 512)->FillRect(0, 0, 511, 511, 0xFFFF);
    m.Add(64, 64, {128, 0})->FillRect(0, 0, 63, 63, 0xFFFF);
    SampleLayer layer(300, 300);
    TmpRect<int> px, tiles;
    const TmpPoint<int> at(0, 0);
    GetMaskListBounds(px, tiles, &layer, m.list, &at);
    EXPECT_EQ(px, TmpRect<int>(128, 0, 191, 63));
    EXPECT_EQ(tiles, TmpRect<int>(2, 0, 2, 0));
}

class CopySelectedTest : public ::testing::Test {
protected:
    void SetUp() override {
        previousMaker_ = FBitmap::SetNBitMaker(testing_layers::MakeSampleLayer);
        layer = new SampleLayer(100, 100, LayerKind16Bit);
        layer->offset = {30, 0};
        layer->FillRect(0, 0, 99, 99, 0x1234);
        root.AddChild(layer, false);
        mask = static_cast<SampleLayer*>(root.EnsureMask(0));
    }
    void TearDown() override { FBitmap::SetNBitMaker(previousMaker_); }
    FBitmap::NBitMaker previousMaker_ = nullptr;
    FBitmapRoot root{300, 300};
    SampleLayer* layer = nullptr;
    SampleLayer* mask = nullptr;
};

// The layer starts at root x 30, so the copy's mask holds 0x8000 in its columns 0..33, which are
// root columns 30..63, and 0 from column 34.
TEST_F(CopySelectedTest, CopiesTheSelectedPartWithTheSelectionAsMask) {
    mask->FillRect(0, 0, 63, 63, 0x8000);  // root tile 0; the layer starts at x = 30
    std::unique_ptr<FBitmap> copy(CopySelected(layer));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->offset, (TmpPoint<int>{0, 0}));
    ASSERT_NE(copy->mask, nullptr);
    auto* cm = static_cast<SampleLayer*>(copy->mask);
    auto* cl = static_cast<SampleLayer*>(copy.get());
    EXPECT_EQ(cm->At(0, 0), 0x8000);
    EXPECT_EQ(cm->At(33, 63), 0x8000);
    EXPECT_EQ(cm->At(34, 0), 0);  // beyond the selection
    EXPECT_EQ(cl->At(5, 5), 0x1234);
}

// Over a uniform 0x9000 selection, the index layer's copy gets 0xFFFF where the layer's own mask
// is set, and 0 at x 40, outside the own mask's columns 0..31.
TEST_F(CopySelectedTest, IndexLayersGetAHardMaskAndOwnMasksMultiply) {
    auto* index = new SampleLayer(64, 64, LayerKindIndex);
    index->FillRect(0, 0, 63, 63, 7);
    auto* own = new SampleLayer(64, 64);
    own->FillRect(0, 0, 31, 63, 0xFFFF);
    index->SetMaskLayer(own, false);
    root.AddChild(index, false);
    mask->FillRect(0, 0, 299, 299, 0x9000);
    std::unique_ptr<FBitmap> copy(CopySelected(index));
    ASSERT_NE(copy, nullptr);
    auto* cm = static_cast<SampleLayer*>(copy->mask);
    EXPECT_EQ(cm->At(0, 0), 0xFFFF);
    EXPECT_EQ(cm->At(40, 0), 0);
}

// A fresh root mask holds nothing, and a layer never added to a root cannot be copied.
TEST_F(CopySelectedTest, NothingSelectedOrNoRootGivesNull) {
    EXPECT_EQ(CopySelected(layer), nullptr);  // the new mask selects nothing
    SampleLayer loose(10, 10);
    EXPECT_EQ(CopySelected(&loose), nullptr);
}

// A multi-plane parent whose planes are sample layers; its alpha comes from
// its own mask and its bounds.
class PlaneParent : public SampleLayer {
public:
    PlaneParent(int w, int h) : SampleLayer(w, h) {}
    ~PlaneParent() override {
        for (FBitmap* plane : planes) {
            UnlinkChild(plane);
            delete plane;
        }
    }
    bool IsMLT() override { return true; }
    int GetPlaneCount() override { return static_cast<int>(planes.size()); }
    FBitmap* GetPlane(int i) override { return i >= 0 && i < GetPlaneCount() ? planes[i] : nullptr; }
    std::vector<FBitmap*> planes;
};

// The plane fills a parent whose mask shows only columns 0..15, under a full selection. The copy's
// mask is therefore full at column 15 and 0 at column 16.
TEST_F(CopySelectedTest, PlanesOfAMultiPlaneLayerTakeTheParentsAlpha) {
    auto* parentLayer = new PlaneParent(64, 64);
    auto* plane = new SampleLayer(64, 64);
    plane->FillRect(0, 0, 63, 63, 0x4000);
    parentLayer->planes.push_back(plane);
    auto* parentMask = new SampleLayer(64, 64);
    parentMask->FillRect(0, 0, 15, 63, 0xFFFF);
    parentLayer->SetMaskLayer(parentMask, false);
    root.AddChild(parentLayer, false);
    parentLayer->LinkChild(plane);
    mask->FillRect(0, 0, 299, 299, 0xFFFF);

    std::unique_ptr<FBitmap> copy(CopySelected(plane));
    ASSERT_NE(copy, nullptr);
    auto* cm = static_cast<SampleLayer*>(copy->mask);
    EXPECT_EQ(cm->At(15, 10), 0xFFFF);
    EXPECT_EQ(cm->At(16, 10), 0);  // only where the parent shows

    // The same layer outside a multi-plane parent is copied whole.
    auto* loose = new SampleLayer(64, 64);
    loose->FillRect(0, 0, 63, 63, 0x4000);
    root.AddChild(loose, false);
    std::unique_ptr<FBitmap> whole(CopySelected(loose));
    ASSERT_NE(whole, nullptr);
    EXPECT_EQ(static_cast<SampleLayer*>(whole->mask)->At(16, 10), 0xFFFF);
}

}  // namespace
}  // namespace VQ
