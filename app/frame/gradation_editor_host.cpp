// The palette's multi-colour gradation editor: the editor dialog in its
// palette mode of 48 slots, on the caller's presets and current gradation.
#include "app/frame/gradation_editor_host.h"

#include <QDialog>

#include "dialogs/gradation_n_dlg.h"
#include "generators/folder_pair.h"
#include "ui/gradation_editor_route.h"

namespace gradation_editor_host {

std::optional<std::int32_t> RunPaletteGradationEditor(gradation_editor::Request& request) {
    ToolGradationNDlg dialog(request.parent);
    dialog.Model().paletteMode = 1;
    dialog.Model().slotCount = VQ::GradationNModel::kPaletteSlots;
    // The same list file as the Insert menu's editor, so both list the same
    // registered gradations.
    dialog.SetFolders(VQ::CurrentFolderPair());
    dialog.SetGradationList(request.selected, request.current, request.presets);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return dialog.GetSelectedIndex();
}

}  // namespace gradation_editor_host

void InstallGradationEditor() { gradation_editor::SetEditor(&gradation_editor_host::RunPaletteGradationEditor); }
