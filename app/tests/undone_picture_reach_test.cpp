// A picture dropped on the label and undone with Ctrl+Z through the real
// window: its selection handles go with it at once, and the tool bar's undo
// and redo buttons say what Edit's items say.
#include <QApplication>
#include <QPainter>
#include <QScreen>
#include <QTest>

#include <filesystem>

#include "app/tests/app_test_support.h"
#include "app/frame/command_ids.h"
#include "app/commands/insert_ids.h"
#include "files/insert_image_dialog.h"
#include "app/frame/label_maker_view.h"
#include "app/frame/main_frame.h"
#include "app/furniture/tool_bar.h"
#include "document/label_sheet_model.h"
#include "engine/layers/tree/fbitmap_root.h"
#include "ui/controls/tool_button.h"

#ifndef APP_TEST_OUTPUT_DIR
#define APP_TEST_OUTPUT_DIR "."
#endif

namespace undone_picture_reach_test {

using namespace app_testing;

QImage Picture() {
    QImage image(240, 160, QImage::Format_RGB32);
    image.fill(QColor(30, 120, 200));
    QPainter painter(&image);
    painter.fillRect(40, 30, 160, 100, QColor(240, 200, 20));
    return image;
}

int Differing(const QImage& a, const QImage& b) {
    if (a.size() != b.size()) return a.width() * a.height();
    int n = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y)) ++n;
    return n;
}

class UndonePicture : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        ASSERT_TRUE(Start());
        ASSERT_TRUE(Frame().RunCommand(cmd::kFileNewLastSheet));
        Frame().resize(900, 700);
        Frame().show();
        Render();
    }
    void Save(const QImage& image, const char* name) {
        const std::filesystem::path out = std::filesystem::path(APP_TEST_OUTPUT_DIR) / name;
        EXPECT_TRUE(image.save(QString::fromStdString(out.string()), "PNG")) << out;
    }
    void Drop(const std::filesystem::path& file) { DropOnWindow(file); }
    void CtrlKey(Qt::Key key) {
        Frame().activateWindow();
        QTRY_VERIFY_WITH_TIMEOUT(Frame().isActiveWindow(), 30000);
        QTest::keyClick(&Frame(), key, Qt::ControlModifier);
        Render();
    }
    void ClickButton(int id) {
        QWidget* button = Frame().ToolBar()->Pane().Button(id);
        QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, button->rect().center());
        Render();
    }
    // The view as the window's backing store holds it: what the screen
    // shows, without repainting it for the grab.
    QImage Shown() {
        QWidget* viewport = Frame().View()->viewport();
        const QPoint at = viewport->mapTo(&Frame(), QPoint(0, 0));
        const QImage image =
            Frame().screen()->grabWindow(Frame().winId(), at.x(), at.y(), viewport->width(), viewport->height()).toImage();
        return image.convertToFormat(QImage::Format_RGB32);
    }
    // The button and Edit's item for a command, the button read first
    // (opening the menu brings the bar up to date as well).
    void ExpectSameAsMenu(int button, int command) {
        const bool shown = ButtonOn(button);
        EXPECT_EQ(shown, MenuOn(command)) << button;
    }
    bool ButtonOn(int id) { return Frame().ToolBar()->Pane().Button(id)->isEnabled(); }
    // Edit's items as the menu shows them when opened.
    bool MenuOn(int command) {
        Frame().UpdateCommandUi();
        return Frame().Action(command)->isEnabled();
    }
};

