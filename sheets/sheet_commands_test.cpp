// The work behind the frame's sheet commands: a pass of the real selection
// dialog answering copies of the chosen and placed records, the designs of
// an open label sheet carried onto the new sheet (and a new label sheet
// staying empty), and the placement turned and turned back.
#include "sheets/sheet_commands.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QTreeWidget>
#include <memory>

#include "document/label_form.h"
#include "document/label_outline_shapes.h"
#include "document/label_sheet_model.h"
#include "document/label_sheet_shell.h"
#include "document/label_vector_model.h"
#include "engine/blend/blend_install.h"
#include "engine/blend/vqf_stream_install.h"
#include "engine/layers/records/layer_records.h"
#include "engine/layers/tree/fbitmap_root.h"
#include "engine/vector/vector_codec.h"
#include "platform/jpeg_coding.h"
#include "platform/win_path.h"
#include "sheets/paper_select_dlg.h"
#include "sheets/testing/dialog_testing.h"
#include "sheets/testing/scripted_messenger.h"
#include "sheets/testing/sheets_test_env.h"

namespace sheet_commands_test {

using namespace sheets_testing;

// A shell that hands the model the fixture's own model and form and records which label is
// current. Its layout, cache, progress and print hooks do nothing, so the model runs without a
// frame.
class Shell : public LabelSheetShell {
public:
    CLabelFormData* LabelSheet() override { return model; }
    int CurrentLabel() override { return current; }
    void SetCurrentLabelIndex(int index) override { current = index; }
    void Relayout() override {}
    void InvalidateViewCaches() override {}
    void SetProgress(int, int) override {}
    void SetNoFramePrint(bool) override {}
    CLabelForm* LabelForm() override { return form; }

    CLabelFormData* model = nullptr;
    CLabelForm* form = nullptr;
    int current = 0;
};

// Joins lines with CRLF endings, e.g. {"[HEAD]", "Version=3.0"} gives "[HEAD]\r\nVersion=3.0\r\n".
// This is the form of the catalogue file written in SetUp.
std::string Lines(std::initializer_list<std::string> lines) {
    std::string text;
    for (const std::string& l : lines) text += l + "\r\n";
    return text;
}

// Sets one pixel of the label's first child layer to three channels of 0. Marked reads it back to
// tell whether a design survived a sheet change or a turn.
void Mark(VQ::FBitmapRoot* tree, int x, int y) {
    VQ::ChannelValues black;
    for (int i = 0; i < 3; ++i) black.Add(0);
    tree->GetChild(0)->SetPixel({x, y}, black, false);
}

bool Marked(VQ::FBitmapRoot* tree, int x, int y) {
    VQ::ChannelValues v;
    tree->GetChild(0)->GetPixel({x, y}, v);
    return v.values[0] == 0;
}

class SheetCommandsTest : public SheetsTest {
protected:
    void SetUp() override {
        SheetsTest::SetUp();
        // The static initializer runs only on the first SetUp, so the codecs are installed once
        // per test process and later tests reuse them.
        static const bool installed = [] {
            VQ::InstallBlendKernels();
            VQ::InstallLayerRecordReaders();
            VQ::FStroke::InstallVectorCodec();
            VQ::InstallVqfStreamCodec();
            InstallLabelVectorModelCodec();
            VQ::InstallJpegSerializerCodec();
            return true;
        }();
        (void)installed;
        EnsureApplication();
        // The outline shape files go into the env folder before any dialog opens; SetUp stops with
        // a failure if they cannot be written.
        std::filesystem::create_directories(ProgramDir() / "env");
        ASSERT_TRUE(WriteOutlineShapeFiles(platform::ToSystemPath((ProgramDir() / "env").string())));
        // Two sheets of two CD labels each; the second has them swapped round.
        std::string cd = Lines({"[HEAD]", "SheetType=CD/DVD", "Version=3.0"});
        // CD-A and CD-B get the same paper and label lines: a free layout with two labels on A4
        // paper 210 by 297. Only the number and the Info1 line differ.
        for (const char* number : {"CD-A", "CD-B"})
            cd += Lines({std::string("[") + number + "]", "BaseType=FREE", std::string("Info1=Maker,") + number + ",cd",
                         "Paper=A4,210.0,297.0", "L1=CD,46.0,21.0,118.0,118.0,2.0,0,4,10496,0,0,1",
                         "L2=CD,46.0,155.0,118.0,118.0,2.0,1,4,10496,0,0,1"});
        // The catalogue goes into the Sheet folder under ProgramDir, which Choose passes to the
        // dialog as the program folder.
        WriteText(ProgramDir() / "Sheet" / "cd.MLS", cd);
        form = std::make_unique<CLabelForm>();
        shell.form = form.get();
        model = std::make_unique<CLabelFormData>();
        shell.model = model.get();
        // The model reaches the fixture's form and current label through the shell registered
        // here.
        SetLabelSheetShell(&shell);
    }
    void TearDown() override {
        // The shell is unregistered before the model is freed, so nothing can reach a deleted
        // model through it.
        SetLabelSheetShell(nullptr);
        model.reset();
        SheetsTest::TearDown();
    }
    // A pass of the dialog that picks the row of number and ends with OK.
    SheetSelectionPass Choose(const LFBaseData* start, const std::string& number, int placement = 0) {
        // Every dialog made here shares the fixture's state object with the other calls and with
        // TurnDocumentPlacement.
        PaperSelectDlg dialog(nullptr, &messenger, state);
        return RunSheetSelectionPass(dialog, SystemFolder(ProgramDir()), SystemFolder(DataDir()), start, 0, false,
                                     [&](PaperSelectDlg& d) {
                                         d.show();
                                         QApplication::processEvents();
                                         // Picks the row whose number matches, using the row's
                                         // offset within Rows(). A number not in the list leaves
                                         // the selection as the dialog opened it.
                                         for (const auto& row : d.Model().Rows())
                                             if (row.number == number)
                                                 d.Model().RowSelected(int(&row - &d.Model().Rows()[0]));
                                         // In the tests below, placement 1 or 3 gives a placed
                                         // paper 297 wide and placement 2 gives 210.
                                         d.Model().PlacementChosen(placement);
                                         // Clicking control 1 ends the dialog with Accepted in
                                         // these tests.
                                         static_cast<QAbstractButton*>(d.Control(1))->click();
                                         return d.result() == QDialog::Accepted;
                                     });
    }

