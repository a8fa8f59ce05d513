
/*
 * Tests for index layers. A fixture installs the tiled n-bit maker and empties the program-wide
 * palette-change list around each test, so every test starts with no pending layers. The tests
 * cover the layer's kind, where its palette comes from, and each form of RemapIndex. They then
 * check that a remap step undoes and redoes, and that a remap which runs out of memory at any
 * allocation leaves the layer as it was. The last tests cover per-tile palette repaints, the
 * record round trip and refused records.
 */
#include "engine/layers/tree/fbitmap_index.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/archive.h"
#include "engine/core/err.h"
#include "engine/core/palette.h"
#include "engine/core/vq_global.h"
#include "engine/layers/testing/layer_fixtures.h"
#include "engine/layers/undo/undo_records.h"
#include "engine/testing/failing_heap.h"
#include "engine/pixels/pix_blk.h"

namespace VQ {
namespace fbitmap_index_test {

using layer_fixtures::RecordingCache;
using layer_fixtures::TestLayer;

// Returns the Err that the call throws, or 0 when it returns normally; only Err is caught, so any
// other exception still ends the test.
int ErrOf(const std::function<void()>& call) {
    try {
        call();
    } catch (Err e) {
        return e;
    }
    return 0;
}

class IndexLayerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The previous maker is kept so TearDown can put it back; a test that fails part-way still
        // restores it.
        previousMaker_ = FBitmap::SetNBitMaker(MakeTiledLayer);
        // Flushing here drops layers left pending by earlier tests, so PendingPaletteChangeCount
        // is counted from zero.
        FlushPaletteChanges();
    }
    void TearDown() override {
        FlushPaletteChanges();
        FBitmap::SetNBitMaker(previousMaker_);
    }
    FBitmap::NBitMaker previousMaker_ = nullptr;

    static void Put(FBitmap& layer, int x, int y, int entry) {
        // Multiplying by 257 repeats the 8-bit entry in both bytes of the 16-bit sample, e.g. 6
        // becomes 0x0606; At takes the high byte back, 0x0606 >> 8 = 6.
        layer.SetValueRaw({x, y}, static_cast<std::uint16_t>(entry * 257), false);
    }
    static int At(FBitmap& layer, int x, int y) { return layer.GetValueRaw({x, y}) >> 8; }

    static Palette* MakePalette(int shift) {
        auto* p = new Palette();
        // Red is the index, green is shifted and wrapped, blue is 7: with shift 1, entry 255 gets
        // green 0. Palettes made with different shifts differ in every entry.
        for (int i = 0; i < 256; ++i) p->SetEntry(i, PackedRGB(i, (i + shift) & 255, 7));
        return p;
    }
};

TEST_F(IndexLayerTest, NewLayerIsIndexedWithoutPalette) {
    FBitmapIndex layer(100, 50, 0);
    EXPECT_EQ(layer.GetKind(), LayerKindIndex);
    EXPECT_TRUE(layer.IsIndex());
    EXPECT_TRUE(layer.IsNBit());
    EXPECT_EQ(layer.indexWord, -1);
    EXPECT_EQ(layer.GetColorSpace().Mode(), ColorModeIndexed);
    EXPECT_EQ(layer.GetColorSpace().GetPalette(), nullptr);
    EXPECT_EQ(layer.GetPixelBits(0), 8);
}

TEST_F(IndexLayerTest, PaletteComesFromTheNearestCarrierUntilItHasItsOwn) {
    TestLayer group;
    Palette* shared = MakePalette(1);
    group.colorSpace.SetMode(ColorModeIndexed, shared, false);
    auto* layer = new FBitmapIndex(64, 64, 0);
    group.AddChild(layer, false);
    EXPECT_EQ(layer->GetColorSpace().GetPalette(), shared);

    // Given null, the layer takes a copy of the palette it was showing, equal in content but a
    // separate object, and from then on it draws through that copy.
    layer->InheritPalette(nullptr);
    Palette* own = layer->OwnPalette();
    ASSERT_NE(own, nullptr);
    EXPECT_NE(own, shared);
    EXPECT_TRUE(*own == *shared);
    EXPECT_EQ(layer->GetColorSpace().GetPalette(), own);

    Palette* other = MakePalette(2);
    layer->SetPalette(other);
    EXPECT_EQ(layer->GetColorSpace().GetPalette(), other);
    // Dropping the own palette sends the layer back to the nearest carrier, the group.
    layer->SetPalette(nullptr);
    EXPECT_EQ(layer->GetColorSpace().GetPalette(), shared);

    std::unique_ptr<FBitmap> empty(layer->CreateEmpty(10, 10, 0));
    EXPECT_EQ(empty->GetKind(), LayerKindIndex);
}

