/*
 * Tests the filter layer: its stored form across archive versions, how it keeps a filter record
 * the installed factory cannot rebuild, its one-plane limit and coverage tile, its copies, its
 * compose hook inside a group and the root, and the block-merge formulas. The fixture installs the
 * layer record readers and a factory that builds only BrightFilter, and restores the previous
 * hooks in TearDown so later tests see the global wiring as it was. BrightFilter counts its calls
 * and remembers the engine, position and plane count it got, so a test can tell whether, where and
 * how the layer ran it. Record writes a layer, and ReadBack parses it and checks that every byte
 * was used.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/core/archive.h"
#include "engine/core/err.h"
#include "engine/layers/records/layer_records.h"
#include "engine/layers/testing/tiled_layer_test.h"
#include "engine/layers/tiles/tiled_bitmap.h"
#include "engine/layers/tree/fbitmap_filter.h"
#include "engine/layers/tree/fbitmap_group.h"
#include "engine/layers/tree/fbitmap_root.h"
#include "engine/layers/tree/filter_pix_blk.h"
#include "engine/pixels/pix_blk.h"

namespace VQ {
namespace fbitmap_filter_test {

// A filter record: the class name's length and bytes ("Brt" and its zero,
// one word), then the block's length and bytes (the amount).
constexpr std::int32_t kBrightName = 0x00747242;
// A name the factory refuses, so its record is passed over by ReadBright and kept unread by the
// layer.
constexpr std::int32_t kOtherName = 0x0078744F;

// Lifts every sample by `amount`; remembers how it was called.
class BrightFilter : public FilterPixBlk {
public:
    explicit BrightFilter(std::uint16_t amount) : amount(amount) {}
    void SaveParams(ARCBase& archive) override {
        // The same four words ReadBright reads back: name length 4, the name, block length 4 and
        // the amount widened to a full word, 16 bytes in all.
        for (std::int32_t word : {4, kBrightName, 4, std::int32_t{amount}}) archive.WriteInt(word);
    }
    // All bits are set by default, so every colour mode is accepted unless a test narrows it.
    std::uint32_t SupportedColorModesFor(Pinsel*) override { return supported; }
    // When this is true, the layer skips the call where nothing lies below the coverage; the
    // HookLeavesTileAloneWhenThereIsNothingToDo cases turn it off to force a run.
    bool SkipsTransparent() override { return needsContent; }
    int ProcessBlock(Pinsel* engine, TmpPoint<int> position, PixBlk16Planes& planes, PixBlk16&, PixBlk16&) override {
        ++calls;
        seenEngine = engine;
        seenPosition = position;
        seenPlanes = planes.count;
        // With kMergeColour the lifted colour is merged back under the coverage, so a covered
        // 0x1000 with amount 0x0100 ends up as 0x1100.
        for (int i = 0; i < planes.count; ++i) planes.plane[i].AddValue(amount, false);
        return FilterPixBlk::kMergeColour;
    }

    std::uint16_t amount;
    std::uint32_t supported = 0xFFFFFFFFu;
    bool needsContent = true;
    int calls = 0;
    int seenPlanes = -1;
    Pinsel* seenEngine = nullptr;
    TmpPoint<int> seenPosition{-1, -1};
};

// The built-in factory as the filter library would install it: null, past
// the block, for a record of a class it does not make.
Filter* ReadBright(ARCBase& archive) {
    std::int32_t length = 0, name = 0, block = 0, amount = 0;
    archive.ReadInt(length);
    archive.ReadInt(name);
    archive.ReadInt(block);
    // Only a 4-byte name equal to kBrightName is built. Anything else has its block skipped so
    // that the archive stands at the layer's record end, which the layer needs before it can keep
    // the record as read.
    if (length != 4 || name != kBrightName) {
        archive.Skip(block);
        return nullptr;
    }
    archive.ReadInt(amount);
    // The amount is narrowed to 16 bits, matching the field.
    return new BrightFilter(static_cast<std::uint16_t>(amount));
}

// A filter of another family than the block filters.
class WholeImageFilter : public Filter {
public:
    void SaveParams(ARCBase&) override {}
};
Filter* ReadWholeImage(ARCBase& archive) {
    // Reads the record and throws the result away so that the archive position is the same, then
    // returns a Filter that is not a FilterPixBlk, which the layer must refuse.
    delete ReadBright(archive);
    return new WholeImageFilter;
}

class FilterLayerTest : public testing_layers::TiledLayerTest {
protected:
    void SetUp() override {
        TiledLayerTest::SetUp();
        // The start-up wiring, undone afterwards for the other tests.
        previousFilterLayer_ = SetLayerKindReader(LayerKindFilter, nullptr);
        previousTexture_ = SetLayerKindReader(LayerKindTexture, nullptr);
        InstallLayerRecordReaders();
        // The previous factory is kept so that TearDown can restore it even after a test set
        // nullptr or ReadWholeImage.
        previousReader_ = Filter::SetBuiltinReader(ReadBright);
    }
    void TearDown() override {
        Filter::SetBuiltinReader(previousReader_);
        SetLayerKindReader(LayerKindFilter, previousFilterLayer_);
        SetLayerKindReader(LayerKindTexture, previousTexture_);
        TiledLayerTest::TearDown();
    }

    // Null both when the layer has no filter and when its filter is of another class.
    static BrightFilter* Bright(FBitmapFilterPixBlk& layer) { return dynamic_cast<BrightFilter*>(layer.GetFilter()); }

    // A 16-bit gray plane of the layer's size filled with value, its left
    // `clearColumns` columns 0.
    static void GivePlane(FBitmapFilterPixBlk& layer, std::uint16_t value, int clearColumns) {
        auto* plane = new FBitmap16Bit(layer.width, layer.height, 1);
        Fill(*plane, value);
        if (clearColumns > 0) FillRect(*plane, 0, 0, clearColumns - 1, layer.height - 1, 0);
        // A slot is added only when there is none, because a second AddPlane throws on this
        // one-plane layer.
        if (layer.GetPlaneCount() == 0) layer.AddPlane();
        layer.SetPlane(0, plane);
    }

    static std::vector<std::uint8_t> Record(FBitmap& layer, int version) {
        BuffArc out(1024, 65536);
        out.SetVersion(version);
        // The null arguments mean no progress and no palette registry.
        layer.Write(out, nullptr, nullptr, nullptr);
        return std::vector<std::uint8_t>(out.Data(), out.Data() + out.Size());
    }
    static std::unique_ptr<FBitmap> ReadBack(const std::vector<std::uint8_t>& bytes, int version) {
        MemArc in(static_cast<const void*>(bytes.data()), static_cast<std::int32_t>(bytes.size()));
        in.SetVersion(version);
        std::unique_ptr<FBitmap> read(FBitmap::ReadNode(in, nullptr, nullptr));
        // Leftover bytes would mean some part of the body was not read.
        EXPECT_EQ(in.Remaining(), 0);
        return read;
    }

private:
    Filter::BuiltinReader previousReader_ = nullptr;
    LayerKindReader* previousFilterLayer_ = nullptr;
    LayerKindReader* previousTexture_ = nullptr;
};

// ---- stored form ---------------------------------------------------------

TEST_F(FilterLayerTest, RecordKeepsFilterPlaneAndAttributesAtEveryVersion) {
    // The round trip must hold at each of these archive versions.
    for (int version : {0, 1, 3}) {
        SCOPED_TRACE(version);
        FBitmapFilterPixBlk layer(100, 70, 1);
        GivePlane(layer, 0x8080, 10);  // 8-bit exact: early versions store 8 bits
        layer.SetFilter(new BrightFilter(0x1234), true);
        // A negative component checks that signed offsets survive.
        layer.offset = {5, -2};

        std::unique_ptr<FBitmap> read = ReadBack(Record(layer, version), version);
        auto* filter = dynamic_cast<FBitmapFilterPixBlk*>(read.get());
        ASSERT_NE(filter, nullptr);
        EXPECT_EQ(filter->GetKind(), LayerKindFilter);
        EXPECT_EQ(filter->offset, TmpPoint<int>(5, -2));
        ASSERT_NE(Bright(*filter), nullptr);
        EXPECT_EQ(Bright(*filter)->amount, 0x1234);
        ASSERT_EQ(filter->GetPlaneCount(), 1);
        ASSERT_NE(filter->GetPlane(0), nullptr);
        // Column 9 is the last of the 10 cleared columns, and column 10 is the first filled one.
        EXPECT_EQ(filter->GetPlane(0)->GetValueRaw({9, 3}), 0);
        EXPECT_EQ(filter->GetPlane(0)->GetValueRaw({10, 3}), 0x8080);
        EXPECT_EQ(filter->GetColorSpace().Mode(), ColorModeGray);
    }
}

TEST_F(FilterLayerTest, LayerWithoutFilterIsStoredWithHasFilterZero) {
    FBitmapFilterPixBlk layer(64, 64, 1);
    const std::vector<std::uint8_t> bytes = Record(layer, 3);
    std::unique_ptr<FBitmap> read = ReadBack(bytes, 3);
    auto* filter = dynamic_cast<FBitmapFilterPixBlk*>(read.get());
    ASSERT_NE(filter, nullptr);
    EXPECT_EQ(filter->GetFilter(), nullptr);

    // The body: the multi-plane record end, has-filter 0, the record end.
    const std::int32_t body[] = {kRecordEndExtended, 0, 0, kRecordEndExtended, 0};
    // The words are matched as their in-memory bytes. Like Body below, this assumes the archive
    // writes ints in the host's byte order.
    const auto at = std::search(bytes.begin(), bytes.end(), reinterpret_cast<const std::uint8_t*>(body),
                                reinterpret_cast<const std::uint8_t*>(body) + sizeof body);
    EXPECT_NE(at, bytes.end());
}

// The body as the reader sees it after the attribute block.
std::vector<std::uint8_t> Body(std::initializer_list<std::int32_t> words) {
    // Four bytes per word, copied in host order.
    std::vector<std::uint8_t> bytes(words.size() * 4);
    std::memcpy(bytes.data(), std::data(words), bytes.size());
    return bytes;
}

TEST_F(FilterLayerTest, BodyReaderAcceptsGoodBodiesAndKeepsUnknownFilters) {
    constexpr std::int32_t kEnd = kRecordEndPlain;
    // Refused means ReadData throws Err; NoFilter and KeptUnread leave no filter; Built yields a
    // BrightFilter with the given amount.
    enum Outcome { Refused, NoFilter, Built, KeptUnread };
    struct Case {
        const char* name;
        std::vector<std::uint8_t> body;
        Filter::BuiltinReader reader;
        Outcome outcome;
        int amount;
    };
    // For example, "filter" is the multi-plane end, has-filter 1, the four-word record and the
    // plain record end.
    const Case cases[] = {
        {"no filter", Body({kEnd, 0, kEnd}), ReadBright, NoFilter, 0},
        {"filter", Body({kEnd, 1, 4, kBrightName, 4, 77, kEnd}), ReadBright, Built, 77},
        {"any non-zero flag is 1", Body({kEnd, -5, 4, kBrightName, 4, 78, kEnd}), ReadBright, Built, 78},
        {"extended ends", Body({kRecordEndExtended, 0, 1, 4, kBrightName, 4, 9, kRecordEndExtended, 0}), ReadBright,
         Built, 9},
        {"no factory installed", Body({kEnd, 1, 4, kBrightName, 4, 77, kEnd}), nullptr, KeptUnread, 0},
        {"class the factory does not make", Body({kEnd, 1, 4, kOtherName, 8, 77, 78, kEnd}), ReadBright, KeptUnread,
         0},
        {"not a block filter", Body({kEnd, 1, 4, kBrightName, 4, 77, kEnd}), ReadWholeImage, Refused, 0},
        {"bad record end", Body({kEnd, 0, 12345}), ReadBright, Refused, 0},
        {"bad multi-plane end", Body({7, 0, kEnd}), ReadBright, Refused, 0},
        {"block longer than the body", Body({kEnd, 1, 4, kOtherName, 400, 77, kEnd}), nullptr, Refused, 0},
        {"negative name length", Body({kEnd, 1, -4, kOtherName, 4, 77, kEnd}), nullptr, Refused, 0},
        {"cut short in the filter", Body({kEnd, 1, 4, kBrightName, 4}), ReadBright, Refused, 0},
        {"cut short before the end", Body({kEnd, 0}), ReadBright, Refused, 0},
        {"empty", {}, ReadBright, Refused, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case installs its own factory; TearDown puts back the fixture's original.
        Filter::SetBuiltinReader(c.reader);
        FBitmapFilterPixBlk layer(64, 64, 1);
        MemArc in(static_cast<const void*>(c.body.data()), static_cast<std::int32_t>(c.body.size()));
        // Nothing else is checked for a refused body, since the layer's state after a throw is not
        // specified here.
        if (c.outcome == Refused) {
            EXPECT_THROW(layer.ReadData(in), Err);
            continue;
        }
        layer.ReadData(in);
        EXPECT_EQ(in.Remaining(), 0);
        if (c.outcome == Built) {
            ASSERT_NE(Bright(layer), nullptr);
            EXPECT_EQ(Bright(layer)->amount, c.amount);
        } else {
            EXPECT_EQ(layer.GetFilter(), nullptr);
        }
        // What the record held between the flag and the record end.
        const std::size_t recordBytes = c.outcome == KeptUnread ? c.body.size() - 3 * 4 : 0;
        ASSERT_EQ(layer.UnreadFilterRecord().size(), recordBytes);
        // The record starts after the first two words (8 bytes). For the other outcomes the size
        // is 0 and the comparison passes trivially.
        EXPECT_TRUE(std::equal(layer.UnreadFilterRecord().begin(), layer.UnreadFilterRecord().end(),
                               c.body.begin() + 8));
    }
}

// A filter of a class this program does not know: the layer is read without
// it, composites as if it had none, and its record goes back out unchanged,
// from the layer and from a copy of it; a filter set later replaces it.
TEST_F(FilterLayerTest, UnknownFilterRecordIsWrittenBackUnchanged) {
    FBitmapFilterPixBlk layer(64, 64, 1);
    layer.SetFilter(new BrightFilter(5), true);
    const std::vector<std::uint8_t> bytes = Record(layer, 3);
    // With no factory, every filter record is unknown, so the read layer keeps the record instead
    // of building a filter.
    Filter::SetBuiltinReader(nullptr);
    std::unique_ptr<FBitmap> read = ReadBack(bytes, 3);
    auto* unknown = dynamic_cast<FBitmapFilterPixBlk*>(read.get());
    ASSERT_NE(unknown, nullptr);
    EXPECT_EQ(unknown->GetFilter(), nullptr);
    // The body from the has-filter flag on: the flag, the record and the
    // record end (99999998 and 0).
    const std::size_t body = unknown->UnreadFilterRecord().size() + 4 + 8;
    // 16 is the four words SaveParams wrote; 12 is the flag plus the two-word record end.
    ASSERT_EQ(body, 16u + 12u);
    // Only the trailing body is compared, so the earlier parts of the record do not enter the
    // check.
    const auto tail = [body](const std::vector<std::uint8_t>& b) {
        return std::vector<std::uint8_t>(b.end() - static_cast<std::ptrdiff_t>(body), b.end());
    };
    EXPECT_EQ(tail(Record(*unknown, 3)), tail(bytes));
    // DeepCopy goes through CreateCopy, which carries the unread record over unchanged.
    std::unique_ptr<FBitmap> copy(unknown->DeepCopy(FBitmap::CopyOptions{}, nullptr));
    EXPECT_EQ(tail(Record(*copy, 3)), tail(bytes));

    PixBlk16Planes planes;
    planes.Reset(1);
    planes.plane[0] = PixBlk16(0x1000);
    PixBlk16 alpha(0xFFFF);
    // Coverage and alpha are full, yet the colour must stay 0x1000 because a layer holding only an
    // unread record composites as if it had no filter.
    unknown->ApplyOnCompose(planes, alpha, PixBlk16(0xFFFF), {0, 0}, FColors(ColorModeGray));
    EXPECT_EQ(planes.plane[0].GetPixel(3, 3), 0x1000);

    unknown->SetFilter(new BrightFilter(6), true);
    EXPECT_TRUE(unknown->UnreadFilterRecord().empty());
    // The factory is back, so the record written after SetFilter must build a filter with amount 6
    // rather than be kept.
    Filter::SetBuiltinReader(ReadBright);
    std::unique_ptr<FBitmap> again = ReadBack(Record(*unknown, 3), 3);
    ASSERT_NE(Bright(*static_cast<FBitmapFilterPixBlk*>(again.get())), nullptr);
    EXPECT_EQ(Bright(*static_cast<FBitmapFilterPixBlk*>(again.get()))->amount, 6);
}

// ---- planes, copies --------------------------------------------------------

TEST_F(FilterLayerTest, HoldsAtMostOnePlane) {
    FBitmapFilterPixBlk layer(64, 64, 1);
    EXPECT_EQ(layer.GetMaxPlanes(), 1);
    layer.AddPlane();
    // Both an extra AddPlane and an InsertPlane past the limit throw, and the count stays at 1.
    EXPECT_THROW(layer.AddPlane(), Err);
    EXPECT_THROW(layer.InsertPlane(0), Err);
    EXPECT_EQ(layer.GetPlaneCount(), 1);
}

TEST_F(FilterLayerTest, ChannelTileIsFullWithoutPlaneAndThePlanesOtherwise) {
    FBitmapFilterPixBlk layer(64, 64, 1);
    PixBlk16Planes out;
    // With no plane there is still one channel, and it is fully covered.
    layer.GetTileChannelsRaw(out, {0, 0});
    ASSERT_EQ(out.count, 1);
    EXPECT_TRUE(out.plane[0].IsFullUniform());
    layer.AddPlane();  // an empty slot is no plane either
    layer.GetTileChannelsRaw(out, {0, 0});
    EXPECT_TRUE(out.plane[0].IsFullUniform());

    // The 8 cleared columns make pixel 7 zero and pixel 8 the plane's value.
    GivePlane(layer, 0x4000, 8);
    layer.GetTileChannelsRaw(out, {0, 0});
    ASSERT_EQ(out.count, 1);
    EXPECT_EQ(out.plane[0].GetPixel(7, 0), 0);
    EXPECT_EQ(out.plane[0].GetPixel(8, 0), 0x4000);
}

TEST_F(FilterLayerTest, CopyTakesFilterSettingsAndPlaneEmptyLayerTakesNeither) {
    FBitmapFilterPixBlk layer(80, 64, 1);
    GivePlane(layer, 0x5000, 4);
    layer.SetFilter(new BrightFilter(321), true);

    std::unique_ptr<FBitmap> copy(layer.DeepCopy(FBitmap::CopyOptions{}, nullptr));
    auto* filter = dynamic_cast<FBitmapFilterPixBlk*>(copy.get());
    ASSERT_NE(filter, nullptr);
    ASSERT_NE(Bright(*filter), nullptr);
    // Different pointers with the same amount: the filter is rebuilt from its record, not shared.
    EXPECT_NE(filter->GetFilter(), layer.GetFilter());
    EXPECT_EQ(Bright(*filter)->amount, 321);
    ASSERT_NE(filter->GetPlane(0), nullptr);
    // The plane is a separate deep copy that keeps the cleared columns, so column 3 is 0 and
    // column 4 is 0x5000.
    EXPECT_NE(filter->GetPlane(0), layer.GetPlane(0));
    EXPECT_EQ(filter->GetPlane(0)->GetValueRaw({3, 0}), 0);
    EXPECT_EQ(filter->GetPlane(0)->GetValueRaw({4, 0}), 0x5000);

    std::unique_ptr<FBitmap> empty(layer.CreateEmpty(40, 30, 1));
    auto* blank = dynamic_cast<FBitmapFilterPixBlk*>(empty.get());
    ASSERT_NE(blank, nullptr);
    EXPECT_EQ(blank->GetFilter(), nullptr);
    ASSERT_EQ(blank->GetPlaneCount(), 1);
    ASSERT_NE(blank->GetPlane(0), nullptr);
    EXPECT_EQ(blank->GetPlane(0)->width, 40);
    EXPECT_EQ(blank->GetPlane(0)->height, 30);
    EXPECT_EQ(blank->GetPlane(0)->GetValueRaw({10, 0}), 0);

    // A filter the factory cannot rebuild goes into the copy as its record.
    Filter::SetBuiltinReader(nullptr);
    std::unique_ptr<FBitmap> unread(layer.DeepCopy(FBitmap::CopyOptions{}, nullptr));
    auto* kept = static_cast<FBitmapFilterPixBlk*>(unread.get());
    EXPECT_EQ(kept->GetFilter(), nullptr);
    // 16 bytes: the four words BrightFilter::SaveParams writes.
    EXPECT_EQ(kept->UnreadFilterRecord().size(), 16u);
}

// ---- compose hook ------------------------------------------------------------

struct Tile {
    PixBlk16Planes planes;
    // Alpha starts at 0; CompositeTile fills both members.
    PixBlk16 alpha{0};
};

TEST_F(FilterLayerTest, GroupCompositeIsFilteredUnderThePlanesCoverage) {
    // 128 wide gives two 64-pixel tiles across, at x 0 and x 64.
    FBitmapGroup group(128, 64, 0);
    auto* below = new FBitmap16Bit(128, 64, 1);
    Fill(*below, 0x1000);
    group.AddChild(below, false);
    auto* layer = new FBitmapFilterPixBlk(128, 64, 1);
    auto* bright = new BrightFilter(0x0100);
    layer->SetFilter(bright, true);
    group.AddChild(layer, false);

    // Without a plane every pixel is filtered.
    Tile t;
    // The second tile. The filter must see the parent's position (64, 0), not the tile's local
    // origin.
    group.CompositeTile(t.planes, t.alpha, {64, 0}, false);
    ASSERT_EQ(t.planes.count, 1);
    // 0x1000 from the layer below plus the filter's 0x0100.
    EXPECT_EQ(t.planes.plane[0].GetPixel(0, 0), 0x1100);
    EXPECT_EQ(t.planes.plane[0].GetPixel(63, 63), 0x1100);
    EXPECT_EQ(bright->seenPosition, TmpPoint<int>(64, 0));

    // A plane that is 0 over the first tile and the left 8 columns of the
    // second leaves those pixels as they were.
    GivePlane(*layer, 0xFFFF, 72);
    Tile untouched;
    group.CompositeTile(untouched.planes, untouched.alpha, {0, 0}, false);
    EXPECT_EQ(untouched.planes.plane[0].GetPixel(30, 30), 0x1000);
    Tile partial;
    group.CompositeTile(partial.planes, partial.alpha, {64, 0}, false);
    EXPECT_EQ(partial.planes.plane[0].GetPixel(7, 5), 0x1000);
    EXPECT_EQ(partial.planes.plane[0].GetPixel(8, 5), 0x1100);
    // Alpha stays full where the filter ran.
    EXPECT_EQ(partial.alpha.GetPixel(8, 5), 0xFFFF);

    // Hidden, or without a filter: as if absent.
    layer->visible = false;
    Tile hidden;
    group.CompositeTile(hidden.planes, hidden.alpha, {64, 0}, false);
    EXPECT_EQ(hidden.planes.plane[0].GetPixel(20, 5), 0x1000);
    layer->visible = true;
    // true deletes the old filter, so bright must not be used after this point.
    layer->SetFilter(nullptr, true);
    Tile none;
    group.CompositeTile(none.planes, none.alpha, {64, 0}, false);
    EXPECT_EQ(none.planes.plane[0].GetPixel(20, 5), 0x1000);
}

TEST_F(FilterLayerTest, EightBitDisplayCompositingRunsTheFilterToo) {
    FBitmapRoot root(64, 64);
    root.SetFlagByte(2);
    auto* below = new FBitmap16Bit(64, 64, 1);
    Fill(*below, 0x1010);
    root.AddChild(below, false);
    auto* layer = new FBitmapFilterPixBlk(64, 64, 1);
    // 16 cleared columns: local column 15 stays unfiltered and column 16 is filtered.
    GivePlane(*layer, 0xFFFF, 16);
    layer->SetFilter(new BrightFilter(0x0101), true);
    root.AddChild(layer, false);

    Tile t;
    root.CompositeTile(t.planes, t.alpha, {0, 0}, false);
    ASSERT_EQ(t.planes.count, 1);
    EXPECT_EQ(t.planes.plane[0].GetPixel(15, 9), 0x1010);
    // 0x1010 plus 0x0101.
    EXPECT_EQ(t.planes.plane[0].GetPixel(16, 9), 0x1111);
}

TEST_F(FilterLayerTest, RgbOnlyFilterOnCmykTileWorksInRgbAndHandsBackCmyk) {
    FBitmapFilterPixBlk layer(64, 64, 1);
    auto* bright = new BrightFilter(0x2000);
    // Only RGB is supported, so the layer has to hand the filter the tile in RGB.
    bright->supported = 1u << ColorModeRGB;
    layer.SetFilter(bright, true);

    const FColors cmyk(ColorModeCMYK);
    PixBlk16Planes planes;
    planes.Reset(4);
    // Cyan, magenta and yellow at 0x4000, black at 0.
    for (int i = 0; i < 4; ++i) planes.plane[i] = PixBlk16(i == 3 ? 0 : 0x4000);
    PixBlk16 alpha(0xFFFF);
    PixBlk16Planes before = planes;
    layer.ApplyOnCompose(planes, alpha, PixBlk16(0xFFFF), {0, 0}, cmyk);

    // Three planes mean the filter ran on RGB, not on the four CMYK planes.
    EXPECT_EQ(bright->seenPlanes, 3);
    ASSERT_EQ(planes.count, 4);
    // Lighter in RGB is less ink.
    for (int i = 0; i < 3; ++i) EXPECT_LT(planes.plane[i].GetPixel(0, 0), before.plane[i].GetPixel(0, 0)) << i;
    EXPECT_EQ(alpha.GetPixel(0, 0), 0xFFFF);
}

TEST_F(FilterLayerTest, HookLeavesTileAloneWhenThereIsNothingToDo) {
    FBitmapFilterPixBlk layer(64, 64, 1);
    auto* bright = new BrightFilter(0x100);
    layer.SetFilter(bright, true);
    const FColors gray(ColorModeGray);

    struct Case {
        const char* name;
        std::uint16_t alpha;
        std::uint16_t coverage;
        bool needsContent;
        bool runs;
    };
    // Each case gives uniform alpha and coverage, whether the filter skips transparent areas, and
    // whether it must be called.
    const Case cases[] = {
        {"no coverage", 0xFFFF, 0, true, false},
        {"nothing below, filter needs content", 0, 0xFFFF, true, false},
        {"nothing below, filter draws anyway", 0, 0xFFFF, false, true},
        {"content under coverage", 0x8000, 0x8000, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bright->needsContent = c.needsContent;
        bright->calls = 0;
        PixBlk16Planes planes;
        planes.Reset(1);
        planes.plane[0] = PixBlk16(0x3000);
        PixBlk16 alpha(c.alpha);
        layer.ApplyOnCompose(planes, alpha, PixBlk16(c.coverage), {0, 0}, gray);
        EXPECT_EQ(bright->calls, c.runs ? 1 : 0);
        // These calls never change alpha.
        EXPECT_EQ(alpha.GetPixel(0, 0), c.alpha);
        if (!c.runs) {
            EXPECT_EQ(planes.plane[0].GetPixel(0, 0), 0x3000);
        }
    }
    // Half coverage moves the colour half way.
    PixBlk16Planes planes;
    planes.Reset(1);
    planes.plane[0] = PixBlk16(0x3000);
    PixBlk16 alpha(0xFFFF);
    bright->needsContent = true;
    layer.ApplyOnCompose(planes, alpha, PixBlk16(0x8000), {0, 0}, gray);
    // 0x3000 plus half of 0x0100 is 0x3080; the tolerance of 1 allows for rounding.
    EXPECT_NEAR(planes.plane[0].GetPixel(0, 0), 0x3080, 1);
}

// A tool engine stand-in: the layer only carries the pointer.
alignas(16) unsigned char fakeEngines[2];
int enginesMade = 0;
int enginesDestroyed = 0;

TEST_F(FilterLayerTest, OwnsTheInstalledToolEngineAndRunsTheFilterInIt) {
    FilterToolEngineHooks hooks;
    // The hook hands out the two bytes in turn, so consecutive engines differ.
    hooks.make = [] { return reinterpret_cast<Pinsel*>(&fakeEngines[enginesMade++ % 2]); };
    hooks.destroy = [](Pinsel*) { ++enginesDestroyed; };
    const FilterToolEngineHooks previous = SetFilterToolEngineHooks(hooks);
    // The counters are reset after the hooks are installed, so they count only what this layer
    // does.
    enginesMade = enginesDestroyed = 0;
    {
        FBitmapFilterPixBlk layer(64, 64, 1);
        // The constructor has already made an engine through the installed hook.
        ASSERT_NE(layer.GetToolEngine(), nullptr);
        layer.InitFilterLayer();  // keeps the engine it has
        // InitFilterLayer on a layer that already has an engine makes no second one.
        EXPECT_EQ(enginesMade, 1);
        auto* bright = new BrightFilter(1);
        layer.SetFilter(bright, true);
        PixBlk16Planes planes;
        planes.Reset(1);
        PixBlk16 alpha(0xFFFF);
        layer.ApplyOnCompose(planes, alpha, PixBlk16(0xFFFF), {0, 0}, FColors(ColorModeGray));
        EXPECT_EQ(bright->seenEngine, layer.GetToolEngine());
    }
    // Destroying the layer destroys its engine exactly once.
    EXPECT_EQ(enginesDestroyed, 1);
    SetFilterToolEngineHooks(previous);
}

// ---- merging a block result ------------------------------------------------------

TEST(FilterBlockMerge, KindsFollowTheirFormulas) {
    // Each case gives a merge kind, whether alpha is writable, old alpha, result alpha, coverage
    // and the expected colour and alpha.
    struct Case {
        int kind;
        bool writable;
        std::uint16_t alpha, resultAlpha, coverage;
        std::uint16_t expectColour, expectAlpha;
    };
    // Old colour 0x2000, result colour 0xA000.
    const Case cases[] = {
        {0, true, 0x8000, 0xFFFF, 0xFFFF, 0x2000, 0x8000},
        {1, true, 0xFFFF, 0xFFFF, 0x8000, 0x6000, 0xFFFF},  // colour by A'S / A
        {1, false, 0xFFFF, 0x8000, 0xFFFF, 0x6000, 0xFFFF},  // colour by A'S, alpha kept
        {1, true, 0x8000, 0, 0xFFFF, 0, 0},                  // alpha gone: planes empty
        {2, true, 0x8000, 0, 0x8000, 0x6000, 0x8000},
        {3, true, 0x8000, 0xFFFF, 0xFFFF, 0x2000, 0xFFFF},
        {3, false, 0x8000, 0xFFFF, 0xFFFF, 0x2000, 0x8000},
        {4, true, 0x8000, 0x4000, 0x1000, 0xA000, 0x4000},  // coverage not applied
        {4, false, 0x8000, 0x8000, 0x1000, 0x6000, 0x8000},
        {5, true, 0, 0xFFFF, 0xFFFF, 0xA000, 0xFFFF},
        {5, true, 0xFFFF, 0xFFFF, 0, 0x2000, 0xFFFF},  // no coverage: nothing
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "kind " << c.kind << " writable " << c.writable << " alpha " << c.alpha);
        PixBlk16Planes planes, result;
        planes.Reset(1);
        result.Reset(1);
        planes.plane[0] = PixBlk16(0x2000);
        result.plane[0] = PixBlk16(0xA000);
        PixBlk16 alpha(c.alpha);
        // Kinds are passed as plain ints 0 to 5. For example, kind 1 with coverage 0x8000 moves
        // the colour half way from 0x2000 to 0xA000, giving 0x6000.
        FilterPixBlk::MergeBlockResult(c.kind, planes, alpha, result, PixBlk16(c.resultAlpha),
                                       PixBlk16(c.coverage), c.writable);
        // A tolerance of 2 allows for 16-bit rounding in the formulas.
        EXPECT_NEAR(planes.plane[0].GetPixel(3, 3), c.expectColour, 2);
        EXPECT_NEAR(alpha.GetPixel(3, 3), c.expectAlpha, 2);
    }
}

}  // namespace fbitmap_filter_test
}  // namespace VQ
