#pragma once
// The work behind the main frame's sheet commands (choose a sheet for a new
// label sheet, change the sheet, turn the placement), apart from the frame:
// each takes the document's model and folders and answers what the frame
// applies (current label, modified flag, title).
#include <functional>
#include <memory>
#include <string>

#include "document/sheet_records.h"
#include "sheets/sheet_choice_state.h"
#include "sheets/sheet_messages.h"

class CLabelFormData;
class PaperSelectDlg;

// Choosing or changing the sheet is refused while the whole sheet is shown.
bool SheetSelectionEnabled(bool wholeSheetDisplay);
// The turn button's placement: 0 and 1 swap, 2 and 3 swap.
int TurnedPlacement(int placement);

struct SheetSelectionPass {
    bool accepted = false;  // false: the dialog was cancelled
    bool wizard = false;    // the wizard button ended it
    int labelIndex = 0;     // the label the dialog chose
    std::unique_ptr<LFBaseData> chosen;  // the caller's copies
    std::unique_ptr<LFBaseData> placed;
};

// One pass of the selection: the dialog on the program and per-user folders
// (system paths), starting from start (the document's chosen sheet and label
// on the first pass, the previous pass's choice with reselect on later ones);
// runModal runs it and answers whether it ended with OK.
SheetSelectionPass RunSheetSelectionPass(PaperSelectDlg& dialog, const std::string& programFolder,
                                         const std::string& envFolder, const LFBaseData* start, int labelIndex,
                                         bool reselect, const std::function<bool(PaperSelectDlg&)>& runModal);

// What the new-label wizard answered when the selection ended through its
// button.
enum class WizardAnswer { Finished, Back, Cancelled };

// The whole selection: passes of a fresh dialog (made by makeDialog) until
// one ends without the wizard button, or the wizard (runWizard, given the
// pass) finishes. A wizard left through its back button shows the selection
// again, starting from the sheet chosen before. The answer is the last pass,
// not accepted when the dialog or the wizard was cancelled.
SheetSelectionPass RunSheetSelectionLoop(const std::function<std::unique_ptr<PaperSelectDlg>()>& makeDialog,
                                         const std::string& programFolder, const std::string& envFolder,
                                         const LFBaseData* start, int labelIndex,
                                         const std::function<bool(PaperSelectDlg&)>& runModal,
                                         const std::function<WizardAnswer(const SheetSelectionPass&)>& runWizard);

// Moves the labels' designs onto the chosen sheet (kept, turned or cropped)
// and answers the label to make current: 0 on a grid, else the dialog's
// label when the placed sheet has it, else 0; -1 when the designs could not
// be carried whole (memory): the model is then as it was.
int ApplySheetSelection(CLabelFormData& model, const LFBaseData& chosen, const LFBaseData& placed, int dialogLabel);

// The turn button after the frame's checks: false when the whole sheet is
// shown (the user is told) or the user does not confirm dropping undo.
bool ConfirmDocumentTurn(SheetMessenger& messenger, bool wholeSheetDisplay);
// Turns the document's placement: a copy of its chosen sheet in the turned
// placement, placed through the sheet-choice state, applied by
// ChangePlacement. False when the model has no usable sheet, or when the
// designs could not be turned whole (memory; `failed` is then set and the
// model is as it was).
bool TurnDocumentPlacement(CLabelFormData& model, SheetChoiceState& state = SheetChoice(), bool* failed = nullptr);
