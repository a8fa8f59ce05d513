/*
 * Checks the layer-tree root: its mask slots (planes), the selection they combine into, active
 * children, previews, the aid stack and vector layers. It also checks copying and the body record
 * that WriteData and ReadData exchange. The fixture installs the sample-layer maker for each test
 * and restores the previous maker afterwards, so every mask the root creates is a SampleLayer.
 * RootRecordTest also installs a small vector codec. It builds record bodies by hand from a plain
 * root's body plus a list of ints, so each case controls exactly what follows the marker.
 */
#include "engine/layers/tree/fbitmap_root.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "engine/core/archive.h"

#include "engine/layers/testing/sample_layer.h"
#include "engine/layers/tiles/tile_bit_map.h"
#include "engine/layers/undo/undo_records.h"

namespace VQ {
namespace fbitmap_root_test {

using testing_layers::SampleLayer;

class RootTest : public ::testing::Test {
protected:
    // SetNBitMaker returns the maker it replaces; keeping it lets TearDown restore the global
    // maker, so later tests do not inherit MakeSampleLayer.
    void SetUp() override { previousMaker_ = FBitmap::SetNBitMaker(testing_layers::MakeSampleLayer); }
    void TearDown() override { FBitmap::SetNBitMaker(previousMaker_); }
    FBitmap::NBitMaker previousMaker_ = nullptr;
    // The cast relies on SetUp's maker, since EnsureMask builds missing masks through the
    // installed N-bit maker.
    SampleLayer* Mask(int i) { return static_cast<SampleLayer*>(root.EnsureMask(i)); }
    // Places a new w by h layer at offset `at` under the root, so tests can check coverage at
    // known root coordinates.
    SampleLayer* Child(int w, int h, TmpPoint<int> at) {
        auto* layer = new SampleLayer(w, h);
        layer->offset = at;
        root.AddChild(layer, false);
        return layer;
    }
    FBitmapRoot root{256, 256};
};

// An empty root reports no selection, yet its selection tile is full and its outline is cleared.
// The outline block is seeded with 0xFFFF so that a block left unwritten would fail.
TEST_F(RootTest, WithoutMasksEverythingIsSelectedYetNothingIsASelection) {
    EXPECT_FALSE(root.HasSelection());
    EXPECT_FALSE(root.IsPointSelected({3, 3}));
    PixBlk16 sel;
    root.GetSelectionTile(sel, {0, 0});
    EXPECT_TRUE(sel.IsFullUniform());
    PixBlk1 bits(0xFFFF);
    root.GetOutlineBits(bits, {0, 0});
    EXPECT_FALSE(bits.HasData());
    EXPECT_EQ(bits.Value(), 0);
}

// EnsureMask(1) grows the plane list to two, leaving slot 0 empty, and links the new mask into the
// tree at the root's size with a selection cache. A second call returns the same mask, so no
// duplicate is created.
TEST_F(RootTest, NewMaskSelectsNothingButCountsAsSelection) {
    SampleLayer* m = Mask(1);
    EXPECT_EQ(root.GetPlaneCount(), 2);
    EXPECT_EQ(root.GetPlane(0), nullptr);
    EXPECT_EQ(m->GetParent(), &root);
    EXPECT_EQ(m->GetRoot(), &root);
    EXPECT_TRUE(m->isPlane);
    ASSERT_NE(m->selectionCache, nullptr);
    EXPECT_EQ(m->width, 256);
    EXPECT_TRUE(root.HasSelection());
    PixBlk16 sel;
    root.GetSelectionTile(sel, {64, 64});
    EXPECT_TRUE(sel.IsEmpty());
    EXPECT_EQ(root.EnsureMask(1), m);
}

// Worked case: mask a is 0xFFFF over x 0..99 and mask b is 0x8000 over x 50..255. At x 10 b
// contributes 0, giving 0; at x 60 0xFFFF times 0x8000 gives 0x8000. The tile at x 128 is empty
// because a is 0 there.
TEST_F(RootTest, SelectionIsTheProductOfVisibleMasks) {
    SampleLayer* a = Mask(0);
    SampleLayer* b = Mask(1);
    a->FillRect(0, 0, 99, 255, 0xFFFF);
    b->FillRect(50, 0, 255, 255, 0x8000);
    PixBlk16 sel;
    root.GetSelectionTile(sel, {0, 0});
    EXPECT_EQ(sel.GetPixel(10, 5), 0);
    EXPECT_EQ(sel.GetPixel(60, 5), 0x8000);
    root.GetSelectionTile(sel, {128, 0});
    EXPECT_TRUE(sel.IsEmpty());
    // A hidden mask is ignored by the tile queries but not by the point test.
    a->visible = false;
    root.GetSelectionTile(sel, {128, 0});
    EXPECT_EQ(sel.Uniform(), 0x8000);
    // At x 150 the hidden mask a still counts and is 0, so the point is not selected, while the
    // tile above reports b's 0x8000.
    EXPECT_FALSE(root.IsPointSelected({150, 5}));
    EXPECT_TRUE(root.IsPointSelected({60, 5}));
    b->visible = false;
    EXPECT_FALSE(root.HasSelection());
    EXPECT_FALSE(root.IsOutlineTile({64, 0}));
}

// The 10 by 10 fill at offset {20, 0} covers x 20..29. Pixel 19 is outside, pixels 20 and 29 are
// covered, and both edges show up as outline bits.
TEST_F(RootTest, MaskOffsetsMoveCoverageAndOutlines) {
    SampleLayer* m = Mask(0);
    m->FillRect(0, 0, 9, 9, 0xFFFF);
    m->offset = {20, 0};
    PixBlk16 sel;
    root.GetSelectionTile(sel, {0, 0});
    EXPECT_EQ(sel.GetPixel(19, 0), 0);
    EXPECT_EQ(sel.GetPixel(20, 0), 0xFFFF);
    EXPECT_EQ(sel.GetPixel(29, 9), 0xFFFF);
    EXPECT_TRUE(root.IsOutlineTile({0, 0}));
    EXPECT_FALSE(root.IsOutlineTile({128, 128}));
    PixBlk1 bits;
    root.GetOutlineBits(bits, {0, 0});
    EXPECT_TRUE(bits.GetPixel(20, 0));
    EXPECT_TRUE(bits.GetPixel(29, 5));
    EXPECT_FALSE(bits.GetPixel(25, 5));  // inside, not on the edge
    EXPECT_FALSE(bits.GetPixel(30, 5));
}

// FillMask and InvertMask act on slot 0 and create it when needed.
TEST_F(RootTest, FillInvertAndReplaceMasks) {
    root.FillMask(0xFFFF, 0);
    PixBlk16 sel;
    root.GetSelectionTile(sel, {0, 0});
    EXPECT_TRUE(sel.IsFullUniform());
    root.InvertMask(0);
    root.GetSelectionTile(sel, {0, 0});
    EXPECT_TRUE(sel.IsEmpty());
    // Inverting slot 3 still grows the plane list to four entries, while leaving the slot null.
    root.InvertMask(3);  // an empty slot stays empty
    EXPECT_EQ(root.GetPlaneCount(), 4);
    EXPECT_EQ(root.GetPlane(3), nullptr);

    FBitmap* old = root.GetPlane(0);
    // Replacing with nullptr detaches the old mask completely: no parent, no plane flag and no
    // caches. The test then owns the mask and deletes it.
    root.ReplaceMask(0, nullptr);
    EXPECT_EQ(old->GetParent(), nullptr);
    EXPECT_FALSE(old->isPlane);
    EXPECT_EQ(old->selectionCache, nullptr);
    EXPECT_EQ(old->caches.Count(), 0);
    delete old;
    root.RemovePlane(3);
    EXPECT_EQ(root.GetPlaneCount(), 3);
}

// The rebuild swaps in a new selection cache and keeps it as the mask's only registered cache.
TEST_F(RootTest, RebuildGivesEachMaskAFreshCache) {
    SampleLayer* m = Mask(0);
    FBitmap::CacheSelection2* before = m->selectionCache;
    root.RebuildSelectionCaches();
    EXPECT_NE(m->selectionCache, before);
    EXPECT_EQ(m->caches.Count(), 1);
    EXPECT_EQ(m->caches[0], m->selectionCache);
}

// Adding a with false again does not duplicate it. Passing true removes a and clears its flag, and
// re-adding a appends it after b.
TEST_F(RootTest, ActiveChildrenToggleClearAndMove) {
    SampleLayer* a = Child(10, 10, {0, 0});
    SampleLayer* b = Child(10, 10, {5, 5});
    root.AddActiveChild(a, false);
    root.AddActiveChild(b, false);
    root.AddActiveChild(a, false);
    ASSERT_EQ(root.ActiveChildren().Count(), 2);
    EXPECT_EQ(root.ActiveChildren()[0], a);
    EXPECT_TRUE(a->isActiveChild);
    EXPECT_TRUE(a->FindInActiveChildren());
    root.AddActiveChild(a, true);
    EXPECT_FALSE(a->isActiveChild);
    EXPECT_EQ(root.ActiveChildren().Count(), 1);
    root.AddActiveChild(a, false);

    // A zero move leaves offsets alone; the move of {3, -1} shifts b from {5, 5} to {8, 4}.
    root.MoveActiveChildren({0, 0}, false);
    EXPECT_EQ(b->offset, (TmpPoint<int>{5, 5}));
    root.MoveActiveChildren({3, -1}, false);
    EXPECT_EQ(b->offset, (TmpPoint<int>{8, 4}));

    // ClearActiveChildren hands back an undo record holding the cleared layers. Feeding those
    // layers to SetActiveChildren restores both children in the order b then a.
    std::unique_ptr<FBitmap::UndoActiveChild> cleared(root.ClearActiveChildren());
    EXPECT_EQ(root.ActiveChildren().Count(), 0);
    EXPECT_FALSE(a->isActiveChild);
    EXPECT_FALSE(b->isActiveChild);
    std::unique_ptr<FBitmap::UndoAry> set(root.SetActiveChildren(cleared->Layers()));
    ASSERT_EQ(root.ActiveChildren().Count(), 2);
    EXPECT_EQ(root.ActiveChildren()[0], b);
    EXPECT_EQ(root.ActiveChildren()[1], a);
    EXPECT_TRUE(b->isActiveChild);
}

// b is added before a so that SortActiveChildren has an order to correct.
TEST_F(RootTest, ActiveCoverageHitsAndSortOrder) {
    SampleLayer* a = Child(10, 10, {0, 0});
    SampleLayer* b = Child(10, 10, {70, 0});
    root.AddActiveChild(b, false);
    root.AddActiveChild(a, false);
    PixBlk16 cover;
    root.GetActiveTile(cover, {0, 0});
    EXPECT_EQ(cover.GetPixel(5, 5), 0xFFFF);
    EXPECT_EQ(cover.GetPixel(15, 5), 0);
    // Tile coordinates are relative to the tile origin: in the tile at x 64, pixel 6 is root x 70,
    // where b starts.
    root.GetActiveTile(cover, {64, 0});
    EXPECT_EQ(cover.GetPixel(6, 0), 0xFFFF);
    EXPECT_EQ(cover.GetPixel(5, 0), 0);
    EXPECT_TRUE(root.HitActiveChild({75, 3}));
    EXPECT_FALSE(root.HitActiveChild({50, 3}));
    // Once b is hidden, a point inside it no longer hits.
    b->visible = false;
    EXPECT_FALSE(root.HitActiveChild({75, 3}));
    root.GetActiveTile(cover, {128, 128});
    EXPECT_TRUE(cover.IsEmpty());

    b->visible = true;
    root.SortActiveChildren();
    EXPECT_EQ(root.ActiveChildren()[0], a);  // lower place in the parent first
    EXPECT_EQ(root.ActiveChildren()[1], b);
}

// owner2 sits at x 10, so both previews overlap from x 10 onwards, while x 5 is covered only by
// owner1's preview.
TEST_F(RootTest, PreviewsUniteAndDrop) {
    SampleLayer* owner1 = Child(100, 100, {0, 0});
    SampleLayer* owner2 = Child(100, 100, {10, 0});
    auto* p1 = new SampleLayer(100, 100);
    auto* p2 = new SampleLayer(100, 100);
    p1->FillRect(0, 0, 99, 99, 0x8000);
    p2->FillRect(0, 0, 99, 99, 0x8000);
    owner1->SetPreviewLayer(p1);
    owner2->SetPreviewLayer(p2);
    ASSERT_EQ(root.Previews().Count(), 2);
    PixBlk16 t;
    root.GetPreviewTile(t, {0, 0});
    EXPECT_EQ(t.GetPixel(5, 0), 0x8000);
    // Two 0x8000 previews combine as 1 - (1 - 0.5)(1 - 0.5) = 0.75, which is about 0xBFFF.
    EXPECT_NEAR(t.GetPixel(20, 0), 0xBFFF, 2);  // screen union of two halves
    // Dropping previews empties the root's list and clears each owner's previewLayer.
    root.DropPreviews();
    EXPECT_EQ(root.Previews().Count(), 0);
    EXPECT_EQ(owner1->previewLayer, nullptr);
    EXPECT_EQ(owner2->previewLayer, nullptr);
}

// Each Finish appends its id as a decimal digit to *log, so the resulting number records the order
// in which aids finished.
struct CountingAid : RootAid {
    explicit CountingAid(int* log, int id) : log_(log), id_(id) {}
    void Finish(Pinsel*) override { *log_ = *log_ * 10 + id_; }
    int* log_;
    int id_;
};

// Pushing nullptr leaves CurrentAid null. Ending all aids finishes 2 before 1, giving log 21; a
// second call with nothing left returns false.
TEST_F(RootTest, AidStackEndsFromTheTop) {
    int log = 0;
    root.PushAid(nullptr);
    EXPECT_EQ(root.CurrentAid(), nullptr);
    root.PushAid(new CountingAid(&log, 1));
    root.PushAid(new CountingAid(&log, 2));
    EXPECT_TRUE(root.EndAllAids(nullptr));
    EXPECT_EQ(log, 21);
    EXPECT_FALSE(root.EndAllAids(nullptr));
    auto* kept = new CountingAid(&log, 3);
    root.PushAid(kept);
    // PopAid removes the aid without finishing it, so log stays 21. The test keeps ownership of
    // `kept` and deletes it.
    root.PopAid();
    EXPECT_EQ(root.CurrentAid(), nullptr);
    delete kept;
}

// A vector model that only records the scale it receives; clones start at scale 0.
struct TestVector : FBitmap::VectorModel {
    void SetEditable(bool) override {}
    void SetScale(float s) override { scale = s; }
    void UpdateViews() override {}
    void Invalidate() override {}
    void MarkChanged() override {}
    VectorModel* CloneModel() const override { return new TestVector; }
    float scale = 0;
};

TEST_F(RootTest, VectorLayersAreListedOnceAndTakeTheScale) {
    auto* v = new TestVector;
    root.AddVectorLayer(v);
    root.AddVectorLayer(v);
    EXPECT_EQ(root.VectorLayers().Count(), 1);
    root.OnScaleChanged(4);
    EXPECT_EQ(v->scale, 4.0f);
    // Index 5 is out of range for the one layer, so the count stays 1. Removing by pointer then
    // empties the list, and the test re-adds v because it deletes nothing itself.
    root.RemoveVectorLayer(5);
    EXPECT_EQ(root.VectorLayers().Count(), 1);
    root.RemoveVectorLayerPtr(v);
    EXPECT_EQ(root.VectorLayers().Count(), 0);
    root.AddVectorLayer(v);  // owned again: the root deletes it
}

// The source root also has an active child and an advanced marching-ants phase; the copy must take
// neither.
TEST_F(RootTest, CopyTakesMasksVectorsAndModeOnly) {
    Mask(1)->FillRect(0, 0, 9, 9, 0xFFFF);
    root.AddVectorLayer(new TestVector);
    root.SetFlagByte(2);
    root.AddActiveChild(Child(10, 10, {0, 0}), false);
    root.AdvanceMarchingAnts();
    std::unique_ptr<FBitmap> copy(root.CreateCopy(FBitmap::CopyOptions(), nullptr));
    auto* r = static_cast<FBitmapRoot*>(copy.get());
    ASSERT_EQ(r->GetPlaneCount(), 2);
    EXPECT_EQ(r->GetPlane(0), nullptr);
    ASSERT_NE(r->GetPlane(1), nullptr);
    // Mask 1 is duplicated rather than shared. The duplicate is parented to the copy and keeps its
    // 10 by 10 coverage at the origin.
    EXPECT_NE(r->GetPlane(1), root.GetPlane(1));
    EXPECT_EQ(r->GetPlane(1)->GetParent(), r);
    EXPECT_TRUE(r->IsPointSelected({5, 5}));
    EXPECT_FALSE(r->IsPointSelected({50, 5}));
    EXPECT_EQ(r->VectorLayers().Count(), 1);
    // Vector layers are cloned through CloneModel, so the copy holds a new object.
    EXPECT_NE(r->VectorLayers()[0], root.VectorLayers()[0]);
    EXPECT_EQ(r->GetCompositeMode(), 2);
    EXPECT_EQ(r->ActiveChildren().Count(), 0);
    EXPECT_EQ(r->ForwardPhase(), 0);
}

// Pins the root's starting field values as they stand.
TEST_F(RootTest, CompositeModeAndStartState) {
    EXPECT_EQ(root.GetKind(), LayerKindRoot);
    EXPECT_EQ(root.GetRoot(), &root);
    EXPECT_EQ(root.selectionDepth, 16);
    EXPECT_EQ(root.colorTriple[2].Uniform(), 0x00FF);
    EXPECT_EQ(root.referenceBlock.Uniform(), 0x8000);
    root.SetFlagByte(2);
    EXPECT_EQ(root.GetCompositeMode(), 2);
}

TEST_F(RootTest, TheRootIsAGroupWithMaskSlotsAsPlanes) {
    EXPECT_TRUE(root.IsGroup());
    EXPECT_EQ(root.GetDefaultAlpha(), 0);
    std::unique_ptr<FBitmap> empty(root.CreateEmpty(10, 10, 1));
    EXPECT_EQ(empty->GetKind(), LayerKindGroup);
    // InsertPlane(-1) on a root with no planes appends an empty slot at index 0.
    EXPECT_EQ(root.InsertPlane(-1), 0);
    EXPECT_EQ(root.GetPlaneCount(), 1);
    EXPECT_EQ(root.GetPlane(0), nullptr);
    FBitmapGroup group(4, 4, 0);
    EXPECT_FALSE(root.IsExchangeable(&group));
}

// The group sits at x 64 and its child at x 5 inside it, so the child covers root x 69..78. In the
// tile at x 64 this begins at pixel 5.
TEST_F(RootTest, ActiveGroupsCoverWhatTheirChildrenCover) {
    auto* group = new FBitmapGroup(128, 128, 0);
    auto* inner = new SampleLayer(10, 10);
    inner->offset = {5, 0};
    group->AddChild(inner, false);
    group->offset = {64, 0};
    root.AddChild(group, false);
    root.AddActiveChild(group, false);
    PixBlk16 t;
    root.GetActiveTile(t, {64, 0});
    EXPECT_EQ(t.GetPixel(5, 0), 0xFFFF);
    EXPECT_EQ(t.GetPixel(4, 0), 0);
    EXPECT_TRUE(root.HitActiveChild({70, 9}));
    EXPECT_FALSE(root.HitActiveChild({90, 9}));
}

// ---- the record body -------------------------------------------------------------------

// A vector layer stores its scale as one int; a negative one is refused.
void WriteTestVector(ARCBase& archive, FBitmap::VectorModel* layer) {
    // The scale is truncated to an int32, so a fractional scale does not survive the round trip.
    archive.WriteInt(static_cast<std::int32_t>(static_cast<TestVector*>(layer)->scale));
}
FBitmap::VectorModel* ReadTestVector(ARCBase& archive) {
    std::int32_t v = 0;
    archive.ReadInt(v);
    // Returning nullptr for a negative value is what turns the "bad vector record" case below into
    // ErrBadData.
    if (v < 0) return nullptr;
    auto* layer = new TestVector;
    layer->scale = static_cast<float>(v);
    return layer;
}

// Runs the call and returns the Err it throws, or 0 when it returns normally.
int ErrOf(const std::function<void()>& call) {
    try {
        call();
    } catch (Err e) {
        return e;
    }
    return 0;
}

class RootRecordTest : public RootTest {
protected:
    // Installs the vector codec on top of the base fixture; TearDown removes the codec before
    // running the base teardown, the reverse order.
    void SetUp() override {
        RootTest::SetUp();
        FBitmapRoot::SetVectorLayerCodec(WriteTestVector, ReadTestVector);
    }
    void TearDown() override {
        FBitmapRoot::SetVectorLayerCodec(nullptr, nullptr);
        RootTest::TearDown();
    }
    // The body of a root up to its marker.
    std::vector<std::uint8_t> Prefix() {
        // A default 8 by 8 root written at archive version 0. Dropping the last four bytes, the
        // trailing marker, leaves a body that any tail can complete.
        FBitmapRoot plain(8, 8);
        BuffArc out(64, 64);
        plain.WriteData(out, nullptr, nullptr);  // version 0: ends with the marker
        return std::vector<std::uint8_t>(out.Data(), out.Data() + out.Size() - 4);
    }
};

// Each version from 0 to 4 is written and read back, and the reader must consume every byte. The
// composite mode comes back only from version 3, and the color space and vector layers only from
// version 1.
TEST_F(RootRecordTest, BodyRoundTripsInEveryVersion) {
    for (int version : {0, 1, 2, 3, 4}) {
        FBitmapRoot source(32, 32);
        source.storedShort = -7;
        source.selectionDepth = 8;
        source.colorTriple[0].SetPixel(3, 4, 0x1234);
        source.referenceBlock = PixBlk16(0x4444);
        source.SetFlagByte(2);
        source.SetOwnColorSpace(new FColors(ColorModeRGB));
        auto* v1 = new TestVector;
        v1->scale = 10;
        auto* v2 = new TestVector;
        v2->scale = 20;
        source.AddVectorLayer(v1);
        source.AddVectorLayer(v2);
        source.SetActiveVectorLayer(v2);

        BuffArc out(64, 64);
        out.SetVersion(version);
        source.WriteData(out, nullptr, nullptr);
        MemArc in(out.Data(), out.Size());
        in.SetVersion(version);
        FBitmapRoot back(32, 32);
        back.ReadData(in, nullptr);
        SCOPED_TRACE(version);
        EXPECT_EQ(in.Remaining(), 0);
        EXPECT_EQ(back.storedShort, -7);
        EXPECT_EQ(back.selectionDepth, 8);
        EXPECT_EQ(back.colorTriple[0].GetPixel(3, 4), 0x1234);
        // Only colorTriple[0] was changed on the source; entry 2 must come back with its default.
        EXPECT_EQ(back.colorTriple[2].Uniform(), 0x00FF);
        EXPECT_EQ(back.referenceBlock.Uniform(), 0x4444);
        EXPECT_EQ(back.GetCompositeMode(), version >= 3 ? 2 : 0);
        EXPECT_EQ(back.OwnColorSpace() != nullptr, version >= 1);
        ASSERT_EQ(back.VectorLayers().Count(), version >= 1 ? 2 : 0);
        if (version >= 1) {
            EXPECT_EQ(static_cast<TestVector*>(back.VectorLayers()[1])->scale, 20.0f);
            // The active vector layer is restored by position: v2 was second, so the second layer
            // read back is the active one.
            EXPECT_EQ(back.ActiveVectorLayer(), back.VectorLayers()[1]);
        }
    }
}

// Each case appends its ints to the version-0 prefix and reads the result at the case's version.
// It expects either the listed error, or full consumption with the listed number of vector layers.
TEST_F(RootRecordTest, BodyEndsAndBadBodies) {
    struct Case {
        const char* what;
        int version;
        std::vector<std::int32_t> tail;
        int error;
        int vectors;
    };
    // Per the case names, 99999999 ends plainly and 99999998 is an extended end followed by a byte
    // length. For example, {99999998, 8, 1, 2} skips the two four-byte ints exactly. 99999900
    // opens a vector block laid out as count, active index, then records.
    const Case cases[] = {
        {"plain end", 3, {99999999}, 0, 0},
        {"extension skipped exactly", 3, {99999998, 8, 1, 2}, 0, 0},
        {"vectors with an extended end", 3, {99999900, 1, 0, 5, 99999998, 4, 9}, 0, 1},
        {"active index out of range", 3, {99999900, 1, 7, 5, 99999999}, 0, 1},
        {"old data keeps one record whatever the count", 0, {99999900, 5, 0, 5, 99999999}, 0, 0},
        {"bad marker", 3, {99999901}, ErrBadData, 0},
        {"negative vector count", 3, {99999900, -1, -1, 99999999}, ErrBadData, 0},
        {"bad vector record", 3, {99999900, 1, 0, -5, 99999999}, ErrBadData, 0},
        {"bad record end after the vectors", 3, {99999900, 0, -1, 12345}, ErrBadData, 0},
        {"extension longer than the data", 3, {99999998, 1000}, ErrBadData, 0},
        {"huge vector count", 3, {99999900, 0x7FFFFFFF, 0, 5}, ErrBadData, 0},
        {"missing marker", 3, {}, ErrBadData, 0},
    };
    for (const Case& c : cases) {
        BuffArc a(64, 64);
        const std::vector<std::uint8_t> prefix = Prefix();
        a.Write(prefix.data(), static_cast<std::int32_t>(prefix.size()));
        for (std::int32_t v : c.tail) a.WriteInt(v);
        // The archive was just written, so it is rewound before reading.
        a.SetPos(0);
        a.SetVersion(c.version);
        FBitmapRoot back(8, 8);
        EXPECT_EQ(ErrOf([&] { back.ReadData(a, nullptr); }), c.error) << c.what;
        // After a failure the root's state is not checked.
        if (c.error) continue;
        EXPECT_EQ(a.Remaining(), 0) << c.what;
        EXPECT_EQ(back.VectorLayers().Count(), c.vectors) << c.what;
    }
}

// Clearing the codec here, after SetUp installed it, makes both directions fail with ErrBadData.
// Writing a root that holds a vector layer fails, and so does reading a body that contains one
// vector record.
TEST_F(RootRecordTest, VectorLayersAreNeverDroppedSilently) {
    FBitmapRoot::SetVectorLayerCodec(nullptr, nullptr);
    root.AddVectorLayer(new TestVector);
    BuffArc out(64, 64);
    out.SetVersion(3);
    EXPECT_EQ(ErrOf([&] { root.WriteData(out, nullptr, nullptr); }), ErrBadData);
    BuffArc in(64, 64);
    const std::vector<std::uint8_t> prefix = Prefix();
    in.Write(prefix.data(), static_cast<std::int32_t>(prefix.size()));
    for (std::int32_t v : {99999900, 1, 0, 5, 99999999}) in.WriteInt(v);
    in.SetPos(0);
    in.SetVersion(3);
    FBitmapRoot back(8, 8);
    EXPECT_EQ(ErrOf([&] { back.ReadData(in, nullptr); }), ErrBadData);
}

}  // namespace fbitmap_root_test
}  // namespace VQ
