// The Insert menu's multi-colour gradation on the running frame: its place
// and enable rule, the editor opened on the registered gradations, one
// floating square layer as one undo step, and registrations that stay.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <filesystem>
#include <fstream>

#include "app/tests/app_test_support.h"
#include "app/frame/command_ids.h"
#include "app/commands/gradation_n_command.h"
#include "app/commands/gradation_n_ids.h"
#include "app/frame/label_maker_view.h"
#include "app/frame/main_frame.h"
#include "dialogs/gradation_list_model.h"
#include "dialogs/gradation_n_dlg.h"
#include "document/label_sheet_model.h"
#include "document/user_folders.h"
#include "engine/layers/tree/fbitmap_root.h"
#include "platform/cp932.h"
#include "platform/win_path.h"

#ifndef APP_TEST_OUTPUT_DIR
#define APP_TEST_OUTPUT_DIR "."
#endif

namespace gradation_n_command_test {

using namespace app_testing;

// Two registered gradations: red to blue along the rows, and green to white.
std::string DefaultList() {
    return "[Header]\r\nDescription=" + platform::Utf8ToCp932("ﾂｰﾙ ｸﾞﾗﾃﾞｰｼｮﾝ ver 1.0") +
           "\r\nSecNum=2\r\n"
           "[Section0000]\r\nKeyNum=14\r\nKey0000=2\r\nKey0001=0\r\nKey0002=0\r\nKey0003=0\r\n"
           "Key0004=65535\r\nKey0005=0\r\nKey0006=0\r\nKey0007=65535\r\nKey0008=0\r\n"
           "Key0009=0\r\nKey0010=0\r\nKey0011=65535\r\nKey0012=65535\r\nKey0013=1000\r\n"
           "[Section0001]\r\nKeyNum=14\r\nKey0000=2\r\nKey0001=0\r\nKey0002=90\r\nKey0003=0\r\n"
           "Key0004=0\r\nKey0005=65535\r\nKey0006=0\r\nKey0007=65535\r\nKey0008=0\r\n"
           "Key0009=65535\r\nKey0010=65535\r\nKey0011=65535\r\nKey0012=65535\r\nKey0013=1000\r\n";
}

bool Mostly(QRgb c, int channel) {
    const int v[3] = {qRed(c), qGreen(c), qBlue(c)};
    for (int i = 0; i < 3; ++i)
        if (i == channel ? v[i] < 160 : v[i] > 100) return false;
    return true;
}

class GradationNCommand : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        std::filesystem::create_directories(ProgramDir() / "Env");
        std::ofstream(ProgramDir() / "Env" / "GradDefault.VGR", std::ios::binary) << DefaultList();
        gradation_n_command::ForgetPresets();
    }
    void TearDown() override {
        gradation_n_command::SetDialogRunner(nullptr);
        gradation_n_command::ForgetPresets();
        ShellTest::TearDown();
    }
    bool Enabled() { return Frame().IsCommandEnabled(cmd::kInsertMultiColorGradation); }
    std::filesystem::path UserList() {
        return *platform::ToRealPath(UserEnvFolder() + "Env\\GradN.VGR");
    }
    QPoint ClientOf(float x, float y) {
        const LabelViewLayout& layout = Frame().View()->Layout();
        return QPoint(static_cast<int>(layout.OriginX() + (x + 0.5f) * layout.appliedZoom),
                      static_cast<int>(layout.OriginY() + (y + 0.5f) * layout.appliedZoom));
    }
};

