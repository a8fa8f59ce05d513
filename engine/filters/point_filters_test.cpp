// Engine filter object, block execution, the built-in point filters and
// their records.

#include "engine/filters/point_filters.h"

#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/archive.h"
#include "engine/filters/block_filters.h"
#include "engine/filters/filter_texts.h"
#include "engine/filters/tone_curve.h"
#include "engine/layers/records/layer_records.h"
#include "engine/layers/testing/tiled_layer_test.h"
#include "engine/layers/tree/fbitmap_root.h"
#include "engine/testing/recording_host.h"
#include "engine/tools/testing/host_engine.h"

namespace VQ {
namespace {

using testing_tools::HostEngine;

// One pixel kernel over one sample per plane, full alpha and selection.
std::vector<std::uint16_t> Kernel(FilterDot& f, std::vector<std::uint16_t> samples, std::uint16_t alphaIn = 0xFFFF,
                                  std::uint16_t* alphaOut = nullptr) {
    // There are four plane slots, so at most four samples. Each plane pointer aims at one element
    // of the by-value copy of samples, which the kernel rewrites and the helper returns.
    std::uint16_t* planes[4] = {};
    for (std::size_t i = 0; i < samples.size(); ++i) planes[i] = &samples[i];
    // Alpha starts at alphaIn and coverage at full, so the kernel sees a fully selected pixel.
    // Alpha is copied out afterwards for kernels that change it.
    std::uint16_t alpha = alphaIn, cover = 0xFFFF;
    // Width and height are 1. The int after them is twice the width, here and in the wider calls
    // below, and the plane count is the number of samples given.
    f.ProcessPixels(nullptr, 1, 1, 2, {0, 0}, static_cast<int>(samples.size()), planes, &alpha, &cover);
    if (alphaOut) *alphaOut = alpha;
    return samples;
}

TEST(PointFilters, KernelValues) {
    FilterNega nega;
    // Negation subtracts from full scale: 0xFFFF - 0x1234 = 0xEDCB, and the two ends swap.
    EXPECT_EQ(Kernel(nega, {0x1234, 0, 0xFFFF}), (std::vector<std::uint16_t>{0xEDCB, 0xFFFF, 0}));
    FilterDigit digit;
    // With the default two levels, the split falls between 0x7FFF and 0x8000, which land on 0 and
    // 0xFFFF.
    EXPECT_EQ(Kernel(digit, {0x7FFF, 0x8000}), (std::vector<std::uint16_t>{0, 0xFFFF}));
    digit.levels = 4;
    // Four levels give outputs in steps of 0x5555. The inputs straddle 0x4000 and 0xC000, where
    // the output changes in this case.
    EXPECT_EQ(Kernel(digit, {0x3FFF, 0x4000, 0xBFFF, 0xC000}),
              (std::vector<std::uint16_t>{0, 0x5555, 0xAAAA, 0xFFFF}));
    digit.levels = 3;
    // With three levels, the expectation is the sample back unchanged.
    EXPECT_EQ(Kernel(digit, {0x1234}), (std::vector<std::uint16_t>{0x1234}));
    FilterBright bright;
    bright.amount = 256;
    // An amount of 256 takes even a low sample of 0x0100 to full scale.
    EXPECT_EQ(Kernel(bright, {0x0100}), (std::vector<std::uint16_t>{0xFFFF}));
    // CMYK samples are ink: brighter means less.
    EXPECT_EQ(Kernel(bright, {0x8000, 0x1, 0xFFFF, 0x4000}), (std::vector<std::uint16_t>{0, 0, 0, 0}));
    bright.amount = INT_MAX;  // stored amounts may be anything; no overflow
    // Zero raised by INT_MAX clamps to 0xFFFF, and below, 0xFFFF lowered by INT_MIN clamps to 0.
    EXPECT_EQ(Kernel(bright, {0}), (std::vector<std::uint16_t>{0xFFFF}));
    bright.amount = INT_MIN;
    EXPECT_EQ(Kernel(bright, {0xFFFF}), (std::vector<std::uint16_t>{0}));
    FilterContrast contrast;
    contrast.amount = -256;
    // A contrast of -256 flattens every sample, both ends and the middle, to mid-scale 0x8000.
    EXPECT_EQ(Kernel(contrast, {0, 0xFFFF, 0x1234}), (std::vector<std::uint16_t>{0x8000, 0x8000, 0x8000}));
    contrast.amount = INT_MAX;
    // At INT_MAX, contrast acts as a threshold at the middle: 0x7FFF drops to 0 and 0x8001 rises
    // to 0xFFFF.
    EXPECT_EQ(Kernel(contrast, {0x7FFF, 0x8001}), (std::vector<std::uint16_t>{0, 0xFFFF}));
    FilterBrightContrast both;
    both.brightness = 0;
    both.contrast = 0;
    // Zero brightness and zero contrast must return the sample unchanged.
    EXPECT_EQ(Kernel(both, {0x1234}), (std::vector<std::uint16_t>{0x1234}));
    FilterWhiteToTrns white;
    std::uint16_t alpha = 0;
    // A full-white pixel comes back with all samples at 0, and its alpha, read back through
    // alphaOut, is 0 as well.
    EXPECT_EQ(Kernel(white, {0xFFFF, 0xFFFF, 0xFFFF}, 0xFFFF, &alpha), (std::vector<std::uint16_t>{0, 0, 0}));
    EXPECT_EQ(alpha, 0);
    FilterMono mono;
    // With the default tints of 0xFFFF, a pixel with three equal samples comes back exactly as it
    // went in.
    EXPECT_EQ(Kernel(mono, {0x4000, 0x4000, 0x4000}), (std::vector<std::uint16_t>{0x4000, 0x4000, 0x4000}));
    mono.green = mono.blue = 0;
    // A zero green tint zeroes the green output whatever the input.
    EXPECT_EQ(Kernel(mono, {0xFFFF, 0, 0})[1], 0);
}

TEST(PointFilters, HueAndColourBalance) {
    // Hues are in 1/100 degree. Pure red maps to 36000, leaving 0 for grey, and green and blue sit
    // at 120 and 240 degrees.
    EXPECT_EQ(RgbToHue(0xFFFF, 0, 0), 36000);
    EXPECT_EQ(RgbToHue(0, 0xFFFF, 0), 12000);
    EXPECT_EQ(RgbToHue(0, 0, 0xFFFF), 24000);
    EXPECT_EQ(RgbToHue(0x8000, 0x8000, 0x8000), 0);
    FilterHLS hls;
    // Default HLS settings leave pure red alone.
    EXPECT_EQ(Kernel(hls, {0xFFFF, 0, 0}), (std::vector<std::uint16_t>{0xFFFF, 0, 0}));
    hls.hue = 12000;
    // Shifting by 12000, that is 120 degrees, moves pure red to pure green.
    EXPECT_EQ(Kernel(hls, {0xFFFF, 0, 0}), (std::vector<std::uint16_t>{0, 0xFFFF, 0}));
    hls.method = 1;  // colourize: the hue is set, not shifted
    hls.hue = -12000;
    // Colourizing to -12000 lands on the same hue as 24000, pure blue, so pure green turns blue.
    EXPECT_EQ(Kernel(hls, {0, 0xFFFF, 0}), (std::vector<std::uint16_t>{0, 0, 0xFFFF}));
    hls.saturation = INT_MIN;  // any stored value; no overflow
    hls.lightness = INT_MAX;
    // With lightness at INT_MAX, the pixel goes to full white whatever the saturation.
    EXPECT_EQ(Kernel(hls, {0, 0xFFFF, 0}), (std::vector<std::uint16_t>{0xFFFF, 0xFFFF, 0xFFFF}));
    hls.method = 7;
    // A method value of 7 leaves the pixel as it is.
    EXPECT_EQ(Kernel(hls, {1, 2, 3}), (std::vector<std::uint16_t>{1, 2, 3}));

    FilterColorBrance balance;
    // Default balance settings act as the identity.
    EXPECT_EQ(Kernel(balance, {1, 2, 3}), (std::vector<std::uint16_t>{1, 2, 3}));
    balance.lightness = -256;
    // A lightness of -256 takes every sample, even 0xFFFF, to 0.
    EXPECT_EQ(Kernel(balance, {0x8000, 0xFFFF, 3}), (std::vector<std::uint16_t>{0, 0, 0}));
    balance.lightness = 0;
    balance.vividness = INT_MAX;
    // Maximum vividness keeps pure red pure, since its samples already sit at the ends of the
    // range.
    EXPECT_EQ(Kernel(balance, {0xFFFF, 0, 0}), (std::vector<std::uint16_t>{0xFFFF, 0, 0}));
    // Every step at the int32 limits (a fuzzer's find): defined, and clamped.
    balance.lightness = INT_MAX;
    balance.tone = INT_MIN;
    // No value is checked here or in the next call; both only have to complete.
    Kernel(balance, {0x1234, 0xFEDC, 0x8000});
    balance.vividness = INT_MIN;
    balance.tone = INT_MAX;
    Kernel(balance, {0x1234, 0xFEDC, 0x8000});

    FilterColorBrance3 ranges;
    ranges.amounts = {256, -256};
    ranges.range = 0;
    // With range 0, amounts {256, -256} double red (0x2000 to 0x4000) and halve green (0x2000 to
    // 0x1000). Blue has no amount and stays at 0x2000.
    EXPECT_EQ(Kernel(ranges, {0x2000, 0x2000, 0x2000}), (std::vector<std::uint16_t>{0x4000, 0x1000, 0x2000}));
    ranges.range = 2;
    // With range 2, the same amounts take red from 0x9000 up to 0xC800 and green down to 0x2000,
    // while blue again stays.
    EXPECT_EQ(Kernel(ranges, {0x9000, 0x9000, 0x9000}), (std::vector<std::uint16_t>{0xC800, 0x2000, 0x9000}));
}

TEST(PointFilters, PairKernelChangesBothPixelsWhenOneIsSelected) {
    FilterColorBrance balance;
    balance.lightness = -256;
    std::uint16_t r[2] = {0x8000, 0x8000}, g[2] = {0x8000, 0x8000}, b[2] = {0x8000, 0x8000};
    std::uint16_t* planes[3] = {r, g, b};
    // Only the second pixel is covered, yet both reds are expected to reach 0, because this
    // balance kernel works on pixel pairs.
    std::uint16_t alpha[2] = {0xFFFF, 0xFFFF}, cover[2] = {0, 0xFFFF};
    balance.ProcessPixels(nullptr, 2, 1, 4, {0, 0}, 3, planes, alpha, cover);
    EXPECT_EQ(r[0], 0);
    EXPECT_EQ(r[1], 0);
}

TEST(PointFilters, UnselectedOrTransparentSamplesStayForPerSampleKernels) {
    FilterBright bright;
    bright.amount = 256;
    std::uint16_t v[3] = {1, 2, 3};
    std::uint16_t* planes[1] = {v};
    // Pixel 0 is opaque and selected, pixel 1 is transparent and pixel 2 is unselected, so only
    // pixel 0 is brightened to 0xFFFF.
    std::uint16_t alpha[3] = {0xFFFF, 0, 0xFFFF};
    std::uint16_t cover[3] = {0xFFFF, 0xFFFF, 0};
    bright.ProcessPixels(nullptr, 3, 1, 6, {0, 0}, 1, planes, alpha, cover);
    EXPECT_EQ(v[0], 0xFFFF);
    EXPECT_EQ(v[1], 2);
    EXPECT_EQ(v[2], 3);
}

TEST(PointFilters, UniformBlockGoesThroughAsOneSamplePair) {
    FilterNega nega;
    PixBlk16Planes planes;
    planes.Reset(3);
    // Each plane is a uniform block of 0x1234 with no per-pixel storage.
    for (int i = 0; i < 3; ++i) planes.plane[i] = PixBlk16(0x1234);
    PixBlk16 alpha(0xFFFF), cover(0xFFFF);
    // A uniform block is filtered as one value and reported as kMergeColour. Its planes stay
    // uniform, without storage, at the negated 0xEDCB.
    EXPECT_EQ(nega.ProcessBlock(nullptr, {0, 0}, planes, alpha, cover), FilterPixBlk::kMergeColour);
    for (int i = 0; i < 3; ++i) {
        EXPECT_FALSE(planes.plane[i].HasStorage());
        EXPECT_EQ(planes.plane[i].Uniform(), 0xEDCB);
    }
}

TEST(FilterObject, ColourModesAndPluginCodes) {
    FilterBright bright;
    FilterNega nega;
    // Brightness accepts every mode from 1 to 10 but not indexed colour. Negation accepts RGB
    // alone, as FilterDotRgb declares.
    for (int mode = 1; mode <= 10; ++mode) EXPECT_TRUE(bright.SupportedColorModes() & (1u << mode)) << mode;
    EXPECT_FALSE(bright.SupportedColorModes() & (1u << ColorModeIndexed));
    EXPECT_EQ(nega.SupportedColorModes(), 1u << ColorModeRGB);
    // The expectations map code 2 to mode 1 and 2048 to mode 11, and give 0 for 3 and for 1.
    EXPECT_EQ(Filter::ColorModeFromPluginCode(2), 1);
    EXPECT_EQ(Filter::ColorModeFromPluginCode(2048), 11);
    EXPECT_EQ(Filter::ColorModeFromPluginCode(3), 0);
    EXPECT_EQ(Filter::ColorModeFromPluginCode(1), 0);
}

// Counts the periodic hook.
class HookCounter : public FilterBright {
public:
    // A null display name makes the progress title fall back to Texts::FilterCaption, as checked
    // below.
    const char* DisplayName() override { return nullptr; }
    void PeriodicHook(Pinsel*) override { ++hooks; }
    int hooks = 0;
};

TEST(FilterObject, CaptionFallbackAndThrottledHook) {
    HostEngine engine;
    engine.progressDelay = 0;
    HookCounter f;
    // Counting starts near the top of the 32-bit tick range. 0xFFFFFF00 plus 500 already passes
    // 2^32 and reads as 244, so elapsed time has to be taken across the wrap.
    engine.tick = 0xFFFFFF00u;  // about to wrap
    f.Begin(&engine);
    f.ProgressBegin(&engine, 10);
    EXPECT_STREQ(engine.progressTitle.Text(), Texts::FilterCaption);
    // At 500 ticks after Begin no hook is expected yet, and one is expected at 501, after the next
    // tick.
    engine.tick += 500;
    f.ProgressStep(&engine, 1);
    EXPECT_EQ(f.hooks, 0);  // not strictly past the interval
    engine.tick += 1;       // wraps past zero
    f.ProgressStep(&engine, 1);
    EXPECT_EQ(f.hooks, 1);
    // A step with no new ticks fires no further hook.
    f.ProgressStep(&engine, 1);
    EXPECT_EQ(f.hooks, 1);
    f.ProgressEnd(&engine);
    // Once progress has ended and progressOn is cleared, even 10000 more ticks bring no hook.
    f.progressOn = 0;
    engine.tick += 10000;
    f.ProgressStep(&engine, 1);
    EXPECT_EQ(f.hooks, 1);
}

class FilterRun : public testing_layers::TiledLayerTest {
protected:
    void SetUp() override {
        TiledLayerTest::SetUp();
        // In this fixture, the built-in filters are installed, then a 128 by 128, 16-bit layer
        // filled with 0x1000 goes under a root of the same size and becomes the engine's target.
        InstallEngineFilters();
        layer = FBitmap::CreateNBit(128, 128, 0, 16, nullptr);
        root.AddChild(layer, false);
        engine.target = layer;
        Fill(*layer, 0x1000);
    }
    FBitmapRoot root{128, 128};
    FBitmap* layer = nullptr;
    HostEngine engine;
};

TEST_F(FilterRun, RunsInsideTheSelectionMask) {
    std::unique_ptr<FBitmap> mask(FBitmap::CreateNBit(10, 10, 0, 16, nullptr));
    // The test relies on Invert turning the fresh 10 by 10 mask into a selection. SetOffset then
    // places it at 70,70, covering 70..79 both ways.
    mask->Invert(false);
    mask->SetOffset({70, 70}, false);
    Array<FBitmap*> masks{0, 4};
    masks.Add(mask.get());
    FilterBright bright;
    bright.amount = 256;
    // Brightness 256 may touch only pixels inside the square: (72,72) becomes 0xFFFF, while
    // (69,72), just left of it, and (10,10) keep 0x1000.
    bright.Run(&engine, masks, nullptr, nullptr);
    EXPECT_TRUE(bright.ran);
    EXPECT_EQ(At(*layer, 72, 72), 0xFFFF);
    EXPECT_EQ(At(*layer, 69, 72), 0x1000);
    EXPECT_EQ(At(*layer, 10, 10), 0x1000);
}

TEST_F(FilterRun, WithoutMasksTheWholeLayerRuns) {
    Array<FBitmap*> masks{0, 4};
    FilterBright bright;
    bright.amount = -256;
    // An empty mask list sets no selection limit, so amount -256 blackens both corners.
    bright.Run(&engine, masks, nullptr, nullptr);
    EXPECT_EQ(At(*layer, 5, 5), 0);
    EXPECT_EQ(At(*layer, 127, 127), 0);
}

// Records where its blocks are.
class BlockCounter : public FilterPixBlk {
public:
    int ProcessBlock(Pinsel*, TmpPoint<int> p, PixBlk16Planes&, PixBlk16&, PixBlk16&) override {
        seen.push_back(p);
        // Returning kMergeNone gives nothing back to the layer, so the counter only observes.
        return kMergeNone;
    }
    std::vector<TmpPoint<int>> seen;
};

TEST_F(FilterRun, EmptySelectionAndTransparentBlocksAreSkipped) {
    layer->SetMaskLayer(FBitmap::CreateNBit(128, 128, 0, 16, nullptr), false);
    // The layer's own mask is opaque in the top-left and bottom-right quadrants only.
    FillRect(*layer->mask, 0, 0, 63, 63, 0xFFFF);
    FillRect(*layer->mask, 64, 64, 127, 127, 0xFFFF);
    std::unique_ptr<FBitmap> selection(FBitmap::CreateNBit(64, 128, 0, 16, nullptr));
    selection->Invert(false);  // the left column of blocks
    Array<FBitmap*> masks{0, 4};
    masks.Add(selection.get());
    BlockCounter counter;
    counter.Run(&engine, masks, nullptr, nullptr);
    // Of the selected left half, only the top-left quadrant is also opaque. Exactly one block is
    // expected there, at (0,0), so unselected and transparent blocks never reach ProcessBlock.
    ASSERT_EQ(counter.seen.size(), 1u);
    EXPECT_EQ(counter.seen[0], TmpPoint<int>(0, 0));
}

// Keeps the alpha each block arrives with.
class AlphaProbe : public FilterPixBlk {
public:
    int ProcessBlock(Pinsel*, TmpPoint<int>, PixBlk16Planes&, PixBlk16& alpha, PixBlk16&) override {
        // The sample at (5,5) stands for the alpha of the whole block.
        seen.push_back(alpha.GetPixel(5, 5));
        return kMergeNone;
    }
    std::vector<std::uint16_t> seen;
};

TEST_F(FilterRun, AMaskLayerThatIsNotEditableCountsAsOpaque) {
    layer->SetMaskLayer(FBitmap::CreateNBit(128, 128, 0, 16, nullptr), false);
    // The mask layer holds 0x4000 everywhere; whether that reaches the filter as alpha depends on
    // editable.
    Fill(*layer->mask, 0x4000);
    std::unique_ptr<FBitmap> selection(FBitmap::CreateNBit(64, 64, 0, 16, nullptr));
    selection->Invert(false);
    Array<FBitmap*> masks{0, 4};
    masks.Add(selection.get());
    for (bool editable : {true, false}) {
        layer->mask->editable = editable;
        AlphaProbe probe;
        probe.Run(&engine, masks, nullptr, nullptr);
        ASSERT_EQ(probe.seen.size(), 1u) << editable;
        // An editable mask passes its 0x4000 through, while a non-editable one reads as 0xFFFF.
        EXPECT_EQ(probe.seen[0], editable ? 0x4000 : 0xFFFF) << editable;
    }
}

TEST_F(FilterRun, ColourModesOfTheLayer) {
    FilterBright bright;
    FilterNega nega;
    const struct {
        int mode;
        bool brightRejects, negaRejects;
    } cases[] = {{ColorModeGray, false, true},    {ColorModeRGB, false, false},   {ColorModeCMYK, false, true},
                 {ColorModeNamed1, false, true},  {ColorModeNamed2, false, true}, {ColorModeIndexed, true, true},
                 {ColorModeNone, true, true}};
    // Brightness refuses only indexed and no-colour layers, while negation refuses every mode but
    // RGB.
    for (const auto& c : cases) {
        layer->colorSpace = FColors(c.mode);
        EXPECT_EQ(bright.RejectsColorMode(&engine, layer), c.brightRejects) << c.mode;
        EXPECT_EQ(nega.RejectsColorMode(&engine, layer), c.negaRejects) << c.mode;
    }
    // The layer is left in grey mode after the loop.
    layer->colorSpace = FColors(ColorModeGray);
}

// Throws the given error from its work.
class Throwing : public Filter {
public:
    void Execute(Pinsel*, const Array<FBitmap*>&, const TmpRect<int>*, const TmpPoint<int>*) override {
        VQGlobal::Throw(error);
    }
    Err error = ErrNoMemory;
};

// Keeps the messages it is asked to show.
class MessageEngine : public HostEngine {
public:
    // A null text is stored as an empty string.
    void ShowMessage(const char* text) override { messages.emplace_back(text ? text : ""); }
    std::vector<std::string> messages;
};

TEST(FilterObject, RunContainsErrorsAndReportsRunningOutOfMemory) {
    MessageEngine engine;
    Array<FBitmap*> masks{0, 4};
    Throwing f;
    // Run handles the error itself. For ErrNoMemory it shows exactly one message,
    // Texts::FilterOutOfMemory.
    f.Run(&engine, masks, nullptr, nullptr);  // returns normally
    ASSERT_EQ(engine.messages.size(), 1u);
    EXPECT_EQ(engine.messages[0], Texts::FilterOutOfMemory);
    f.error = ErrCancelled;
    f.Run(&engine, masks, nullptr, nullptr);
    EXPECT_EQ(engine.messages.size(), 1u);  // a cancel stays silent
}

TEST_F(FilterRun, TransparentAndFloatingLayersAreRefusedWithAnInformationBox) {
    Testing::RecordingHost host;
    // The recording host captures the boxes. Init(nullptr, 0) below detaches it before this local
    // host goes out of scope.
    VQGlobal::Init(&host, 0);
    Array<FBitmap*> masks{0, 4};
    FilterWhiteToTrns white;
    // With no mask layer, this filter, which needs a transparent layer, is refused and the layer
    // keeps 0x1000.
    white.Run(&engine, masks, nullptr, nullptr);
    EXPECT_EQ(At(*layer, 5, 5), 0x1000);

    // ResetMask gives the layer a mask, and AddActiveChild makes it the active child. The run with
    // Shift held is then refused with FilterNoFloating.
    layer->ResetMask(0xFFFF, 8);
    root.AddActiveChild(layer, false);
    engine.keyState = Pinsel::kShiftHeld;
    white.Run(&engine, masks, nullptr, nullptr);
    EXPECT_EQ(At(*layer, 5, 5), 0x1000);
    VQGlobal::Init(nullptr, 0);

    const std::vector<Testing::HostCall> boxes = host.CallsOf("InfoBox");
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].text, Texts::FilterNeedsMaskLayer);
    EXPECT_EQ(boxes[1].text, Texts::FilterNoFloating);
    // Both refusals are information boxes, and no error box appears.
    EXPECT_TRUE(host.CallsOf("ErrorBox").empty());
    EXPECT_EQ(engine.keyState, Pinsel::kShiftHeld);  // an information box leaves the modifiers alone
}

