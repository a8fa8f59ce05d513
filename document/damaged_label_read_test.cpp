// A label or template file whose kept block is damaged is refused whole by
// its reader, with the cause; the same file undamaged reads, and the check
// leaves a tree it reads as it was (its blocks kept, its bytes the same).
// Damage in a picture object's blocks is met too.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>

#include "document/label_files.h"
#include "document/label_info.h"
#include "document/label_sheet_model.h"
#include "document/label_vector_model.h"
#include "document/testing/document_test_env.h"
#include "engine/core/err.h"
#include "engine/layers/records/standard_layer_trees.h"
#include "engine/layers/tree/fbitmap_multi_plane.h"
#include "engine/layers/tree/fbitmap_root.h"
#include "engine/vector/fstroke_bitmap.h"
#include "platform/win_path.h"

namespace damaged_label_read_test {

namespace fs = std::filesystem;
using document_testing::Bytes;

class DamagedLabelRead : public document_testing::DocumentTest {
protected:
    std::string Put(const char* name, const Bytes& bytes) {
        document_testing::WriteAll(DataDir() / name, bytes);
        return platform::ToSystemPath((DataDir() / name).string());
    }
    // A read as the given kind: whether it read, why not, and the tree.
    bool Read(const std::string& path, bool templateFile, FileRefusal& why, std::unique_ptr<VQ::FBitmap>& tree,
              bool thumbnailOnly = false) {
        VQ::FBitmap* read = nullptr;
        CLabelInfoData* texts = nullptr;
        why = FileRefusal::None;
        const bool ok = templateFile ? ReadTemplateFile(path, &read, &texts, nullptr, thumbnailOnly, &why)
                                     : ReadLabelFile(path, &read, &texts, nullptr, thumbnailOnly, &why);
        tree.reset(read);
        delete texts;
        EXPECT_EQ(ok, read != nullptr);
        return ok;
    }
};

TEST_F(DamagedLabelRead, ADamagedKeptBlockRefusesTheWholeLabelOrTemplate) {
    // The program's own save of a disc label, five bytes inverted at 100,000.
    Bytes damaged = document_testing::ReadAll("../app/testdata/hostile/label_damaged_taken_never_saves.vlb");
    ASSERT_EQ(damaged.size(), 133675u);
    Bytes good = damaged;
    for (std::size_t at = 100000; at < 100005; ++at) good[at] ^= 0xFF;
    const auto asTemplate = [](Bytes b) {
        b[10] = 'a';
        b[16] = 2;
        return b;
    };
    const struct {
        const char* name;
        Bytes bytes;
        bool templateFile;
        bool reads;
    } rows[] = {{"good.vlb", good, false, true},
                {"damaged.vlb", damaged, false, false},
                {"good.vla", asTemplate(good), true, true},
                {"damaged.vla", asTemplate(damaged), true, false}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string path = Put(row.name, row.bytes);
        FileRefusal why;
        std::unique_ptr<VQ::FBitmap> tree;
        EXPECT_EQ(Read(path, row.templateFile, why, tree), row.reads);
        EXPECT_EQ(why, row.reads ? FileRefusal::None : FileRefusal::Damaged);
        // The stored thumbnail is a stream of its own: file lists still show it.
        EXPECT_TRUE(Read(path, row.templateFile, why, tree, true));
    }
    // Checked again, a tree that read is written to the same bytes: its kept
    // blocks stayed kept.
    FileRefusal why;
    std::unique_ptr<VQ::FBitmap> tree;
    ASSERT_TRUE(Read(Put("again.vlb", good), false, why, tree));
    auto* root = dynamic_cast<VQ::FBitmapRoot*>(tree.get());
    ASSERT_NE(root, nullptr);
    CLabelInfoData texts;
    // The first write settles a flag of the tree that later writes keep.
    ASSERT_EQ(WriteLabelFile(Put("settle.vlb", {}), root, &texts, nullptr), 1);
    ASSERT_EQ(WriteLabelFile(Put("first.vlb", {}), root, &texts, nullptr), 1);
    CheckTreeBlocks(*root);
    ASSERT_EQ(WriteLabelFile(Put("second.vlb", {}), root, &texts, nullptr), 1);
    EXPECT_TRUE(document_testing::ReadAll(DataDir() / "first.vlb") == document_testing::ReadAll(DataDir() / "second.vlb"));
}

// A label whose shape layer holds a picture object, saved, then one byte
// inverted at a time over its picture's blocks: each copy is refused as
// damaged (never for memory) or read whole: what reads has a picture whose
// every block reads back, and writes again.
TEST_F(DamagedLabelRead, EveryDamagedCopyOfAPictureLabelIsRefusedOrWritesAgain) {
    document_testing::WriteOutlineFiles(ProgramDir());
    CLabelFormData model;
    shell.model = &model;
    model.SetUpSheet(nullptr, nullptr, true);
    VQ::FBitmapRoot* tree = model.GetLabel(0)->tree;
    // Soft ramps pack well, so that their blocks are kept when read back.
    constexpr int kSide = 256;
    VQ::FBitmap* photo = VQ::NewRGBLayer(kSide, kSide, false, false, 8);
    std::vector<std::uint16_t> r(kSide), g(kSide), b(kSide);
    const std::uint16_t* rows[3] = {r.data(), g.data(), b.data()};
    for (int y = 0; y < kSide; ++y) {
        for (int x = 0; x < kSide; ++x) {
            r[x] = static_cast<std::uint16_t>(x * 257);
            g[x] = static_cast<std::uint16_t>(y * 257);
            b[x] = static_cast<std::uint16_t>((x * y / kSide) * 257);
        }
        photo->PutRowRaw({0, y}, kSide, rows, false);
    }
    VQ::FStroke::Basis* shapes = VectorContent(tree->GetChild(2));
    ASSERT_NE(shapes, nullptr);
    shapes->Insert(new VQ::FStroke::Bitmap(photo, shapes));
    CLabelInfoData texts;
    ASSERT_EQ(WriteLabelFile(Put("photo.vlb", {}), tree, &texts, nullptr), 1);
    const Bytes good = document_testing::ReadAll(DataDir() / "photo.vlb");
    int taken = 0, refused = 0;
    for (std::size_t at = good.size() / 3; at < good.size(); at += 701) {
        SCOPED_TRACE(at);
        Bytes bytes = good;
        bytes[at] ^= 0xFF;
        FileRefusal why;
        std::unique_ptr<VQ::FBitmap> read;
        if (!Read(Put("flipped.vlb", bytes), false, why, read)) {
            ++refused;
            EXPECT_NE(why, FileRefusal::None);
            EXPECT_NE(why, FileRefusal::NoMemory);
            continue;
        }
        ++taken;
        auto* root = dynamic_cast<VQ::FBitmapRoot*>(read.get());
        ASSERT_NE(root, nullptr);
        // Every block of the picture reads back (as a print at full size
        // reads it), and the label writes again.
        const VQ::FStroke::Base* object = VectorContent(root->GetChild(2))->First();
        ASSERT_TRUE(object && object->Kind() == VQ::FStroke::KindBitmap);
        VQ::FBitmap* picture = static_cast<const VQ::FStroke::Bitmap*>(object)->Picture();
        ASSERT_NE(picture, nullptr);
        EXPECT_NO_THROW({
            VQ::ChannelValues v;
            for (int y = 0; y < kSide; y += 64)
                for (int x = 0; x < kSide; x += 64) picture->GetPixel({x, y}, v);
        });
        EXPECT_EQ(WriteLabelFile(Put("again.vlb", {}), root, &texts, nullptr), 1);
    }
    std::printf("picture label copies: %d read and written, %d refused\n", taken, refused);
    EXPECT_GT(refused, 0);
}

}  // namespace damaged_label_read_test
