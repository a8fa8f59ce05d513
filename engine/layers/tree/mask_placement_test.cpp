// A mask away from its layer's origin: every road into and out of a layer's
// mask must find the mask sample of layer point p at p - the mask's offset.

#include "engine/layers/tree/mask_placement.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

#include "engine/blend/reduced_layer_tile.h"
#include "engine/core/transfer_params.h"
#include "engine/layers/geometry/document_operations.h"
#include "engine/layers/geometry/layer_resize.h"
#include "engine/layers/undo/undo_records.h"
#include "engine/layers/testing/tiled_layer_test.h"
#include "engine/layers/tiles/bitmap_strip_buffer.h"
#include "engine/layers/tree/fbitmap.h"
#include "engine/pixels/pix_blk.h"

namespace VQ {
namespace mask_placement_test {

// Off the tile grid in both directions, so a tile of the layer meets four
// tiles of the mask.
const TmpPoint<int> kMaskOffset(37, 21);
// A layer point whose mask point (43, 49) lies inside the mask, and whose
// own coordinates name another mask sample.
const TmpPoint<int> kAt(80, 70);

// Rebuilt by MakeLayer for each test, and again for each case of the road comparison.
class MaskPlacementTest : public testing_layers::TiledLayerTest {
protected:
    void SetUp() override {
        TiledLayerTest::SetUp();
        MakeLayer();
    }
    // A 200 by 150 layer filled with 0x4000 and a 150 by 120 mask filled with 0 at (37, 21), so
    // the mask covers layer points x 37..186 and y 21..140. m is not freed here; afterwards it is
    // reached only through layer->mask.
    void MakeLayer() {
        layer.reset(FBitmap::CreateNBit(200, 150, 0, 16, nullptr));
        Fill(*layer, 0x4000);
        FBitmap* m = FBitmap::CreateNBit(150, 120, 0, 16, nullptr);
        Fill(*m, 0);
        m->offset = kMaskOffset;
        layer->SetMaskLayer(m, false);
    }
    FBitmap& Mask() { return *layer->mask; }
    // (80, 70) - (37, 21) = (43, 49): the mask sample that belongs to layer point kAt.
    TmpPoint<int> Shifted() { return kAt - kMaskOffset; }
    // Rounds each coordinate down to a multiple of 64, for non-negative points: kAt gives tile
    // (64, 64), and (43, 49) gives tile (0, 0).
    static TmpPoint<int> TileOf(TmpPoint<int> p) { return {p.x / 64 * 64, p.y / 64 * 64}; }

    std::unique_ptr<FBitmap> layer;
};

// The rectangle's two corners both shift by the offset: (40, 30)-(103, 93) becomes (3, 9)-(66,
// 72).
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
             // Only the first of the four values is the sample at p itself.
             std::uint16_t four[4] = {};
             l.GetMask2x2(p, four);
             return four[0];
         }},
        {"GetMaskRow",
         [](FBitmap& l, TmpPoint<int> p) {
             // Preset to a value that is neither 0 nor 0xFFFF, so a row read that writes nothing
             // fails both checks.
             std::uint16_t one = 0xABCD;
             l.GetMaskRow(p, 1, &one);
             return one;
         }},
        {"alpha tile",
         [](FBitmap& l, TmpPoint<int> p) {
             // Reads the 64 by 64 alpha tile holding p; for kAt that is tile (64, 64) at index
             // (16, 6).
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
             // Row16(0, p.y % 64) indexes the loaded rows by p.y % 64 and the row by layer x.
             BitmapStripBuffer band(&l, BitmapStripBuffer::kModeRead, 16, ColorModeGray, true);
             band.Load(0, p.y);
             return band.Row16(0, p.y % 64)[p.x];
         }},
        {"composed as a source",
         [](FBitmap& l, TmpPoint<int> p) {
             // Black destination, layer filled white, normal blend: the destination ends up white
             // only where the layer's mask lets the source through.
             std::unique_ptr<FBitmap> dest(FBitmap::CreateNBit(l.width, l.height, 0, 16, nullptr));
             ChannelValues black;
             black.SetSingle(0);
             dest->Fill(black, false);
             Fill(l, 0xFFFF);
             dest->ComposeFrom(TransferParams(TransferParams::kBlendNormal), &l, false);
             return dest->GetValueRaw(p);
         }},
    };
    // Sets mask sample (43, 49), which belongs to layer point kAt. Read as a layer point, (43, 49)
    // maps to mask sample (6, 28), which is still 0, so each reader must give 0xFFFF then 0.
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
             // A square from p - 2 to p + 3 that encloses p on every side. Mask sample (80, 70)
             // belongs to layer point (117, 91), far outside the square, so it must stay 0.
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
             // A write-mode band: one sample is changed in memory, and Flush writes it back to the
             // mask.
             BitmapStripBuffer band(&l, BitmapStripBuffer::kModeWrite, 16, ColorModeGray, true);
             band.Load(0, p.y);
             band.Row16(0, p.y % 64)[p.x] = 0xFFFF;
             band.Flush();
         }},
        {"composed into",
         [](FBitmap& l, TmpPoint<int> p) {
             // A 1 by 1 dot placed at p, so the only pixel composed is the one at kAt.
             std::unique_ptr<FBitmap> dot(FBitmap::CreateNBit(1, 1, 0, 16, nullptr));
             Fill(*dot, 0x8000);
             dot->offset = p;
             l.ComposeFrom(TransferParams(TransferParams::kBlendNormal), dot.get(), true);
         }},
    };
    for (const Case& c : cases) {
        // Clears the mask before each writer, so a sample left by an earlier case cannot satisfy a
        // later one.
        Fill(Mask(), 0);
        c.write(*layer, kAt);
        EXPECT_EQ(Mask().GetValueRaw(Shifted()), 0xFFFF) << c.name;
        EXPECT_EQ(Mask().GetValueRaw(kAt), 0) << c.name;
    }
}

