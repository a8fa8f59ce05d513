// The two-tone, soft-focus and single-hue filters: their kernels against
// hand-worked values, the line dither, the record clamps and conversions,
// and a two-tone run whose dither no other filter object can disturb.
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <vector>

#include "artfilters/filters/color_change_hue_one.h"
#include "artfilters/filters/filter_nichi.h"
#include "artfilters/filters/filter_soft.h"
#include "artfilters/framework/filter_base.h"
#include "artfilters/testing/filter_test_host.h"
#include "engine/core/color_values.h"
#include "engine/layers/records/standard_layer_trees.h"
#include "engine/layers/testing/tiled_layer_test.h"
#include "engine/layers/tree/fbitmap_multi_plane.h"
#include "engine/layers/tree/fbitmap_root.h"

namespace art_filters_test {

// A band of 32 rows of width w, three 16-bit planes (or one), filled by f.
struct Band {
    // Each of the planes count holds 32 rows of w samples produced by f. out starts as a copy of
    // in, so a plane the filter leaves alone reads back as its input. Planes past count stay
    // empty, with null pointers.
    Band(int w, int planes, std::uint16_t (*f)(int x, int y, int c)) : width(w), count(planes) {
        for (int c = 0; c < planes; ++c) {
            in[c].resize(static_cast<std::size_t>(w) * 32);
            for (int y = 0; y < 32; ++y)
                for (int x = 0; x < w; ++x) in[c][static_cast<std::size_t>(y * w + x)] = f(x, y, c);
            out[c] = in[c];
            inPtr[c] = in[c].data();
            outPtr[c] = out[c].data();
        }
    }
    // The margins are fetched and then unused. The area covers the whole band, columns 0 to width
    // - 1 and rows 0 to 31, and at is passed as the band's position.
    void Run(FilterNichiWithData& filter, VQ::TmpPoint<int> at = {0, 0}) {
        std::int32_t t, b, l, r, step, kind;
        filter.GetMargins(&t, &b, &l, &r, &step, &kind);
        const VQ::TmpRect<int> area(0, 0, width - 1, 31);
        EXPECT_TRUE(filter.ProcessBand(nullptr, &area, width, width, &at, nullptr, count, inPtr, nullptr, outPtr,
                                       nullptr, nullptr));
    }
    // Reads column x of row y in output plane c.
    std::uint16_t Out(int c, int x, int y) const { return out[c][static_cast<std::size_t>(y * width + x)]; }

    int width, count;
    std::vector<std::uint16_t> in[3], out[3];
    std::uint16_t* inPtr[3] = {};
    std::uint16_t* outPtr[3] = {};
};

// Builds a filter from a three-value record: kNichiRecordId, the 8-bit threshold and the type.
std::unique_ptr<FilterNichiWithData> Nichi(int type, int threshold8 = 128) {
    const std::int32_t record[3] = {kNichiRecordId, threshold8, type};
    return std::unique_ptr<FilterNichiWithData>(MakeNichiFilter(record));
}

TEST(TwoTone, ThresholdSplitsAt128Times257) {
    // Grey pixels: the luminance is the value. 32896 is black, one more white.
    Band band(2, 3, [](int x, int, int) -> std::uint16_t { return x == 0 ? 32896 : 32897; });
    auto filter = Nichi(0);
    band.Run(*filter);
    for (int c = 0; c < 3; ++c) {
        EXPECT_EQ(band.Out(c, 0, 5), 0);
        EXPECT_EQ(band.Out(c, 1, 5), 0xFFFF);
    }
    // The record's threshold is held to 1..254.
    for (const auto& [stored, used] : {std::pair{0, 257}, std::pair{300, 254 * 257}, std::pair{77, 77 * 257}})
        EXPECT_EQ(Nichi(0, stored)->threshold, used) << stored;
    // Other ids build nothing.
    const std::int32_t other[3] = {3571, 128, 0};
    // MakeNichiFilter returns null when the record's first value is not kNichiRecordId.
    EXPECT_EQ(MakeNichiFilter(other), nullptr);
}

TEST(TwoTone, HalftoneOnLuminance128HasEightWhiteCellsPerTile) {
    // Every pixel is at 128 * 257 in all three planes; type 4 is the halftone.
    Band band(8, 3, [](int, int, int) -> std::uint16_t { return 128 * 257; });
    auto filter = Nichi(4);
    band.Run(*filter, {0, 0});
    // The band splits into 4 x 4 tiles, 16 tiles in all, and each must have exactly 8 of its 16
    // pixels white.
    for (int ty = 0; ty < 32; ty += 4)
        for (int tx = 0; tx < 8; tx += 4) {
            int white = 0;
            for (int y = ty; y < ty + 4; ++y)
                for (int x = tx; x < tx + 4; ++x) white += band.Out(0, x, y) == 0xFFFF;
            EXPECT_EQ(white, 8) << tx << "," << ty;
        }
    // The cells follow the layer position: one column further, one cell on.
    Band moved(8, 3, [](int, int, int) -> std::uint16_t { return 128 * 257; });
    // When the band is placed one column further, its column 0 matches column 1 of the first band,
    // so the cell pattern is indexed by layer position plus column.
    moved.Run(*filter, {1, 0});
    EXPECT_EQ(moved.Out(0, 0, 0), band.Out(0, 1, 0));
}

TEST(TwoTone, PatternsGiveWhiteOnWhiteAndBlackOnBlack) {
    // Types 2 to 7 are checked on plane 1: all-white input (0xFFFF) must stay white, and input at
    // 15 * 257 must turn fully black.
    for (int type = 2; type < 8; ++type) {
        Band white(4, 3, [](int, int, int) -> std::uint16_t { return 0xFFFF; });
        Band black(4, 3, [](int, int, int) -> std::uint16_t { return 15 * 257; });
        auto filter = Nichi(type);
        white.Run(*filter);
        black.Run(*filter);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x) {
                EXPECT_EQ(white.Out(1, x, y), 0xFFFF) << type;
                EXPECT_EQ(black.Out(1, x, y), 0) << type;
            }
    }
}

