// A label or template file whose kept block is damaged is refused whole by
// its reader, with the cause; the same file undamaged reads, and the check
// leaves a tree it reads as it was (its blocks kept, its bytes the same).
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "document/label_files.h"
#include "document/label_info.h"
#include "document/testing/document_test_env.h"
#include "engine/core/err.h"
#include "engine/layers/tree/fbitmap_root.h"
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

}  // namespace damaged_label_read_test