// Erasing one clipped pixel reads the mask where it writes it: only the
// shifted sample goes.
TEST_F(MaskPlacementTest, ErasingThroughTheMaskClearsTheShiftedSample) {
    // A full mask, and a one-pixel erase clipped to the single pixel kAt (left equals right, top
    // equals bottom). Only mask (43, 49) may go; its neighbour (44, 49) and mask (80, 70) must
    // stay full.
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

// ---- the same layer with its mask on the layer's grid -----------------------------

// What a layer shows at every point of its area: the mask sample and, where
// it is not 0, the channel sample.
std::vector<std::uint32_t> Shown(FBitmap& l) {
    // Each entry is mask << 16 | channel, with the channel dropped where the mask is 0, so two
    // layers compare equal wherever both masks hide the pixel, whatever their channels hold.
    std::vector<std::uint32_t> out;
    out.reserve(static_cast<std::size_t>(l.width) * l.height);
    for (int y = 0; y < l.height; ++y)
        for (int x = 0; x < l.width; ++x) {
            const std::uint16_t m = l.GetMaskValue({x, y});
            out.push_back(std::uint32_t{m} << 16 | (m ? l.GetValueRaw({x, y}) : 0u));
        }
    return out;
}

// A pattern in the layer and in part of its mask, across tile edges.
void Pattern(FBitmap& layer) {
    // The channel value x * 131 + y * 7 + 1 wraps to 16 bits.
    for (int y = 0; y < layer.height; ++y)
        for (int x = 0; x < layer.width; ++x)
            layer.SetValueRaw({x, y}, static_cast<std::uint16_t>(x * 131 + y * 7 + 1), false);
    // The mask pattern is ((7x + 3y) % 255 + 1) * 257, between 257 and 65535 and never 0; for
    // example (5, 10) gives 66 * 257 = 16962. It fills mask x 5..139 and y 10..109, which are
    // layer points x 42..176 and y 31..130.
    FBitmap& mask = *layer.mask;
    for (int y = 10; y < 110; ++y)
        for (int x = 5; x < 140; ++x)
            mask.SetValueRaw({x, y}, static_cast<std::uint16_t>(((x * 7 + y * 3) % 255 + 1) * 257), false);
}

// The same samples with the mask on the layer's own grid: 0 where the
// mask at an offset does not reach.
std::unique_ptr<FBitmap> OnGridTwin(FBitmap& layer) {
    // The twin copies each channel sample and the mask value GetMaskValue gives at the same layer
    // point, so both layers show the same thing before any case runs.
    std::unique_ptr<FBitmap> twin(FBitmap::CreateNBit(layer.width, layer.height, 0, 16, nullptr));
    FBitmap* m = FBitmap::CreateNBit(layer.width, layer.height, 0, 16, nullptr);
    for (int y = 0; y < layer.height; ++y)
        for (int x = 0; x < layer.width; ++x) {
            twin->SetValueRaw({x, y}, layer.GetValueRaw({x, y}), false);
            m->SetValueRaw({x, y}, layer.GetMaskValue({x, y}), false);
        }
    twin->SetMaskLayer(m, false);
    return twin;
}

// Each road that reads or writes a layer's mask: the layer whose mask sits at
// (37, 21) gives what the same layer with the mask on its grid gives.
TEST_F(MaskPlacementTest, EveryRoadTreatsAnOffsetMaskAsTheSameMaskOnTheGrid) {
    using Observe = std::function<std::vector<std::uint32_t>(FBitmap&)>;
    struct Case {
        const char* name;
        Observe observe;
    };
    const Case cases[] = {
        {"undo record",
         [](FBitmap& l) {
             // The edits include points near the mask's corner ((40, 22) is mask (3, 1)) and a
             // tile edge ((63, 64) is mask (26, 43)). The 70-sample row from (30, 60) starts 7
             // samples left of the offset mask.
             const std::vector<std::uint32_t> before = Shown(l);
             FBitmap::UndoAry step;
             auto* record = new FBitmap::Undo(&l, true);
             step.Add(record);
             l.undoRecorder = record;
             for (TmpPoint<int> p : {kAt, TmpPoint<int>(40, 22), TmpPoint<int>(130, 100), TmpPoint<int>(63, 64)})
                 l.SetMaskValue(p, 0x1234, false);
             const std::uint16_t row[70] = {};
             l.PutMaskRow({30, 60}, 70, row, false);
             l.undoRecorder = nullptr;
             std::vector<std::uint32_t> seen = Shown(l);
             // The first Undo must restore the layer as shown before; the second call is taken as
             // the redo, and its result is appended to the edited view.
             step.Undo(true);
             EXPECT_TRUE(Shown(l) == before) << "undone";
             step.Undo(true);
             const std::vector<std::uint32_t> redone = Shown(l);
             seen.insert(seen.end(), redone.begin(), redone.end());
             return seen;
         }},
        {"copy through a shape",
         [](FBitmap& l) {
             std::unique_ptr<FBitmap> source(FBitmap::CreateNBit(l.width, l.height, 0, 16, nullptr));
             Fill(*source, 0xFFFF);
             std::unique_ptr<FBitmap> shape(FBitmap::CreateNBit(50, 40, 0, 16, nullptr));
             Fill(*shape, 0xFFFF);
             shape->offset = TmpPoint<int>(60, 50);
             l.CopyThroughShape({60, 50}, Array<FBitmap*>(), shape.get(), source.get(), false, true, nullptr, false);
             return Shown(l);
         }},
        {"histogram",
         [](FBitmap& l) {
             // Appends the counted sample total, so a histogram that skipped or added masked
             // samples differs even if the slots happened to match.
             std::vector<std::uint32_t> counts(256 * 2, 0);
             int slots = 0, samples = 0;
             l.Histogram(counts.data(), slots, samples, false, nullptr, nullptr, 0);
             counts.push_back(static_cast<std::uint32_t>(samples));
             return counts;
         }},
        {"flip",
         [](FBitmap& l) {
             l.Flip(true, true, true, false);
             return Shown(l);
         }},
        {"quarter turn",
         [](FBitmap& l) {
             std::unique_ptr<FBitmap> turned(l.RotateQuarter(1, true));
             return Shown(*turned);
         }},
        {"resize",
         [](FBitmap& l) {
             std::unique_ptr<FBitmap> resized(l.Resize(300, 190, true, ResizeTypeLinear, nullptr, 0.0f, 0.0f));
             return Shown(*resized);
         }},
        {"rotate",
         [](FBitmap& l) {
             std::unique_ptr<FBitmap> rotated(l.Rotate(0.5f, 0.8660254f, true, 0, nullptr));
             return Shown(*rotated);
         }},
        {"change of canvas",
         [](FBitmap& l) {
             // The returned pointer is deleted, and the layer l itself is what is observed.
             delete ChangeCanvas(&l, 230, 170, {9, 6}, false, false, true, nullptr);
             return Shown(l);
         }},
        {"reduced tiles",
         [](FBitmap& l) {
             // On 200 by 150 the loops visit 4 by 3 tiles, 12 * 4096 entries. Each entry packs the
             // two 8-bit fetch paths, so a difference in either one shows.
             std::vector<std::uint32_t> seen;
             for (int y = 0; y < l.height; y += 64)
                 for (int x = 0; x < l.width; x += 64) {
                     PixBlk8 a, b;
                     FetchAlphaTile8(&l, a, {x, y}, 0);
                     FetchAlphaTileVia16(&l, b, {x, y}, 0);
                     for (int v = 0; v < 64; ++v)
                         for (int u = 0; u < 64; ++u) seen.push_back(a.GetPixel(u, v) << 8 | b.GetPixel(u, v));
                 }
             return seen;
         }},
    };
    // The layer and its twin are rebuilt per case, and the twin is taken before observe changes
    // the layer, so no case sees an earlier case's edits.
    for (const Case& c : cases) {
        MakeLayer();
        Pattern(*layer);
        std::unique_ptr<FBitmap> twin = OnGridTwin(*layer);
        const std::vector<std::uint32_t> offsetRoad = c.observe(*layer);
        const std::vector<std::uint32_t> gridRoad = c.observe(*twin);
        ASSERT_EQ(offsetRoad.size(), gridRoad.size()) << c.name;
        // Counts mismatching entries, so each case fails with a single message rather than one per
        // entry.
        std::size_t differ = 0;
        for (std::size_t i = 0; i < offsetRoad.size(); ++i) differ += offsetRoad[i] != gridRoad[i];
        EXPECT_EQ(differ, 0u) << c.name;
    }
}

}  // namespace mask_placement_test
}  // namespace VQ
