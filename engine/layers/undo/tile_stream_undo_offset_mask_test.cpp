// The filters' tile-stream undo with a mask away from the layer's origin:
// the mask tiles under each changed layer tile are saved once, whole, and
// undo and redo give the layer and its mask back exactly.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/layers/testing/tiled_layer_test.h"
#include "engine/layers/tree/fbitmap.h"
#include "engine/layers/undo/tile_stream_undo.h"

namespace VQ {
namespace tile_stream_undo_offset_mask_test {

using Serial = FBitmap::UndoFBitmapSerial;

class OffsetMaskSerialUndo : public testing_layers::TiledLayerTest {
protected:
    void SetUp() override {
        TiledLayerTest::SetUp();
        layer.reset(FBitmap::CreateNBit(200, 150, 0, 16, nullptr));
        FBitmap* mask = FBitmap::CreateNBit(150, 120, 0, 16, nullptr);
        mask->offset = TmpPoint<int>(37, 21);
        layer->SetMaskLayer(mask, false);
        for (int y = 0; y < 150; ++y)
            for (int x = 0; x < 200; ++x) layer->SetValueRaw({x, y}, static_cast<std::uint16_t>(x * 131 + y * 7), false);
        for (int y = 0; y < 120; ++y)
            for (int x = 0; x < 150; ++x) mask->SetValueRaw({x, y}, static_cast<std::uint16_t>((x * 7 + y * 3) * 61), false);
    }
    // The layer's samples and its mask's own samples.
    std::vector<std::uint16_t> Seen() {
        std::vector<std::uint16_t> out;
        for (FBitmap* l : {layer.get(), layer->mask})
            for (int y = 0; y < l->height; ++y)
                for (int x = 0; x < l->width; ++x) out.push_back(l->GetValueRaw({x, y}));
        return out;
    }
    std::unique_ptr<FBitmap> layer;
};

TEST_F(OffsetMaskSerialUndo, SavedTilesUndoAndRedoTheMaskWhereItSits) {
    for (bool noMap : {false, true}) {
        SetUp();
        const std::vector<std::uint16_t> before = Seen();
        Serial record(layer.get(), noMap);
        layer->undoRecorder = &record;
        // Layer tiles (1, 1) and (2, 0): the mask tiles under them, and a
        // mask sample under the second written after a first save.
        for (int tx : {1, 2}) {
            const int ty = tx == 1 ? 1 : 0;
            if (noMap) {
                PixBlk16Planes channels;
                channels.Reset(1);
                channels.plane[0] = PixBlk16(0x1111);
                record.SaveForFilter(tx, ty, channels, PixBlk16(0x2222));
                layer->undoRecorder = nullptr;
                layer->PutTile(channels.plane[0], {tx * 64, ty * 64}, false);
                layer->undoRecorder = &record;
            } else {
                layer->SetValue({tx * 64 + 3, ty * 64 + 3}, 0x1111, false);
            }
        }
        layer->undoRecorder = nullptr;
        // The filter writes the mask at the layer's points under the tiles.
        for (int y = 0; y < 128; ++y)
            for (int x = 64; x < 128; ++x) layer->SetMaskValue({x, y}, 0x2222, false);
        for (int y = 0; y < 64; ++y)
            for (int x = 128; x < 192; ++x) layer->SetMaskValue({x, y}, 0x3333, false);
        record.CloseStreams();
        const std::vector<std::uint16_t> after = Seen();
        ASSERT_NE(after, before);
        record.Undo(true);
        EXPECT_TRUE(Seen() == before) << (noMap ? "deltas" : "map") << " undone";
        record.Undo(true);
        EXPECT_TRUE(Seen() == after) << (noMap ? "deltas" : "map") << " redone";
        EXPECT_EQ(layer->mask->offset, TmpPoint<int>(37, 21));
    }
}

}  // namespace tile_stream_undo_offset_mask_test
}  // namespace VQ