TEST_F(UndonePicture, HandlesGoWithTheUndoneDrop) {
    const QImage before = GrabView();
    Save(before, "undone_picture_0_before.png");
    const std::filesystem::path file = DocsDir() / "photo.png";
    ASSERT_TRUE(Picture().save(QString::fromStdString(file.string()), "PNG"));
    Drop(file);
    Render();
    const QImage dropped = GrabView();
    Save(dropped, "undone_picture_1_dropped.png");
    ASSERT_GT(Differing(before, dropped), 1000) << "the drop shows nothing";
    // The drop itself brings the tool bar up to date, with no further input.
    EXPECT_TRUE(ButtonOn(1611)) << "the tool bar's undo stays grey after the drop";
    ExpectSameAsMenu(1611, cmd::kEditUndo);

    CtrlKey(Qt::Key_Z);
    const QImage undone = GrabView();
    Save(undone, "undone_picture_2_undone.png");
    const QImage shown = Shown();
    Save(shown, "undone_picture_2_undone_shown.png");
    EXPECT_EQ(Differing(before, shown), 0) << "the screen still shows some of the undone picture";
    EXPECT_EQ(Differing(before, undone), 0) << "something of the undone picture is still drawn";
    // The buttons the window shows now, without a further event.
    ExpectSameAsMenu(1611, cmd::kEditUndo);
    EXPECT_TRUE(ButtonOn(1612));
    ExpectSameAsMenu(1612, cmd::kEditRedo);

    CtrlKey(Qt::Key_Y);
    Save(GrabView(), "undone_picture_3_redone.png");
    EXPECT_GT(Differing(before, GrabView()), 1000) << "redo did not bring the picture back";
    EXPECT_FALSE(ButtonOn(1612));
    ExpectSameAsMenu(1612, cmd::kEditRedo);
    ExpectSameAsMenu(1611, cmd::kEditUndo);
}

// The same through the tool bar's undo and redo buttons.
TEST_F(UndonePicture, ToolBarButtonsUndoTheDropAndAgreeWithTheMenu) {
    const QImage before = GrabView();
    const std::filesystem::path file = DocsDir() / "photo.png";
    ASSERT_TRUE(Picture().save(QString::fromStdString(file.string()), "PNG"));
    Drop(file);
    Render();
    // The pointer coming to the button brings the bar up to date.
    QWidget* undoButton = Frame().ToolBar()->Pane().Button(1611);
    QTest::mouseMove(undoButton, undoButton->rect().center());
    QTRY_VERIFY_WITH_TIMEOUT(ButtonOn(1611), 30000);
    ClickButton(1611);
    const QImage undone = GrabView();
    Save(undone, "undone_picture_4_button_undone.png");
    const QImage shown = Shown();
    Save(shown, "undone_picture_4_button_undone_shown.png");
    EXPECT_EQ(Differing(before, shown), 0) << "the screen still shows some of the undone picture";
    EXPECT_EQ(Differing(before, undone), 0) << "something of the undone picture is still drawn";
    ExpectSameAsMenu(1612, cmd::kEditRedo);
    ASSERT_TRUE(ButtonOn(1612));
    ClickButton(1612);
    EXPECT_GT(Differing(before, GrabView()), 1000) << "redo did not bring the picture back";
    ExpectSameAsMenu(1612, cmd::kEditRedo);
}

// Insert > picture through its dialogs, then Ctrl+Z.
TEST_F(UndonePicture, HandlesGoWithTheUndoneInsert) {
    const QImage before = GrabView();
    const std::filesystem::path file = DocsDir() / "photo.png";
    ASSERT_TRUE(Picture().save(QString::fromStdString(file.string()), "PNG"));
    ASSERT_TRUE(InsertPictureFile(file));
    const QImage inserted = Shown();
    Save(inserted, "undone_picture_5_inserted.png");
    ASSERT_GT(Differing(before, inserted), 1000) << "the insert shows nothing";
    CtrlKey(Qt::Key_Z);
    const QImage shown = Shown();
    Save(shown, "undone_picture_6_insert_undone_shown.png");
    EXPECT_EQ(Differing(before, shown), 0) << "the screen still shows some of the undone picture";
    EXPECT_EQ(Differing(before, GrabView()), 0);
}

}  // namespace undone_picture_reach_test
