// The 3D text picture, inserted as one floating layer.
#include <QMenu>

#include "app/label_maker_view.h"
#include "app/main_frame.h"
#include "app/text3d_ids.h"
#include "app/text3d_texts.h"
#include "dialogs/text3d_dlg.h"
#include "document/label_sheet_model.h"
#include "generators/folder_pair.h"
#include "generators/generated_pictures.h"
#include "palettes/bar/command_bar.h"


// Answers the frame's command queries only for kInsert3DText and returns nullopt for any other id.
// Run opens the dialog and answers true whatever the dialog gives back. Enabled follows the raster
// command rule on the current command state. Checked is always false.
std::optional<bool> CMainFrame::Text3DCommand(int id, CommandAsk ask) {
    if (id != cmd::kInsert3DText) return std::nullopt;
    switch (ask) {
        case CommandAsk::Run: OnInsert3DText(); return true;
        case CommandAsk::Enabled: return VQ::RasterCommandEnabled(CommandState());
        case CommandAsk::Checked: return false;
    }
    // Reached only when ask holds a value outside the three handled enumerators.
    return false;
}

void CMainFrame::FillText3DMenus(FrameMenus& menus) {
    if (menus.insert) AddCommand(menus.insert, cmd::kInsert3DText, VQ::Texts::MenuInsert3DText);
}

// run stands in for dialog.exec(), so a caller can drive the dialog itself. Only a result of 1
// goes on to insert. The method returns false when the raster command is disabled or the dialog
// ends with any other result; otherwise it returns whatever InsertFloatingPicture returns.
bool CMainFrame::OnInsert3DText(const std::function<int(Tool3DStringDlg&)>& run) {
    const VQ::LabelCommandState state = CommandState();
    if (!VQ::RasterCommandEnabled(state)) return false;
    Tool3DStringDlg dialog(this);
    // The picture's target size comes from the command state, with kText3DDefaultTarget as the
    // default width and height.
    const VQ::PictureTargetSize size =
        VQ::GeneratedPictureTargetSize(state, VQ::kText3DDefaultTarget.width, VQ::kText3DDefaultTarget.height);
    dialog.painting = &pinsel_;
    dialog.targetWidth = size.width;
    dialog.targetHeight = size.height;
    dialog.SetFolders(VQ::CurrentFolderPair());
    // The colour pair: the raster colour's drawing and second colours.
    VQ::WRGBColor first, second(0xFFFF, 0xFFFF, 0xFFFF);
    // Without a command bar, first stays default-constructed and second stays white (0xFFFF in
    // each channel).
    if (commandBar_) {
        first = commandBar_->RasterColour().GetDrawRGB();
        second = commandBar_->RasterColour().GetSecondRGB();
    }
    // Each colour becomes four 16-bit values, the three channels followed by a fixed 0xFFFF.
    const std::uint16_t colours[2][4] = {{first.red, first.green, first.blue, 0xFFFF},
                                         {second.red, second.green, second.blue, 0xFFFF}};
    dialog.SetColors(colours[0], colours[1]);
    const int result = run ? run(dialog) : dialog.exec();
    if (result != 1) return false;
    return VQ::InsertFloatingPicture(state, dialog.RenderOutput());
}
