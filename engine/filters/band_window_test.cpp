// A band moving down a tall layer: kernels that read rows above and below
// their own see the layer's rows there, however often the band has moved.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>

#include "engine/filters/filter_buff.h"
#include "engine/filters/filter_dot.h"
#include "engine/layers/testing/tiled_layer_test.h"
#include "engine/layers/tree/fbitmap_root.h"
#include "engine/tools/testing/host_engine.h"

namespace VQ {
namespace band_window_test {

using testing_tools::HostEngine;

// Each row becomes (above + 2 * itself + below) / 4, the rows `reach` away.
class VerticalMix : public FilterBuff {
public:
    void GetMargins(std::int32_t* t, std::int32_t* b, std::int32_t* l, std::int32_t* r, std::int32_t* step,
                    std::int32_t* kind) override {
        *t = *b = reach;
        *l = *r = 0;
        *step = rowStep;
        *kind = 1;
    }
    bool SkipsTransparent() override { return false; }
    bool ProcessBand(Pinsel*, const TmpRect<int>*, int s, int width, const TmpPoint<int>*, std::uint16_t*,
                     int channels, std::uint16_t** in, std::uint16_t*, std::uint16_t** out, std::uint16_t*,
                     std::uint8_t*) override {
        // `s` is the distance in samples from one row to the next, so `d` steps `reach` rows.
        // `in[c][x - d]` is the same column `reach` rows up and `in[c][x + d]` is `reach` rows
        // down. With reach 130 that is two tiles away, which the band must supply even after it
        // has moved many times.
        const std::ptrdiff_t d = static_cast<std::ptrdiff_t>(reach) * s;
        for (int c = 0; c < channels; ++c)
            for (int x = 0; x < width; ++x)
                out[c][x] = static_cast<std::uint16_t>((in[c][x - d] + 2 * in[c][x] + in[c][x + d]) / 4);
        return true;
    }
    int reach = 1;
    int rowStep = 1;
};

// Rows get different values, so a row read from the wrong place shows up as a mismatch. Large
// products wrap in the uint16 cast, and the expected values go through the same cast.
std::uint16_t Pattern(int x, int y) { return static_cast<std::uint16_t>(x * 131 + y * 977 + (x * y) % 251); }

class BandWindowTest : public testing_layers::TiledLayerTest {
protected:
    void SetUp() override {
        TiledLayerTest::SetUp();
        InstallEngineFilters();
    }
};

TEST_F(BandWindowTest, RowsAboveAndBelowStayTheLayersOverManyBands) {
    struct Case {
        int reach, rowStep, width, height;
    };
    // One-tile and two-tile reaches, a row step, heights of many bands.
    const Case cases[] = {{1, 1, 64, 1400}, {70, 1, 100, 1300}, {1, 3, 64, 900}, {130, 2, 64, 1700}};
    // Each case builds its own root, layer, engine and mask, so nothing carries over from one case
    // to the next.
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << "reach " << k.reach << " step " << k.rowStep << " height " << k.height);
        FBitmapRoot root{k.width, k.height};
        FBitmap* layer = FBitmap::CreateNBit(k.width, k.height, 0, 16, nullptr);
        root.AddChild(layer, false);
        for (int y = 0; y < k.height; ++y)
            for (int x = 0; x < k.width; ++x) layer->SetValueRaw({x, y}, Pattern(x, y), false);
        HostEngine engine;
        engine.target = engine.guideLayer = layer;
        // The area keeps every read inside the layer.
        const int top = k.reach, bottom = k.height - 1 - k.reach;
        // The mask covers rows top..bottom, so every read `reach` rows away stays inside the
        // layer. With reach 70 and height 1300, top is 70, bottom is 1229 and the mask is 1160
        // rows tall.
        std::unique_ptr<FBitmap> mask(FBitmap::CreateNBit(k.width, bottom - top + 1, 0, 16, nullptr));
        mask->Invert(false);
        // The offset puts mask row 0 on layer row `top`.
        mask->SetOffset({0, top}, false);
        Array<FBitmap*> masks{0, 4};
        masks.Add(mask.get());
        VerticalMix f;
        f.reach = k.reach;
        f.rowStep = k.rowStep;
        f.Run(&engine, masks, nullptr, nullptr);
        int wrong = 0;
        // Checking stops after five mismatches, so a broken case reports a few pixels instead of
        // thousands.
        for (int y = 0; y < k.height && wrong < 5; ++y) {
            // Only rows top, top + rowStep, top + 2 rowStep, and so on are expected to change.
            // With reach 1 and step 3 that is rows 1, 4, 7 and so on. Row 2, and every row outside
            // the mask, must keep its Pattern value.
            const bool mixed = y >= top && y <= bottom && (y - top) % k.rowStep == 0;
            for (int x = 0; x < k.width && wrong < 5; ++x) {
                const std::uint16_t want =
                    mixed ? static_cast<std::uint16_t>(
                                (Pattern(x, y - k.reach) + 2 * Pattern(x, y) + Pattern(x, y + k.reach)) / 4)
                          : Pattern(x, y);
                const std::uint16_t got = At(*layer, x, y);
                if (got != want) {
                    ++wrong;
                    ADD_FAILURE() << "at " << x << "," << y << ": " << got << " want " << want;
                }
            }
        }
    }
}

}  // namespace band_window_test
}  // namespace VQ