TEST(TwoTone, OnePlaneBandsChangeOnlyByTheThreshold) {
    for (int type = 0; type < 8; ++type) {
        // Row 0 holds 0, 20000, 40000 and 60000. Type 0 turns the last two into 0xFFFF and the
        // first two into 0. Every other type leaves a one-plane band unchanged.
        Band band(4, 1, [](int x, int y, int) -> std::uint16_t { return static_cast<std::uint16_t>(x * 20000 + y); });
        auto filter = Nichi(type);
        band.Run(*filter);
        for (int x = 0; x < 4; ++x) {
            const std::uint16_t in = band.in[0][static_cast<std::size_t>(x)];
            EXPECT_EQ(band.Out(0, x, 0), type == 0 ? (in > 32896 ? 0xFFFF : 0) : in) << type;
        }
    }
}

TEST(TwoTone, ErrorDiffusionOnAGreyBandIsHalfWhiteAndEven) {
    // A 64-wide mid-grey band at 128 * 257 goes through type 1, the error diffusion.
    Band band(64, 3, [](int, int, int) -> std::uint16_t { return 128 * 257; });
    auto filter = Nichi(1);
    band.Run(*filter);
    // Spread evenly: every pair of rows and every 8-column strip is about
    // half white.
    int white = 0;
    // Each pair of rows has 128 pixels, so about 64 of them (±8) must be white.
    for (int y = 0; y < 32; y += 2) {
        int rows = 0;
        for (int x = 0; x < 64; ++x) rows += (band.Out(2, x, y) == 0xFFFF) + (band.Out(2, x, y + 1) == 0xFFFF);
        EXPECT_NEAR(rows, 64, 8) << y;
        white += rows;
    }
    // Each strip of 8 columns by 32 rows has 256 pixels, so about 128 (±16) must be white.
    for (int x = 0; x < 64; x += 8) {
        int strip = 0;
        for (int y = 0; y < 32; ++y)
            for (int k = 0; k < 8; ++k) strip += band.Out(2, x + k, y) == 0xFFFF;
        EXPECT_NEAR(strip, 128, 16) << x;
    }
    // The whole band has 2048 pixels, so about 1024 (±40) must be white.
    EXPECT_NEAR(white, 32 * 32, 40);
}

// ---- the line dither ------------------------------------------------------------

