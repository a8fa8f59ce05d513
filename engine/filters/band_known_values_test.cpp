// A kernel that reads and writes only its colour channels may say so: the
// band then lays no alphas and no mask of one value, and the write-back
// takes such a mask or output alpha as its value. The layer, mask and alpha
// bytes come out as when every block is laid and read,
// over a selection, a layer mask with opaque, transparent and partly
// transparent tiles, with and without a fill, with and without slack rows.

#include <gtest/gtest.h>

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
namespace band_known_values_test {

using testing_filters::PixelSamples;
using testing_tools::HostEngine;

constexpr int kWidth = 150;
constexpr int kHeight = 330;

// Writes the colour channels of its row and rows further down from the
// input and output channels, and touches nothing else.
class ChannelWriter : public FilterBuff {
public:
    void GetMargins(std::int32_t* t, std::int32_t* b, std::int32_t* l, std::int32_t* r, std::int32_t* step,
                    std::int32_t* kind) override {
        *t = 2;
        *b = bottom;
        *l = *r = 3;
        *step = rowStep;
        *kind = 1;
    }
    bool GetFillColor(FBitmap*, FBitmap*, FColor& out, std::uint16_t* alpha) override {
        if (!fills) return false;
        out = FColor(WRGBColor(0xFFFF, 0x8000, 0x0101));
        if (alpha) *alpha = 0xFFFF;
        return true;
    }
    bool SkipsTransparent() override { return false; }
    bool UsesChannelsOnly() override { return channelsOnly; }
    bool ProcessBand(Pinsel*, const TmpRect<int>*, int s, int width, const TmpPoint<int>*, std::uint16_t*,
                     int channels, std::uint16_t** in, std::uint16_t*, std::uint16_t** out, std::uint16_t*,
                     std::uint8_t*) override {
        const std::ptrdiff_t down = static_cast<std::ptrdiff_t>(bottom) * s;
        for (int x = 0; x < width; ++x) {
            if ((x + ++calls) % 5 == 0) continue;  // some pixels keep what was loaded
            for (int c = 0; c < channels; ++c) {
                out[c][x] = static_cast<std::uint16_t>(in[c][x - 2 * s] / 2 + (in[(c + 1) % channels][x + s] >> 3) +
                                                       (out[c][x] >> 4) + c * 77);
                out[c][x + down] = static_cast<std::uint16_t>(out[c][x + down] ^ 0x0F0F);
            }
        }
        return true;
    }
    int bottom = 1, rowStep = 1;
    bool fills = false, channelsOnly = false;
    int calls = 0;
};

using Label = testing_filters::RgbLabel<HostEngine>;

enum LabelKind { kPlain, kSelection, kLayerMask };

std::unique_ptr<Label> MakeLabel(LabelKind kind) {
    FBitmap* mask = nullptr;
    if (kind == kLayerMask) {
        mask = FBitmap::CreateNBit(kWidth, kHeight, 0, 16, nullptr);
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                const int band = (y / 64 + x / 64) % 3;
                mask->SetValueRaw({x, y}, band == 0 ? 0xFFFF : band == 1 ? 0 : static_cast<std::uint16_t>(x * 400),
                                  false);
            }
    }
    auto l = testing_filters::MakeRgbLabel<HostEngine>(kWidth, kHeight, mask);
    ChannelValues v;
    v.count = l->layer->GetChannelCount();
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            for (int c = 0; c < v.count; ++c)
                v.values[c] = (y / 64 + x / 64) % 2 == 0 ? static_cast<std::uint16_t>(0x3000 * (c + 1))
                                                         : static_cast<std::uint16_t>((x * 211 + y * 97 + c * 4099) * 7);
            l->layer->SetPixelRaw({x, y}, v, false);
        }
    if (kind == kSelection) {
        // Soft and hard edges, whole tiles in and out.
        l->selection.reset(FBitmap::CreateNBit(kWidth, kHeight, 0, 16, nullptr));
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                if (x > 7 && y > 20 && (y / 64) % 3 != 1)
                    l->selection->SetValueRaw({x, y}, x < 64 ? 0xFFFF : static_cast<std::uint16_t>(0xFFFF - x * 200), false);
    }
    return l;
}

class BandKnownValuesTest : public testing_filters::EngineFiltersTest {
protected:
    void SetUp() override {
        EngineFiltersTest::SetUp();
        SetParallelThreads(1);
    }
};

TEST_F(BandKnownValuesTest, UnlaidMasksAndAlphasWriteTheBytesOfLaidOnes) {
    struct Case {
        const char* name;
        LabelKind kind;
        int bottom, rowStep;
        bool fills;
    };
    const Case cases[] = {
        {"plain", kPlain, 1, 1, false},
        {"plain, fill, strokes far down", kPlain, 70, 5, true},
        {"selection", kSelection, 2, 1, false},
        {"selection, fill", kSelection, 40, 3, true},
        {"layer mask", kLayerMask, 1, 2, false},
        {"layer mask, fill", kLayerMask, 130, 64, true},
    };
    for (const Case& k : cases) {
        for (const int slack : {0, -1}) {
            SCOPED_TRACE(::testing::Message() << k.name << ", slack limit " << slack);
            std::vector<std::uint16_t> bytes[2];
            for (int known = 0; known < 2; ++known) {
                auto l = MakeLabel(k.kind);
                ChannelWriter f;
                f.bottom = k.bottom;
                f.rowStep = k.rowStep;
                f.fills = k.fills;
                f.channelsOnly = known == 1;
                f.slackLimit = slack;
                EXPECT_TRUE(testing_filters::ComposeOnce(f, l->root.get(), l->engine, l->selection.get()));
                l->engine.groups.clear();
                bytes[known] = PixelSamples(*l->layer);
            }
            EXPECT_TRUE(bytes[0] == bytes[1]);
            EXPECT_NE(bytes[0], PixelSamples(*MakeLabel(k.kind)->layer));
        }
    }
}

}  // namespace band_known_values_test
}  // namespace VQ
