// The multi-colour gradation picture, inserted as one floating layer.
#include "app/commands/gradation_n_command.h"

#include <QDialog>
#include <QMenu>

#include "app/commands/command_groups.h"
#include "app/commands/gradation_n_ids.h"
#include "app/commands/gradation_n_texts.h"
#include "app/frame/label_maker_view.h"
#include "app/frame/main_frame.h"
#include "dialogs/gradation_n_dlg.h"
#include "document/label_sheet_model.h"
#include "generators/folder_pair.h"
#include "generators/generated_pictures.h"
#include "palettes/bar/palette_state.h"

namespace gradation_n_command {

namespace {

// The presets are the palette's; they are read again after each run of
// the editor.
bool& PresetsLoaded() {
    static bool loaded = false;
    return loaded;
}

DialogRunner& Runner() {
    static DialogRunner runner;
    return runner;
}

}  // namespace

std::vector<VQ::GradDefinition> Presets() {
    if (!PresetsLoaded()) {
        ThePaletteState().LoadGradationPresets();
        PresetsLoaded() = true;
    }
    return ThePaletteState().PresetDefinitions();
}

void ForgetPresets() { PresetsLoaded() = false; }

void SetDialogRunner(DialogRunner runner) { Runner() = std::move(runner); }

}  // namespace gradation_n_command


namespace gradation_n_command {

class GradationNCommand final : public CommandGroup {
public:
    explicit GradationNCommand(CMainFrame& frame) : frame_(frame) {}
    std::optional<bool> Answer(int id, CommandAsk ask) override {
        if (id != cmd::kInsertMultiColorGradation) return std::nullopt;
        switch (ask) {
            case CommandAsk::Run: return OnInsertMultiColorGradation();
            case CommandAsk::Enabled: return VQ::RasterCommandEnabled(frame_.CommandState());
            case CommandAsk::Checked: return false;
        }
        return false;
    }
    void FillMenus(FrameMenus& menus) override;

    // 32854: the editor on the registered gradations, then the picture as a
    // floating layer of the target (one undo step); false when nothing was
    // inserted.
    bool OnInsertMultiColorGradation();

private:
    CMainFrame& frame_;
};

void GradationNCommand::FillMenus(FrameMenus& menus) {
    if (!menus.insert) return;
    QAction* before = nullptr;
    for (QAction* action : menus.insert->actions())
        if (action->data().toInt() == cmd::kInsertFourColorGradationPlace) before = action;
    // The item just made for this menu: another menu set's item of the same
    // command must not be moved in here as well.
    QAction* mine = frame_.AddCommand(menus.insert, cmd::kInsertMultiColorGradation, VQ::Texts::GradNMenuInsert);
    if (before && mine) {
        menus.insert->removeAction(mine);
        menus.insert->insertAction(before, mine);
    }
}

}  // namespace gradation_n_command

std::unique_ptr<CommandGroup> MakeGradationNCommand(CMainFrame& frame) {
    return std::make_unique<gradation_n_command::GradationNCommand>(frame);
}

bool gradation_n_command::GradationNCommand::OnInsertMultiColorGradation() {
    const VQ::LabelCommandState state = frame_.CommandState();
    const VQ::PictureTargetSize size = VQ::GeneratedPictureTargetSize(
        state, VQ::kGradationDefaultTarget.width, VQ::kGradationDefaultTarget.height);
    ToolGradationNDlg dialog(&frame_);
    dialog.Model().documentWidth = size.width;
    dialog.Model().documentHeight = size.height;
    dialog.progressHost = state.engine;
    dialog.SetFolders(VQ::CurrentFolderPair());
    // The editor works on copies and keeps "GradN.VGR" in step with every
    // change, putting it back on Cancel; after OK the next run reads its
    // presets from there, so a registration past them is in the next
    // opening's list.
    std::vector<VQ::GradDefinition> list(Presets());
    VQ::GradDefinition current = list.empty() ? VQ::GradDefinition() : list.front();
    dialog.SetGradationList(-1, &current, &list);
    dialog.Model().paletteMode = 0;
    dialog.Model().slotCount = VQ::GradationNModel::kInsertSlots;
    const bool ok = Runner() ? Runner()(dialog) : dialog.exec() == QDialog::Accepted;
    if (!ok) return false;  // the registered gradations as they were
    ForgetPresets();
    return VQ::InsertFloatingPicture(state, dialog.RenderOutput());
}