TEST(LineDither, OneRowWorkedByHand) {
    // Each case gives the destination width, the 8-bit source row and the expected first output
    // byte, with pixel 0 in the top bit; for example, 0xA0 sets pixels 0 and 2.
    struct Case {
        int destination;
        std::vector<std::uint8_t> source;
        std::uint8_t bits;
    };
    const Case cases[] = {
        // Same width: right to left, errors 128, -95, 120, -109.
        {4, {128, 128, 128, 128}, 0xA0},
        // Enlarged 2 -> 4 ([0, 255, 255, 255]): pixels 1 to 3 white.
        {4, {0, 255}, 0x70},
        // Reduced 4 -> 2 ([100, 250]): pixel 1 white.
        {2, {10, 100, 30, 250}, 0x40},
    };
    for (const Case& c : cases) {
        LineDither dither;
        ASSERT_EQ(dither.DitherBegin(c.destination, static_cast<int>(c.source.size())), 1);
        // Both bytes start non-zero. The first must be overwritten whole, cleared bits included.
        // The second must stay 0xEE, because widths up to 4 need only one byte.
        std::uint8_t bits[2] = {0xFF, 0xEE};
        dither.DitherLine(bits, c.source.data());
        EXPECT_EQ(bits[0], c.bits) << c.destination << " from " << c.source.size();
        EXPECT_EQ(bits[1], 0xEE);  // only (width + 7) / 8 bytes
    }
}

TEST(LineDither, AZeroWidthFailsAndLeavesTheStateAlone) {
    // Begin calls with a zero destination or source width return 0 and leave the dither inactive.
    LineDither dither;
    EXPECT_EQ(dither.DitherBegin(0, 4), 0);
    EXPECT_EQ(dither.DitherBegin(4, 0), 0);
    EXPECT_FALSE(dither.Active());
    ASSERT_EQ(dither.DitherBegin(3, 3), 1);
    // A failed begin after a good one keeps the active dither: its destination width is still 3.
    EXPECT_EQ(dither.DitherBegin(0, 0), 0);
    EXPECT_EQ(dither.DestinationWidth(), 3);
    dither.DitherEnd();
    EXPECT_FALSE(dither.Active());
}

// ---- a two-tone run on a layer ----------------------------------------------------

class TwoToneRun : public VQ::testing_layers::TiledLayerTest {
protected:
    // The layer is 300 x 300 pixels.
    static constexpr int kSide = 300;
    void SetUp() override {
        TiledLayerTest::SetUp();
        // The engine filters are installed after the base class set-up.
        VQ::InstallEngineFilters();
    }
    // A label tree with a 16-bit RGB layer of a horizontal ramp.
    std::unique_ptr<VQ::FBitmapRoot> Label() {
        std::unique_ptr<VQ::FBitmapRoot> root(VQ::NewRootLayer(kSide, kSide));
        VQ::FBitmap* layer = VQ::NewRGBLayer(kSide, kSide, true, false, 16);
        VQ::ChannelValues v;
        v.count = 3;
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x) {
                // Red runs x * 200 + y, up to 60099, so no channel passes 65535; green runs x *
                // 150 and blue y * 180.
                v.values[0] = static_cast<std::uint16_t>(x * 200 + y);
                v.values[1] = static_cast<std::uint16_t>(x * 150);
                v.values[2] = static_cast<std::uint16_t>(y * 180);
                layer->SetPixelRaw({x, y}, v, false);
                // Every mask value is 0xFFFF, so every pixel of the layer is covered.
                layer->SetMaskValue({x, y}, 0xFFFF, false);
            }
        root->AddChild(layer, true);
        return root;
    }
    std::vector<std::uint16_t> Pixels(VQ::FBitmapRoot& root) {
        std::vector<std::uint16_t> out;
        VQ::ChannelValues v;
        // Samples channel 0 of every third pixel in both directions, 100 x 100 = 10000 values.
        for (int y = 0; y < kSide; y += 3)
            for (int x = 0; x < kSide; x += 3) {
                root.GetChild(0)->GetPixelRaw({x, y}, v);
                out.push_back(v.values[0]);
            }
        return out;
    }
    // Runs an error diffusion; onProgress runs on this thread meanwhile.
    std::vector<std::uint16_t> Run(const std::function<void()>& onProgress) {
        auto root = Label();
        auto host = std::make_shared<artfilters_testing::QueueHost>();
        // Only progress messages call onProgress; other messages are ignored.
        host->onMessage = [&](int m, std::intptr_t, std::intptr_t) {
            if (m == kFilterMsgProgress && onProgress) onProgress();
        };
        CFilterBase command;
        command.SetHost(host);
        command.Environment().Bind(root->GetChild(0), root.get());
        // A type 1 filter runs on the layer, which is bound together with its root.
        command.StartRun(Nichi(1).release(), kFilterRun);
        // The host is pumped until RunState reaches 0. After that, the environment must hold an
        // undo record.
        EXPECT_TRUE(host->PumpUntil([&] { return command.RunState() == 0; }));
        EXPECT_NE(command.Environment().KeptUndo(), nullptr);
        return Pixels(*root);
    }
};