TEST_F(IndexLayerTest, RemapReplacesEntriesAndKeepsUniformTilesUniform) {
    // A width of 300 spans two 256-pixel groups along x. After the fill both groups are uniform,
    // and the single Put gives only the second group real samples, so the remap must rewrite group
    // (0,0) without expanding it.
    FBitmapIndex layer(300, 130, 0);
    ChannelValues four;
    four.Add(4 * 257);
    layer.Fill(four, false);
    Put(layer, 270, 5, 6);  // the second group gets samples

    layer.RemapIndex(4, 9);
    EXPECT_TRUE(layer.GetGrid().GroupAt(0, 0).IsUniform());
    EXPECT_EQ(At(layer, 10, 10), 9);
    EXPECT_EQ(At(layer, 270, 5), 6);
    EXPECT_EQ(At(layer, 271, 5), 9);

    layer.RemapIndex(6, 1);
    EXPECT_EQ(At(layer, 270, 5), 1);
    // These remaps change nothing: 3 to 3 is the same value, -1 needs a mask, and 300 lies outside
    // the entries 0 to 255.
    layer.RemapIndex(3, 3);
    layer.RemapIndex(-1, 2);  // no mask: nothing
    EXPECT_EQ(layer.mask, nullptr);
    EXPECT_EQ(At(layer, 10, 10), 9);
    layer.RemapIndex(300, 2);  // not an entry: nothing
    EXPECT_EQ(At(layer, 10, 10), 9);
}

TEST_F(IndexLayerTest, EntryMadeTransparentLeavesExactlyItsPixelsClear) {
    FBitmapIndex layer(130, 70, 0);
    Put(layer, 1, 1, 5);
    Put(layer, 100, 60, 5);
    Put(layer, 2, 2, 6);
    layer.ResetMask(0, 8);  // an arbitrary earlier mask: all clear
    ASSERT_NE(layer.mask, nullptr);

    // The remap replaces the earlier all-clear mask: only pixels of entry 5 end up clear, and
    // every other pixel becomes fully opaque.
    layer.RemapIndex(5, -1);
    ASSERT_NE(layer.mask, nullptr);
    FBitmap& mask = *layer.mask;
    EXPECT_EQ(mask.GetValueRaw({1, 1}), 0);
    EXPECT_EQ(mask.GetValueRaw({100, 60}), 0);
    EXPECT_EQ(mask.GetValueRaw({2, 2}) >> 8, 255);
    EXPECT_EQ(mask.GetValueRaw({129, 0}) >> 8, 255);
}

TEST_F(IndexLayerTest, TransparentPixelsMadeOpaqueWithAnEntry) {
    FBitmapIndex layer(130, 70, 0);
    Put(layer, 3, 3, 4);
    // The mask is fully opaque except (3,3), which is clear, and (4,3), which is half clear; the
    // assertions show that a partly clear pixel also receives entry 7.
    layer.ResetMask(0xFFFF, 8);
    layer.mask->SetValueRaw({3, 3}, 0, false);
    layer.mask->SetValueRaw({4, 3}, 0x8080, false);
    ChannelValues zero;
    zero.Add(0);
    // A uniform, partly clear tile.
    for (int y = 64; y < 70; ++y) layer.mask->FillRowRaw({64, y}, 66, zero, false);

    layer.RemapIndex(-1, 7);
    EXPECT_EQ(At(layer, 3, 3), 7);
    EXPECT_EQ(At(layer, 4, 3), 7);
    EXPECT_EQ(At(layer, 5, 3), 0);
    EXPECT_EQ(At(layer, 100, 66), 7);
    EXPECT_EQ(layer.mask, nullptr);  // not an active child: the full mask goes
}

// Every sample of the layer and, when it has one, of its mask, with the
// mask's kind: what an undone remap must give back byte for byte.
std::vector<int> Samples(FBitmap& layer) {
    // The layer's kind comes first, then its samples in row order, then the mask's kind or -1,
    // then the mask samples read over the layer's width and height.
    std::vector<int> all;
    for (FBitmap* l : {&layer, layer.mask}) {
        all.push_back(l ? l->GetKind() : -1);
        if (!l) continue;
        for (int y = 0; y < layer.height; ++y)
            for (int x = 0; x < layer.width; ++x) all.push_back(l->GetValueRaw({x, y}));
    }
    return all;
}

