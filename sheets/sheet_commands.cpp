/*
 * Carries out the frame's sheet commands on the model. It runs selection passes of the paper
 * dialog and repeats them while the wizard sends the user back. It clones the chosen and placed
 * records so they outlive each dialog, moves the designs onto the new sheet, and turns the
 * placement once the user agrees. Results go back as copies and indices; the frame itself is never
 * touched here.
 */
#include "sheets/sheet_commands.h"

#include "document/label_sheet_model.h"
#include "sheets/paper_select_dlg.h"
#include "sheets/placed_sheet.h"
#include "sheets/sheet_dialog_texts.h"

bool SheetSelectionEnabled(bool wholeSheetDisplay) { return !wholeSheetDisplay; }

// Any value outside 0 to 3 comes back unchanged, so two turns give back every int they start from.
int TurnedPlacement(int placement) {
    switch (placement) {
        case 0: return 1;
        case 1: return 0;
        case 2: return 3;
        case 3: return 2;
        default: return placement;
    }
}

SheetSelectionPass RunSheetSelectionPass(PaperSelectDlg& dialog, const std::string& programFolder,
                                         const std::string& envFolder, const LFBaseData* start, int labelIndex,
                                         bool reselect, const std::function<bool(PaperSelectDlg&)>& runModal) {
    SheetSelectionPass pass;
    dialog.SetFolders(programFolder, envFolder);
    if (start) dialog.SetInitialSheet(start, labelIndex);
    if (reselect) dialog.SetReselect();
    // A missing runModal counts as a cancel: the pass stays not accepted and holds no copies.
    if (!runModal || !runModal(dialog)) return pass;
    LFBaseData* chosen = dialog.GetSelectedSheet();
    if (!chosen) return pass;
    // The pass owns a clone of the dialog's record because the loop destroys each dialog after its
    // pass; SetCurrentSheet is then given that clone.
    pass.chosen.reset(chosen->Clone());
    const LFBaseData* placed = dialog.SetCurrentSheet(*pass.chosen);
    // A chosen sheet that cannot be placed leaves accepted false, though chosen is already set in
    // the pass.
    if (!placed) return pass;
    pass.placed.reset(placed->Clone());
    // GetResult fills the pass's label index; its answer says whether the wizard button ended the
    // dialog.
    pass.wizard = dialog.GetResult(&pass.labelIndex);
    pass.accepted = true;
    return pass;
}

SheetSelectionPass RunSheetSelectionLoop(const std::function<std::unique_ptr<PaperSelectDlg>()>& makeDialog,
                                         const std::string& programFolder, const std::string& envFolder,
                                         const LFBaseData* start, int labelIndex,
                                         const std::function<bool(PaperSelectDlg&)>& runModal,
                                         const std::function<WizardAnswer(const SheetSelectionPass&)>& runWizard) {
    std::unique_ptr<LFBaseData> previous;
    // reselect is false only for the first pass; every pass repeated after the wizard's Back sets
    // it.
    for (bool reselect = false;; reselect = true) {
        std::unique_ptr<PaperSelectDlg> dialog = makeDialog ? makeDialog() : nullptr;
        // No factory, or a factory that answers null, gives an empty, not accepted pass.
        if (!dialog) return {};
        SheetSelectionPass pass = RunSheetSelectionPass(*dialog, programFolder, envFolder,
                                                        previous ? previous.get() : start, labelIndex, reselect,
                                                        runModal);
        // A cancel, or an OK that did not come through the wizard button, ends the loop with this
        // pass.
        if (!pass.accepted || !pass.wizard) return pass;
        // With no runWizard given, the wizard counts as finished.
        const WizardAnswer answer = runWizard ? runWizard(pass) : WizardAnswer::Finished;
        if (answer == WizardAnswer::Finished) return pass;
        if (answer == WizardAnswer::Cancelled) return {};
        // pass and its copies die at the end of this iteration, so the choice is cloned into
        // previous. The next pass then starts from that sheet and from the label this pass chose.
        previous.reset(pass.chosen->Clone());
        labelIndex = pass.labelIndex;
    }
}

int ApplySheetSelection(CLabelFormData& model, const LFBaseData& chosen, const LFBaseData& placed, int dialogLabel) {
    // If ChangeSheet fails, -1 comes back before any label is picked.
    if (!model.ChangeSheet(&chosen, &placed)) return -1;
    if (placed.layout == kLayoutGrid) return 0;
    // With two labels, dialogLabel 1 answers 1, while 5 or -1 answers 0.
    return dialogLabel >= 0 && dialogLabel < model.LabelCount() ? dialogLabel : 0;
}

bool ConfirmDocumentTurn(SheetMessenger& messenger, bool wholeSheetDisplay) {
    // In whole-sheet display the user is only told, and the turn is refused whatever button they
    // press.
    if (wholeSheetDisplay) {
        messenger.Show(VQ::Texts::RotateInWholeSheet, "", SheetMessenger::kOk, SheetMessenger::kNoIcon);
        return false;
    }
    // Only Yes confirms; No or any other answer refuses.
    return messenger.Show(VQ::Texts::RotateDropsUndo, "", SheetMessenger::kYesNo, SheetMessenger::kNoIcon) ==
           SheetMessenger::kAnswerYes;
}

bool TurnDocumentPlacement(CLabelFormData& model, SheetChoiceState& state, bool* failed) {
    if (failed) *failed = false;
    // Only free and grid layouts turn. A null sheet or any other layout returns false, and failed
    // stays false.
    if (!model.sheet || (model.sheet->layout != kLayoutFree && model.sheet->layout != kLayoutGrid)) return false;
    // The model's own sheet is left alone: a clone takes the turned placement, e.g. placement 2
    // becomes 3.
    std::unique_ptr<LFBaseData> copy(model.sheet->Clone());
    copy->placement = TurnedPlacement(copy->placement);
    const LFBaseData* placed = SetCurrentSheet(state, *copy);
    // If the turned copy cannot be placed, false comes back and failed stays unset.
    if (!placed) return false;
    // Both copies live only until this function returns; ChangePlacement gets pointers to them.
    std::unique_ptr<LFBaseData> placedCopy(placed->Clone());
    if (model.ChangePlacement(copy.get(), placedCopy.get())) return true;
    if (failed) *failed = true;
    return false;
}
