// The gradation editors and the 3D text dialog opened from the main window's
// Insert menu: the shipped lists of the two- and four-colour editors at a
// first start, "初期値に戻す" giving each kind's default entries, and every
// editor centred on the window at every opening, also after one was moved.
#include <QApplication>
#include <QPainter>
#include <QPushButton>
#include <filesystem>

#include "app/tests/app_test_support.h"
#include "app/frame/command_ids.h"
#include "app/tests/furniture_test_support.h"
#include "app/commands/generated_ids.h"
#include "app/commands/gradation_n_command.h"
#include "app/commands/gradation_n_ids.h"
#include "app/frame/main_frame.h"
#include "app/commands/text3d_ids.h"
#include "dialogs/gradation_dlgs.h"
#include "dialogs/gradation_list_model.h"
#include "dialogs/gradation_n_dlg.h"
#include "dialogs/text3d_dlg.h"
#include "document/user_folders.h"
#include "platform/win_path.h"

namespace gradation_editors_test {

using namespace app_testing;

// Where the build draws the materials: the test program's own folder.
std::filesystem::path ShippedEnv() { return std::filesystem::read_symlink("/proc/self/exe").parent_path() / "Env"; }

VQ::GradationFileData ReadList(const std::filesystem::path& path) {
    VQ::GradationFileData file;
    EXPECT_TRUE(VQ::ReadGradationFile(platform::ToSystemPath(path.string()), file)) << path;
    return file;
}

struct ListEditor {
    int command;
    const char* file;
    bool four;
};
constexpr ListEditor kListEditors[] = {
    {cmd::kInsertGradationSpiral, "Grad2Eddy.VGR", false},
    {cmd::kInsertGradationSpiral + 1, "Grad2Nega.VGR", false},
    {cmd::kInsertGradationSpiral + 2, "Grad2Circle.VGR", false},
    {cmd::kInsertGradationSpiral + 3, "Grad2Sin.VGR", false},
    {cmd::kInsertFourColorGradation, "Grad4.VGR", true},
};

class GradationEditors : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        // The shipped gradation files in the program folder, a fresh data folder.
        std::filesystem::create_directories(ProgramDir() / "Env");
        for (const ListEditor& e : kListEditors) Install(e.file);
        Install("GradDefault.VGR");
        for (VQ::GradationEditorState* s : {&VQ::TwoColourEditorState(), &VQ::FourColourEditorState()}) {
            s->list.list.RemoveAll();
            s->list.selected = 0;
        }
        gradation_n_command::ForgetPresets();
    }
    void TearDown() override {
        gradation_n_command::ForgetPresets();
        ShellTest::TearDown();
    }
    void Install(const char* name) {
        std::filesystem::copy_file(ShippedEnv() / name, ProgramDir() / "Env" / name,
                                   std::filesystem::copy_options::overwrite_existing);
    }
    void StartOnNewSheet() {
        ASSERT_TRUE(Start());
        ASSERT_TRUE(Frame().RunCommand(cmd::kFileNewLastSheet));
        // Inside the offscreen screen, so that a stored position would be taken.
        Frame().setGeometry(40, 30, 700, 520);
        Frame().show();
        QApplication::processEvents();
    }
    std::filesystem::path UserEnv() { return *platform::ToRealPath(UserEnvFolder() + "Env"); }
};

TEST_F(GradationEditors, ShippedListsAtTheFirstStartAndTheirDefaults) {
    StartOnNewSheet();
    for (const ListEditor& e : kListEditors) {
        SCOPED_TRACE(e.file);
        const VQ::GradationFileData shipped = ReadList(ShippedEnv() / e.file);
        ASSERT_GE(shipped.sections.size(), 12u);
        ASSERT_FALSE(std::filesystem::exists(UserEnv() / e.file));
        bool seen = false;
        auto check = [&](GradationDlgBase& dialog) {
            seen = true;
            const VQ::GradationListModel& list = dialog.Model().state.list;
            // The shipped entries, copied at once into the data folder.
            EXPECT_EQ(static_cast<std::size_t>(list.InUseCount()), shipped.sections.size());
            EXPECT_EQ(ReadList(UserEnv() / e.file).sections, shipped.sections);
            const QImage& cells = dialog.Model().ListImage();
            EXPECT_NE(cells.pixel(16, 16) & 0xFFFFFFu, 0xFFFFFFu);
            EXPECT_NE(cells.pixel(96 + 16, 64 + 16) & 0xFFFFFFu, 0xFFFFFFu);  // entry 11
            furniture_testing::SaveGrab(dialog, QString("gradation_editors_first_") + e.file);
            // "初期値に戻す" after a delete: the kind's default entries again.
            dialog.DeleteSelectedEntry();
            EXPECT_EQ(static_cast<std::size_t>(list.InUseCount()), shipped.sections.size() - 1);
            dialog.ResetList();
            ASSERT_EQ(static_cast<std::size_t>(list.InUseCount()), shipped.sections.size());
            for (std::size_t i = 0; i < shipped.sections.size(); ++i)
                EXPECT_EQ(VQ::SectionValues(list.list[static_cast<std::int32_t>(i)]), shipped.sections[i]) << i;
            dialog.findChild<QPushButton*>("2")->click();
        };
        if (e.four)
            WhenModal<ToolGradation4Dlg>([&](ToolGradation4Dlg& d) { check(d); });
        else
            WhenModal<ToolGradation2Dlg>([&](ToolGradation2Dlg& d) { check(d); });
        Frame().RunCommand(e.command);
        EXPECT_TRUE(seen);
    }
    // No list held other kinds: no notice at any opening.
    EXPECT_TRUE(HostBoxes().empty());
}

TEST_F(GradationEditors, EditorsOpenCentredOnTheWindowEveryTime) {
    StartOnNewSheet();
    for (int command : {cmd::kInsertGradationSpiral, cmd::kInsertFourColorGradation,
                        cmd::kInsertMultiColorGradation, cmd::kInsert3DText}) {
        SCOPED_TRACE(command);
        for (int opening = 0; opening < 2; ++opening) {
            QPoint centre, windowCentre;
            WhenModal<QDialog>([&](QDialog& dialog) {
                centre = dialog.frameGeometry().center();
                windowCentre = Frame().frameGeometry().center();
                if (opening == 1) {
                    // The dialog drawn over the window where it stands.
                    QImage both = Frame().grab().toImage();
                    QPainter painter(&both);
                    painter.drawPixmap(dialog.geometry().topLeft() - Frame().geometry().topLeft(), dialog.grab());
                    painter.end();
                    both.save(QString(APP_TEST_OUTPUT_DIR) + "/gradation_editors_centred_" +
                              QString::number(command) + ".png");
                    dialog.reject();
                    return;
                }
                // Moved away, then closed with OK: the position is stored.
                dialog.move(dialog.pos() + QPoint(60, 40));
                if (auto* text = dynamic_cast<Tool3DStringDlg*>(&dialog)) {
                    auto* next = text->findChild<QPushButton*>(QString::number(Tool3DStringDlg::kNext));
                    next->click();
                    next->click();
                } else {
                    dialog.findChild<QPushButton*>("1")->click();
                }
            });
            Frame().RunCommand(command);
            // Within the window frame's margins, which a dialog learns only once shown.
            EXPECT_LE((centre - windowCentre).manhattanLength(), 6)
                << "opening " << opening << " at " << centre.x() << "," << centre.y() << " window "
                << windowCentre.x() << "," << windowCentre.y();
        }
    }
}

}  // namespace gradation_editors_test