TEST_F(GradationNCommand, InsertsOneFloatingLayerAsOneUndoStep) {
    ASSERT_TRUE(Start());
    EXPECT_FALSE(Enabled());  // the start screen has no target layer
    ASSERT_TRUE(Frame().RunCommand(cmd::kFileNewLastSheet));
    Frame().resize(1000, 700);
    Frame().show();
    CLabelBitmap* label = Frame().CurrentLabelRecord();
    ASSERT_TRUE(label && label->tree);
    const int W = label->tree->width, H = label->tree->height, side = std::max(W, H);

    // The item stands in the Insert menu; enabled on a visible raster layer only.
    QAction* action = Frame().Action(cmd::kInsertMultiColorGradation);
    ASSERT_TRUE(action);
    EXPECT_EQ(action->text(), QString::fromUtf8("複数色ｸﾞﾗﾃﾞｰｼｮﾝ(&G)..."));
    QString menuTitle;
    for (QObject* owner : action->associatedObjects())
        if (auto* menu = qobject_cast<QMenu*>(owner)) menuTitle = menu->title();
    EXPECT_TRUE(menuTitle.startsWith(QString::fromUtf8("挿入"))) << menuTitle.toStdString();
    EXPECT_TRUE(Enabled());
    Frame().SetEditMode(1592);
    EXPECT_FALSE(Enabled());
    Frame().SetEditMode(1591);
    EXPECT_TRUE(Enabled());
    Frame().SetEditMode(1590);
    VQ::FBitmap* target = Frame().Pinsel().target;
    ASSERT_TRUE(target);
    target->visible = false;
    EXPECT_FALSE(Enabled());
    target->visible = true;
    ASSERT_TRUE(Frame().RunCommand(cmd::kViewWholeSheet));
    EXPECT_FALSE(Enabled());
    ASSERT_TRUE(Frame().RunCommand(cmd::kViewWholeSheet));
    ASSERT_TRUE(Enabled());

    Render();
    const QImage untouched = GrabView();

    // Cancel after an edit: nothing inserted, the presets as they were.
    const int undoBefore = label->undo.UndoCount();
    const int childrenBefore = target->GetChildCount();
    gradation_n_command::SetDialogRunner([](ToolGradationNDlg& dialog) {
        dialog.show();
        QApplication::processEvents();
        auto* edit = dialog.findChild<QLineEdit*>(QString::number(ToolGradationNDlg::kAngleEdit));
        edit->setText("33");
        QTest::mouseClick(dialog.findChild<QPushButton*>("2"), Qt::LeftButton);
        return dialog.result() == QDialog::Accepted;
    });
    EXPECT_FALSE(Frame().RunCommand(cmd::kInsertMultiColorGradation));
    EXPECT_EQ(label->undo.UndoCount(), undoBefore);
    EXPECT_EQ(target->GetChildCount(), childrenBefore);
    ASSERT_EQ(gradation_n_command::Presets().size(), 2u);
    EXPECT_EQ(gradation_n_command::Presets()[0].angle, 0);

    // OK with the first entry taken (red to blue along the rows): the user's
    // list file is written and the picture is inserted.
    int seenWidth = 0, seenHeight = 0;
    gradation_n_command::SetDialogRunner([&](ToolGradationNDlg& dialog) {
        seenWidth = dialog.Model().documentWidth;
        seenHeight = dialog.Model().documentHeight;
        dialog.show();
        QApplication::processEvents();
        EXPECT_EQ(dialog.GetSelectedIndex(), -1);
        QWidget* list = dialog.findChild<QWidget*>(QString::number(ToolGradationNDlg::kList));
        QTest::mouseClick(list, Qt::LeftButton, {}, {16, 16});
        EXPECT_EQ(dialog.GetSelectedIndex(), 0);
        dialog.grab().save(QString(APP_TEST_OUTPUT_DIR) + "/gradation_n_command_dialog.png");
        QTest::mouseClick(dialog.findChild<QPushButton*>("1"), Qt::LeftButton);
        return dialog.result() == QDialog::Accepted;
    });
    ASSERT_TRUE(Frame().RunCommand(cmd::kInsertMultiColorGradation));
    EXPECT_EQ(seenWidth, W);
    EXPECT_EQ(seenHeight, H);
    EXPECT_TRUE(std::filesystem::exists(UserList()));

    // One floating square of the larger side, centred on the target.
    ASSERT_EQ(target->GetChildCount(), childrenBefore + 1);
    VQ::FBitmap* picture = target->GetChild(target->GetChildCount() - 1);
    EXPECT_EQ(picture->width, side);
    EXPECT_EQ(picture->height, side);
    EXPECT_EQ(picture->offset.x, (W - side) / 2);
    EXPECT_EQ(picture->offset.y, (H - side) / 2);
    EXPECT_EQ(label->tree->ActiveChildren().Count(), 1);
    EXPECT_EQ(label->undo.UndoCount(), undoBefore + 1);

    Render();
    const QImage view = GrabView();
    view.save(QString(APP_TEST_OUTPUT_DIR) + "/gradation_n_command_view.png");
    EXPECT_TRUE(Mostly(view.pixel(ClientOf(2.0f, H / 2.0f)), 0));
    EXPECT_TRUE(Mostly(view.pixel(ClientOf(W - 3.0f, H / 2.0f)), 2));

    // Undo gives the label back: no floating layer, one step fewer.
    ASSERT_TRUE(Frame().RunCommand(cmd::kEditUndo));
    EXPECT_EQ(target->GetChildCount(), childrenBefore);
    EXPECT_EQ(label->tree->ActiveChildren().Count(), 0);
    EXPECT_EQ(label->undo.UndoCount(), undoBefore);
    Render();
    EXPECT_TRUE(GrabView() == untouched);
}

QAction* ChooseDelete(QMenu& menu, QPoint) {
    for (QAction* action : menu.actions())
        if (action->data().toInt() == ToolGradationNDlg::kMenuDelete) return action;
    return nullptr;
}

