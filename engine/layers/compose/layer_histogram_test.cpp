// Histograms of layers under the selection.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "engine/core/err.h"
#include "engine/layers/testing/tiled_layer_test.h"
#include "engine/layers/tree/fbitmap_multi_plane.h"
#include "engine/layers/tree/progress.h"

namespace VQ {
namespace {

using Counts = std::vector<std::uint32_t>;

// Fixture whose Run calls FBitmap::Histogram on a layer and keeps what it reports; the counts
// buffer has room for five histograms of 256 bins, as many as a CMYK layer with perChannel asks
// for.
class LayerHistogram : public testing_layers::TiledLayerTest {
protected:
    // any holds Histogram's answer; histograms and samples start at -1, so a value Histogram never
    // set stands out.
    struct Result {
        bool any = false;
        int histograms = -1;
        int samples = -1;
        Counts counts;
        // Histogram h occupies counts[h * 256] to counts[h * 256 + 255]; Sum adds those 256 bins,
        // so it equals what that histogram counted.
        std::uint32_t Bin(int histogram, int bin) const { return counts[histogram * 256 + bin]; }
        std::uint32_t Sum(int histogram) const {
            std::uint32_t s = 0;
            for (int i = 0; i < 256; ++i) s += Bin(histogram, i);
            return s;
        }
    };

