// The two mirror passes of a flip, called by themselves.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>

#include "engine/layers/testing/tiled_layer_test.h"
#include "engine/layers/tiles/tiled_bitmap.h"
#include "engine/layers/tree/fbitmap.h"
#include "engine/layers/tree/fbitmap_multi_plane.h"

namespace VQ {
namespace flip_tile_passes_test {

std::uint16_t Value(int x, int y) { return static_cast<std::uint16_t>(x * 131 + y * 7 + 1); }
std::uint16_t MaskValue(int x, int y) { return static_cast<std::uint16_t>(((x * 3 + y * 5) % 255 + 1) * 257); }

class FlipTilePasses : public testing_layers::TiledLayerTest {};

// 100 x 70 crosses tile edges both ways; the mask goes along with the
// channels. Horizontal then vertical is the half turn Flip makes of both.
TEST_F(FlipTilePasses, EachPassMirrorsOneWayAndBothMakeTheHalfTurn) {
    const int w = 100, h = 70;
    struct Case {
        bool horizontal, vertical;
    };
    for (const Case c : {Case{true, false}, Case{false, true}, Case{true, true}}) {
        SCOPED_TRACE(testing::Message() << "horizontal " << c.horizontal << ", vertical " << c.vertical);
        FBitmap16Bit layer(w, h, 1);
        layer.SetMaskLayer(new FBitmap8Bit(w, h, 1), false);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                layer.SetValueRaw({x, y}, Value(x, y), false);
                layer.mask->SetValueRaw({x, y}, MaskValue(x, y), false);
            }
        if (c.horizontal) layer.FlipTilesHorizontal(true);
        if (c.vertical) layer.FlipTilesVertical(true);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const TmpPoint<int> to(c.horizontal ? w - 1 - x : x, c.vertical ? h - 1 - y : y);
                ASSERT_EQ(layer.GetValueRaw(to), Value(x, y)) << x << ", " << y;
                ASSERT_EQ(layer.mask->GetValueRaw(to), MaskValue(x, y)) << x << ", " << y;
            }
    }
}

}  // namespace flip_tile_passes_test
}  // namespace VQ