// Each kind of remap made with its step: undone, the layer and its mask
// (replaced or dropped by the remap) are as before; redone, as after.
TEST_F(IndexLayerTest, RemapStepUndoesByteForByte) {
    struct Case {
        const char* name;
        int a, b;
    } cases[] = {{"entry to entry", 4, 9}, {"entry made transparent", 5, -1}, {"transparent made opaque", -1, 7}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FBitmapIndex layer(300, 130, 0);
        ChannelValues four;
        four.Add(4 * 257);
        layer.Fill(four, false);
        Put(layer, 270, 5, 6);
        Put(layer, 3, 3, 5);
        Put(layer, 100, 66, 5);
        layer.ResetMask(0xFFFF, 8);
        layer.mask->SetValueRaw({3, 3}, 0, false);
        // The half-clear pixel lies in the second group, so the mask change spans both groups.
        layer.mask->SetValueRaw({200, 100}, 0x8080, false);
        const std::vector<int> before = Samples(layer);
        std::unique_ptr<FBitmap::UndoAry> step(layer.RemapIndex(c.a, c.b, true));
        ASSERT_NE(step, nullptr);
        const std::vector<int> after = Samples(layer);
        ASSERT_NE(after, before);
        // The same step toggles: the first Undo restores the state before the remap, the second
        // Undo applies the remap again.
        step->Undo(true);
        EXPECT_EQ(Samples(layer), before);
        step->Undo(true);
        EXPECT_EQ(Samples(layer), after);
    }
    FBitmapIndex plain(10, 10, 0);
    // A remap that changes nothing returns no step even when makeUndo is asked for.
    EXPECT_EQ(plain.RemapIndex(3, 3, true), nullptr);
    EXPECT_EQ(plain.RemapIndex(-1, 2, true), nullptr) << "no mask: nothing to undo";
}

// A remap that runs out of memory at any one request puts back what it
// changed and passes the error on.
TEST_F(IndexLayerTest, RemapThatRunsOutOfMemoryLeavesTheLayer) {
    int requests = 0;
    const auto made = [] {
        auto layer = std::make_unique<FBitmapIndex>(300, 130, 0);
        for (int x = 0; x < 300; x += 7) Put(*layer, x, x % 130, 5);
        layer->ResetMask(0xFFFF, 8);
        return layer;
    };
    {
        auto layer = made();
        // A first run under a counting heap learns how many allocation requests a full remap
        // makes; the loop below then fails a different one of them on each pass.
        Testing::FailingHeap counting(0, 0);
        delete layer->RemapIndex(5, -1, true);
        requests = counting.Attempts();
    }
    int failures = 0;
    for (int skip = 0; skip < requests; ++skip) {
        auto layer = made();
        const std::vector<int> before = Samples(*layer);
        int error = 0;
        Testing::FailingHeap::GiveUpReserves();
        try {
            Testing::FailingHeap heap(0, 1, SIZE_MAX, skip);
            delete layer->RemapIndex(5, -1, true);
        } catch (Err e) {
            error = e;
        }
        // The allocator is reset before the layer is inspected, so Samples can allocate normally.
        VQGlobal::ResetAllocatorForTesting();
        // Passes that reached the caller without an error are not counted.
        if (error == 0) continue;
        ++failures;
        EXPECT_EQ(error, ErrNoMemory);
        const std::vector<int> now = Samples(*layer);
        std::size_t at = 0;
        while (at < now.size() && at < before.size() && now[at] == before[at]) ++at;
        ASSERT_EQ(now, before) << "request " << skip << " first difference at " << at << " of " << now.size()
                               << (at < now.size() ? " now " + std::to_string(now[at]) : std::string()) << " was "
                               << (at < before.size() ? before[at] : -2);
    }
    // At least one pass must have failed, or the loop tested nothing.
    EXPECT_GT(failures, 0);
}

TEST_F(IndexLayerTest, PaletteEditRepaintsOnlyTilesShowingTheEntry) {
    auto* layer = new FBitmapIndex(200, 100, 0);
    std::unique_ptr<FBitmapIndex> owner(layer);
    layer->SetPalette(MakePalette(0));
    // Tiles are 64 pixels here, as the expected rectangle below shows: the pixel at x 70 lies in
    // tile column 1 (x 64 to 127) and row 0, which gives "rect 64,0-127,63".
    Put(*layer, 70, 10, 200);
    FlushPaletteChanges();
    // A new observer starts with every entry marked and the flush keeps the
    // marks: start from a set the display has taken.
    layer->colorSpaceView->ClearAllChanged();
    RecordingCache cache;
    layer->AddCache(&cache, false);

    // The notifying edit puts the layer on the pending list; only the flush repaints.
    layer->OwnPalette()->SetEntryNotify(200, PackedRGB(1, 2, 3));
    EXPECT_EQ(PendingPaletteChangeCount(), 1);
    FlushPaletteChanges();
    ASSERT_EQ(cache.log.size(), 1u);
    EXPECT_EQ(cache.log[0], "rect 64,0-127,63");
    EXPECT_EQ(PendingPaletteChangeCount(), 0);

    // A layer that shows no changed entry repaints nothing.
    auto* quiet = new FBitmapIndex(64, 64, 0);
    std::unique_ptr<FBitmapIndex> quietOwner(quiet);
    quiet->SetPalette(MakePalette(0));
    FlushPaletteChanges();
    quiet->colorSpaceView->ClearAllChanged();
    RecordingCache quietCache;
    quiet->AddCache(&quietCache, false);
    // The quiet layer holds only entry 0, so a change to entry 17 marks no tile.
    quiet->OwnPalette()->SetEntryNotify(17, PackedRGB(1, 2, 3));
    FlushPaletteChanges();
    EXPECT_TRUE(quietCache.log.empty());

    // The caches live on the stack, so they are detached before they go out of scope.
    layer->RemoveCache(&cache, false, false);
    quiet->RemoveCache(&quietCache, false, false);
}

