// A long outside picture read shows itself and ends at Esc: dropped or
// pasted from another program, a picture the helper decodes slowly shows
// the wait cursor and the progress, and Esc pressed meanwhile ends the read
// within half a second: nothing placed, no box, the status line says the
// reading was stopped. Without the helper a paste names it with the way
// out, and Insert > picture says it before its dialog.
#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QCursor>
#include <QGuiApplication>
#include <QImage>
#include <QKeyEvent>
#include <QMimeData>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "app/commands/insert_ids.h"
#include "app/frame/command_ids.h"
#include "app/frame/main_frame.h"
#include "app/furniture/status_bar.h"
#include "app/tests/app_test_support.h"
#include "document/label_sheet_model.h"
#include "document/label_sheet_shell.h"
#include "files/insert_image_dialog.h"
#include "platform/picture_process.h"

#ifndef APP_TEST_OUTPUT_DIR
#define APP_TEST_OUTPUT_DIR "."
#endif

namespace picture_read_stop_test {

using namespace app_testing;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// A 2400 x 2000 PNG (whole pictures of this size show the progress); with
// the text, the test build's helper decodes it slowly (a minute).
QByteArray PhotoPng(bool slow) {
    QImage image(2400, 2000, QImage::Format_RGB32);
    image.fill(qRgb(40, 160, 90));
    if (slow) image.setText("Comment", "MARROWBY TEST PICTURE SLOW");
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// The frame's own shell; once the progress shows, what the user sees is
// noted and Esc is pressed; the read's end is the progress's end.
class EscOnProgressShell : public LabelSheetShell {
public:
    explicit EscOnProgressShell(CMainFrame& frame) : frame_(frame), inner_(GetLabelSheetShell()) {}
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
        if (range == 0 && !pressed) {
            pressed = true;
            waitCursor = QApplication::overrideCursor() && QApplication::overrideCursor()->shape() == Qt::WaitCursor;
            shown = frame_.StatusBar()->ProgressShown();
            escAt = Clock::now();
            // In the queue, as a key pressed meanwhile.
            QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : &frame_;
            QCoreApplication::postEvent(target, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
            QCoreApplication::postEvent(target, new QKeyEvent(QEvent::KeyRelease, Qt::Key_Escape, Qt::NoModifier));
        }
        if (range == -1 && pressed && endAt == Clock::time_point()) endAt = Clock::now();
    }

    bool pressed = false, waitCursor = false, shown = false;
    Clock::time_point escAt, endAt;

private:
    CMainFrame& frame_;
    LabelSheetShell* inner_;
};

class PictureReadStop : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        ::setenv(platform::kPictureFaultsVariable, "1", 1);
        platform::StopPictureHelpers();
        ASSERT_TRUE(StartOnPlatform(platform));
        ASSERT_TRUE(Frame().RunCommand(cmd::kFileNewLastSheet));
        Frame().resize(900, 700);
        Frame().show();
        Render();
    }
    void TearDown() override {
        SetLabelSheetShell(&Frame());
        platform::SetPictureHelperPath({});
        ::unsetenv(platform::kPictureFaultsVariable);
        platform::StopPictureHelpers();
        ShellTest::TearDown();
    }
    int Steps() { return Frame().CurrentLabelRecord()->undo.UndoCount(); }
    static void Offer(const QByteArray& bytes) {
        auto* data = new QMimeData;
        data->setData(QStringLiteral("image/png"), bytes);
        QGuiApplication::clipboard()->setMimeData(data);
    }
    // The stop as the user meets it: in time, nothing placed, nothing
    // asked or boxed, the status line's note.
    void ExpectStopped(const EscOnProgressShell& shell, std::size_t pictures, int steps, const char* road) {
        ASSERT_TRUE(shell.pressed) << road << ": no progress shown";
        EXPECT_TRUE(shell.waitCursor) << road;
        EXPECT_TRUE(shell.shown) << road;
        ASSERT_NE(shell.endAt, Clock::time_point()) << road;
        EXPECT_LT(shell.endAt - shell.escAt, std::chrono::milliseconds(500)) << road;
        EXPECT_EQ(LabelPictures().size(), pictures) << road;
        EXPECT_EQ(Steps(), steps) << road;
        EXPECT_TRUE(prompts.messages.empty()) << road << ": " << prompts.messages.front();
        EXPECT_TRUE(platform.boxes.empty()) << road << ": " << Utf8(platform.boxes.front());
        EXPECT_EQ(Frame().StatusBar()->Prompt().toStdString(), "画像の読み込みを中止しました。") << road;
        EXPECT_FALSE(Frame().StatusBar()->ProgressShown()) << road;
        EXPECT_EQ(QApplication::overrideCursor(), nullptr) << road;
    }

