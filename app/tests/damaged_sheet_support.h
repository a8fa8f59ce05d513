#pragma once
// A saved sheet of two picture labels whose second label's kept blocks were
// damaged on the disk afterwards, as a bad sector or a cut copy leaves it.
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

#include "app/frame/command_ids.h"
#include "app/frame/main_frame.h"
#include "app/tests/app_test_support.h"
#include "document/label_sheet_model.h"
#include "engine/core/color_values.h"
#include "engine/layers/tiles/tiled_bitmap.h"
#include "engine/layers/tree/fbitmap_root.h"

namespace app_testing {

// Bytes of a kept block of the label's background inverted until the block
// no longer decodes: the label neither draws nor writes any more.
inline bool DamageKeptBlock(VQ::FBitmapRoot* tree) {
    VQ::FBitmap* background = tree->GetChild(0);
    for (int p = 0; p < background->GetPlaneCount(); ++p) {
        auto* plane = dynamic_cast<VQ::FBitmapNBit<VQ::PixBlk8, 8>*>(background->GetPlane(p));
        if (!plane) continue;
        plane->Compress();
        auto& grid = plane->GetGrid();
        for (int gy = 0; gy < grid.Rows(); ++gy)
            for (int gx = 0; gx < grid.Cols(); ++gx)
                for (int i = 0; i < 16; ++i) {
                    if (!grid.GroupAt(gx, gy).HasKept(i)) continue;
                    const VQ::PackedBlock& kept = grid.GroupAt(gx, gy).Kept(i);
                    for (int b = kept.size / 4; b < kept.size; ++b) kept.data[b] ^= 0xFF;
                    try {
                        VQ::PixBlk16 tile;
                        plane->GetTileRaw(tile, {gx * 4 + i % 4, gy * 4 + i / 4});
                    } catch (VQ::Err) {
                        // Pictures made of the label before are out of date.
                        tree->InvalidateAllDeep(true);
                        return true;
                    }
                }
    }
    return false;
}


class DamagedSheetTest : public ShellTest {
protected:
    // On the running shell: the shipped two-label disc sheet, each label's
    // background a ramp of its own colour (label 1 red to yellow, label 2
    // blue to cyan), saved through File > Save as good; then a copy of it
    // with five bytes inverted nine tenths into label 2's stored tree.
    void WriteDamagedTwoLabelSheet(const std::filesystem::path& good, const std::filesystem::path& damaged) {
        ASSERT_TRUE(Frame().RunCommand(cmd::kFileNewLastSheet));
        const std::unique_ptr<LFBaseData> sheet = ShippedSheet(0, "MW-CD01");
        ASSERT_NE(sheet, nullptr);
        PlaceSheet(*sheet);
        CLabelFormData* model = Frame().LabelSheet();
        ASSERT_EQ(model->LabelCount(), 2);
        for (int label = 0; label < 2; ++label) {
            VQ::FBitmap* tree = model->GetLabel(label)->tree;
            for (int y = 0; y < tree->height; ++y) {
                VQ::ChannelValues v;
                v.count = 3;
                v.values[0] = static_cast<std::uint16_t>(label == 0 ? 0xFFFF : 0);
                v.values[1] = static_cast<std::uint16_t>((y * 0xFFFF) / tree->height);
                v.values[2] = static_cast<std::uint16_t>(label == 1 ? 0xFFFF : 0);
                tree->GetChild(0)->FillRow({0, y}, tree->width, v, true);
            }
        }
        prompts.saveAnswer = Sys(good);
        ASSERT_TRUE(MenuItem(cmd::kFileSave));
        prompts.saveAnswer.clear();
        std::vector<std::uint8_t> bytes = ReadBytes(good);
        // Label 2's chunk: tag 8, length 8, index 1, -1, then tag 1, -1.
        const std::uint8_t head[] = {8, 0, 0, 0, 8, 0, 0, 0, 1, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF,
                                     1, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF};
        const auto at = std::search(bytes.begin(), bytes.end(), std::begin(head), std::end(head));
        ASSERT_NE(at, bytes.end());
        const std::size_t start = static_cast<std::size_t>(at - bytes.begin()) + sizeof head;
        const std::size_t end = bytes.size() - 8;
        ASSERT_GT(end, start + 1000);
        const std::size_t hit = start + (end - start) * 9 / 10;
        for (std::size_t i = hit; i < hit + 5; ++i) bytes[i] ^= 0xFF;
        std::ofstream(damaged, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                       static_cast<std::streamsize>(bytes.size()));
    }
};

}  // namespace app_testing
