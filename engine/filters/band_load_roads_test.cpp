// A band that moves down into slack rows (used up and copied back, or as
// many as it affords) and a band that copies its rows up at every move give
// the same layer, mask and alpha bytes: over a selection, a layer mask with
// opaque, transparent and partly transparent tiles, with a fill, and under a
// kernel that scribbles on every buffer it is handed.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/parallel_pieces.h"
#include "engine/filters/filter_buff.h"
#include "engine/filters/filter_dot.h"
#include "engine/filters/testing/compose_once.h"
#include "engine/filters/testing/filter_label.h"
#include "engine/filters/testing/pixel_samples.h"
#include "engine/layers/testing/tiled_layer_test.h"
#include "engine/layers/tree/fbitmap_multi_plane.h"
#include "engine/layers/tree/fbitmap_root.h"
#include "engine/tools/testing/host_engine.h"

namespace VQ {
namespace band_load_roads_test {

using testing_filters::PixelSamples;
using testing_tools::HostEngine;

constexpr int kWidth = 100;
constexpr int kHeight = 460;

// Reads rows above and below and every buffer it is given, writes its own
// output row and one further down (as strokes reaching past their row do),
// then scribbles on the input, mask and alpha samples of its row: a band
// that moves on must load those rows afresh.
class Scribbler : public FilterBuff {
public:
    void GetMargins(std::int32_t* t, std::int32_t* b, std::int32_t* l, std::int32_t* r, std::int32_t* step,
                    std::int32_t* kind) override {
        *t = top;
        *b = bottom;
        *l = *r = 2;
        *step = rowStep;
        *kind = 1;
    }
    bool GetFillColor(FBitmap*, FBitmap*, FColor& out, std::uint16_t* alpha) override {
        if (!fills) return false;
        out = FColor(WRGBColor(0x1234, 0xFEDC, 0x8001));
        if (alpha) *alpha = 0xC000;
        return true;
    }
    bool SkipsTransparent() override { return false; }
    bool ProcessBand(Pinsel*, const TmpRect<int>*, int s, int width, const TmpPoint<int>*, std::uint16_t* mask,
                     int channels, std::uint16_t** in, std::uint16_t* inAlpha, std::uint16_t** out,
                     std::uint16_t* outAlpha, std::uint8_t* columns) override {
        const std::ptrdiff_t up = static_cast<std::ptrdiff_t>(top) * s, down = static_cast<std::ptrdiff_t>(bottom) * s;
        const std::ptrdiff_t below = static_cast<std::ptrdiff_t>(std::min(bottom, 3)) * s;
        for (int x = 0; x < width; ++x) {
            const unsigned weight = (mask[x] >> 4) + (inAlpha[x - up] >> 6) + (mask[x + down] >> 8) + columns[x];
            for (int c = 0; c < channels; ++c) {
                out[c][x] = static_cast<std::uint16_t>(in[c][x - up] / 2 + in[c][x + down] / 4 + out[c][x] / 8 +
                                                       weight + in[c][x - 2]);
                out[c][x + below] = static_cast<std::uint16_t>(out[c][x + below] ^ 0x0101);
            }
            outAlpha[x] = static_cast<std::uint16_t>(inAlpha[x] / 2 + outAlpha[x] / 2 + inAlpha[x + down] / 8);
        }
        // One sample of each: a row of a uniform block that is off by one
        // sample must still be written again.
        if (!scribbles) return true;
        const int at = (width - 1) / 2;
        if (scribblesMask) mask[at] ^= 0x00F0;
        inAlpha[at] ^= 0x0F00;
        for (int c = 0; c < channels; ++c) in[c][at] ^= 0x5555;
        return true;
    }
    int top = 1, bottom = 1, rowStep = 1;
    bool fills = false;
    bool scribbles = true, scribblesMask = true;
};

// Flat stretches (uniform blocks) beside detail.
void Paint(FBitmap& layer) {
    ChannelValues v;
    v.count = layer.GetChannelCount();
    for (int y = 0; y < layer.height; ++y)
        for (int x = 0; x < layer.width; ++x) {
            for (int c = 0; c < v.count; ++c)
                v.values[c] = (y / 64 + x / 64) % 2 == 0 ? static_cast<std::uint16_t>(0x2000 * (c + 1))
                                                         : static_cast<std::uint16_t>((x * 211 + y * 97 + c * 4099) * 7);
            layer.SetPixelRaw({x, y}, v, false);
        }
}

using Label = testing_filters::RgbLabel<HostEngine>;

enum LabelKind { kPlain, kSelection, kLayerMask };

std::unique_ptr<Label> MakeLabel(LabelKind kind) {
    FBitmap* mask = nullptr;
    if (kind == kLayerMask) {
        // Opaque, transparent and partly transparent tiles.
        mask = FBitmap::CreateNBit(kWidth, kHeight, 0, 16, nullptr);
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                const int band = (y / 64) % 3;
                mask->SetValueRaw({x, y}, band == 0 ? 0xFFFF : band == 1 ? 0 : static_cast<std::uint16_t>(x * 600),
                                  false);
            }
    }
    auto l = testing_filters::MakeRgbLabel<HostEngine>(kWidth, kHeight, mask);
    Paint(*l->layer);
    if (kind == kSelection) {
        // A soft selection that leaves the band's edges and some tile rows out.
        l->selection.reset(FBitmap::CreateNBit(kWidth, kHeight, 0, 16, nullptr));
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                if (x > 5 && y > 30 && y < kHeight - 20 && (y / 64) % 4 != 2)
                    l->selection->SetValueRaw({x, y}, static_cast<std::uint16_t>(0xFFFF - x * 300), false);
    }
    return l;
}

void RunFilter(Label& l, Filter& filter) {
    EXPECT_TRUE(testing_filters::ComposeOnce(filter, l.root.get(), l.engine, l.selection.get()));
    l.engine.groups.clear();
}

class BandLoadRoadsTest : public testing_filters::EngineFiltersTest {
protected:
    void SetUp() override {
        EngineFiltersTest::SetUp();
        SetParallelThreads(1);
    }
};

TEST_F(BandLoadRoadsTest, SlackAndCopiedBandsWriteTheSameBytes) {
    struct Case {
        const char* name;
        LabelKind kind;
        int top, bottom, rowStep;
        bool fills;
    };
    const Case cases[] = {
        {"plain, one margin row each side", kPlain, 1, 1, 1, false},
        {"plain, reach past the layer's edges", kPlain, 3, 3, 1, false},
        {"selection, fill", kSelection, 1, 1, 1, true},
        {"layer mask, tall reach above", kLayerMask, 70, 2, 1, false},
        {"layer mask, fill", kLayerMask, 1, 1, 3, true},
        // Two buffer rows; steps past a tile row move the band by two rows.
        {"two rows, band moves two tile rows", kPlain, 0, 40, 100, false},
        {"four rows, band moves one or two tile rows", kLayerMask, 0, 130, 100, false},
        {"selection, step of whole tile rows", kSelection, 0, 64, 64, true},
    };
    // Copying at every move; two slack rows, used up and copied back on a
    // tall layer; as many as the band affords.
    const int limits[] = {0, 2, -1};
    bool slackSeen = false;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        std::vector<std::uint16_t> bytes[3];
        for (int road = 0; road < 3; ++road) {
            auto l = MakeLabel(k.kind);
            Scribbler f;
            f.top = k.top;
            f.bottom = k.bottom;
            f.rowStep = k.rowStep;
            f.fills = k.fills;
            f.slackLimit = limits[road];
            RunFilter(*l, f);
            if (road == 0) {
                EXPECT_FALSE(f.slackUsed);
            }
            slackSeen = slackSeen || f.slackUsed;
            bytes[road] = PixelSamples(*l->layer);
        }
        for (int road = 1; road < 3; ++road) {
            SCOPED_TRACE(testing::Message() << "slack limit " << limits[road]);
            ASSERT_EQ(bytes[road].size(), bytes[0].size());
            std::size_t differ = 0;
            for (std::size_t i = 0; i < bytes[0].size(); ++i) differ += bytes[road][i] != bytes[0][i];
            EXPECT_EQ(differ, 0u);
        }
        // The kernel did change the layer.
        EXPECT_NE(bytes[0], PixelSamples(*MakeLabel(k.kind)->layer));
    }
    EXPECT_TRUE(slackSeen);
}

