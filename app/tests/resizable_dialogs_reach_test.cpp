// The sizeable dialogs opened through their menu commands in the real main
// window: enlarged, the list and the preview stretch and the buttons move
// with the lower right corner; they cannot be made smaller than they open;
// closed with OK they open again at the new size, closed with Cancel not.
#include <gtest/gtest.h>

#include <QApplication>
#include <QListWidget>
#include <QPushButton>
#include <QSizeGrip>
#include <QTreeWidget>
#include <filesystem>
#include <functional>

#include "app/tests/app_test_support.h"
#include "app/frame/command_ids.h"
#include "app/commands/file_label_ids.h"
#include "app/commands/insert_ids.h"
#include "app/tests/furniture_test_support.h"
#include "app/frame/main_frame.h"
#include "files/file_select_dialogs.h"
#include "files/insert_image_dialog.h"
#include "files/mp3_info_dialog.h"
#include "files/stamp_dialog.h"
#include "files/template_dialogs.h"
#include "ui/resize_dialog.h"

namespace resizable_dialogs_reach_test {

using namespace app_testing;

constexpr QSize kGrowth(80, 60);

// Where a control lies in its dialog.
QRect At(QWidget& dialog, QWidget* control) {
    return QRect(control->mapTo(&dialog, QPoint(0, 0)), control->size());
}

class ResizableDialogs : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        ASSERT_TRUE(Start());
        ASSERT_TRUE(Frame().RunCommand(cmd::kFileNewLastSheet));
        Frame().resize(1000, 700);
        Frame().show();
        QCoreApplication::processEvents();
    }

    // Opens the dialog D with the command three times: enlarges it and ends
    // with OK, finds it at that size and ends with Cancel after enlarging
    // again, then finds the OK size once more. stretched and moved name the
    // controls that fill the dialog and those at its lower right corner.
    template <class D>
    void Road(int command, const char* name, std::function<QWidget*(D&)> stretched,
              std::function<QWidget*(D&)> moved) {
        SCOPED_TRACE(name);
        QSize opened, enlarged;
        int runs = 0;
        WhenModal<D>([&](D& dialog) {
            ++runs;
            opened = dialog.size();
            EXPECT_EQ(dialog.minimumSize(), opened);
            EXPECT_NE(dialog.template findChild<QSizeGrip*>(), nullptr);
            const QRect list = At(dialog, stretched(dialog)), button = At(dialog, moved(dialog));
            dialog.resize(opened - QSize(50, 50));
            QApplication::processEvents();
            EXPECT_EQ(dialog.size(), opened) << "never smaller than it opened";
            enlarged = opened + kGrowth;
            dialog.resize(enlarged);
            QApplication::processEvents();
            ASSERT_EQ(dialog.size(), enlarged);
            const QRect list2 = At(dialog, stretched(dialog)), button2 = At(dialog, moved(dialog));
            EXPECT_EQ(list2.topLeft(), list.topLeft());
            EXPECT_GT(list2.width(), list.width());
            EXPECT_GT(list2.height(), list.height());
            EXPECT_EQ(button2.size(), button.size());
            EXPECT_EQ(button2.bottomRight(), button.bottomRight() + QPoint(kGrowth.width(), kGrowth.height()));
            furniture_testing::SaveGrab(dialog, QString("resizable_") + name);
            dialog.done(QDialog::Accepted);
        });
        Frame().RunCommand(command);
        ASSERT_EQ(runs, 1);
        WhenModal<D>([&](D& dialog) {
            ++runs;
            EXPECT_EQ(dialog.size(), enlarged) << "the size it was closed with OK";
            dialog.resize(enlarged + kGrowth);
            QApplication::processEvents();
            dialog.reject();
        });
        Frame().RunCommand(command);
        WhenModal<D>([&](D& dialog) {
            ++runs;
            EXPECT_EQ(dialog.size(), enlarged) << "Cancel stores no size";
            dialog.reject();
        });
        Frame().RunCommand(command);
        EXPECT_EQ(runs, 3);
    }
};

template <class D>
QWidget* Thumbnails(D& dialog) {
    return dialog.Frame().List();
}
QWidget* Cancel(QWidget& dialog) { return dialog.findChild<QPushButton*>("2"); }

TEST_F(ResizableDialogs, FileDialogsFollowTheBorderAndKeepTheOkSize) {
    Road<file_select::CFileSelectDlg1>(cmd::kLoadBackground, "background", Thumbnails<file_select::CFileSelectDlg1>,
                                       [](auto& d) { return Cancel(d); });
    Road<file_select::CFileSelectDlg2>(cmd::kLoadFrame, "frame", Thumbnails<file_select::CFileSelectDlg2>,
                                       [](auto& d) { return Cancel(d); });
    Road<file_select::CFileSelectDlg4>(cmd::kLoadLabel, "label", Thumbnails<file_select::CFileSelectDlg4>,
                                       [](auto& d) { return Cancel(d); });
    Road<file_select::CFileTemplateDlg>(
        cmd::kFileTemplate, "template",
        [](file_select::CFileTemplateDlg& d) -> QWidget* {
            return d.findChild<QWidget*>(QString::number(file_select::kGenreList));
        },
        [](auto& d) { return Cancel(d); });
    Road<CFileSelectDlg5>(cmd::kInsertStamps, "stamps", Thumbnails<CFileSelectDlg5>, [](auto& d) { return Cancel(d); });
}

TEST_F(ResizableDialogs, PictureAndMp3DialogsFollowTheBorderAndKeepTheOkSize) {
    const std::filesystem::path png = Root() / "picture.png";
    QImage picture(40, 30, QImage::Format_RGB32);
    picture.fill(Qt::red);
    ASSERT_TRUE(picture.save(QString::fromStdString(png.string()), "PNG"));
    Frame().insertPictureFileRun = [&](std::string& path) {
        path = Sys(png);
        return true;
    };
    Road<CFileSelectDlg>(cmd::kInsertPicture, "insert_picture", [](CFileSelectDlg& d) -> QWidget* { return d.Preview(); },
                         [](auto& d) { return Cancel(d); });
    Road<CId3Dialog>(cmd::kInsertTagText, "mp3", [](CId3Dialog& d) -> QWidget* { return d.TagList(); },
                     [](auto& d) { return Cancel(d); });
}

}  // namespace resizable_dialogs_reach_test
