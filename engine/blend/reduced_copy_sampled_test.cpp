// The point-sampled reduction that reads only the picked pixels gives the
// copy that compositing every source tile whole and then picking gives, for
// every layer kind a tree holds (the kinds it does not serve take the tile
// path inside it).
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <string>

#include "engine/blend/reduced_copy.h"
#include "engine/blend/testing/reduced_copy_compare.h"
#include "engine/layers/testing/tiled_layer_test.h"
#include "engine/layers/tree/fbitmap.h"
#include "engine/layers/tree/fbitmap_group.h"
#include "engine/layers/tree/fbitmap_index.h"
#include "engine/layers/tree/fbitmap_multi_plane.h"

namespace VQ {
namespace reduced_copy_sampled_test {

// Neither side is a multiple of 64, so the last column and row of the 64-pixel grid that the
// regions refer to are only partly filled.
constexpr int kW = 300, kH = 260;

class SampledReductionTest : public testing_layers::TiledLayerTest {
protected:
    // Noise in the lower right, flat elsewhere, a ramp along the top rows:
    // uniform groups, uniform blocks and blocks with storage.
    static void Paint(FBitmap& l, std::uint32_t seed, int bits) {
        // A fixed seed makes each layer repeatable. The first draw sets the flat value, and later
        // draws are used only for noise pixels, in scan order.
        std::mt19937 rng(seed);
        const std::uint16_t flat = static_cast<std::uint16_t>(rng());
        // After the fill, only pixels that differ from the flat value are written, so the flat
        // area keeps whatever representation the fill gave it.
        Fill(l, flat);
        for (int y = 0; y < l.height; ++y) {
            for (int x = 0; x < l.width; ++x) {
                std::uint16_t v = flat;
                // The largest ramp value is 299 * 200 + 19 = 59819, which still fits in 16 bits.
                if (y < 20) v = static_cast<std::uint16_t>(x * 200 + y);
                if (x > 120 && y > 90) v = static_cast<std::uint16_t>(rng());
                // At 1 bit every value, the flat one included, becomes 0 or 0xFFFF by bit 8
                // (0x0100 gives 0xFFFF, 0x00FF gives 0). Unless the flat value is already one of
                // these, the flat area is written pixel by pixel too.
                if (bits == 1) v = (v & 0x100) ? 0xFFFF : 0;
                if (v != flat) l.SetValueRaw({x, y}, v, false);
            }
        }
    }
    static std::unique_ptr<FBitmap> Gray(int bits, std::uint32_t seed) {
        std::unique_ptr<FBitmap> l(FBitmap::CreateNBit(kW, kH, 0, bits, nullptr));
        Paint(*l, seed, bits);
        return l;
    }
    // A bare pointer for calls that take a FBitmap*, such as a mask, companion or child. Nothing
    // here deletes it.
    static FBitmap* GrayRaw(int bits, std::uint32_t seed, int w = kW, int h = kH) {
        FBitmap* l = FBitmap::CreateNBit(w, h, 0, bits, nullptr);
        Paint(*l, seed, bits);
        return l;
    }

