// The main frame's printing, print preview, whole-sheet display and sheet
// commands: each gathers what the frame holds (the label sheet, the print
// adjustment, the folders) and hands it to the sheet side, then puts the
// frame back in step (mode, view, modified flag).
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

#include "app/frame/command_ids.h"
#include "app/furniture/status_bar.h"
#include "app/furniture/tool_bar.h"
#include "app/frame/label_maker_app.h"
#include "app/frame/label_maker_view.h"
#include "app/frame/main_frame.h"
#include "app/furniture/status_bar.h"
#include "ui/qt_text.h"
#include "document/detached_view.h"
#include "document/label_sheet_model.h"
#include "document/user_folders.h"
#include "engine/tools/tool_texts.h"
#include "files/template_category.h"
#include "palettes/bar/command_bar.h"
#include "palettes/bar/mode_select.h"
#include "resources/app_texts.h"
#include "sheets/info_dialogs.h"
#include "sheets/label_printing.h"
#include "sheets/paper_select_dlg.h"
#include "sheets/preview_zoom.h"
#include "sheets/print_layout_dlg.h"
#include "sheets/print_tool_bar.h"
#include "sheets/placed_sheet.h"
#include "sheets/sheet_catalogue.h"
#include "sheets/sheet_commands.h"
#include "sheets/sheet_dialog_base.h"
#include "sheets/tov_preview_view.h"

// Toggles the whole-sheet display. The command bar and the sub-tool's zoom are then set from the
// state the view reports back, so they follow the view even if it did not take the new value.
void CMainFrame::OnWholeSheetDisplay() {
    if (!view_) return;
    WaitCursor wait;
    const bool on = !view_->WholeSheetDisplay();
    view_->SetWholeSheetDisplay(on);
    // No editing while the whole sheet is shown.
    if (commandBar_) commandBar_->setEnabled(!view_->WholeSheetDisplay());
    // Zoom is off while the whole sheet is shown; OnUpdateCmdUI brings the sub-tool's buttons up
    // to date after the change.
    if (subTool_) {
        subTool_->Pane().EnableZoom(!view_->WholeSheetDisplay());
        subTool_->OnUpdateCmdUI();
    }
    ShowRulers();
}

// Returns false without showing the print dialog when PreparePrinting finds no design; otherwise
// it returns what the dialog-driven print returns, using the stored print adjustment.
bool CMainFrame::OnFilePrint() {
    if (!PreparePrinting(labelSheet_.get()).hasDesign) return false;
    return PrintWithDialog(this, labelSheet_.get(), state_.PrintAdjust());
}

// The int is PrintDirect's result as it stands; command-line printing uses it as the program's
// exit code.
int CMainFrame::OnFilePrintDirect(const std::string& printerUtf8, bool windowless) {
    WaitCursor wait;
    return PrintDirect(labelSheet_.get(), state_.PrintAdjust(), printerUtf8, windowless);
}

// The dialog edits a copy, so the stored adjustment changes only when the dialog is accepted; the
// dialog sets `now` to print at once with the new values.
void CMainFrame::OnPrintAdjust() {
    PrintAdjustment adjustment = state_.PrintAdjust();
    bool now = false;
    if (!RunPrintLayoutDialog(this, labelSheet_.get(), adjustment, &now)) return;
    state_.SetPrintAdjust(adjustment);
    if (view_ && view_->WholeSheetDisplay()) view_->RepaintAll();
    if (now) PrintWithDialog(this, labelSheet_.get(), adjustment);
}

