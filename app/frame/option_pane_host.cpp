// The option pane's text group in the window: the engine's selected texts of
// the current label, the tool bar's bold, italic, alignment and size box, and
// a new text's settings.
#include <QComboBox>
#include <QLineEdit>

#include "app/frame/main_frame.h"
#include "app/furniture/tool_bar.h"
#include "engine/vector/fstroke_drafter.h"
#include "palettes/bar/cmd_option_wnd.h"
#include "palettes/bar/command_bar.h"
#include "palettes/bar/palette_wnd.h"
#include "ui/controls/tool_button.h"

void CMainFrame::ConnectOptionPane() {
    CCmdOptionWnd* pane = commandBar_->OptionPane();
    CToolBarWnd& bar = subTool_->Pane();
    bar.host.optionsUpdating = [pane] { return pane->Updating(); };
    TextOptionsHost& host = pane->textHost;
    host.engine = [this]() -> VQ::Pinsel* { return &pinsel_; };
    host.label = [this]() -> VQ::Pinsel::Owner { return CurrentLabelRecord(); };
    host.changed = [this] { doc_.SetModifiedFlag(true); };
    PaletteSelectionHost& palette = commandBar_->PalettePane()->selectionHost;
    palette.engine = host.engine;
    palette.label = host.label;
    palette.changed = host.changed;
    host.sizeTyping = [&bar] { return bar.FontSizeBox()->hasFocus(); };
    host.readBar = [&bar] {
        TextBarState state;
        state.bold = bar.Button(1636)->GetCheck();
        state.italic = bar.Button(1637)->GetCheck();
        state.hAlign = bar.Model().hAlign;
        state.vAlign = bar.Model().vAlign;
        QComboBox* size = bar.FontSizeBox();
        state.size = size->currentIndex() >= 0 && size->currentText() == size->itemText(size->currentIndex())
                         ? size->itemText(size->currentIndex())
                         : size->currentText();
        return state;
    };
    host.showBar = [&bar](const TextBarState& state) {
        bar.Button(1636)->SetCheck(state.bold);
        bar.Button(1637)->SetCheck(state.italic);
        bar.Model().hAlign = state.hAlign;
        bar.Model().vAlign = state.vAlign;
        if (state.size.isEmpty()) return;
        QComboBox* size = bar.FontSizeBox();
        const int entry = toolbar::FindFontSizeItem(state.size.toStdString());
        if (entry >= 0)
            size->setCurrentIndex(entry);
        else
            size->lineEdit()->setText(state.size);
    };
}

void CMainFrame::ApplyCommandBarTextAttributes(void* textObject) {
    // Only a new text (no texts to edit yet) takes the pane's settings; the
    // texts being edited keep their own.
    auto* edit = static_cast<VQ::FStroke::PathTextEdit*>(textObject);
    if (edit && edit->texts.empty() && commandBar_) commandBar_->ApplyTextAttributes(edit->summary);
}