    // For each of the 4 regions and 6 factors (24 pairs in all), the two renders differ only in
    // their last argument, and their copies must match.
    static void ExpectSameOverFactorsAndRegions(FBitmap& layer, const std::string& kind) {
        const TmpRect<int> regions[] = {
            TmpRect<int>(0, 0, layer.width - 1, layer.height - 1),  // on the grid
            TmpRect<int>(64, 128, 299, 259),                         // on the grid, not at the origin
            TmpRect<int>(13, 7, 290, 251),                           // off the grid
            TmpRect<int>(-21, -5, 310, 270),                         // beyond the layer's edges
        };
        // 2 and 16 are powers of two; 3, 5 and 70 are not. 64 and 70 make a block at least one
        // grid tile wide.
        const int factors[] = {2, 3, 5, 16, 64, 70};
        for (const TmpRect<int>& r : regions) {
            for (int f : factors) {
                // The region's top-left corner is in the label so that a failing pair can be told
                // apart from the others.
                const std::string what = kind + " factor " + std::to_string(f) + " region " + std::to_string(r.x1) +
                                         "," + std::to_string(r.y1);
                std::unique_ptr<FBitmap> fast(RenderReducedRGBByTiles(layer, f, &r, true, true));
                std::unique_ptr<FBitmap> whole(RenderReducedRGBByTiles(layer, f, &r, true, false));
                testing::ExpectSameReducedCopy(fast.get(), whole.get(), what);
            }
        }
    }
};

TEST_F(SampledReductionTest, LeafGrayLayersOfEveryDepthAndAlpha) {
    struct Case {
        const char* what;
        std::function<std::unique_ptr<FBitmap>()> make;
    };
    const Case cases[] = {
        {"gray 8", [] { return Gray(8, 1); }},
        {"gray 16", [] { return Gray(16, 2); }},
        {"gray 1", [] { return Gray(1, 3); }},
        {"gray 8, packed blocks",
         [] {
             std::unique_ptr<FBitmap> l = Gray(8, 4);
             l->Compress();
             return l;
         }},
        {"gray 16, packed blocks",
         [] {
             std::unique_ptr<FBitmap> l = Gray(16, 5);
             l->Compress();
             return l;
         }},
        {"gray 8 under a mask",
         [] {
             std::unique_ptr<FBitmap> l = Gray(8, 6);
             // The mask uses a different seed, so its noise does not line up with the pixels it
             // covers.
             l->SetMaskLayer(GrayRaw(8, 7), false);
             return l;
         }},
        {"gray 16 under a companion and an opacity",
         [] {
             std::unique_ptr<FBitmap> l = Gray(16, 8);
             // The companion is 200 x 180, smaller than the layer, so part of the layer lies
             // beyond it.
             l->SetCompanion(GrayRaw(8, 9, 200, 180), false);
             l->opacity = 0x9000;
             return l;
         }},
        {"gray 8 with a hidden mask, half opaque",
         [] {
             std::unique_ptr<FBitmap> l = Gray(8, 10);
             l->SetMaskLayer(GrayRaw(8, 11), false);
             // The mask still exists but is not visible, which is a different case from having no
             // mask.
             l->mask->visible = false;
             l->opacity = 0x7FFF;
             return l;
         }},
        {"gray 8, transparent",
         [] {
             std::unique_ptr<FBitmap> l = Gray(8, 12);
             // At opacity 0 nothing shows, and both renders must still agree on that empty copy.
             l->opacity = 0;
             return l;
         }},
    };
    for (const Case& c : cases) {
        std::unique_ptr<FBitmap> layer = c.make();
        ExpectSameOverFactorsAndRegions(*layer, c.what);
    }
}

TEST_F(SampledReductionTest, LeafRgbLayers) {
    for (int bits : {8, 16}) {
        std::unique_ptr<FBitmap> rgb(new FBitmapRGB(kW, kH, 0, bits, true));
        // Seeds 20, 21 and 22 give each plane its own noise and flat value.
        for (int k = 0; k < 3; ++k) Paint(*rgb->GetPlane(k), 20 + k, bits);
        ExpectSameOverFactorsAndRegions(*rgb, "rgb " + std::to_string(bits));
        // The same layer is reused, so the mask and the packed plane 1 carry on into the
        // moved-plane and hidden-plane cases below.
        rgb->SetMaskLayer(GrayRaw(8, 24), false);
        rgb->GetPlane(1)->Compress();
        ExpectSameOverFactorsAndRegions(*rgb, "rgb under a mask, one plane packed " + std::to_string(bits));
        // A plane moved or hidden: the tile path.
        rgb->GetPlane(2)->offset = TmpPoint<int>(5, 3);
        ExpectSameOverFactorsAndRegions(*rgb, "rgb, plane moved " + std::to_string(bits));
        // The offset is reset before plane 0 is hidden, so that each case changes one thing.
        rgb->GetPlane(2)->offset = TmpPoint<int>(0, 0);
        rgb->GetPlane(0)->visible = false;
        ExpectSameOverFactorsAndRegions(*rgb, "rgb, plane hidden " + std::to_string(bits));
    }
}

TEST_F(SampledReductionTest, OtherKindsKeepTheTilePath) {
    // An index layer.
    std::unique_ptr<FBitmap> index(new FBitmapIndex(kW, kH, 0));
    Paint(*index, 25, 8);
    ExpectSameOverFactorsAndRegions(*index, "index");

    // A group of a gray layer and a multiplied, shifted 16-bit one over it.
    FBitmapGroup group(kW, kH, 0);
    group.AddChild(GrayRaw(8, 30), false);
    // The 180 x 150 top layer, moved to (37, 51), covers 37..216 by 51..200. Part of the group is
    // under it and part is not.
    FBitmap* top = GrayRaw(16, 31, 180, 150);
    top->offset = TmpPoint<int>(37, 51);
    top->blendType = 2;  // multiply
    group.AddChild(top, false);
    ExpectSameOverFactorsAndRegions(group, "group");
}

}  // namespace reduced_copy_sampled_test
}  // namespace VQ