TEST_F(IndexLayerTest, PendingEntryForgetsADestroyedLayer) {
    auto* layer = new FBitmapIndex(64, 64, 0);
    layer->SetPalette(MakePalette(0));
    layer->OwnPalette()->SetEntryNotify(1, PackedRGB(9, 9, 9));
    EXPECT_EQ(PendingPaletteChangeCount(), 1);
    // Deleting a pending layer must take it off the list; otherwise the flush would reach a freed
    // layer.
    delete layer;
    EXPECT_EQ(PendingPaletteChangeCount(), 0);
    FlushPaletteChanges();
}

TEST_F(IndexLayerTest, PaletteRemapReachesItsLayers) {
    FBitmapIndex a(64, 64, 0);
    a.SetPalette(MakePalette(0));
    auto* shared = new FBitmapIndex(64, 64, 0);
    TestLayer group;
    group.colorSpace.SetMode(ColorModeIndexed, a.OwnPalette(), false);
    group.AddChild(shared, false);
    // Asking for the colour space makes the child take up the group's palette before the remap
    // runs.
    shared->GetColorSpace();
    Put(a, 1, 1, 3);
    Put(*shared, 2, 2, 3);
    // The remap reaches both the layer that owns the palette and the layer that draws it through
    // its group.
    a.OwnPalette()->RemapLayers(3, 8);
    EXPECT_EQ(At(a, 1, 1), 8);
    EXPECT_EQ(At(*shared, 2, 2), 8);
}

TEST_F(IndexLayerTest, RecordRoundTrip) {
    for (int version : {0, 3}) {
        BuffArc out(256, 256);
        out.SetVersion(version);
        FBitmapIndex layer(300, 20, 0);
        layer.SetPalette(MakePalette(5));
        layer.indexWord = 42;
        Put(layer, 299, 19, 77);
        PaletteWriteRegistry written;
        layer.WriteData(out, nullptr, &written);
        out.SetPos(0);
        PaletteReadRegistry read;
        std::unique_ptr<FBitmapIndex> back(FBitmapIndex::Read(out, 300, 20, 0, nullptr, &read));
        // The read must consume exactly what was written.
        EXPECT_EQ(out.Remaining(), 0);
        EXPECT_EQ(back->indexWord, 42);
        EXPECT_EQ(At(*back, 299, 19), 77);
        EXPECT_EQ(At(*back, 0, 0), 0);
        EXPECT_EQ(back->GetColorSpace().Mode(), ColorModeIndexed);
        // The own palette is compared only for version 3.
        if (version >= 3) {
            ASSERT_NE(back->OwnPalette(), nullptr);
            EXPECT_TRUE(*back->OwnPalette() == *layer.OwnPalette());
        }
    }
}

TEST_F(IndexLayerTest, BadRecordsAreRefused) {
    BuffArc out(256, 256);
    out.SetVersion(3);
    FBitmapIndex layer(64, 64, 0);
    PaletteWriteRegistry written;
    layer.WriteData(out, nullptr, &written);
    const std::int32_t size = out.Size();

    // A skip count beyond the data, or negative.
    for (std::int32_t skip : {-1, 1000}) {
        // The skip count of the extension is the record's last four bytes.
        out.SetPos(size - 4);
        out.WriteInt(skip);
        out.SetPos(0);
        PaletteReadRegistry read;
        EXPECT_EQ(ErrOf([&] { delete FBitmapIndex::Read(out, 64, 64, 0, nullptr, &read); }), ErrBadData);
    }
    // Sizes that disagree with the body, cannot be held, or that a short
    // archive cannot carry are refused before a grid is made.
    struct Size {
        int w, h;
    } sizes[] = {{0, 64}, {64, -3}, {300, 64}, {0x7FFFFFFF, 0x7FFFFFFF}, {1 << 20, 1 << 20}};
    for (const Size& s : sizes) {
        out.SetPos(0);
        PaletteReadRegistry read;
        EXPECT_EQ(ErrOf([&] { delete FBitmapIndex::Read(out, s.w, s.h, 0, nullptr, &read); }), ErrBadData)
            << s.w << " x " << s.h;
    }
}

}  // namespace fbitmap_index_test
}  // namespace VQ

