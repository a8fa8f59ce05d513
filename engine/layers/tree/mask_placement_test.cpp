// A mask away from its layer's origin: every road into and out of a layer's
// mask must find the mask sample of layer point p at p - the mask's offset.

#include "engine/layers/tree/mask_placement.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>

#include "engine/core/transfer_params.h"
#include "engine/layers/testing/tiled_layer_test.h"
#include "engine/layers/tiles/bitmap_strip_buffer.h"
#include "engine/layers/tree/fbitmap.h"
#include "engine/pixels/pix_blk.h"

namespace VQ {
namespace {

// Off the tile grid in both directions, so a tile of the layer meets four
// tiles of the mask.
const TmpPoint<int> kMaskOffset(37, 21);
// A layer point whose mask point (43, 49) lies inside the mask, and whose
// own coordinates name another mask sample.
const TmpPoint<int> kAt(80, 70);

class MaskPlacementTest : public testing_layers::TiledLayerTest {
protected:
    void SetUp() override {
        TiledLayerTest::SetUp();
        layer.reset(FBitmap::CreateNBit(200, 150, 0, 16, nullptr));
        Fill(*layer, 0x4000);
        FBitmap* m = FBitmap::CreateNBit(150, 120, 0, 16, nullptr);
        Fill(*m, 0);
        m->offset = kMaskOffset;
        layer->SetMaskLayer(m, false);
    }
    FBitmap& Mask() { return *layer->mask; }
    TmpPoint<int> Shifted() { return kAt - kMaskOffset; }
    static TmpPoint<int> TileOf(TmpPoint<int> p) { return {p.x / 64 * 64, p.y / 64 * 64}; }