    Shell shell;
    ScriptedMessenger messenger;
    SheetChoiceState state;
    std::unique_ptr<CLabelForm> form;
    std::unique_ptr<CLabelFormData> model;
};

TEST_F(SheetCommandsTest, ChosenSheetCarriesTheDesignsOver) {
    SheetSelectionPass first = Choose(nullptr, "CD-A");
    ASSERT_TRUE(first.accepted);
    EXPECT_EQ(first.chosen->sheetNumber, "CD-A");
    EXPECT_EQ(first.chosen->company, "Maker");
    // A new label sheet on the chosen sheet starts empty.
    ASSERT_TRUE(model->SetUpSheet(first.chosen.get(), first.placed.get(), true));
    for (int i = 0; i < model->LabelCount(); ++i) EXPECT_TRUE(model->GetLabel(i)->IsBlank());
    // Different pixels on the two labels show afterwards that each design stayed on its own label.
    Mark(model->GetLabel(0)->tree, 40, 40);
    Mark(model->GetLabel(1)->tree, 60, 60);

    SheetSelectionPass second = Choose(model->sheet, "CD-B");
    ASSERT_TRUE(second.accepted);
    EXPECT_EQ(second.chosen->sheetNumber, "CD-B");
    EXPECT_FALSE(second.wizard);
    // On a free layout with label 0 within the count, 0 is answered. The marks must then sit at
    // the same pixels on CD-B.
    EXPECT_EQ(ApplySheetSelection(*model, *second.chosen, *second.placed, second.labelIndex), 0);
    EXPECT_EQ(model->sheet->sheetNumber, "CD-B");
    ASSERT_EQ(model->LabelCount(), 2);
    EXPECT_TRUE(Marked(model->GetLabel(0)->tree, 40, 40));
    EXPECT_TRUE(Marked(model->GetLabel(1)->tree, 60, 60));

    // The same sheet turned: the designs turn with it.
    SheetSelectionPass turned = Choose(model->sheet, "CD-B", 1);
    ASSERT_TRUE(turned.accepted);
    EXPECT_EQ(turned.placed->paperWidth, 297);
    // The label index answered is not checked here. Only the turned paper width and the survival
    // of label 0's design are.
    ApplySheetSelection(*model, *turned.chosen, *turned.placed, 1);
    EXPECT_EQ(model->placedSheet->paperWidth, 297);
    EXPECT_FALSE(model->GetLabel(0)->IsBlank());
}

TEST_F(SheetCommandsTest, BackFromTheWizardShowsTheSelectionAgainOnTheSheetChosenBefore) {
    int shown = 0;
    std::vector<std::string> wizardSheets;
    // The first dialog picks row 1 (CD-B) and ends through control 5004. The wizard answers Back
    // once, so a second dialog opens, ends the same way, and the wizard then finishes.
    const SheetSelectionPass pass = RunSheetSelectionLoop(
        [&] { return std::make_unique<PaperSelectDlg>(nullptr, &messenger, state); }, SystemFolder(ProgramDir()),
        SystemFolder(DataDir()), nullptr, 0,
        [&](PaperSelectDlg& d) {
            d.show();
            QApplication::processEvents();
            ++shown;
            if (shown == 1) d.Model().RowSelected(1);  // CD-B, then the wizard
            // Checked on both passes: on the second, CD-B is selected with no click, taken from
            // the previous pass's choice.
            EXPECT_EQ(d.Model().Rows()[d.Model().SelectedRow()].number, "CD-B") << shown;
            static_cast<QAbstractButton*>(d.Control(5004))->click();
            return d.result() == QDialog::Accepted;
        },
        [&](const SheetSelectionPass& p) {
            wizardSheets.push_back(p.chosen->sheetNumber.Text());
            return wizardSheets.size() == 1 ? WizardAnswer::Back : WizardAnswer::Finished;
        });
    // Two dialogs ran, and the wizard was given CD-B both times.
    EXPECT_EQ(shown, 2);
    EXPECT_EQ(wizardSheets, (std::vector<std::string>{"CD-B", "CD-B"}));
    EXPECT_TRUE(pass.accepted);
    EXPECT_TRUE(pass.wizard);
    // A cancelled wizard makes the whole loop not accepted, even though the dialog itself ended
    // through control 5004.
    const SheetSelectionPass cancelled = RunSheetSelectionLoop(
        [&] { return std::make_unique<PaperSelectDlg>(nullptr, &messenger, state); }, SystemFolder(ProgramDir()),
        SystemFolder(DataDir()), nullptr, 0,
        [](PaperSelectDlg& d) {
            d.show();
            QApplication::processEvents();
            static_cast<QAbstractButton*>(d.Control(5004))->click();
            return d.result() == QDialog::Accepted;
        },
        [&](const SheetSelectionPass&) {
            wizardSheets.push_back("cancelled");
            return WizardAnswer::Cancelled;
        });
    EXPECT_EQ(wizardSheets.back(), "cancelled");
    EXPECT_FALSE(cancelled.accepted);
}

TEST_F(SheetCommandsTest, CancelledPassAnswersNothing) {
    PaperSelectDlg dialog(nullptr, &messenger, state);
    const SheetSelectionPass pass = RunSheetSelectionPass(dialog, SystemFolder(ProgramDir()), SystemFolder(DataDir()),
                                                          nullptr, 0, false, [](PaperSelectDlg&) { return false; });
    EXPECT_FALSE(pass.accepted);
    EXPECT_EQ(pass.chosen, nullptr);
}

TEST_F(SheetCommandsTest, TurningTwiceGivesTheFirstPlacement) {
    // Placement 2 places the paper 210 wide. A turn gives 3 and 297, and a second turn gives back
    // 2 and 210.
    SheetSelectionPass pass = Choose(nullptr, "CD-A", 2);
    ASSERT_TRUE(model->SetUpSheet(pass.chosen.get(), pass.placed.get(), true));
    EXPECT_EQ(model->sheet->placement, 2);
    ASSERT_TRUE(TurnDocumentPlacement(*model, state));
    EXPECT_EQ(model->sheet->placement, 3);
    EXPECT_EQ(model->placedSheet->paperWidth, 297);
    ASSERT_TRUE(TurnDocumentPlacement(*model, state));
    EXPECT_EQ(model->sheet->placement, 2);
    EXPECT_EQ(model->placedSheet->paperWidth, 210);
    for (int p : {0, 1, 2, 3}) EXPECT_EQ(TurnedPlacement(TurnedPlacement(p)), p);

    // Whole-sheet display refuses the turn with an OK message, whose text must appear in what the
    // messenger last showed.
    EXPECT_FALSE(ConfirmDocumentTurn(messenger, true));
    EXPECT_NE(messenger.Last().find("シート全体を表示中"), std::string::npos);
    // The scripted No makes the next call refuse. The call after it is expected to confirm, so the
    // messenger's following answer must be Yes.
    messenger.answers = {SheetMessenger::kAnswerNo};
    EXPECT_FALSE(ConfirmDocumentTurn(messenger, false));
    EXPECT_TRUE(ConfirmDocumentTurn(messenger, false));
    EXPECT_FALSE(SheetSelectionEnabled(true));
}

}  // namespace sheet_commands_test
