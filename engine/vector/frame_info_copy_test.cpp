// The merged pictures-along-the-edge settings a layer hands out are a free
// copy: deleting it must leave no trace in the layer (the menus ask for it
// on every update, and the layer is written afterwards).

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/core/archive.h"
#include "engine/layers/records/standard_layer_trees.h"
#include "engine/layers/tiles/tiled_bitmap.h"
#include "engine/testing/recording_host.h"
#include "engine/vector/edit_actions.h"
#include "engine/vector/fstroke_attr.h"
#include "engine/vector/fstroke_basis.h"
#include "engine/vector/fstroke_bitmap.h"
#include "engine/vector/fstroke_pt.h"
#include "engine/vector/fstroke_unit_bez.h"

namespace VQ::FStroke {
namespace frame_info_copy_test {

class FrameDrafter : public Drafter {
public:
    void PushUndo(Owner, UndoAry* undo) override { groups.emplace_back(undo); }
    std::vector<std::unique_ptr<UndoAry>> groups;
};

std::vector<std::uint8_t> Bytes(Basis& layer) {
    BuffArc arc(1024, 4096);
    arc.SetVersion(kArchiveVersionNewest);
    layer.Write(arc);
    return {arc.Data(), arc.Data() + arc.Size()};
}

TEST(FrameInfoCopy, DeletingTheCopyLeavesTheLayerAsItWas) {
    FBitmap::NBitMaker previous = FBitmap::SetNBitMaker(MakeTiledLayer);
    Testing::RecordingHost host;
    VQGlobal::Init(&host, 0);
    {
        Basis layer;
        FrameDrafter drafter;
        drafter.layer = &layer;
        auto pt = [&](float x, float y) {
            auto* p = new Pt(&layer, {x, y});
            layer.Insert(p);
            return p;
        };
        auto* line = new UnitBez(pt(0, 0), pt(10, 0), pt(20, 0), pt(30, 0), &layer);
        layer.Insert(line);
        auto* outline = new AttrColor;
        outline->SetLine(new CatColor(FColor(WRGBColor(0, 0, 0))));
        layer.Insert(outline);
        line->SetAttr(outline, 0);
        delete layer.SetActive(line, false, false);
        std::unique_ptr<FBitmap> picture(NewRGBLayer(8, 8, true, false, 8));
        const float frame[7] = {1, 12, 14, 30, 25, 0, 0};
        drafter.RunAid(new AidSetBitmapFrame(nullptr, nullptr, picture.get(), frame, false, nullptr, 0));
        ASSERT_EQ(drafter.groups.size(), 1u);

        // The first write numbers the objects; from then on writes agree.
        Bytes(layer);
        const std::vector<std::uint8_t> before = Bytes(layer);
        for (int i = 0; i < 3; ++i) {
            std::unique_ptr<AttrBitmapFrame> copy(layer.GetFrameInfo());
            ASSERT_NE(copy, nullptr);
            EXPECT_EQ(copy->turn, 1);
            EXPECT_EQ(copy->pictureWidth, 12.0f);
            EXPECT_EQ(copy->gap, 25.0f);
            EXPECT_EQ(copy->Picture(), nullptr) << "a copy of the settings only";
        }
        EXPECT_EQ(Bytes(layer), before);
        drafter.layer = nullptr;
    }
    VQGlobal::Init(nullptr, 0);
    FBitmap::SetNBitMaker(previous);
}

}  // namespace frame_info_copy_test
}  // namespace VQ::FStroke
