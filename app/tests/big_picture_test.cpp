// Big pictures through the Insert menu's picture command: one beyond the
// program's limit is refused with a message that gives the limit; a big one
// that loads shows the status bar's progress and the busy cursor meanwhile.
#include <QApplication>
#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QMessageBox>
#include <QtEndian>
#include <array>

#include "app/tests/app_test_support.h"
#include "app/frame/command_ids.h"
#include "app/commands/insert_ids.h"
#include "app/frame/main_frame.h"
#include "app/furniture/status_bar.h"
#include "document/label_sheet_shell.h"
#include "document/label_vector_model.h"
#include "engine/layers/tree/fbitmap_root.h"
#include "files/insert_image_dialog.h"
#include "document/label_sheet_model.h"

#ifndef APP_TEST_OUTPUT_DIR
#define APP_TEST_OUTPUT_DIR "."
#endif

namespace big_picture_test {

using namespace app_testing;

std::uint32_t Crc32(const QByteArray& bytes) {
    static const std::array<std::uint32_t, 256> table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t n = 0; n < 256; ++n) {
            std::uint32_t c = n;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    std::uint32_t c = 0xFFFFFFFFu;
    for (char b : bytes) c = table[(c ^ static_cast<std::uint8_t>(b)) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

void Chunk(QByteArray& png, const char* type, const QByteArray& data) {
    png.append(4, '\0');
    qToBigEndian(static_cast<std::uint32_t>(data.size()), png.data() + png.size() - 4);
    QByteArray body(type, 4);
    body += data;
    png += body;
    png.append(4, '\0');
    qToBigEndian(Crc32(body), png.data() + png.size() - 4);
}

// A whole black-and-white PNG of any size, small on disk and in memory while
// written (one bit a pixel): black and white bands 64 pixels wide.
void WriteBandedPng(const std::filesystem::path& path, int width, int height) {
    QByteArray header(13, '\0');
    qToBigEndian(static_cast<std::uint32_t>(width), header.data());
    qToBigEndian(static_cast<std::uint32_t>(height), header.data() + 4);
    header[8] = 1;  // bit depth; colour type 0 (grey)
    const int rowBytes = (width + 7) / 8;
    QByteArray row(1 + rowBytes, '\0');
    for (int x = 0; x < width; ++x)
        if ((x / 64) % 2) row[1 + x / 8] = static_cast<char>(row[1 + x / 8] | (0x80 >> (x % 8)));
    QByteArray raw;
    raw.reserve(qsizetype(row.size()) * height);
    for (int y = 0; y < height; ++y) raw += row;
    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    Chunk(png, "IHDR", header);
    Chunk(png, "IDAT", qCompress(raw).mid(4));  // zlib data without Qt's length
    Chunk(png, "IEND", QByteArray());
    QFile file(QString::fromStdString(path.string()));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(png), png.size());
}

// The frame's own shell with a look at the progress it is asked to show.
class WatchingShell : public LabelSheetShell {
public:
    explicit WatchingShell(CMainFrame& frame) : frame_(frame), inner_(GetLabelSheetShell()) {}
    CLabelFormData* LabelSheet() override { return inner_->LabelSheet(); }
    int CurrentLabel() override { return inner_->CurrentLabel(); }
    void SetCurrentLabelIndex(int index) override { inner_->SetCurrentLabelIndex(index); }
    void Relayout() override { inner_->Relayout(); }
    void InvalidateViewCaches() override { inner_->InvalidateViewCaches(); }
    void SetNoFramePrint(bool noFrame) override { inner_->SetNoFramePrint(noFrame); }
    CLabelForm* LabelForm() override { return inner_->LabelForm(); }
    void SetWaitCursor(bool on) override { inner_->SetWaitCursor(on); }
    void SetProgress(int range, int position) override {
        inner_->SetProgress(range, position);
        calls.push_back({range, position});
        // Halfway: what the user sees.
        if (range > 0 && halfway.isNull() && position * 2 >= range) {
            busyCursor = QApplication::overrideCursor() && QApplication::overrideCursor()->shape() == Qt::WaitCursor;
            shownWhileWorking = frame_.StatusBar()->ProgressShown();
            halfway = frame_.StatusBar()->grab().toImage();
        }
    }

    std::vector<std::pair<int, int>> calls;
    QImage halfway;
    bool busyCursor = false, shownWhileWorking = false;

private:
    CMainFrame& frame_;
    LabelSheetShell* inner_;
};

class BigPicture : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        ASSERT_TRUE(Start());
        ASSERT_TRUE(Frame().RunCommand(cmd::kFileNewLastSheet));
    }
    int Units() {
        CLabelBitmap* label = Frame().CurrentLabelRecord();
        int n = 0;
        VQ::FStroke::Basis* vectors = VectorContent(label->tree->GetChild(2));
        for (VQ::FStroke::Base* b = vectors->First(); b; b = vectors->After(b)) n += b->IsUnit() ? 1 : 0;
        return n;
    }
    // The picture command on the file; true when its dialog came up (and
    // was confirmed).
    bool InsertPicture(const std::filesystem::path& file) {
        Frame().insertPictureFileRun = [file](std::string& chosen) {
            chosen = Sys(file);
            return true;
        };
        bool dialogShown = false;
        Frame().insertPictureRun = [&dialogShown](CFileSelectDlg& dialog) {
            dialogShown = true;
            dialog.show();
            dialog.accept();
            return true;
        };
        EXPECT_TRUE(Frame().RunCommand(cmd::kInsertPicture));
        Frame().insertPictureRun = nullptr;
        return dialogShown;
    }
};