// A record written and read back.
std::unique_ptr<Filter> RoundTrip(Filter& f, int version, std::int32_t* endPos = nullptr) {
    BuffArc a(256, 256);
    a.SetVersion(version);
    // SaveParams writes the whole record. The sentinel after it checks that reading stops exactly
    // at the record's end.
    f.SaveParams(a);
    a.WriteInt(0x5A5A5A5A);
    a.SetPos(0);
    // ReadBuiltin gives null for a class it does not build, as in the Emboss case. The sentinel is
    // still checked then, so an unknown record must be skipped whole.
    std::unique_ptr<Filter> back(Filter::ReadBuiltin(a));
    std::int32_t tail = 0;
    a.ReadInt(tail);
    EXPECT_EQ(tail, 0x5A5A5A5A);
    // endPos receives the position just after the sentinel.
    if (endPos) *endPos = a.GetPos();
    return back;
}

TEST(FilterRecords, EveryBuiltClassRoundTripsAtEachVersion) {
    InstallEngineFilters();
    for (int version : {0, 1, 2}) {
        FilterBright bright;
        bright.amount = -77;
        bright.workingMode = -1;
        bright.hookInterval = 123;
        bright.pluginData = {'a', 'b'};
        auto b = RoundTrip(bright, version);
        auto* rb = dynamic_cast<FilterBright*>(b.get());
        ASSERT_NE(rb, nullptr);
        EXPECT_EQ(rb->amount, -77);
        EXPECT_EQ(rb->workingMode, -1);
        EXPECT_EQ(rb->hookInterval, 123);
        // workingMode and hookInterval survive every version, but plug-in data survives only from
        // version 2.
        EXPECT_EQ(rb->pluginData.size(), version >= 2 ? 2u : 0u);

        FilterNega nega;
        EXPECT_NE(dynamic_cast<FilterNega*>(RoundTrip(nega, version).get()), nullptr);
        FilterMono mono;
        mono.red = 0x1111;
        auto m = RoundTrip(mono, version);
        ASSERT_NE(dynamic_cast<FilterMono*>(m.get()), nullptr);
        EXPECT_EQ(static_cast<FilterMono*>(m.get())->red, 0x1111);
        FilterDigit digit;
        digit.levels = 4;
        auto d = RoundTrip(digit, version);
        ASSERT_NE(dynamic_cast<FilterDigit*>(d.get()), nullptr);
        EXPECT_EQ(static_cast<FilterDigit*>(d.get())->levels, 4);
        FilterContrast contrast;
        contrast.amount = 9;
        auto c = RoundTrip(contrast, version);
        ASSERT_NE(dynamic_cast<FilterContrast*>(c.get()), nullptr);
        EXPECT_EQ(static_cast<FilterContrast*>(c.get())->amount, 9);
        FilterBrightContrast both;
        both.brightness = 3;
        both.contrast = -4;
        auto bc = RoundTrip(both, version);
        ASSERT_NE(dynamic_cast<FilterBrightContrast*>(bc.get()), nullptr);
        EXPECT_EQ(static_cast<FilterBrightContrast*>(bc.get())->contrast, -4);
        FilterWhiteToTrns white;
        EXPECT_NE(dynamic_cast<FilterWhiteToTrns*>(RoundTrip(white, version).get()), nullptr);
        FilterColorBrance balance;
        balance.tone = 1;
        balance.vividness = 2;
        balance.lightness = 3;
        auto cb = RoundTrip(balance, version);
        ASSERT_NE(dynamic_cast<FilterColorBrance*>(cb.get()), nullptr);
        EXPECT_EQ(static_cast<FilterColorBrance*>(cb.get())->lightness, 3);
        FilterColorBrance3 ranges;
        ranges.range = 1;
        ranges.amounts = {5, -6, 7};
        auto r3 = RoundTrip(ranges, version);
        ASSERT_NE(dynamic_cast<FilterColorBrance3*>(r3.get()), nullptr);
        // The amounts come back with their count and signs.
        EXPECT_EQ(static_cast<FilterColorBrance3*>(r3.get())->amounts, (std::vector<std::int32_t>{5, -6, 7}));
        FilterHLS hls;
        hls.method = 1;
        hls.hue = -5;
        auto h = RoundTrip(hls, version);
        ASSERT_NE(dynamic_cast<FilterHLS*>(h.get()), nullptr);
        EXPECT_EQ(static_cast<FilterHLS*>(h.get())->hue, -5);
        EXPECT_EQ(static_cast<FilterHLS*>(h.get())->method, 1);
    }
}

