// Files that once hung the readers or left a sheet that could not be saved:
// a named pipe given as a document or a picture, a BMP that declares rows it
// does not hold, and a sheet with a damaged kept block.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>

#include "document/image_access.h"
#include "document/label_form.h"
#include "document/label_info.h"
#include "document/label_sheet_file.h"
#include "document/label_sheet_model.h"
#include "document/safe_save.h"
#include "document/shell_helpers.h"
#include "document/testing/document_test_env.h"
#include "platform/atomic_file.h"
#include "platform/image_codec.h"
#include "platform/win_path.h"

namespace hostile_inputs_test {

namespace fs = std::filesystem;

class HostileInputs : public document_testing::DocumentTest {
protected:
    std::string Sys(const fs::path& p) const { return platform::ToSystemPath(p.string()); }

    // Runs the call on a thread; should it block on the pipe, a writer is
    // opened so that the test ends, and the call counts as hung.
    bool AnswersAtOnce(const fs::path& fifo, const std::function<void()>& call) {
        auto done = std::async(std::launch::async, call);
        if (done.wait_for(std::chrono::seconds(10)) == std::future_status::ready) return true;
        const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
        done.wait();
        if (writer >= 0) ::close(writer);
        return false;
    }
};

TEST_F(HostileInputs, ANamedPipeIsRefusedAtOnceByEveryReader) {
    document_testing::WriteOutlineFiles(ProgramDir());
    for (const char* name : {"pipe.vls", "pipe.vlb", "pipe.png", "pipe.bmp", "pipe.vqf"}) {
        const fs::path fifo = DataDir() / name;
        ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
        EXPECT_TRUE(AnswersAtOnce(fifo, [&] {
            EXPECT_FALSE(ReadUserFile(Sys(fifo), [](VQ::ARCBase&) {}));
        })) << name;
        EXPECT_TRUE(AnswersAtOnce(fifo, [&] {
            EXPECT_EQ(platform::ReadFileLimited(fifo.string(), 1024).status, platform::ReadStatus::Failed);
        })) << name;
        EXPECT_TRUE(AnswersAtOnce(fifo, [&] {
            EXPECT_FALSE(platform::ProbeImageFile(fifo.string(), nullptr));
            EXPECT_FALSE(platform::ReadImageFile(fifo.string(), 0, 0, nullptr, [](int, const std::uint8_t*, int) {}));
        })) << name;
        EXPECT_TRUE(AnswersAtOnce(fifo, [&] { EXPECT_EQ(FImageAccess::LoadImageAsRGB(Sys(fifo)), nullptr); }))
            << name;
        // A brush tool's tip file.
        EXPECT_TRUE(AnswersAtOnce(fifo, [&] { EXPECT_EQ(LoadEngineBitmapFile(Sys(fifo), 0), nullptr); })) << name;
        fs::remove(fifo);
    }
}

TEST_F(HostileInputs, ABmpDeclaringRowsItDoesNotHoldIsRefused) {
    // 146 bytes declaring 2,949,124 x 4 one-bit pixels.
    const fs::path thin = fs::path("../platform/fuzz/crashes_picture_file/picture_thin_bmp_2949124x4.bin");
    document_testing::Bytes bytes = document_testing::ReadAll(thin);
    ASSERT_EQ(bytes.size(), 147u);
    bytes.erase(bytes.begin());  // the target's mode byte
    const fs::path file = DataDir() / "thin.bmp";
    document_testing::WriteAll(file, bytes);
    EXPECT_FALSE(platform::ProbeImageFile(file.string(), nullptr));
    EXPECT_EQ(FImageAccess::LoadImageAsRGB(Sys(file)), nullptr);
    // The same header with every row present reads.
    const std::uint32_t offset = bytes[10] | bytes[11] << 8;
    const std::size_t rowBytes = (2949124 + 31) / 32 * 4;
    bytes.resize(offset + rowBytes * 4, 0);
    document_testing::WriteAll(file, bytes);
    platform::ImageFileInfo info;
    ASSERT_TRUE(platform::ProbeImageFile(file.string(), &info));
    EXPECT_EQ(info.width, 2949124);
    EXPECT_EQ(info.height, 4);
    // A layer of it would take whole tiles: 64 rows for its 4.
    EXPECT_GT(FImageAccess::PictureFootprint(info.width, info.height), FImageAccess::MaxPicturePixels());
    EXPECT_TRUE(FImageAccess::PictureBeyondLimit(Sys(file), nullptr, nullptr));
}

// Read as it is, its damaged block never reaches a file: the save names the
// label and writes nothing. Read with the open's question, the label is
// named first and left blank, and the sheet saves and opens again.
TEST_F(HostileInputs, ASheetWithADamagedKeptBlockIsNamedAndNeverSavedAsThePlaceholder) {
    document_testing::WriteOutlineFiles(ProgramDir());
    CLabelForm form;
    shell.form = &form;
    CSystemInfoData info;
    const std::string damaged = Sys(fs::absolute("fuzz/crashes_label_sheet/vls_kept_block_damaged_opens_never_saves.vls"));
    const std::string saved = Sys(DataDir() / "saved.vls");
    {
        CLabelFormData kept;
        ASSERT_TRUE(ReadLabelSheetFile(damaged, &info, &kept));
        EXPECT_FALSE(WriteLabelSheetFile(saved, &info, &kept));
        EXPECT_EQ(LastDamagedLabels(), std::vector<int>{0});
        EXPECT_FALSE(fs::exists(DataDir() / "saved.vls"));
        ASSERT_EQ(Boxes().size(), 1u);
    }
    std::vector<std::vector<int>> asked;
    SheetReadOptions options;
    options.openWithoutDamaged = [&](const std::vector<int>& labels) {
        asked.push_back(labels);
        return false;
    };
    CLabelFormData model;
    FileRefusal why = FileRefusal::None;
    EXPECT_FALSE(ReadLabelSheetFile(damaged, &info, &model, &why, options));
    EXPECT_EQ(why, FileRefusal::LabelsDamaged);
    options.openWithoutDamaged = [&](const std::vector<int>& labels) {
        asked.push_back(labels);
        return true;
    };
    ASSERT_TRUE(ReadLabelSheetFile(damaged, &info, &model, &why, options));
    EXPECT_EQ(asked, (std::vector<std::vector<int>>{{0}, {0}}));
    EXPECT_TRUE(model.GetLabel(0)->IsBlank());
    EXPECT_TRUE(WriteLabelSheetFile(saved, &info, &model));
    CLabelFormData again;
    ASSERT_TRUE(ReadLabelSheetFile(saved, &info, &again, nullptr, options));
    EXPECT_EQ(asked.size(), 2u);
    EXPECT_EQ(again.LabelCount(), model.LabelCount());
    EXPECT_EQ(Boxes().size(), 1u);
}

}  // namespace hostile_inputs_test