    static Result Run(FBitmap& layer, bool perChannel, const Array<FBitmap*>* masks, int mode,
                      Progress* progress = nullptr) {
        Result r;
        // Every slot starts at 0xDEAD, so the check below can tell which slots Histogram wrote:
        // those past histograms * 256 must keep the marker.
        r.counts.assign(5 * 256, 0xDEADu);
        r.any = layer.Histogram(r.counts.data(), r.histograms, r.samples, perChannel, masks, progress, mode);
        for (int i = r.histograms * 256; i < 5 * 256; ++i) EXPECT_EQ(r.counts[i], 0xDEADu) << "past the area";
        return r;
    }
};

TEST_F(LayerHistogram, GrayLayerCountsEveryPixelByHighByte) {
    FBitmap16Bit layer(100, 70, 0);
    FillRect(layer, 0, 0, 9, 9, 0x12FF);  // 100 pixels in bin 0x12
    layer.SetValueRaw({99, 69}, 0xFFFF, false);
    // With perChannel on a gray layer there are two histograms, the second a copy of the first,
    // and with no selection all 100 x 70 = 7000 pixels are counted.
    const Result r = Run(layer, true, nullptr, 0);
    EXPECT_TRUE(r.any);
    EXPECT_EQ(r.histograms, 2);
    EXPECT_EQ(r.samples, 7000);
    EXPECT_EQ(r.Bin(0, 0x12), 100u);
    EXPECT_EQ(r.Bin(0, 0xFF), 1u);
    // The 0x12FF block lands in bin 0x12 and the corner pixel in bin 0xFF, so the remaining 7000 -
    // 101 zeros fill bin 0.
    EXPECT_EQ(r.Bin(0, 0), 7000u - 101u);
    EXPECT_EQ(r.Sum(0), 7000u);
    for (int i = 0; i < 256; ++i) EXPECT_EQ(r.Bin(1, i), r.Bin(0, i));
    EXPECT_EQ(Run(layer, false, nullptr, 0).histograms, 1);
}

TEST_F(LayerHistogram, SelectionAndOwnMaskLimitThePixels) {
    FBitmap16Bit layer(200, 100, 0);
    Fill(layer, 0x4000);
    auto* own = new FBitmap16Bit(200, 100, 0);
    FillRect(*own, 0, 0, 149, 99, 0x0100);  // any non-zero coverage counts whole
    layer.SetMaskLayer(own, false);

    FBitmap16Bit selection(100, 100, 0);
    FillRect(selection, 0, 0, 99, 9, 0xFFFF);
    selection.SetOffset({100, 0}, false);  // x 100..199 in layer coordinates
    FBitmap16Bit hidden(200, 100, 0);    // would select nothing, but is hidden
    hidden.SetVisibleEx(false, false);
    Array<FBitmap*> list;
    list.Add(&selection);
    list.Add(nullptr);
    list.Add(&hidden);
    // The null and hidden entries are skipped, so only the selection's rows 0..9 at x 100..199 and
    // the own mask's x 0..149 limit the fill.
    const Result r = Run(layer, false, &list, 0);
    EXPECT_TRUE(r.any);
    EXPECT_EQ(r.samples, 50 * 10);  // x 100..149, y 0..9
    EXPECT_EQ(r.Bin(0, 0x40), 500u);
    layer.SetMaskLayer(nullptr, false);
    delete own;
}

// Two lists that select nothing by different routes: with b, the content tile ranges of a and b do
// not meet, so LimitToList leaves no tiles; with the empty layer, the range stays at a's tiles but
// ListEmptyAt skips each one.
TEST_F(LayerHistogram, MasksThatDoNotOverlapSelectNothing) {
    FBitmap16Bit layer(256, 128, 0);
    Fill(layer, 0x8000);
    FBitmap16Bit a(256, 128, 0), b(256, 128, 0), empty(256, 128, 0);
    FillRect(a, 0, 0, 20, 20, 0xFFFF);
    FillRect(b, 200, 100, 220, 120, 0xFFFF);
    for (FBitmap* second : {static_cast<FBitmap*>(&b), static_cast<FBitmap*>(&empty)}) {
        Array<FBitmap*> list;
        list.Add(&a);
        list.Add(second);
        const Result r = Run(layer, true, &list, 0);
        // When nothing is counted Histogram answers false, yet it still reports two histograms and
        // leaves both zeroed.
        EXPECT_FALSE(r.any);
        EXPECT_EQ(r.samples, 0);
        EXPECT_EQ(r.histograms, 2);
        EXPECT_EQ(r.Sum(0) + r.Sum(1), 0u);
    }
}

TEST_F(LayerHistogram, RgbInRgbModeGivesLuminanceThenChannels) {
    FBitmapRGB rgb(64, 64, 0, 16, true);
    ChannelValues c;
    c.Fill(3, 0);
    *c.At(0) = 0xFF00;  // red: luminance (76 * 0xFF00) >> 8 = 0x4BB4
    rgb.Fill(c, false);
    *c.At(0) = 0;
    *c.At(2) = 0x8000;  // one blue pixel: luminance (29 * 0x8000) >> 8 = 0x0E80
    rgb.SetPixelRaw({5, 5}, c, false);
    const Result r = Run(rgb, true, nullptr, ColorModeRGB);
    EXPECT_TRUE(r.any);
    EXPECT_EQ(r.histograms, 4);
    EXPECT_EQ(r.samples, 4096);
    // Histogram 0 is luminance and 1..3 are red, green and blue; the 4095 red pixels fall in bin
    // 0x4B and the blue one in bin 0x0E.
    EXPECT_EQ(r.Bin(0, 0x4B), 4095u);
    EXPECT_EQ(r.Bin(0, 0x0E), 1u);
    EXPECT_EQ(r.Bin(1, 0xFF), 4095u);
    EXPECT_EQ(r.Bin(1, 0), 1u);
    EXPECT_EQ(r.Bin(2, 0), 4096u);
    EXPECT_EQ(r.Bin(3, 0x80), 1u);
    EXPECT_EQ(r.Bin(3, 0), 4095u);
}

TEST_F(LayerHistogram, CmykSumsItsInksAndDropsEmptyBlack) {
    FBitmapCMYK cmyk(64, 32, 0, 16, true);
    ChannelValues c;
    c.Fill(4, 0);
    *c.At(0) = 0x1000;
    *c.At(3) = 0;
    cmyk.Fill(c, false);
    *c.At(3) = 0x2000;
    cmyk.SetPixelRaw({1, 1}, c, false);
    const Result r = Run(cmyk, true, nullptr, 0);
    EXPECT_TRUE(r.any);
    EXPECT_EQ(r.histograms, 5);
    // Each of the four channels of the 64 x 32 = 2048 pixels adds its counted samples, so the
    // sample count is 8192 rather than the pixel count.
    EXPECT_EQ(r.samples, 4 * 2048);  // pixels times channels
    EXPECT_EQ(r.Bin(1, 0x10), 2048u);
    EXPECT_EQ(r.Bin(2, 0), 2048u);
    // Histogram zeroes bin 0 of the black channel before copying it out, so the one pixel with
    // black 0x2000 is all that remains there.
    EXPECT_EQ(r.Bin(4, 0), 0u);  // black at 0 is not counted
    EXPECT_EQ(r.Bin(4, 0x20), 1u);
    // The combined histogram is the bin-by-bin sum of the four ink histograms, taken after that
    // zeroing.
    for (int i = 0; i < 256; ++i)
        EXPECT_EQ(r.Bin(0, i), r.Bin(1, i) + r.Bin(2, i) + r.Bin(3, i) + r.Bin(4, i)) << i;
}

// Progress that records the step total from ProgressBegin and the steps taken, and throws
// ErrCancelled once step_ steps are reached; a step_ of 0 never cancels. open rises on begin and
// falls on end, so 0 after a run means the two were balanced.
class StopAt : public Progress {
public:
    explicit StopAt(int step) : step_(step) {}
    void ProgressBegin(int steps, const char*) override {
        total = steps;
        ++open;
    }
    void ProgressStep(int n) override {
        done += n;
        if (step_ > 0 && done >= step_) throw ErrCancelled;
    }
    void ProgressEnd() override { --open; }
    int total = -1, done = 0, open = 0;

private:
    int step_;
};

// Only tiles 1 and 2 of row 0 meet the selection's content, so progress is told 2 steps, and the
// count is the 71 x 11 pixels at x 70..140, y 10..20.
TEST_F(LayerHistogram, ProgressCoversTheTileRangeAndCancelEndsInFalse) {
    FBitmap16Bit layer(300, 130, 0);  // 5 x 3 tiles
    Fill(layer, 0x9000);
    FBitmap16Bit selection(300, 130, 0);
    FillRect(selection, 70, 10, 140, 20, 0xFFFF);  // tiles 1..2 of row 0
    Array<FBitmap*> list;
    list.Add(&selection);
    StopAt counting(0);
    const Result limited = Run(layer, false, &list, 0, &counting);
    EXPECT_EQ(counting.total, 2);
    EXPECT_EQ(counting.open, 0);
    EXPECT_EQ(limited.samples, 71 * 11);

    StopAt stop(4);
    // Without masks all 5 x 3 = 15 tiles are in range; the fourth step throws, Histogram catches
    // it, zeroes the counts and answers false with no samples, and open returns to 0, so the
    // progress was still ended.
    const Result r = Run(layer, true, nullptr, 0, &stop);
    EXPECT_EQ(stop.total, 15);
    EXPECT_EQ(stop.open, 0);
    EXPECT_FALSE(r.any);
    EXPECT_EQ(r.samples, 0);
    EXPECT_EQ(r.Sum(0) + r.Sum(1), 0u);
}

}  // namespace
}  // namespace VQ