// A kernel that reads no row above its own never sees what it scribbled on
// rows it has done, unless a row is left as it was when the band moves on:
// with and without the scribbles the layer comes out the same, on both
// roads. (The mask stays clean: the write-back reads it.)
TEST_F(BandLoadRoadsTest, RowsScribbledOnAreLoadedAgain) {
    struct Case {
        const char* name;
        LabelKind kind;
        int bottom, rowStep;
    };
    const Case cases[] = {
        {"plain, uniform alpha", kPlain, 1, 1},
        {"layer mask, step 3", kLayerMask, 40, 3},
        {"selection, two tile rows below", kSelection, 100, 1},
    };
    for (const Case& k : cases) {
        for (int road = 0; road < 2; ++road) {
            SCOPED_TRACE(testing::Message() << k.name << (road == 0 ? ", two slack rows" : ", copied"));
            std::vector<std::uint16_t> bytes[2];
            for (int scribbles = 0; scribbles < 2; ++scribbles) {
                auto l = MakeLabel(k.kind);
                Scribbler f;
                f.top = 0;
                f.bottom = k.bottom;
                f.rowStep = k.rowStep;
                f.scribbles = scribbles == 1;
                f.scribblesMask = false;
                f.slackLimit = road == 0 ? 2 : 0;
                RunFilter(*l, f);
                bytes[scribbles] = PixelSamples(*l->layer);
            }
            EXPECT_TRUE(bytes[0] == bytes[1]);
        }
    }
}

}  // namespace band_load_roads_test
}  // namespace VQ