// Refuses a second preview, or any preview without a label view. The mode before the preview is
// saved only when it is not the preview mode itself, so that mode is never restored as the one to
// go back to.
bool CMainFrame::OnFilePrintPreview() {
    if (preview_ || !view_) return false;
    WaitCursor wait;
    const int before = state_.editMode;
    if (before != mode::kPrintPreview) state_.modeBeforePreview = before;
    // The box stacks the print tool bar over the preview view; stretch 1 gives the view all the
    // remaining height.
    auto* box = new QWidget(this);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    previewBar_ = new CPrintToolBar(box);
    previewView_ = new CTovPreviewView(labelSheet_.get(), state_.PrintAdjust(), LoadInsideOnlyRule(), box);
    column->addWidget(previewBar_);
    column->addWidget(previewView_, 1);
    previewView_->AttachToolBar(previewBar_);
    // Deleting the box also deletes the bar and the view it owns, so both pointers are cleared.
    // The central widget has not been swapped yet, so the frame is left as it was.
    if (!previewView_->SetPrintView()) {
        delete box;
        previewView_ = nullptr;
        previewBar_ = nullptr;
        app_.UserPrompts().Message(VQ::Texts::CommandFailed);
        return false;
    }
    // Ending the preview deletes the view whose callback is running, so the work is queued with a
    // zero-delay timer to run after the callback returns.
    previewView_->onPrint = [this] {
        // The preview ends first: printing runs from the editing window.
        QTimer::singleShot(0, this, [this] {
            EndPrintPreview();
            OnFilePrint();
        });
    };
    previewView_->onClose = [this] { QTimer::singleShot(0, this, [this] { EndPrintPreview(); }); };
    // Adjustments made in the preview are stored at once, so later printing uses them.
    previewView_->onAdjustmentChanged = [this](const PrintAdjustment& a) { state_.SetPrintAdjust(a); };
    previewView_->onPageNumber = [this](const std::string& text) { status_->SetPrompt(UiText(text.c_str())); };
    previewView_->onFocusFrame = [this] { setFocus(); };
    // The label view waits aside; the preview takes its place.
    takeCentralWidget();
    view_->hide();
    view_->setParent(this);
    preview_ = box;
    setCentralWidget(box);
    if (commandBar_) commandBar_->setEnabled(false);
    SetEditMode(mode::kPrintPreview);
    box->show();
    previewView_->ActivateView();
    return true;
}

// Does nothing when no preview is open. The pointers are cleared before the box is deleted, so
// none of them is left pointing at a deleted widget; the command bar follows the same whole-sheet
// rule as OnWholeSheetDisplay.
void CMainFrame::EndPrintPreview() {
    if (!preview_) return;
    QWidget* box = takeCentralWidget();
    previewView_ = nullptr;
    previewBar_ = nullptr;
    preview_ = nullptr;
    delete box;
    setCentralWidget(view_);
    view_->show();
    if (commandBar_) commandBar_->setEnabled(!view_->WholeSheetDisplay());
    status_->SetPrompt(QString());
    SetEditMode(EditModeAfterPreview(state_.modeBeforePreview));
    Relayout();
}

// Returns false when SaveModified fails, when the selection is not completed, or when applying the
// sheet fails; true once the new sheet is shown.
bool CMainFrame::RunSheetSelection(int) {
    const int labelBefore = currentLabel_;
    // A sheet chosen for an untitled sheet nobody changed (a new one) is no
    // change of the user's, so its close asks nothing; a wizard's design is.
    const bool untouched = !doc_.IsModified() && doc_.GetPathName().empty();
    if (!doc_.SaveModified()) return false;
    // Reset here, so that a wizard object present after the loop counts as a design made by the
    // wizard.
    sheetWizard_.reset();
    const SheetSelectionPass pass = RunSheetSelectionLoop(
        [this] { return std::make_unique<PaperSelectDlg>(this); }, GetProgramFolder(), UserEnvFolder(),
        labelSheet_->sheet, labelBefore, [](PaperSelectDlg& dialog) { return dialog.exec() == QDialog::Accepted; },
        [this](const SheetSelectionPass& chosen) {
            // The wizard starts a design for the chosen label of the new sheet.
            switch (RunSheetWizard(chosen.placed.get(), chosen.labelIndex)) {
                // RunSheetWizard returns 0 for finished and 1 for back; every other value counts
                // as cancelled.
                case 0: return WizardAnswer::Finished;
                case 1: return WizardAnswer::Back;
                default: return WizardAnswer::Cancelled;
            }
        });
    if (!pass.accepted || !pass.chosen || !pass.placed) {
        sheetWizard_.reset();
        return false;
    }
    const bool wizardDesign = sheetWizard_ != nullptr;
    bool japaneseFont = false;
    int label = -1;
    {
        WaitCursor wait;
        DetachedView<CMainFrame> detached(this);
        label = ApplySheetSelection(*labelSheet_, *pass.chosen, *pass.placed, pass.labelIndex);
        // Commit is called only when a label index came back, and that label becomes the current
        // one.
        if (label >= 0) {
            detached.Commit();
            SetCurrentLabelIndex(label);
            japaneseFont = PlaceSheetWizardDesigns();
        }
    }
    // The error is shown after the block above has closed, so the wait cursor and the detached
    // view are already gone.
    if (label < 0) {
        // Told once the window shows the sheet it kept.
        sheetWizard_.reset();
        app_.UserPrompts().ErrorMessage(VQ::Texts::SheetChangeFailed);
        return false;
    }
    ResetCommandBar();
    doc_.ResetTitle();
    AfterSheetChange();
    // For example, a new untitled, unchanged sheet given a plain sheet choice: AfterSheetChange
    // marks it modified, and this line clears the mark again. With a wizard design it stays
    // modified.
    if (untouched && !wizardDesign) doc_.SetModifiedFlag(false);
    if (japaneseFont) app_.UserPrompts().Message(VQ::Texts::JapaneseFontNote);
    return true;
}