// Registrations past the presets survive OK and the next opening's
// rewrites; Cancel leaves the registered gradations and their list file as
// they were; a delete then an edit changes the entry that moved up.
TEST_F(GradationNCommand, RegistrationsStayInTheListAndTheFile) {
    ASSERT_TRUE(Start());
    ASSERT_TRUE(Frame().RunCommand(cmd::kFileNewLastSheet));
    auto button = [](ToolGradationNDlg& dialog, int id) {
        return dialog.findChild<QAbstractButton*>(QString::number(id));
    };
    auto angle = [](ToolGradationNDlg& dialog) {
        return dialog.findChild<QLineEdit*>(QString::number(ToolGradationNDlg::kAngleEdit));
    };
    auto listFile = [&] {
        VQ::GradationFileData file;
        EXPECT_TRUE(VQ::ReadGradationFile(platform::ToSystemPath(UserList().string()), file));
        return file.sections;
    };
    // Registered past the two presets and turned, then OK.
    gradation_n_command::SetDialogRunner([&](ToolGradationNDlg& dialog) {
        dialog.show();
        QApplication::processEvents();
        QTest::mouseClick(button(dialog, ToolGradationNDlg::kRegister), Qt::LeftButton);
        angle(dialog)->setText("20");
        QTest::mouseClick(dialog.findChild<QPushButton*>("1"), Qt::LeftButton);
        return dialog.result() == QDialog::Accepted;
    });
    ASSERT_TRUE(Frame().RunCommand(cmd::kInsertMultiColorGradation));
    ASSERT_EQ(gradation_n_command::Presets().size(), 3u);
    EXPECT_EQ(gradation_n_command::Presets()[2].angle, 20);
    const std::vector<std::vector<std::int32_t>> afterOk = listFile();
    ASSERT_EQ(afterOk.size(), 3u);
    // Another one registered, the first entry turned, and the editor
    // cancelled: the list file and the presets are as they were.
    gradation_n_command::SetDialogRunner([&](ToolGradationNDlg& dialog) {
        dialog.show();
        QApplication::processEvents();
        QTest::mouseClick(button(dialog, ToolGradationNDlg::kRegister), Qt::LeftButton);
        angle(dialog)->setText("-40");
        QWidget* list = dialog.findChild<QWidget*>(QString::number(ToolGradationNDlg::kList));
        QTest::mouseClick(list, Qt::LeftButton, {}, {16, 16});
        angle(dialog)->setText("70");
        EXPECT_EQ(listFile().size(), 4u);  // the editor keeps its file in step meanwhile
        QTest::mouseClick(dialog.findChild<QPushButton*>("2"), Qt::LeftButton);
        return false;
    });
    EXPECT_FALSE(Frame().RunCommand(cmd::kInsertMultiColorGradation));
    EXPECT_EQ(listFile(), afterOk);
    ASSERT_EQ(gradation_n_command::Presets().size(), 3u);
    EXPECT_EQ(gradation_n_command::Presets()[0].angle, 0);
    // Reopened: the registration of the OK run is there, the cancelled one
    // is not.
    gradation_n_command::SetDialogRunner([&](ToolGradationNDlg& dialog) {
        dialog.show();
        QApplication::processEvents();
        const VQ::GradationNModel& model = dialog.Model();
        EXPECT_TRUE(model.list[2].inUse);
        EXPECT_FALSE(model.list[3].inUse);
        EXPECT_EQ(model.list[2].param1, 20);
        dialog.grab().save(QString(APP_TEST_OUTPUT_DIR) + "/gradation_n_command_registered.png");
        QTest::mouseClick(dialog.findChild<QPushButton*>("2"), Qt::LeftButton);
        return false;
    });
    EXPECT_FALSE(Frame().RunCommand(cmd::kInsertMultiColorGradation));
    EXPECT_EQ(listFile(), afterOk);

    // Entry 1 (green to white) deleted from the list menu, then the angle
    // moved, then OK: the entry that moved up (red to blue, 20 degrees)
    // turns and keeps its stops.
    SetGradationNMenuRunner(&ChooseDelete);
    gradation_n_command::SetDialogRunner([&](ToolGradationNDlg& dialog) {
        dialog.show();
        QApplication::processEvents();
        QWidget* list = dialog.findChild<QWidget*>(QString::number(ToolGradationNDlg::kList));
        QTest::mouseClick(list, Qt::LeftButton, {}, {32 + 16, 16});
        QTest::mouseClick(list, Qt::RightButton, {}, {32 + 16, 16});
        EXPECT_EQ(angle(dialog)->text(), "20");
        angle(dialog)->setText("15");
        dialog.grab().save(QString(APP_TEST_OUTPUT_DIR) + "/gradation_n_command_deleted.png");
        QTest::mouseClick(dialog.findChild<QPushButton*>("1"), Qt::LeftButton);
        return dialog.result() == QDialog::Accepted;
    });
    EXPECT_TRUE(Frame().RunCommand(cmd::kInsertMultiColorGradation));
    SetGradationNMenuRunner(nullptr);
    const std::vector<std::vector<std::int32_t>> sections = listFile();
    ASSERT_EQ(sections.size(), 2u);
    EXPECT_EQ(sections[1][2], 15);
    EXPECT_EQ(sections[1][4], 65535);  // red first
    EXPECT_EQ(sections[1][11], 65535);  // blue last
    EXPECT_EQ(sections[1][9], 0);
    ASSERT_EQ(gradation_n_command::Presets().size(), 2u);
    EXPECT_EQ(gradation_n_command::Presets()[1].angle, 15);
}

}  // namespace gradation_n_command_test