TEST_F(BigPicture, BeyondTheLimitIsRefusedWithTheLimitSaid) {
    const std::filesystem::path file = Root() / "huge.png";
    WriteBandedPng(file, 12000, 12000);
    EXPECT_FALSE(InsertPicture(file));
    ASSERT_EQ(prompts.messages.size(), 1u);
    const std::string& text = prompts.messages.front();
    EXPECT_NE(text.find("画像が大きすぎるので読み込めません。"), std::string::npos) << text;
    EXPECT_NE(text.find("12000 x 12000"), std::string::npos) << text;
    EXPECT_NE(text.find("134217728"), std::string::npos) << text;
    EXPECT_EQ(Units(), 0);
    // As the message box shows it.
    QMessageBox box(QMessageBox::Information, QString(), QString::fromStdString(text));
    box.show();
    box.grab().save(QString(APP_TEST_OUTPUT_DIR) + "/big_picture_message.png");
}

TEST_F(BigPicture, ABigOneShowsProgressAndTheBusyCursorWhileItLoads) {
    const std::filesystem::path file = Root() / "big.png";
    WriteBandedPng(file, 2400, 2000);
    WatchingShell shell(Frame());
    SetLabelSheetShell(&shell);
    const bool shown = InsertPicture(file);
    SetLabelSheetShell(&Frame());
    EXPECT_TRUE(shown);
    EXPECT_TRUE(prompts.messages.empty());
    EXPECT_EQ(Units(), 1);
    // Started, stepped to the end, ended.
    ASSERT_GE(shell.calls.size(), 3u);
    EXPECT_EQ(shell.calls.front(), std::make_pair(0, 0));
    EXPECT_EQ(shell.calls[shell.calls.size() - 2], std::make_pair(2000, 2000));
    EXPECT_EQ(shell.calls.back(), std::make_pair(-1, 0));
    EXPECT_GT(shell.calls.size(), 50u);
    EXPECT_TRUE(shell.shownWhileWorking);
    EXPECT_TRUE(shell.busyCursor);
    EXPECT_FALSE(Frame().StatusBar()->ProgressShown());
    ASSERT_FALSE(shell.halfway.isNull());
    shell.halfway.save(QString(APP_TEST_OUTPUT_DIR) + "/big_picture_progress.png");
    // The black half of the bar in the prompt's place.
    const QRect bar = Frame().StatusBar()->PromptControl()->geometry();
    const QRgb left = shell.halfway.pixel(bar.left() + bar.width() / 4, bar.center().y());
    const QRgb right = shell.halfway.pixel(bar.right() - bar.width() / 4, bar.center().y());
    EXPECT_EQ(qGray(left), 0);
    EXPECT_GT(qGray(right), 100);
}

}  // namespace big_picture_test
