// The text layer's commands of the tool row and the view's double click:
// re-edit, vertical writing and circular arrangement of the selected texts.
#include <cstring>

#include "app/frame/command_ids.h"
#include "app/frame/main_frame.h"
#include "document/label_sheet_model.h"
#include "engine/tools/drafter.h"
#include "engine/vector/fstroke_basis.h"
#include "generators/number_field_commands.h"
#include "generators/selected_text_style.h"
#include "palettes/bar/cmd_select_wnd.h"
#include "palettes/bar/command_bar.h"
#include "ui/controls/cmd_buttons.h"

namespace text_row_commands {

// A selected unit is a field the free text dialog must not open over.
bool FieldSelected(VQ::FStroke::Basis* layer) {
    if (!layer) return false;
    layer->RebuildSelectionLists();
    for (VQ::FStroke::Base* b : layer->ActiveUnits()) {
        const char* name = b->name;
        if (name && (std::strcmp(name, "-insField") == 0 || std::strcmp(name, VQ::NumberFieldCommands::kUnitName) == 0))
            return true;
    }
    return false;
}

}  // namespace text_row_commands

void CMainFrame::ConnectTextRow() {
    CCmdSelectWnd* row = commandBar_->SelectPane();
    row->onReEdit = [this] { EditSelectedTexts(); };
    row->onVertical = [this](bool) { SwitchSelectedTextsVertical(); };
    row->onCircular = [this](bool on) { SwitchSelectedTextsCircular(on); };
}

bool CMainFrame::EditSelectedTexts() {
    CLabelBitmap* label = CurrentLabelRecord();
    VQ::Pinsel::Drafter* drafter = pinsel_.drafter;
    if (!label || !drafter || !drafter->layer || state_.editMode != mode::kText) return false;
    if (text_row_commands::FieldSelected(drafter->layer)) return false;
    pinsel_.japaneseFontNoted = false;
    const int steps = label->undo.UndoCount();
    drafter->EditActiveTexts(label);
    if (pinsel_.japaneseFontNoted) pinsel_.ShowJapaneseFontNotice();
    const bool changed = label->undo.UndoCount() != steps;
    if (changed) doc_.SetModifiedFlag(true);
    return changed;
}

void CMainFrame::SwitchSelectedTextsVertical() {
    CCmdSelectWnd* row = commandBar_->SelectPane();
    const std::optional<bool> on = selected_text::ToggleSelectedTextVertical(pinsel_, CurrentLabelRecord());
    if (on) doc_.SetModifiedFlag(true);
    // Without a change the button shows what it showed.
    row->SetVertical(on ? *on : !row->Button(1036)->GetSelected());
}

void CMainFrame::SwitchSelectedTextsCircular(bool on) {
    CCmdSelectWnd* row = commandBar_->SelectPane();
    const std::optional<bool> now = selected_text::SetSelectedTextCircular(pinsel_, CurrentLabelRecord(), on);
    if (now) doc_.SetModifiedFlag(true);
    row->SetCircular(now ? *now : !on);
}