class BlockRecords : public testing_layers::TiledLayerTest {
protected:
    void SetUp() override {
        TiledLayerTest::SetUp();
        // Layer record readers are installed besides the filters, since the replace filter's
        // record below carries bitmaps.
        InstallLayerRecordReaders();
        InstallEngineFilters();
    }
};

TEST_F(BlockRecords, BlockFiltersAndTheToneCurveRoundTrip) {
    for (int version : {0, 1, 2}) {
        FilterMozaic2 m2;
        m2.cellSize = 16;
        auto a = RoundTrip(m2, version);
        ASSERT_NE(dynamic_cast<FilterMozaic2*>(a.get()), nullptr);
        EXPECT_EQ(static_cast<FilterMozaic2*>(a.get())->cellSize, 16);
        FilterMozaic3 m3;
        m3.columns = 3;
        m3.rows = 5;
        auto b = RoundTrip(m3, version);
        ASSERT_NE(dynamic_cast<FilterMozaic3*>(b.get()), nullptr);
        EXPECT_EQ(static_cast<FilterMozaic3*>(b.get())->rows, 5);
        FilterToneCurve curve;
        // Exactly one curve, on channel 1, is expected back.
        curve.SetSingleChannel(1);
        auto c = RoundTrip(curve, version);
        ASSERT_NE(dynamic_cast<FilterToneCurve*>(c.get()), nullptr);
        ASSERT_EQ(static_cast<FilterToneCurve*>(c.get())->curves.size(), 1u);
        EXPECT_EQ(static_cast<FilterToneCurve*>(c.get())->curves[0].channel, 1);
        FilterReplace replace;
        replace.mode = 1;
        replace.keyValue = 0x8000;
        replace.secondRegion.reset(FBitmap::CreateNBit(70, 10, 0, 16, nullptr));
        Fill(*replace.secondRegion, 0x1212);  // survives an 8-bit store
        auto d = RoundTrip(replace, version);
        auto* r = dynamic_cast<FilterReplace*>(d.get());
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->mode, 1);
        EXPECT_EQ(r->keyValue, 0x8000);
        // A region never set reads back as null, while the set one keeps its 70-pixel width and
        // its content.
        EXPECT_EQ(r->firstRegion, nullptr);
        ASSERT_NE(r->secondRegion, nullptr);
        EXPECT_EQ(r->secondRegion->width, 70);
        EXPECT_EQ(At(*r->secondRegion, 65, 5), 0x1212);
    }
}

