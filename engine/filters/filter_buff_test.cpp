// Band-buffered execution: geometry, loading and write-back, pre-masks,
// orientation and the fixed-kernel filters that run on it.

#include "engine/filters/filter_buff.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/core/archive.h"
#include "engine/filters/compose_filter.h"
#include "engine/filters/filter_direct.h"
#include "engine/filters/filter_dot.h"
#include "engine/filters/filter_matrix.h"
#include "engine/filters/filter_matrix2.h"
#include "engine/layers/testing/tiled_layer_test.h"
#include "engine/layers/tree/fbitmap_multi_plane.h"
#include "engine/layers/tree/fbitmap_root.h"
#include "engine/tools/testing/host_engine.h"

namespace VQ {
namespace filter_buff_test {

using testing_tools::HostEngine;

// Records what the band machinery hands its kernel; adds `add` to every
// channel sample of the row.
class Probe : public FilterBuff {
public:
    // Reports the same margin on all four sides plus the row step and kind 1. With the defaults
    // (margin 0, step 1) the probe reads only the rows it writes.
    void GetMargins(std::int32_t* t, std::int32_t* b, std::int32_t* l, std::int32_t* r, std::int32_t* step,
                    std::int32_t* kind) override {
        *t = *b = *l = *r = margin;
        *step = rowStep;
        *kind = 1;
    }
    // When this stays true the machinery may skip transparent blocks and crop the area.
    // ColumnFlagsSkipTransparentStripes turns it off so that every column's flag reaches the
    // kernel.
    bool SkipsTransparent() override { return skip; }
    // Called once per processed row. It records where the row sits, the area, the stride, the tile
    // geometry and the mask, then writes in + add to out for every channel. Returning true reports
    // the row as handled.
    bool ProcessBand(Pinsel*, const TmpRect<int>* area, int s, int width, const TmpPoint<int>* position,
                     std::uint16_t* mask, int channels, std::uint16_t** in, std::uint16_t*, std::uint16_t** out,
                     std::uint16_t*, std::uint8_t* flags) override {
        rows.push_back(position->y);
        lastArea = *area;
        seenStride = s;
        geometry = {tileColumns, tileRows};
        maskRows.push_back(mask[0]);
        // Only the first call's mask is kept, so EdgePreMaskAndUniformFlags inspects the first row
        // of the area.
        if (rows.size() == 1) firstMask.assign(mask, mask + width);
        for (int x = 0; x < width; ++x) {
            // Reassigned on every row, so after a run flagRow holds the flags of the last row
            // processed.
            flagRow.assign(flags, flags + width);
            // The sum wraps at 16 bits. With add 0x100 over the fixture's fill of 0x1000 the
            // result is 0x1100, the value most tests check.
            for (int c = 0; c < channels; ++c) out[c][x] = static_cast<std::uint16_t>(in[c][x] + add);
        }
        // Taken only on the first call, while in[0] still points at the area's first row. s is the
        // row stride in samples, so s * 3 steps down three rows.
        if (sampleAt && rows.size() == 1) transposedSample = in[0][s * 3 + 5];  // row 3 below, column 5
        return true;
    }
    // Catches the uniform-flag array before the base class consumes it and keeps the first
    // non-null one. It holds width * (channels + 2) bytes; with one channel that is three bytes
    // per column, checked below at index column * 3 + k.
    bool RunBand(Pinsel* engine, const TmpRect<int>* area, int s, int width, const TmpPoint<int>* position,
                 std::uint16_t* mask, int channels, std::uint16_t** in, std::uint16_t* inAlpha, std::uint16_t** out,
                 std::uint16_t* outAlpha, std::uint8_t* flags, std::uint8_t* uniform) override {
        if (uniform && firstUniform.empty()) firstUniform.assign(uniform, uniform + width * (channels + 2));
        return FilterBuff::RunBand(engine, area, s, width, position, mask, channels, in, inAlpha, out, outAlpha, flags,
                                   uniform);
    }
    // Settings that the overrides above read; each test sets them before running.
    int margin = 0;
    int rowStep = 1;
    bool skip = true;
    std::uint16_t add = 0;
    bool sampleAt = false;
    // Written only when sampleAt is set.
    std::uint16_t transposedSample = 0;
    // Recordings, one entry per row call for rows and maskRows. The vectors and fields below hold
    // the latest or the first value.
    std::vector<int> rows;
    std::vector<std::uint16_t> maskRows;
    std::vector<std::uint16_t> firstMask;
    std::vector<std::uint8_t> firstUniform;
    std::vector<std::uint8_t> flagRow;
    TmpRect<int> lastArea;
    int seenStride = 0;
    // x holds tileColumns and y holds tileRows, copied from the base class on each row call.
    TmpPoint<int> geometry;
};

// Runs filters on a 512 x 256 16-bit layer placed under a root of the same size. The layer is
// filled with 0x1000, so a changed pixel stands out as 0x1100.
class BandTest : public testing_layers::TiledLayerTest {
protected:
    void SetUp() override {
        TiledLayerTest::SetUp();
        InstallEngineFilters();
        layer = FBitmap::CreateNBit(512, 256, 0, 16, nullptr);
        root.AddChild(layer, false);
        // Both the target and the guide are this layer. Tests that work on another bitmap reassign
        // target themselves.
        engine.target = engine.guideLayer = layer;
        Fill(*layer, 0x1000);
    }
    // Builds a w x h mask placed at (x, y). The tests treat it as selecting exactly that
    // rectangle: Square(10, 10, 200, 100) yields the area (10, 10, 209, 109).
    static std::unique_ptr<FBitmap> Square(int x, int y, int w, int h) {
        std::unique_ptr<FBitmap> mask(FBitmap::CreateNBit(w, h, 0, 16, nullptr));
        mask->Invert(false);
        mask->SetOffset({x, y}, false);
        return mask;
    }
    // Straight through Run, without a composition.
    void RunOn(Filter& f, FBitmap* mask, const TmpRect<int>* clip = nullptr) {
        // With no mask the list stays empty and the run has no selection, as in
        // ColumnFlagsSkipTransparentStripes.
        Array<FBitmap*> masks{0, 4};
        if (mask) masks.Add(mask);
        f.Run(&engine, masks, clip, nullptr);
    }
    // Runs through a composition's Begin, Apply and End. This is the path the undo tests use,
    // since it leaves an undo group on the engine.
    void Compose(Filter& f, FBitmap* mask) {
        ComposeFilter c(&f);
        engine.composition = &c;
        ASSERT_TRUE(c.Begin(&root, &engine));
        c.Apply(&root, &engine, mask, nullptr);
        c.End(&root, &engine);
        // c is local to this call, so the engine must not keep pointing at it afterwards.
        engine.composition = nullptr;
    }
    FBitmapRoot root{512, 256};
    FBitmap* layer = nullptr;
    HostEngine engine;
};

// Margin 2 over columns 10..209: those span tiles 0..3, and even a 2-pixel reach adds a whole tile
// on each side, giving 6 columns.
TEST_F(BandTest, GeometryMarginsAndRowCalls) {
    Probe p;
    p.margin = 2;
    auto mask = Square(10, 10, 200, 100);
    RunOn(p, mask.get());
    EXPECT_EQ(p.geometry.x, 6);  // 4 tile columns + one margin tile each side
    EXPECT_EQ(p.geometry.y, 3);
    // The band row is 6 tiles of 64 samples, so the stride is 384.
    EXPECT_EQ(p.seenStride, 6 * 64);
    // One call for each row from 10 through 109.
    ASSERT_EQ(p.rows.size(), 100u);
    EXPECT_EQ(p.rows.front(), 10);
    EXPECT_EQ(p.rows.back(), 109);
    // Margins widen the buffers but not the area given to the kernel, which is the selection's
    // inclusive rectangle.
    EXPECT_EQ(p.lastArea, TmpRect<int>(10, 10, 209, 109));

    // A key-colour pre-mask looks one pixel around: zero margins grow to one
    // pixel, so a margin tile on every side.
    Probe q;
    q.preMaskMode = 5;
    RunOn(q, mask.get());
    EXPECT_EQ(q.geometry.y, 3);
    EXPECT_EQ(q.geometry.x, 6);

    // Row step 4: rows y, y + 4, ...
    Probe r;
    // Rows 10, 14, ... 106: 100 rows taken every fourth gives 25 calls.
    r.rowStep = 4;
    RunOn(r, mask.get());
    ASSERT_EQ(r.rows.size(), 25u);
    EXPECT_EQ(r.rows[1], 14);
}

// The probe's 1-pixel margin grows the rectangle passed through Notify. The given corners 20 and
// 10 span 10..20, which comes back as 9..21 on both axes.
TEST_F(BandTest, GrowAreaAndExecutionModeByPasses) {
    Probe p;
    p.margin = 1;
    TmpRect<int> r(20, 20, 10, 10);
    ComposeFilter c(&p);
    c.Notify(reinterpret_cast<std::intptr_t>(&r));
    EXPECT_EQ(r, TmpRect<int>(9, 9, 21, 21));
    TmpRect<int> invalid;
    // An invalid rectangle is left invalid rather than grown into a real one.
    p.GrowArea(invalid);
    EXPECT_FALSE(invalid.IsValid());

    // The mode follows passCount in the attached run record: 2 passes give mode 1 and 3 passes
    // give mode 2.
    BandRunRecord record;
    p.runRecord = &record;
    record.passCount = 2;
    EXPECT_EQ(p.ExecutionMode(&engine), 1);
    record.passCount = 3;
    EXPECT_EQ(p.ExecutionMode(&engine), 2);
}

TEST_F(BandTest, FirstPassWritesNothingAndLaterPassesBuildOnTheLast) {
    auto mask = Square(0, 0, 64, 64);
    for (int passes : {1, 2, 3}) {
        // The layer persists across iterations, so it is refilled each time.
        Fill(*layer, 0x1000);
        Probe p;
        p.add = 0x100;
        BandRunRecord record;
        record.passCount = passes;
        p.runRecord = &record;
        RunOn(p, mask.get());
        // One pass writes once; with more, pass 0 is a dry run.
        const std::uint16_t expected = passes == 3 ? 0x1200 : 0x1100;
        EXPECT_EQ(At(*layer, 5, 5), expected) << passes;
        // (70, 5) lies outside the 64 x 64 selection and never changes.
        EXPECT_EQ(At(*layer, 70, 5), 0x1000) << passes;
    }
}

TEST_F(BandTest, BuffersShiftInsteadOfReloading) {
    auto mask = Square(0, 0, 128, 192);  // 2 x 3 tiles
    Probe flat;
    RunOn(flat, mask.get());
    // With no margin, each of the 2 x 3 tiles is loaded exactly once.
    EXPECT_EQ(flat.tilesLoaded, 2 * 3);
    Probe wide;
    wide.margin = 1;  // 4 tile columns, 3 tile rows
    RunOn(wide, mask.get());
    // A first band of 3 rows, then one new row per step: (3 + 2) x 4 tiles,
    // not 3 x 3 x 4.
    EXPECT_EQ(wide.tilesLoaded, 5 * 4);
    // Input buffers are released before the last write-back.
    EXPECT_TRUE(wide.inputFreedBeforeFinalWrite);
}

TEST_F(BandTest, ColumnFlagsSkipTransparentStripes) {
    // A 256 x 64 RGB bitmap whose alpha is set only in columns 0..10, all inside the first
    // 64-pixel tile.
    FBitmap* rgb = new FBitmapRGB(256, 64, 1, 16, true);
    root.AddChild(rgb, false);
    rgb->ResetMask(0, 16);
    FillRect(*rgb->mask, 0, 0, 10, 63, 0xFFFF);  // only the first tile has alpha
    // Redirects the run to the RGB bitmap; guideLayer still names the grey layer.
    engine.target = rgb;
    Probe p;
    p.skip = false;
    RunOn(p, nullptr);
    ASSERT_EQ(p.flagRow.size(), 256u);
    // Column 5 lies in the opaque tile. Columns 100 (tile 1) and 200 (tile 3) lie in fully
    // transparent tiles.
    EXPECT_EQ(p.flagRow[5], 1);
    EXPECT_EQ(p.flagRow[100], 0);
    EXPECT_EQ(p.flagRow[200], 0);
    // With a one-pixel reach the tile next to the opaque one is kept.
    Probe q;
    q.skip = false;
    q.margin = 1;
    RunOn(q, nullptr);
    // Tile 1 borders the opaque tile 0, so a 1-pixel reach needs it. Tile 3 stays off.
    EXPECT_EQ(q.flagRow[100], 1);
    EXPECT_EQ(q.flagRow[200], 0);
    // Skipping transparent blocks crops the area to the mask's content.
    Probe r;
    RunOn(r, nullptr);
    // x2 is the last column with alpha.
    EXPECT_EQ(r.lastArea.x2, 10);
}

TEST_F(BandTest, ClippedRunSeesAFullMaskButMergesThroughTheSelection) {
    // The selection is the root's plane 0, covering columns 0..31, while the clip spans 0..63.
    root.EnsureMask(0);
    FillRect(*root.GetPlane(0), 0, 0, 31, 63, 0xFFFF);
    Probe p;
    p.add = 0x100;
    const TmpRect<int> clip(0, 0, 63, 63);
    Array<FBitmap*> masks{0, 4};
    masks.Add(root.GetPlane(0));
    p.Run(&engine, masks, &clip, nullptr);
    ASSERT_FALSE(p.maskRows.empty());
    EXPECT_EQ(p.maskRows.front(), 0xFFFF);
    // Column 10 lies inside the selection and changes. Column 40 lies inside the clip but outside
    // the selection and keeps 0x1000.
    EXPECT_EQ(At(*layer, 10, 10), 0x1100);
    EXPECT_EQ(At(*layer, 40, 10), 0x1000);
}

TEST_F(BandTest, TransposedBandsRoundTrip) {
    // A ramp of x * 7 along row 0, plus a marker at (3, 5), lets any misplaced sample show.
    for (int x = 0; x < 64; ++x) layer->SetValueRaw({x, 0}, static_cast<std::uint16_t>(x * 7), false);
    layer->SetValueRaw({3, 5}, 0x4444, false);
    Probe p;
    p.orientation = 3;
    p.sampleAt = true;
    auto mask = Square(0, 0, 64, 64);
    RunOn(p, mask.get());
    // Buffer (column 5, row 3) of the first row call is layer (3, 5).
    EXPECT_EQ(p.transposedSample, 0x4444);
    // With add 0 the transposed write-back must return every sample to its own pixel.
    for (int x = 0; x < 64; ++x) EXPECT_EQ(At(*layer, x, 0), x * 7);
    EXPECT_EQ(At(*layer, 3, 5), 0x4444);
}

TEST_F(BandTest, KeyColourPreMaskClearsTheKeyedPixels) {
    FillRect(*layer, 0, 0, 63, 63, 0x8000);
    // Full alpha to start with, so only the pre-mask can clear it.
    layer->ResetMask(0xFFFF, 16);
    Probe p;
    p.preMaskMode = 5;
    p.keyColor = FColor(std::uint16_t{0x8000});
    p.preMaskInvert = 1;  // the key colour becomes transparent
    auto mask = Square(0, 0, 64, 64);
    RunOn(p, mask.get());
    // Inside the square the pixel equals the key colour, so its alpha is cleared. (100, 10) lies
    // outside the selection and keeps full alpha.
    EXPECT_EQ(layer->GetMaskValue({10, 10}), 0);
    EXPECT_EQ(layer->GetMaskValue({100, 10}), 0xFFFF);
}

TEST_F(BandTest, EdgePreMaskAndUniformFlags) {
    // Columns 0..99 hold 0x1000 and columns 100..511 hold 0xF000.
    FillRect(*layer, 100, 0, 511, 255, 0xF000);  // a vertical edge at x = 100
    Probe p;
    p.preMaskMode = 1;
    auto mask = Square(0, 0, 512, 256);
    RunOn(p, mask.get());
    ASSERT_EQ(p.firstMask.size(), 512u);
    // Edge mode 1 leaves the mask at 0 in flat regions on both sides of the edge and non-zero only
    // across it.
    EXPECT_EQ(p.firstMask[50], 0);   // flat: nothing to process
    EXPECT_GT(p.firstMask[100], 0);  // across the edge
    EXPECT_EQ(p.firstMask[300], 0);

    // Uniform flags: mask, alpha and the channel, per column over the reach.
    Fill(*layer, 0x1000);
    // Column 70 lies in tile 1 (columns 64..127). One odd sample makes that tile's channel
    // non-uniform while its mask and alpha stay uniform.
    layer->SetValueRaw({70, 3}, 0x2000, false);  // the second tile is not uniform
    Probe q;
    // Asks the machinery to pass the uniform array that the probe's RunBand captures.
    q.wantsUniformInfo = 1;
    RunOn(q, mask.get());
    // One channel: 512 columns times (1 + 2) bytes.
    ASSERT_EQ(q.firstUniform.size(), 512u * 3u);
    EXPECT_EQ(q.firstUniform[10 * 3 + 0], 1);
    EXPECT_EQ(q.firstUniform[10 * 3 + 1], 1);
    EXPECT_EQ(q.firstUniform[10 * 3 + 2], 1);
    EXPECT_EQ(q.firstUniform[70 * 3 + 0], 1);
    EXPECT_EQ(q.firstUniform[70 * 3 + 2], 0);
    EXPECT_EQ(q.firstUniform[200 * 3 + 2], 1);
}

// Paints the whole area in one call and declares only the left tile done.
class WholeProbe : public FilterBuffAll {
public:
    bool ProcessBand(Pinsel*, const TmpRect<int>* area, int s, int width, const TmpPoint<int>* position,
                     std::uint16_t*, int channels, std::uint16_t**, std::uint16_t*, std::uint16_t** out,
                     std::uint16_t*, std::uint8_t*) override {
        ++calls;
        top = position->y;
        // Steps through every row of the area by the stride s and adds 0x100 on top of whatever
        // out already holds.
        for (int r = 0; r < area->Height(); ++r)
            for (int x = 0; x < width; ++x)
                for (int c = 0; c < channels; ++c) out[c][r * s + x] = static_cast<std::uint16_t>(out[c][r * s + x] + 0x100);
        // The done rectangle is in band coordinates, so the area's corner is shifted by
        // bandOrigin. It spans 64 x 64 from the area's top-left, i.e. only its first tile.
        MarkDone(TmpRect<int>(area->x1 - bandOrigin.x, area->y1 - bandOrigin.y, area->x1 - bandOrigin.x + 63,
                              area->y1 - bandOrigin.y + 63));
        return true;
    }
    int calls = 0;
    int top = -1;
};

TEST_F(BandTest, WholeAreaWritesTheTilesItMarks) {
    WholeProbe p;
    // Columns 0..127 and rows 64..191: two tile columns by two tile rows.
    auto mask = Square(0, 64, 128, 128);
    RunOn(p, mask.get());
    EXPECT_EQ(p.calls, 1);
    EXPECT_EQ(p.top, 64);
    EXPECT_EQ(At(*layer, 5, 70), 0x1100);
    EXPECT_EQ(At(*layer, 70, 70), 0x1000);  // painted but never declared done
    // Row 140 is in the second tile row, which was painted but not marked done.
    EXPECT_EQ(At(*layer, 5, 140), 0x1000);
}

TEST_F(BandTest, FillValuesPresetAnOpaqueAlpha) {
    Probe p;
    ChannelValues v;
    std::uint16_t alpha = 0x1234;
    // With no run record there are no fill values and the call returns false, yet alpha is still
    // preset to 0xFFFF.
    EXPECT_FALSE(p.GetFillValues(layer, nullptr, v, &alpha));
    EXPECT_EQ(alpha, 0xFFFF);
    BandRunRecord record;
    const FColor red(WRGBColor(0xFFFF, 0, 0));
    record.colorsProvided = 1;
    record.fillColor = &red;
    p.runRecord = &record;
    alpha = 0x1234;
    FBitmapRGB rgb(64, 64, 1, 16, true);
    // With colorsProvided set, an RGB bitmap takes the record's fill colour as three channel
    // values.
    ASSERT_TRUE(p.GetFillValues(&rgb, nullptr, v, &alpha));
    EXPECT_EQ(alpha, 0xFFFF);
    ASSERT_EQ(v.count, 3);
    EXPECT_EQ(v.values[0], 0xFFFF);
    EXPECT_EQ(v.values[1], 0);
}

TEST_F(BandTest, StoredParametersHoldNoAddresses) {
    FilterMatrix m;
    m.keyColor = FColor(WRGBColor(1, 2, 3));
    m.keyColor.firstName.Assign("name");
    BuffArc archive(256, 256);
    m.WriteParameters(archive);
    // Fields of 4, 1, 1, 1, 4, 1 and 2 bytes place the 48-byte colour block at byte 14; a trailing
    // 4 bytes follow it.
    ASSERT_EQ(archive.Size(), 4 + 1 + 1 + 1 + 4 + 1 + 2 + 48 + 4);
    const auto* bytes = static_cast<const unsigned char*>(archive.Data());
    // The last 24 bytes of the colour block must be zero even though the colour carries a name.
    for (int i = 14 + 24; i < 14 + 48; ++i) EXPECT_EQ(bytes[i], 0) << i;
    EXPECT_EQ(bytes[14], 1);
}

TEST_F(BandTest, RecordsOfTheNewFamiliesArePassedOver) {
    // The built-in table holds none of these: each record is written, and
    // reading it builds nothing and leaves the archive just past it.
    FilterBuff buff;
    FilterBuffAll all;
    FilterMatrix matrix;
    FilterEmbossWithData emboss;
    FilterSoftWithData soft(3);
    FilterMatrix2 matrix2(1, 1);
    FilterOutFocus3 defocus;
    FilterDirect direct;
    FilterWhole whole;
    FilterCommonFunction common;
    Filter* filters[] = {&buff, &all, &matrix, &emboss, &soft, &matrix2, &defocus, &direct, &whole, &common};
    for (int version : {1, 2}) {
        for (Filter* f : filters) {
            BuffArc record(256, 256);
            record.SetVersion(version);
            f->SaveParams(record);
            // A sentinel written right after each record. Reading it back checks that ReadBuiltin
            // consumed exactly the record's length.
            record.WriteInt(0x5A5A5A5A);
            record.SetPos(0);
            EXPECT_EQ(Filter::ReadBuiltin(record), nullptr) << f->ClassName();
            std::int32_t after = 0;
            record.ReadInt(after);
            EXPECT_EQ(after, 0x5A5A5A5A) << f->ClassName() << " " << version;
        }
    }
}

TEST_F(BandTest, UndoCoversEveryChangedTile) {
    Probe p;
    p.add = 0x100;
    // A 3-pixel reach makes the run load tiles around the selection, which the undo must also
    // cover.
    p.margin = 3;
    auto mask = Square(30, 30, 200, 150);
    Compose(p, mask.get());
    EXPECT_EQ(At(*layer, 30, 30), 0x1100);
    EXPECT_EQ(At(*layer, 229, 179), 0x1100);
    // (29, 30) lies one pixel left of the selection.
    EXPECT_EQ(At(*layer, 29, 30), 0x1000);
    ASSERT_EQ(engine.groups.size(), 1u);
    engine.groups.back()->Undo(true);
    // Sampled every 13 columns and 17 rows across the whole layer, the margin tiles included.
    for (int y = 0; y < 256; y += 17)
        for (int x = 0; x < 512; x += 13) ASSERT_EQ(At(*layer, x, y), 0x1000) << x << "," << y;
}

// Answers "go on" to the first two progress steps shown, then cancels.
class CancelOnThird : public HostEngine {
public:
    // Still runs the base step, then returns true for the first two calls and false from the third
    // on.
    bool ProgressUIStep(int increment) override {
        HostEngine::ProgressUIStep(increment);
        return ++steps < 3;
    }
    int steps = 0;
};

TEST_F(BandTest, CancelStopsTheBandAndKeepsWrittenRows) {
    CancelOnThird cancelling;
    cancelling.target = cancelling.guideLayer = layer;
    cancelling.progressDelay = 0;
    Probe p;
    p.add = 0x100;
    ComposeFilter c(&p);
    cancelling.composition = &c;
    auto mask = Square(0, 0, 512, 256);
    ASSERT_TRUE(c.Begin(&root, &cancelling));
    c.Apply(&root, &cancelling, mask.get(), nullptr);
    c.End(&root, &cancelling);
    cancelling.composition = nullptr;
    // Two tile rows were finished and written before the cancel.
    EXPECT_EQ(At(*layer, 5, 5), 0x1100);
    // Rows 5 and 100 lie in tile rows 0 and 1. Row 200 lies in tile row 3, which was never
    // written.
    EXPECT_EQ(At(*layer, 5, 100), 0x1100);
    EXPECT_EQ(At(*layer, 5, 200), 0x1000);
    ASSERT_EQ(cancelling.groups.size(), 1u);
    // The cancelled run still leaves one undo group, and it reverts the rows already written.
    cancelling.groups.back()->Undo(true);
    EXPECT_EQ(At(*layer, 5, 5), 0x1000);
    EXPECT_EQ(At(*layer, 5, 100), 0x1000);
}

// ---- fixed kernels --------------------------------------------------------

// A small band around one row: rows -2..2, columns -2..width+1.
struct Band {
    static constexpr int kStride = 16;
    std::vector<std::uint16_t> mask, alpha, outAlpha;
    std::vector<std::uint16_t> in[3], out[3];
    // out starts at 0x7777 so that any sample a kernel leaves untouched is visible. outAlpha
    // starts at 0.
    Band(std::uint16_t value) : mask(5 * kStride, 0xFFFF), alpha(5 * kStride, 0xFFFF), outAlpha(5 * kStride, 0) {
        for (int c = 0; c < 3; ++c) {
            in[c].assign(5 * kStride, value);
            out[c].assign(5 * kStride, 0x7777);
        }
    }
    // Maps band-relative (x, y), with y from -2 to 2, into the flat buffer.
    std::uint16_t& In(int c, int x, int y) { return in[c][(y + 2) * kStride + x + 2]; }
    std::uint16_t Out(int c, int x) { return out[c][2 * kStride + x + 2]; }
    // Processes a single row 0 of width columns with every column flag set. Width 4 uses columns
    // -2..5, well inside the stride of 16.
    bool Run(FilterBuff& f, int channels = 1, int width = 4) {
        std::uint16_t* i[3];
        std::uint16_t* o[3];
        for (int c = 0; c < 3; ++c) {
            i[c] = in[c].data() + 2 * kStride + 2;
            o[c] = out[c].data() + 2 * kStride + 2;
        }
        std::vector<std::uint8_t> flags(kStride, 1);
        const TmpRect<int> area(0, 0, width - 1, 0);
        const TmpPoint<int> pos(0, 0);
        return f.ProcessBand(nullptr, &area, kStride, width, &pos, mask.data() + 2 * kStride + 2, channels, i,
                             alpha.data() + 2 * kStride + 2, o, outAlpha.data() + 2 * kStride + 2, flags.data());
    }
};

TEST(FixedKernel, NormalisationsOffsetsInvertAndTheSignBit) {
    const std::int16_t ones[9] = {1, 1, 1, 1, 1, 1, 1, 1, 1};
    FilterMatrix m;
    Band none(0);
    // No kernel has been set yet, so the call reports false.
    EXPECT_FALSE(none.Run(m));
    m.SetKernel(1, 1, 1, 1, 2, ones, 1, 0);
    Band b(0x1000);
    b.In(0, 0, -1) = 0x1900;
    EXPECT_TRUE(b.Run(m));
    // Eight samples of 0x1000 plus one of 0x1900 sum to 0x9900, and 0x9900 / 9 is 0x1100.
    EXPECT_EQ(b.Out(0, 0), 0x1100);  // the plain mean of nine
    // Transparent neighbours count out of the mean.
    Band t(0x1000);
    t.In(0, 1, -1) = 0xF000;
    // Row 1, column 3 of the buffer is band position (1, -1), the 0xF000 sample. Its alpha of 0
    // removes it, so the eight remaining samples average to 0x1000.
    t.alpha[1 * Band::kStride + 3] = 0;
    t.Run(m);
    EXPECT_EQ(t.Out(0, 1), 0x1000);

    // Divisor -4: divided by 4, then negated; negative results clamp to 0
    // before the offset could lift them, so offset after the negation.
    const std::int16_t minus[9] = {0, 0, 0, 0, -4, 0, 0, 0, 0};
    FilterEmbossWithData e;
    e.SetKernel(1, 1, 1, 1, 2, minus, 2, -4);
    e.SetOffsets({0x100}, 0);
    Band d(0x2000);
    d.Run(e);
    // 0x2000 * -4 = -0x8000; divided by 4 gives -0x2000; negated gives 0x2000; the offset then
    // gives 0x2100.
    EXPECT_EQ(d.Out(0, 0), 0x2100);

    // Bit 15 goes into bit 0, then invert.
    EXPECT_EQ(FilterMatrix::Finish(0x8000), 0x8001);
    EXPECT_EQ(FilterMatrix::Finish(0x7FFF), 0x7FFE);
    // Out of range is clamped before the bit move: -5 becomes 0 and 0x12345 becomes 0xFFFF.
    EXPECT_EQ(FilterMatrix::Finish(-5), 0);
    EXPECT_EQ(FilterMatrix::Finish(0x12345), 0xFFFF);
    const std::int16_t one[1] = {1};
    FilterMatrix inv;
    inv.SetKernel(0, 0, 0, 0, 2, one, 0, 0);
    inv.invert = 1;
    Band z(0);
    z.Run(inv);
    // A single tap of 1 passes 0 through, and the invert turns it into 0xFFFF.
    EXPECT_EQ(z.Out(0, 0), 0xFFFF);

    // Merge kind 3 convolves alpha only.
    FilterMatrix alphaOnly;
    alphaOnly.SetKernel(0, 0, 0, 0, 3, one, 1, 0);
    Band a(0x3000);
    a.alpha[2 * Band::kStride + 2] = 0x4000;
    a.Run(alphaOnly);
    // The channel output keeps its 0x7777 preset, while out alpha receives the centre alpha
    // 0x4000.
    EXPECT_EQ(a.Out(0, 0), 0x7777);
    EXPECT_EQ(a.outAlpha[2 * Band::kStride + 2], 0x4000);
}

TEST(FixedKernel, SoftFocusOnlyLightens) {
    FilterSoftWithData soft(1);
    Band b(0x8000);
    for (int c = 0; c < 3; ++c) {
        // out is preset to mirror in, so a pixel that is kept reads back its source value.
        b.out[c].assign(b.out[c].size(), 0x8000);
        b.In(c, 1, 0) = 0x0800;  // a dark pixel among light ones
        b.out[c][2 * Band::kStride + 3] = 0x0800;
        b.In(c, 3, 0) = 0xF000;  // a light one
        b.out[c][2 * Band::kStride + 5] = 0xF000;
    }
    b.Run(soft, 3, 4);
    EXPECT_GT(b.Out(0, 1), 0x7000);   // darker than its surroundings: replaced
    EXPECT_EQ(b.Out(0, 3), 0xF000);   // brighter: kept
    EXPECT_EQ(soft.SupportedColorModes(), 4u);
}

// A single bright pixel at (100, 100) raises its 3 x 3 neighbourhood to 0x1100, as in the band
// test above. (102, 102) lies out of reach.
TEST_F(BandTest, MeanKernelRunsOverTheLayer) {
    FilterMatrix m;
    const std::int16_t ones[9] = {1, 1, 1, 1, 1, 1, 1, 1, 1};
    m.SetKernel(1, 1, 1, 1, 2, ones, 1, 0);
    layer->SetValueRaw({100, 100}, 0x1900, false);
    auto mask = Square(0, 0, 512, 256);
    RunOn(m, mask.get());
    EXPECT_EQ(At(*layer, 101, 101), 0x1100);
    EXPECT_EQ(At(*layer, 99, 99), 0x1100);
    EXPECT_EQ(At(*layer, 102, 102), 0x1000);
    // Across a tile border.
    layer->SetValueRaw({64, 64}, 0x1900, false);
    RunOn(m, mask.get());
    EXPECT_EQ(At(*layer, 63, 63), 0x1100);
}

}  // namespace filter_buff_test
}  // namespace VQ
