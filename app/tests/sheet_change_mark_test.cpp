// The document knows when the sheet changed, whichever command changed it:
// each command that can change the sheet runs on a freshly saved sheet, and
// a sheet that writes other bytes than it did must count as modified. Every
// road that drops the sheet then asks the save question first.
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/commands/arrange_ids.h"
#include "app/commands/file_label_ids.h"
#include "app/commands/filter_help_ids.h"
#include "app/commands/generated_ids.h"
#include "app/commands/gradation_n_ids.h"
#include "app/commands/insert_ids.h"
#include "app/commands/text3d_ids.h"
#include "app/frame/command_ids.h"
#include "app/frame/label_maker_view.h"
#include "app/frame/main_frame.h"
#include "app/furniture/label_form_wnd.h"
#include "app/tests/app_test_support.h"
#include "app/tests/label_info_test_steps.h"
#include "document/label_maker_doc.h"
#include "document/label_sheet_model.h"
#include "engine/core/color_values.h"
#include "engine/layers/tree/fbitmap_root.h"
#include "palettes/bar/mode_select.h"
#include "sheets/info_dialogs.h"

#ifndef APP_TEST_OUTPUT_DIR
#define APP_TEST_OUTPUT_DIR "."
#endif

namespace sheet_change_mark_test {

namespace fs = std::filesystem;
using namespace app_testing;

constexpr const char* kSaveQuestion = "への変更を保存しますか?";

// While it lives, every modal dialog is accepted as it stands and every
// message box answered Yes (else OK); one that will not close is rejected,
// then closed, so that no command waits on it.
class AcceptModals {
public:
    AcceptModals() {
        timer_.setInterval(10);
        QObject::connect(&timer_, &QTimer::timeout, &timer_, [this] {
            QWidget* modal = QApplication::activeModalWidget();
            if (!modal) return;
            if (modal != last_) {
                last_ = modal;
                tries_ = 0;
            }
            ++tries_;
            auto* dialog = qobject_cast<QDialog*>(modal);
            if (tries_ > 100) {
                if (dialog)
                    dialog->done(0);
                else
                    modal->close();
            } else if (auto* box = qobject_cast<QMessageBox*>(modal)) {
                QAbstractButton* yes = box->button(QMessageBox::Yes);
                QAbstractButton* ok = box->button(QMessageBox::Ok);
                if (yes)
                    yes->click();
                else if (ok)
                    ok->click();
                else
                    box->accept();
            } else if (dialog) {
                dialog->accept();
            }
        });
        timer_.start();
    }

private:
    QTimer timer_;
    QWidget* last_ = nullptr;
    int tries_ = 0;
};

class SheetChangeMark : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        ASSERT_TRUE(StartOnLastSheet());
        sheet_.paperWidth = 210;
        sheet_.paperHeight = 297;
        sheet_.category = 6;
        sheet_.AddRect(RectArea(10, 10, 40, 20));
        sheet_.AddRect(RectArea(10, 50, 40, 20));
        sheet_.AddRect(RectArea(100, 50, 40, 20));
        sheet_.labelCount = 3;
        ASSERT_NO_FATAL_FAILURE(Reset());
        fs::create_directories(DocsDir());
        picture_ = DocsDir() / "dot.png";
        QImage image(24, 16, QImage::Format_RGB32);
        image.fill(QColor(20, 140, 60));
        ASSERT_TRUE(image.save(QString::fromStdString(picture_.string()), "PNG"));
        prompts.saveAnswer = Sys(DocsDir() / "sheet.vls");
        ASSERT_TRUE(Frame().RunCommand(cmd::kFileSaveAs));
        ASSERT_FALSE(Frame().Document().IsModified());
    }

    // Three empty labels, label 0 then given a ground of two colours, so that
    // copying, clearing, turning and filtering it change something.
    void Reset() {
        ASSERT_NO_FATAL_FAILURE(PlaceSheet(sheet_));
        VQ::FBitmap* ground = Frame().LabelSheet()->GetLabel(0)->tree->GetChild(0);
        VQ::ChannelValues v;
        v.Fill(3, 0);
        for (int y = 0; y < ground->height; ++y) {
            v.values[0] = y < ground->height / 3 ? 0xFFFF : 0;
            v.values[2] = y < ground->height / 3 ? 0 : 0xC000;
            ground->FillRow({0, y}, ground->width, v, true);
        }
        Frame().View()->RepaintAll();
        Render();
    }
    void Select(int label) {
        Frame().SelectLabel(label);
        Render();
    }
    // The sheet miniature's own context menu, its item of the command.
    void MiniatureMenu(int command) {
        CLabelFormWnd* miniature = Frame().Miniature();
        ASSERT_NE(miniature, nullptr);
        bool found = false;
        PopupWatch watch([&](QMenu& menu) {
            for (QAction* action : menu.actions())
                if (action->data().toInt() == command) {
                    found = true;
                    menu.close();
                    action->trigger();
                    return;
                }
        });
        QTest::mouseClick(miniature, Qt::RightButton, {}, QPoint(90, 100));
        QTRY_VERIFY_WITH_TIMEOUT(watch.Seen(), 10000);
        EXPECT_TRUE(found) << command;
        Render();
    }
    void Filter(int id) {
        AcceptModals accept;
        ASSERT_TRUE(MenuItem(id));
        QTRY_VERIFY_WITH_TIMEOUT(!QApplication::activeModalWidget() && !Frame().View()->WorkerFilterRunning(),
                                 120000);
        Render();
    }
    // The command as its menu item runs it (enabled by the window's own
    // update), with every dialog accepted as it stands; the view is not
    // drawn, the bytes written do not wait for it.
    void Accepted(int id) {
        AcceptModals accept;
        Frame().UpdateCommandUi();
        QAction* action = Frame().Action(id);
        if (action && action->isEnabled()) action->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(!QApplication::activeModalWidget() && !Frame().View()->WorkerFilterRunning(),
                                 60000);
    }

    LFCDData sheet_;
    fs::path picture_;
};

