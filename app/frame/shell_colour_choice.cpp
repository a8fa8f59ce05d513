// The colour chooser behind ui/colour_choice.h: the program's colour
// creation dialog. A caller that gives its palette sees those colours in
// the grid and gets the changed ones back; the others see the 165 defaults.
#include <QDialog>

#include "app/frame/gradation_editor_host.h"
#include "app/frame/label_maker_app.h"
#include "app/frame/main_frame.h"
#include "palettes/bar/command_bar.h"
#include "palettes/bar/palette_state.h"
#include "palettes/bar/palette_wnd.h"
#include "palettes/colours/new_colour_dlg.h"
#include "palettes/colours/popup_selectors.h"
#include "ui/colour_choice.h"

namespace shell_colour_choice {

std::optional<colour_choice::Colour> ChooseWithDialog(colour_choice::Request& request) {
    const colour_choice::Colour& start = request.initial;
    CColorChoice dialog(request.parent);
    dialog.SetColor(start.red | static_cast<std::uint32_t>(start.green) << 16,
                    start.blue | static_cast<std::uint32_t>(start.alpha) << 16);
    std::vector<PaletteColorEntry> entries;
    if (request.palette) {
        for (const colour_choice::Colour& c : *request.palette) entries.push_back({c.red, c.green, c.blue, 0xFFFF});
        dialog.LoadColors(entries);
        dialog.SetInitialIndex(request.initialIndex);
    } else if (request.initialIndex >= 0) {
        dialog.ResetSamples();
        dialog.SetInitialIndex(request.initialIndex);
    }
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    if (request.palette) {
        dialog.StoreColors(entries);
        for (std::size_t i = 0; i < entries.size(); ++i)
            (*request.palette)[i] = {entries[i].red, entries[i].green, entries[i].blue, (*request.palette)[i].alpha};
        request.initialIndex = dialog.GetCurSel();
    }
    const auto c = dialog.Colour();
    // The dialog edits no alpha: the caller's stays.
    return colour_choice::Colour{c[0], c[1], c[2], start.alpha};
}

// The palette's colour popup: an entry's colour, or for "新規に色を作成する"
// the colour dialog on the palette's colours, which keeps what it changed.
std::optional<colour_choice::Colour> PickFromPalette(QWidget* parent, QPoint globalAt) {
    PaletteState& palette = ThePaletteState();
    const std::optional<int> chosen = RunColourPopup(parent, globalAt, palette.colours);
    if (!chosen) return std::nullopt;
    if (*chosen >= 0 && static_cast<std::size_t>(*chosen) < palette.colours.size()) {
        const PaletteColorEntry& e = palette.colours[static_cast<std::size_t>(*chosen)];
        return colour_choice::Colour{e.red, e.green, e.blue, 0xFFFF};
    }
    std::vector<colour_choice::Colour> colours;
    for (const PaletteColorEntry& e : palette.colours) colours.push_back({e.red, e.green, e.blue, 0xFFFF});
    colour_choice::Request request;
    request.parent = parent;
    request.palette = &colours;
    const std::optional<colour_choice::Colour> made = ChooseWithDialog(request);
    if (made) {
        for (std::size_t i = 0; i < colours.size() && i < palette.colours.size(); ++i)
            palette.colours[i] = {colours[i].red, colours[i].green, colours[i].blue, palette.colours[i].spare};
    }
    return made;
}

}  // namespace shell_colour_choice

// The palette's state comes with the chooser: read from block 133 at the
// frame's start, written back beside the frame's placement when it closes.
void CMainFrame::InstallColourChoice() {
    colour_choice::SetChooser(&shell_colour_choice::ChooseWithDialog);
    colour_choice::SetPalettePopup(&shell_colour_choice::PickFromPalette);
    InstallGradationEditor();
    PaletteState& palette = ThePaletteState();
    palette = PaletteState();
    palette.LoadGradationPresets();
    palette.LoadFrom(app_.dialogPos);
    // The pane was made before the block was read: its lists follow it now,
    // or its next choice would store the default lists over the block's.
    if (commandBar_) commandBar_->PalettePane()->ReloadLists();
}