    QuietPlatformHost platform;
};

TEST_F(PictureReadStop, EscEndsADroppedReadAtOnceAndPlacesNothing) {
    const fs::path file = DocsDir() / "slow photo.png";
    {
        QFile out(QString::fromStdString(file.string()));
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(PhotoPng(true));
    }
    const std::size_t pictures = LabelPictures().size();
    const int steps = Steps();
    EscOnProgressShell shell(Frame());
    SetLabelSheetShell(&shell);
    DropOnWindow(file);
    SetLabelSheetShell(&Frame());
    ExpectStopped(shell, pictures, steps, "dropped");
    Frame().StatusBar()->grab().save(QString(APP_TEST_OUTPUT_DIR) + "/picture_read_stopped.png");
    // Not slow, the same picture is taken.
    {
        QFile out(QString::fromStdString(file.string()));
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(PhotoPng(false));
    }
    DropOnWindow(file);
    EXPECT_EQ(LabelPictures().size(), pictures + 1);
    EXPECT_TRUE(prompts.messages.empty());
}

TEST_F(PictureReadStop, EscEndsAPastedReadAtOnceWithTheWaitCursorShown) {
    Frame().SetEditMode(mode::kShape);
    Render();
    const std::size_t pictures = LabelPictures().size();
    const int steps = Steps();
    Offer(PhotoPng(true));
    EscOnProgressShell shell(Frame());
    SetLabelSheetShell(&shell);
    EXPECT_TRUE(MenuItem(cmd::kEditPaste));
    SetLabelSheetShell(&Frame());
    ExpectStopped(shell, pictures, steps, "pasted");
    // The next paste reads.
    Offer(PhotoPng(false));
    EXPECT_TRUE(MenuItem(cmd::kEditPaste));
    EXPECT_EQ(Steps(), steps + 1);
    EXPECT_TRUE(platform.boxes.empty());
}

TEST_F(PictureReadStop, WithoutTheHelperAPasteAndAnInsertNameIt) {
    const std::string named =
        "画像の読み込みに必要なﾌﾟﾛｸﾞﾗﾑﾌｧｲﾙ marrowby3-picture がないか、実行できません。ﾏﾛｳﾋﾞｰをｲﾝｽﾄｰﾙし直してください。";
    platform::SetPictureHelperPath((DocsDir() / "gone" / "marrowby3-picture").string());
    Frame().SetEditMode(mode::kShape);
    Render();
    const int steps = Steps();
    QImage small(40, 30, QImage::Format_RGB32);
    small.fill(qRgb(200, 100, 0));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    small.save(&buffer, "PNG");
    Offer(png);
    EXPECT_TRUE(MenuItem(cmd::kEditPaste));
    EXPECT_EQ(Steps(), steps);
    ASSERT_EQ(platform.boxes.size(), 1u);
    const std::string box = Utf8(platform.boxes.front());
    EXPECT_EQ(box, "クリップボードの画像 (image/png)\nこの画像は貼り付けることができません\n" + named);
    // Insert > picture says it at once, not after an empty picture dialog.
    const fs::path file = DocsDir() / "small.png";
    ASSERT_TRUE(small.save(QString::fromStdString(file.string()), "PNG"));
    bool dialogShown = false;
    Frame().insertPictureFileRun = [&](std::string& chosen) {
        chosen = Sys(file);
        return true;
    };
    Frame().insertPictureRun = [&](CFileSelectDlg&) { return dialogShown = true; };
    EXPECT_TRUE(Frame().RunCommand(cmd::kInsertPicture));
    Frame().insertPictureFileRun = nullptr;
    Frame().insertPictureRun = nullptr;
    EXPECT_FALSE(dialogShown);
    ASSERT_EQ(prompts.messages.size(), 1u);
    EXPECT_NE(prompts.messages.front().find("small.png"), std::string::npos) << prompts.messages.front();
    EXPECT_NE(prompts.messages.front().find(named), std::string::npos) << prompts.messages.front();
}

}  // namespace picture_read_stop_test