    std::unique_ptr<FBitmap> layer;
};

TEST_F(MaskPlacementTest, MapsALayerPointByTheMasksOffset) {
    EXPECT_EQ(MaskPoint(Mask(), kAt), TmpPoint<int>(43, 49));
    EXPECT_EQ(MaskRect(Mask(), TmpRect<int>(40, 30, 103, 93)), TmpRect<int>(3, 9, 66, 72));
}

// Each reader sees the one full mask sample at kAt and nothing at the
// unshifted point.
TEST_F(MaskPlacementTest, ReadersFindTheMaskSampleAtTheShiftedPoint) {
    struct Case {
        const char* name;
        std::function<std::uint16_t(FBitmap&, TmpPoint<int>)> read;
    };
    const Case cases[] = {
        {"GetMaskValue", [](FBitmap& l, TmpPoint<int> p) { return l.GetMaskValue(p); }},
        {"GetMask2x2",
         [](FBitmap& l, TmpPoint<int> p) {
             std::uint16_t four[4] = {};
             l.GetMask2x2(p, four);
             return four[0];
         }},
        {"GetMaskRow",
         [](FBitmap& l, TmpPoint<int> p) {
             std::uint16_t one = 0xABCD;
             l.GetMaskRow(p, 1, &one);
             return one;
         }},
        {"alpha tile",
         [](FBitmap& l, TmpPoint<int> p) {
             PixBlk16 alpha(0);
             l.GetAlphaTile(alpha, TileOf(p), FBitmap::kAlphaOwn);
             return alpha.GetPixel(p.x % 64, p.y % 64);
         }},
        {"subtree composite",
         [](FBitmap& l, TmpPoint<int> p) {
             PixBlk16Planes planes;
             PixBlk16 alpha(0);
             l.CompositeTile(planes, alpha, TileOf(p), false);
             return alpha.GetPixel(p.x % 64, p.y % 64);
         }},
        {"band buffer load",
         [](FBitmap& l, TmpPoint<int> p) {
             BitmapStripBuffer band(&l, BitmapStripBuffer::kModeRead, 16, ColorModeGray, true);
             band.Load(0, p.y);
             return band.Row16(0, p.y % 64)[p.x];
         }},
        {"composed as a source",
         [](FBitmap& l, TmpPoint<int> p) {
             std::unique_ptr<FBitmap> dest(FBitmap::CreateNBit(l.width, l.height, 0, 16, nullptr));
             ChannelValues black;
             black.SetSingle(0);
             dest->Fill(black, false);
             Fill(l, 0xFFFF);
             dest->ComposeFrom(TransferParams(TransferParams::kBlendNormal), &l, false);
             return dest->GetValueRaw(p);
         }},
    };
    Mask().SetValueRaw(Shifted(), 0xFFFF, false);
    for (const Case& c : cases) {
        EXPECT_EQ(c.read(*layer, kAt), 0xFFFF) << c.name;
        EXPECT_EQ(c.read(*layer, Shifted()), 0) << c.name;
    }
}

// Each writer puts a full sample at kAt into the mask, found at the shifted
// point, and leaves the unshifted one alone.
TEST_F(MaskPlacementTest, WritersPutTheMaskSampleAtTheShiftedPoint) {
    struct Case {
        const char* name;
        std::function<void(FBitmap&, TmpPoint<int>)> write;
    };
    const Case cases[] = {
        {"SetMaskValue", [](FBitmap& l, TmpPoint<int> p) { l.SetMaskValue(p, 0xFFFF, true); }},
        {"PutMaskRow",
         [](FBitmap& l, TmpPoint<int> p) {
             const std::uint16_t one = 0xFFFF;
             l.PutMaskRow(p, 1, &one, true);
         }},
        {"mask fill",
         [](FBitmap& l, TmpPoint<int> p) {
             TmpPolygon<float> square;
             for (TmpPoint<float> q : {TmpPoint<float>(p.x - 2.0f, p.y - 2.0f), TmpPoint<float>(p.x + 3.0f, p.y - 2.0f),
                                       TmpPoint<float>(p.x + 3.0f, p.y + 3.0f), TmpPoint<float>(p.x - 2.0f, p.y + 3.0f)})
                 square.Add(q);
             ChannelValues white;
             white.SetSingle(0xFFFF);
             l.FillPolygon(square, white, 0xFFFF, true, 0);
         }},
        {"band buffer flush",
         [](FBitmap& l, TmpPoint<int> p) {
             BitmapStripBuffer band(&l, BitmapStripBuffer::kModeWrite, 16, ColorModeGray, true);
             band.Load(0, p.y);
             band.Row16(0, p.y % 64)[p.x] = 0xFFFF;
             band.Flush();
         }},
        {"composed into",
         [](FBitmap& l, TmpPoint<int> p) {
             std::unique_ptr<FBitmap> dot(FBitmap::CreateNBit(1, 1, 0, 16, nullptr));
             Fill(*dot, 0x8000);
             dot->offset = p;
             l.ComposeFrom(TransferParams(TransferParams::kBlendNormal), dot.get(), true);
         }},
    };
    for (const Case& c : cases) {
        Fill(Mask(), 0);
        c.write(*layer, kAt);
        EXPECT_EQ(Mask().GetValueRaw(Shifted()), 0xFFFF) << c.name;
        EXPECT_EQ(Mask().GetValueRaw(kAt), 0) << c.name;
    }
}

// Erasing one clipped pixel reads the mask where it writes it: only the
// shifted sample goes.
TEST_F(MaskPlacementTest, ErasingThroughTheMaskClearsTheShiftedSample) {
    Fill(Mask(), 0xFFFF);
    std::unique_ptr<FBitmap> dot(FBitmap::CreateNBit(1, 1, 0, 16, nullptr));
    Fill(*dot, 0xFFFF);
    dot->offset = kAt;
    const TmpRect<int> clip(kAt.x, kAt.y, kAt.x, kAt.y);
    layer->Compose(TransferParams(TransferParams::kBlendErase), dot.get(), Array<FBitmap*>(), true, true, 0, &clip,
                   nullptr);
    EXPECT_EQ(Mask().GetValueRaw(Shifted()), 0);
    EXPECT_EQ(Mask().GetValueRaw(Shifted() + TmpPoint<int>(1, 0)), 0xFFFF);
    EXPECT_EQ(Mask().GetValueRaw(kAt), 0xFFFF);
}

}  // namespace
}  // namespace VQ