TEST_F(BlockRecords, BadCountsAndRegionMarkers) {
    // A colour balance list longer than the record.
    BuffArc a(256, 256);
    FilterColorBrance3 ranges;
    ranges.amounts = {1, 2};
    ranges.SaveParams(a);
    a.SetPos(a.Size() - 4 * 4 - 4);  // the count, after range
    // The count becomes 0x10000000, far above kMaxAmounts (4096) and beyond the record's bytes,
    // and must read as ErrBadData.
    a.WriteInt(0x10000000);
    a.SetPos(0);
    try {
        delete Filter::ReadBuiltin(a);
        ADD_FAILURE();
    } catch (Err e) {
        EXPECT_EQ(e, ErrBadData);
    }
    // A region marker other than 0 or 1.
    BuffArc b(256, 256);
    FilterReplace replace;
    replace.SaveParams(b);
    b.SetPos(b.Size() - 4 - 4 - 4);  // first region marker
    // The value 7 is neither region marker, so the read fails with ErrBadData.
    b.WriteInt(7);
    b.SetPos(0);
    try {
        delete Filter::ReadBuiltin(b);
        ADD_FAILURE();
    } catch (Err e) {
        EXPECT_EQ(e, ErrBadData);
    }
}

// A filter whose class the factory does not build.
class Emboss : public FilterDot {
public:
    const char* ClassName() const override { return className; }
    void WriteParameters(ARCBase& a) override {
        // These are ten ints, 0 to 9, with no end mark: a body no built-in reader knows.
        for (int i = 0; i < 10; ++i) a.WriteInt(i);
    }
    int ProcessPixels(Pinsel*, int, int, int, TmpPoint<int>, int, std::uint16_t**, std::uint16_t*,
                      std::uint16_t*) override {
        return 0;
    }
    const char* className = "FilterEmboss";
};