// Returns false when the current sheet already has a sheet number or a section name.
bool CMainFrame::TakeFirstSheetWhenNameless() {
    const LFBaseData* current = labelSheet_->sheet;
    if (current && (!current->sheetNumber.IsEmpty() || !current->sectionName.IsEmpty())) return false;
    SheetCatalogue catalogue;
    catalogue.SetFolders(GetProgramFolder(), UserEnvFolder());
    VQ::Array<LFBaseData*> list{0, 16};
    // The list holds raw pointers from category 0 of the catalogue: the first is kept in a
    // unique_ptr and the rest are deleted here.
    catalogue.ReadCatalogue(list, 0, SheetCategoryWords[0]);
    std::unique_ptr<LFBaseData> first(list.Count() > 0 ? list[0] : nullptr);
    for (int i = 1; i < list.Count(); ++i) delete list[i];
    // No catalogue: the built-in sheet stays.
    if (!first) return false;
    SheetChoiceState choice;
    const LFBaseData* placed = SetCurrentSheet(choice, *first);
    if (!placed) return false;
    WaitCursor wait;
    DetachedView<CMainFrame> detached(this);
    // On failure this returns before Commit, and the current label and command bar are not
    // touched.
    if (!labelSheet_->SetUpSheet(first.get(), placed, true)) return false;
    detached.Commit();
    SetCurrentLabelIndex(0);
    ResetCommandBar();
    return true;
}

void CMainFrame::OnRotateDocument() {
    MessageBoxMessenger messenger(this);
    // The confirmation is told whether the whole sheet is shown; the label that was current before
    // is made current again after the turn.
    if (!ConfirmDocumentTurn(messenger, view_ && view_->WholeSheetDisplay())) return;
    const int labelBefore = currentLabel_;
    bool turned = false, failed = false;
    {
        WaitCursor wait;
        DetachedView<CMainFrame> detached(this);
        turned = TurnDocumentPlacement(*labelSheet_, SheetChoice(), &failed);
        if (turned) {
            detached.Commit();
            SetCurrentLabelIndex(labelBefore);
        }
    }
    if (!turned) {
        // Only a failed turn shows a message; a turn that did not happen and did not fail returns
        // silently.
        if (failed) app_.UserPrompts().ErrorMessage(VQ::Texts::SheetChangeFailed);
        return;
    }
    ResetCommandBar();
    AfterSheetChange();
}

// After a sheet change, every layer is shown, the miniature is rebuilt, the mode goes back to
// background and the document is marked modified, before the relayout and the title update.
void CMainFrame::AfterSheetChange() {
    ShowAllLayers();
    RebuildMiniature();
    SetEditMode(mode::kBackground);
    doc_.SetModifiedFlag(true);
    Relayout();
    TitleChanged();
}

void CMainFrame::OnSheetInformation() {
    const LFBaseData* placed = labelSheet_->placedSheet;
    // Needs a placed sheet; the template folder shown in the dialog comes from the sheet's
    // category.
    if (!placed) return;
    CLabelFormInfoDlg dialog(this);
    FillLabelFormInfo(dialog, *placed, TemplateCategoryFolder(placed->category).Text());
    dialog.exec();
}

void CMainFrame::OnSystemInformation() {
    CSystemInfoDlg dialog(this);
    dialog.SetData(systemInfo_);
    // The dialog works on a copy; systemInfo_ changes only when it is accepted.
    if (dialog.exec() != QDialog::Accepted) return;
    dialog.GetData(systemInfo_);
    // The texts that show a field of the system information follow it.
    CSystemInfoData keys;
    // Index i pairs field key i with text i of systemInfo_. Both arrays point into objects that
    // live until this method returns.
    keys.SetFieldKeys();
    const char* keyTexts[kSystemTextCount];
    const VQ::String* texts[kSystemTextCount];
    for (int i = 0; i < kSystemTextCount; ++i) {
        keyTexts[i] = keys.Text(i).Text();
        texts[i] = &systemInfo_.Text(i);
    }
    FillNamedTextUnits(keyTexts, texts, kSystemTextCount);
}