// Another error-diffusion filter that begins and ends its own dither while a
// run dithers leaves that run alone (each filter has its own state).
TEST_F(TwoToneRun, AnotherDitherFilterDeletedMeanwhileLeavesTheRunIntact) {
    // The baseline run has no handler.
    const std::vector<std::uint16_t> alone = Run({});
    int interruptions = 0;
    // Each progress message builds a second type 1 filter, runs it on a 40-wide band and destroys
    // it, all in the middle of the run.
    const std::vector<std::uint16_t> disturbed = Run([&] {
        ++interruptions;
        auto other = Nichi(1);
        Band band(40, 3, [](int x, int, int) -> std::uint16_t { return static_cast<std::uint16_t>(x * 1000); });
        band.Run(*other);  // begins a dither of another width
    });
    // At least one interruption must have happened, or matching the baseline would prove nothing.
    EXPECT_GT(interruptions, 0);
    EXPECT_EQ(disturbed, alone);
    // The white count must be above zero and below the sample count, so the baseline is a real mix
    // of both tones.
    int white = 0;
    for (std::uint16_t v : alone) white += v == 0xFFFF;
    EXPECT_GT(white, 0);
    EXPECT_LT(white, static_cast<int>(alone.size()));
}

// ---- soft focus ------------------------------------------------------------------

TEST(SoftFocus, RecordsAreHeldToTheirRanges) {
    struct Case {
        std::int32_t stored, radius;
    };
    // The stored radius is held to 1..10: 0 and -5 become 1, and 1000 becomes 10.
    for (const Case c : {Case{1, 1}, Case{10, 10}, Case{0, 1}, Case{1000, 10}, Case{-5, 1}}) {
        std::int32_t record[2] = {kSoftRecordId, c.stored};
        std::unique_ptr<VQ::FilterSoftWithData> direct(MakeSoftFilter(record));
        ASSERT_NE(direct, nullptr);
        EXPECT_EQ(direct->radius, c.radius) << c.stored;
        std::int32_t top = 0, bottom = 0, left = 0, right = 0, step = 0, kind = 0;
        direct->GetMargins(&top, &bottom, &left, &right, &step, &kind);
        // The bottom margin equals the radius.
        EXPECT_EQ(bottom, c.radius);
        // ClampSoftRecord rewrites the record in place to the same radius that the filter used.
        ClampSoftRecord(record);
        EXPECT_EQ(record[1], c.radius);
    }
    const std::int32_t other[2] = {3210, 5};
    EXPECT_EQ(MakeSoftFilter(other), nullptr);
}

TEST(TwoTone, RecordClampTakesUnknownTypesAsTheThreshold) {
    struct Case {
        std::int32_t in[3], out[3];
    };
    // Thresholds 0 and 999 become 1 and 254, types 8 and -1 become 0, and type 7 is kept. A record
    // whose first value is 1 comes back unchanged.
    const Case cases[] = {{{3570, 0, 8}, {3570, 1, 0}},
                          {{3570, 999, -1}, {3570, 254, 0}},
                          {{3570, 128, 7}, {3570, 128, 7}},
                          {{1, 50, 3}, {1, 50, 3}}};
    for (const Case& c : cases) {
        std::int32_t r[3] = {c.in[0], c.in[1], c.in[2]};
        ClampNichiRecord(r);
        EXPECT_EQ(std::vector<std::int32_t>(r, r + 3), std::vector<std::int32_t>(c.out, c.out + 3));
    }
}

// ---- single hue ------------------------------------------------------------------