// A table of every command that can change the sheet, each from a freshly
// saved sheet: when the bytes written change the document must say so.
// Rows marked `changes` must change the bytes, so that the row is known to
// have done its work; the others may or may not (a dialog accepted as it
// stands may add nothing, the system information is kept outside the file).
TEST_F(SheetChangeMark, EveryCommandThatChangesTheSheetMarksTheDocument) {
    const struct Row {
        const char* name;
        std::function<void()> prepare;  // its steps are saved before the command
        std::function<void()> run;
        bool changes;
    } rows[] = {
        {"label paste", [&] { Select(0); ASSERT_TRUE(MenuItem(cmd::kLabelCopy)); Select(1); },
         [&] { ASSERT_TRUE(MenuItem(cmd::kLabelPaste)); }, true},
        {"label cut", [&] { Select(0); }, [&] { ASSERT_TRUE(MenuItem(cmd::kLabelCut)); }, true},
        {"label clear", [&] { Select(0); }, [&] { ASSERT_TRUE(MenuItem(cmd::kLabelClear)); }, true},
        {"rotate label 180", [&] { Select(0); }, [&] { ASSERT_TRUE(MenuItem(cmd::kRotateLabel180)); }, true},
        {"miniature paste button", [&] { Select(0); ASSERT_TRUE(MenuItem(cmd::kLabelCopy)); Select(2); },
         [&] { QTest::mouseClick(Frame().Miniature()->CommandButton(1055), Qt::LeftButton); Render(); }, true},
        {"miniature menu paste", [&] { Select(0); ASSERT_TRUE(MenuItem(cmd::kLabelCopy)); Select(1); },
         [&] { MiniatureMenu(57637); }, true},
        {"miniature menu cut", [&] { Select(0); }, [&] { MiniatureMenu(57635); }, true},
        {"miniature menu clear", [&] { Select(0); }, [&] { MiniatureMenu(57632); }, true},
        {"miniature menu turn sheet", nullptr, [&] { AcceptModals accept; MiniatureMenu(32944); }, true},
        {"turn sheet", nullptr, [&] { Accepted(cmd::kRotateSheetMenu); }, true},
        {"undo", [&] { Select(0); ASSERT_TRUE(MenuItem(cmd::kRotateLabel180)); },
         [&] { ASSERT_TRUE(MenuItem(cmd::kEditUndo)); }, true},
        {"redo", [&] { Select(0); ASSERT_TRUE(MenuItem(cmd::kRotateLabel180)); ASSERT_TRUE(MenuItem(cmd::kEditUndo)); },
         [&] { ASSERT_TRUE(MenuItem(cmd::kEditRedo)); }, true},
        {"insert picture", [&] { Select(1); }, [&] { ASSERT_TRUE(InsertPictureFile(picture_)); }, true},
        {"drop picture", [&] { Select(1); }, [&] { DropOnWindow(picture_); }, true},
        {"insert label information", nullptr,
         [&] { WhenLabelInfoTakesTitle("Changed"); ASSERT_TRUE(MenuItem(cmd::kInsertLabelInfo)); }, true},
        {"insert system information", nullptr,
         [&] {
             WhenModal<CSystemInfoDlg>([](CSystemInfoDlg& dialog) {
                 if (QLineEdit* edit = dialog.Edit(kSystemInfoEditIds[0])) edit->setText("Changed Co.");
                 dialog.accept();
             });
             ASSERT_TRUE(MenuItem(cmd::kSystemInfo));
             QTRY_VERIFY_WITH_TIMEOUT(!QApplication::activeModalWidget(), 30000);
         },
         false},
        {"filter negative", [&] { Select(0); }, [&] { Filter(cmd::kFilterNegative); }, true},
        {"filter grey", [&] { Select(0); }, [&] { Filter(cmd::kFilterGrey); }, true},
        {"select all, edit clear", [&] { Select(0); },
         [&] { Accepted(cmd::kEditSelectAll); Accepted(cmd::kEditClear); }, true},
        {"arrange rotate 180", [&] { Select(0); Accepted(cmd::kEditSelectAll); },
         [&] { Accepted(cmd::kRotate180); }, true},
        {"arrange flip", [&] { Select(0); Accepted(cmd::kEditSelectAll); },
         [&] { Accepted(cmd::kFlipHorizontal); }, true},
        {"insert field", nullptr, [&] { Accepted(cmd::kInsertField); }, true},
        {"insert tag text", nullptr, [&] { Accepted(cmd::kInsertTagText); }, false},
        {"insert stamps", nullptr, [&] { Accepted(cmd::kInsertStamps); }, false},
        {"insert number field", nullptr, [&] { Accepted(cmd::kInsertNumberField); }, true},
        {"insert fractal", nullptr, [&] { Accepted(cmd::kInsertFractal); }, true},
        {"insert gradation", nullptr, [&] { Accepted(cmd::kInsertGradationCircle); }, true},
        {"insert multi-colour gradation", nullptr, [&] { Accepted(cmd::kInsertMultiColorGradation); }, true},
        {"insert 3D text", nullptr, [&] { Accepted(cmd::kInsert3DText); }, true},
        {"layer button", nullptr, [&] { MenuItem(cmd::kViewLayer0); }, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_NO_FATAL_FAILURE(Reset());
        if (row.prepare) {
            ASSERT_NO_FATAL_FAILURE(row.prepare());
        }
        ASSERT_TRUE(Frame().RunCommand(cmd::kFileSave));
        ASSERT_FALSE(Frame().Document().IsModified());
        const std::vector<std::uint8_t> before = SheetBytes();
        ASSERT_NO_FATAL_FAILURE(row.run());
        const bool changed = SheetBytes() != before;
        if (row.changes) {
            EXPECT_TRUE(changed);
        }
        if (changed) {
            EXPECT_TRUE(Frame().Document().IsModified());
        }
        // The next row starts from the label view in the background mode.
        if (Frame().State().editMode != mode::kBackground) Frame().SetEditMode(mode::kBackground);
    }
}

// A paste, cut or clear from the Label menu, then each road that drops the
// sheet: the save question comes first, and Cancel keeps the sheet as it was.
TEST_F(SheetChangeMark, EveryRoadThatDropsAChangedSheetAsksFirst) {
    const struct Change {
        const char* name;
        std::function<void()> run;
    } changes[] = {
        {"paste", [&] { Select(0); ASSERT_TRUE(MenuItem(cmd::kLabelCopy)); Select(1); ASSERT_TRUE(MenuItem(cmd::kLabelPaste)); }},
        {"cut", [&] { Select(0); ASSERT_TRUE(MenuItem(cmd::kLabelCut)); }},
        {"clear", [&] { Select(0); ASSERT_TRUE(MenuItem(cmd::kLabelClear)); }},
    };
    const fs::path other = DocsDir() / "other.vls";
    fs::copy_file(DocsDir() / "sheet.vls", other);
    prompts.openAnswer = Sys(other);
    const struct Road {
        const char* name;
        std::function<void()> run;
    } roads[] = {
        {"File > New", [&] { Frame().RunCommand(cmd::kFileNew); }},
        {"File > New on the last sheet", [&] { Frame().RunCommand(cmd::kFileNewLastSheet); }},
        {"File > Open", [&] { Frame().RunCommand(cmd::kFileOpen); }},
        {"a sheet dropped on the window", [&] { DropOnWindow(other); }},
        {"File > quit", [&] { Frame().RunCommand(cmd::kAppExit); }},
        {"the window's close", [&] { Frame().close(); }},
        {"File > choose label sheet", [&] { Frame().RunCommand(cmd::kSelectLabelSheet); }},
        {"File > change label sheet", [&] { Frame().RunCommand(cmd::kChangeLabelSheet); }},
        {"File > reopen the last sheet", [&] { Frame().RunCommand(cmd::kReopenLastDocument); }},
        {"the start-screen mode button", [&] { QTest::mouseClick(Frame().ModePane()->Button(mode::kStartScreen), Qt::LeftButton); }},
    };
    prompts.yesNoCancel = DocumentPrompts::Answer::Cancel;
    for (const Change& change : changes) {
        SCOPED_TRACE(change.name);
        ASSERT_NO_FATAL_FAILURE(Reset());
        ASSERT_TRUE(Frame().RunCommand(cmd::kFileSave));
        ASSERT_NO_FATAL_FAILURE(change.run());
        const std::vector<std::uint8_t> changed = SheetBytes();
        for (const Road& road : roads) {
            SCOPED_TRACE(road.name);
            prompts.questions.clear();
            road.run();
            Render();
            ASSERT_EQ(prompts.questions.size(), 1u);
            EXPECT_NE(prompts.questions[0].find(kSaveQuestion), std::string::npos) << prompts.questions[0];
            EXPECT_TRUE(Frame().isVisible());
            EXPECT_EQ(Frame().State().editMode, mode::kBackground);
            EXPECT_EQ(SheetBytes(), changed);
            EXPECT_TRUE(Frame().Document().IsModified());
        }
        // The changed label as the window still shows it.
        Render();
        const fs::path grab = fs::path(APP_TEST_OUTPUT_DIR) / (std::string("kept_after_") + change.name + ".png");
        EXPECT_TRUE(Frame().grab().save(QString::fromStdString(grab.string()), "PNG")) << grab;
    }
    // Answered No, File > New drops the changed sheet without a word more.
    prompts.yesNoCancel = DocumentPrompts::Answer::No;
    prompts.questions.clear();
    ASSERT_TRUE(Frame().RunCommand(cmd::kFileNew));
    EXPECT_EQ(prompts.questions.size(), 1u);
    EXPECT_FALSE(Frame().Document().IsModified());
    EXPECT_TRUE(Frame().Document().GetPathName().empty());
}

}  // namespace sheet_change_mark_test