TEST(FilterRecords, NamesIgnoreCaseAndUnknownClassesArePassedOver) {
    InstallEngineFilters();
    Emboss upper;
    upper.className = "fILTERbRIGHT";
    // Its parameters are not a FilterBright's: ten ints, no end mark.
    BuffArc a(256, 256);
    FilterBright bright;
    bright.amount = 5;
    bright.SaveParams(a);
    a.SetPos(0);
    std::int32_t n = 0;
    a.ReadInt(n);
    // Reading the length int first leaves the position at the name, which is then overwritten in
    // place with another mix of cases.
    a.Write("filterBRIGHT", 12);  // same length as the stored name
    a.SetPos(0);
    std::unique_ptr<Filter> got(Filter::ReadBuiltin(a));
    ASSERT_NE(dynamic_cast<FilterBright*>(got.get()), nullptr);
    // The lookup finds FilterBright regardless of case, and its amount 5 reads back.
    EXPECT_EQ(static_cast<FilterBright*>(got.get())->amount, 5);

    Emboss emboss;
    // ReadBuiltin does not build FilterEmboss and returns null. RoundTrip's sentinel check shows
    // the ten ints were skipped.
    EXPECT_EQ(RoundTrip(emboss, 2), nullptr);
}

TEST(FilterRecords, BadRecordsAreBadData) {
    InstallEngineFilters();
    struct Case {
        const char* what;
        std::vector<std::int32_t> ints;
    };
    const std::vector<Case> cases = {
        {"negative name length", {-1}},
        {"huge name length", {0x7FFFFFFF}},
        {"name longer than the record", {200, 0}},
    };
    for (const Case& c : cases) {
        BuffArc a(64, 64);
        // Each case is only a name length, sometimes followed by one more int; 200 names more
        // bytes than the 64-byte buffer holds.
        for (std::int32_t v : c.ints) a.WriteInt(v);
        a.SetPos(0);
        try {
            delete Filter::ReadBuiltin(a);
            ADD_FAILURE() << c.what;
        } catch (Err e) {
            EXPECT_EQ(e, ErrBadData) << c.what;
        }
    }
    // Block and plug-in data lengths beyond the bytes left.
    auto record = [](std::int32_t blockLength, std::int32_t marker, std::int32_t dataLength) {
        // Builds a FilterNega record by hand: name length 11 for the ten letters and a terminator,
        // the block length, five bytes, the int 500, a marker and a data length.
        auto a = std::make_unique<BuffArc>(64, 64);
        a->WriteInt(11);
        a->Write("FilterNega", 11);
        a->WriteInt(blockLength);
        // Five bytes plus three ints follow the block length, so 17 covers exactly the rest of the
        // record.
        for (std::uint8_t b : {1, 0, 0, 0, 1}) a->WriteByte(b);
        a->WriteInt(500);
        a->WriteInt(marker);
        a->WriteInt(dataLength);
        a->SetPos(0);
        return a;
    };
    // Each case is refused: a negative block length; 1 << 30 against a 64-byte buffer; marker
    // 99999997 with a data length far past the end; the extended end 99999998 with length -1; and
    // 12345, which is no marker.
    for (auto [block, marker, data] : {std::tuple{-5, 99999999, 0}, std::tuple{1 << 30, 99999999, 0},
                                       std::tuple{17, 99999997, 0x7FFFFFF0}, std::tuple{17, 99999998, -1},
                                       std::tuple{17, 12345, 0}}) {
        auto a = record(block, marker, data);
        try {
            delete Filter::ReadBuiltin(*a);
            ADD_FAILURE() << block << " " << marker << " " << data;
        } catch (Err e) {
            EXPECT_EQ(e, ErrBadData);
        }
    }
}

}  // namespace
}  // namespace VQ
