// The window's open checks every kept block of a sheet before showing it;
// what that check decodes stays decoded for the drawing (the picture is
// decoded once), the sheet writes the bytes a plain read writes, and a
// plain read (previews, fuzzing) still leaves the blocks kept.
#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "document/label_files.h"
#include "document/label_info.h"
#include "document/label_sheet_file.h"
#include "document/label_sheet_model.h"
#include "document/label_vector_model.h"
#include "document/testing/document_test_env.h"
#include "engine/core/color_values.h"
#include "engine/layers/records/standard_layer_trees.h"
#include "engine/layers/tiles/tiled_bitmap.h"
#include "engine/layers/tree/fbitmap_multi_plane.h"
#include "engine/layers/tree/fbitmap_root.h"
#include "engine/vector/fstroke_bitmap.h"
#include "platform/win_path.h"

namespace sheet_open_check_test {

namespace fs = std::filesystem;

constexpr int kSide = 512;

class SheetOpenCheck : public document_testing::DocumentTest {
protected:
    std::string Sys(const char* name) { return platform::ToSystemPath((DataDir() / name).string()); }

    // The picture object's layer of the first label.
    static VQ::FBitmap* Picture(CLabelFormData& model) {
        VQ::FStroke::Basis* shapes = VectorContent(model.GetLabel(0)->tree->GetChild(2));
        for (VQ::FStroke::Base* b = shapes ? shapes->First() : nullptr; b; b = shapes->After(b))
            if (b->Kind() == VQ::FStroke::KindBitmap) return static_cast<VQ::FStroke::Bitmap*>(b)->Picture();
        return nullptr;
    }
    // Blocks of the picture's planes still held as their stored records.
    static int KeptBlocks(VQ::FBitmap& picture) {
        int kept = 0;
        for (int p = 0; p < picture.GetPlaneCount(); ++p) {
            auto* plane = dynamic_cast<VQ::FBitmapNBit8*>(picture.GetPlane(p));
            if (!plane) continue;
            auto& grid = plane->GetGrid();
            for (int gy = 0; gy < grid.Rows(); ++gy)
                for (int gx = 0; gx < grid.Cols(); ++gx)
                    for (int i = 0; i < 16; ++i) kept += grid.GroupAt(gx, gy).HasKept(i);
        }
        return kept;
    }
};

TEST_F(SheetOpenCheck, WhatTheOpensCheckDecodesStaysDecodedAndWritesTheSameBytes) {
    document_testing::WriteOutlineFiles(ProgramDir());
    CSystemInfoData info;
    {
        CLabelFormData model;
        shell.model = &model;
        model.SetUpSheet(nullptr, nullptr, true);
        // Soft ramps pack well, so that their blocks are kept when read back.
        VQ::FBitmap* photo = VQ::NewRGBLayer(kSide, kSide, false, false, 8);
        std::vector<std::uint16_t> r(kSide), g(kSide), b(kSide);
        const std::uint16_t* rows[3] = {r.data(), g.data(), b.data()};
        for (int y = 0; y < kSide; ++y) {
            for (int x = 0; x < kSide; ++x) {
                r[x] = static_cast<std::uint16_t>(x / 2 * 257);
                g[x] = static_cast<std::uint16_t>(y / 2 * 257);
                b[x] = static_cast<std::uint16_t>((x * y / kSide / 2) * 257);
            }
            photo->PutRowRaw({0, y}, kSide, rows, false);
        }
        VQ::FStroke::Basis* shapes = VectorContent(model.GetLabel(0)->tree->GetChild(2));
        ASSERT_NE(shapes, nullptr);
        shapes->Insert(new VQ::FStroke::Bitmap(photo, shapes));
        ASSERT_TRUE(WriteLabelSheetFile(Sys("photo.vls"), &info, &model));
        shell.model = nullptr;
    }

    CLabelFormData plain;
    ASSERT_TRUE(ReadLabelSheetFile(Sys("photo.vls"), &info, &plain));
    ASSERT_NE(Picture(plain), nullptr);
    const int kept = KeptBlocks(*Picture(plain));
    ASSERT_GT(kept, 0) << "the fixture's blocks are no longer kept when read";

    SheetReadOptions checked;
    bool asked = false;
    checked.openWithoutDamaged = [&](const std::vector<int>&) { return asked = true; };
    CLabelFormData opened;
    ASSERT_TRUE(ReadLabelSheetFile(Sys("photo.vls"), &info, &opened, nullptr, checked));
    EXPECT_FALSE(asked);
    ASSERT_NE(Picture(opened), nullptr);
    EXPECT_EQ(KeptBlocks(*Picture(opened)), 0);
    // The same pixels either way.
    VQ::ChannelValues a, b;
    for (int y = 0; y < kSide; y += 37)
        for (int x = 0; x < kSide; x += 29) {
            Picture(plain)->GetPixel({x, y}, a);
            Picture(opened)->GetPixel({x, y}, b);
            ASSERT_EQ(a.count, b.count);
            for (int c = 0; c < a.count; ++c) ASSERT_EQ(a.values[c], b.values[c]) << x << "," << y;
        }
    // Written again, the checked sheet gives the bytes the plain read gives.
    shell.model = &plain;
    ASSERT_TRUE(WriteLabelSheetFile(Sys("plain.vls"), &info, &plain));
    shell.model = &opened;
    ASSERT_TRUE(WriteLabelSheetFile(Sys("opened.vls"), &info, &opened));
    shell.model = nullptr;
    EXPECT_TRUE(document_testing::ReadAll(DataDir() / "plain.vls") == document_testing::ReadAll(DataDir() / "opened.vls"));
}

}  // namespace sheet_open_check_test