TEST(SingleHue, PixelsTakeTheHueAndKeepTheirLightness) {
    struct Case {
        HueOneRecord record;
        std::array<std::uint16_t, 3> in, out;
    };
    // Record fields run hue, lightness, saturation, preview. For example, hue 120 turns pure red
    // into pure green, and lightness +50 lifts grey 40000 past the top to 65535.
    const Case cases[] = {
        // Offsets 0: grey stays grey; a saturated pixel takes the hue.
        {{0, 0, 0, 0}, {30000, 30000, 30000}, {30000, 30000, 30000}},
        {{120, 0, 0, 0}, {65535, 0, 0}, {0, 65535, 0}},
        {{-120, 0, 0, 0}, {60000, 40000, 20000}, {20000, 20000, 60000}},
        // Chroma doubled past the top is clamped; the lightness shift clamps.
        {{0, 0, 100, 0}, {50000, 10000, 10000}, {62768, 0, 0}},
        {{0, 0, -100, 0}, {50000, 10000, 10000}, {30000, 30000, 30000}},
        {{0, 50, 0, 0}, {40000, 40000, 40000}, {65535, 65535, 65535}},
    };
    for (const Case& c : cases) {
        std::unique_ptr<VQ::FilterHLS> filter(MakeHueOneFilter(&c.record));
        ASSERT_NE(filter, nullptr);
        EXPECT_EQ(filter->method, 1);
        std::uint16_t r = c.in[0], g = c.in[1], b = c.in[2], alpha = 0xFFFF, coverage = 0xFFFF;
        std::uint16_t* planes[] = {&r, &g, &b};
        // Runs the filter on a single opaque, fully covered pixel.
        filter->ProcessPixels(nullptr, 1, 1, 1, {0, 0}, 3, planes, &alpha, &coverage);
        EXPECT_EQ((std::array<std::uint16_t, 3>{r, g, b}), c.out) << c.record.hue << " " << c.record.saturation;
    }
    // A null record gives no filter.
    EXPECT_EQ(MakeHueOneFilter(nullptr), nullptr);
    const HueOneRecord extreme{-180, -100, 100, 1};
    std::unique_ptr<VQ::FilterHLS> f(MakeHueOneFilter(&extreme));
    // The hue is stored in hundredths of a degree (-180 becomes -18000). Lightness and saturation
    // percentages scale to ±65535.
    EXPECT_EQ(f->hue, -18000);
    EXPECT_EQ(f->lightness, -65535);
    EXPECT_EQ(f->saturation, 65535);
}

TEST(SingleHue, BarsShowTheHuesFromCyanThroughRed) {
    // Each bar step adds 2 degrees, starting at 180 (cyan): step 45 gives 270 and step 90 gives
    // 360.
    EXPECT_EQ(HueBarColour(0), 0x00FFFFu);    // 180 degrees
    EXPECT_EQ(HueBarColour(45), 0x8000FFu);   // 270
    EXPECT_EQ(HueBarColour(90), 0xFF0000u);   // 360 = 0
    EXPECT_EQ(HueBarColour(135), 0x80FF00u);  // 90
    // The arguments are hue, saturation and lightness in percent: 0% saturation at 50% lightness
    // gives mid grey, and -60 degrees at full saturation gives magenta.
    EXPECT_EQ(HlsDisplayColour(0, 0, 50), 0x808080u);
    EXPECT_EQ(HlsDisplayColour(-60, 100, 50), 0xFF00FFu);
    // The result bar: stripe i at saturation and lightness (i + 2 offset) / 2.
    const HueOneRecord record{-60, 0, 0, 0};
    // With zero offsets, stripe 0 is black, and stripe 100 is hue 300 at 50% saturation and
    // lightness.
    EXPECT_EQ(ResultBarColour(record, 0), 0x000000u);
    EXPECT_EQ(ResultBarColour(record, 100), HlsDisplayColour(300, 50, 50));
    EXPECT_EQ(ResultBarColour(record, 199), HlsDisplayColour(300, 99, 99));
}

TEST(SingleHue, StoredRecordsAreHeldToTheirRanges) {
    HueOneRecord r{-200, 150, -101, 7};
    // Each field is held to its range: hue -200 becomes -180, lightness 150 becomes 100,
    // saturation -101 becomes -100, and preview 7 becomes 1.
    ClampHueOneRecord(r);
    EXPECT_EQ(r.hue, -180);
    EXPECT_EQ(r.lightness, 100);
    EXPECT_EQ(r.saturation, -100);
    EXPECT_EQ(r.preview, 1);
}

}  // namespace art_filters_test
