// The fractal and the two- and four-colour gradation pictures, each inserted as one floating layer.
#include <QMenu>

#include "app/commands/command_groups.h"
#include "app/commands/generated_ids.h"
#include "app/commands/generated_texts.h"
#include "app/frame/label_maker_view.h"
#include "app/frame/main_frame.h"
#include "artfilters/fractal/fractal_dlg.h"
#include "dialogs/gradation_dlgs.h"
#include "document/label_sheet_model.h"
#include "generators/generated_pictures.h"
#include "palettes/bar/command_bar.h"

// Named for this file: the folder's files share unity batches.
namespace generated_commands {

// Claims the fractal id and the inclusive range from the four-colour id to the sine-curve id; the
// range relies on those five ids being consecutive in cmd, so any id placed inside it would be
// claimed too.
bool IsGeneratedCommand(int id) {
    return id == cmd::kInsertFractal || (id >= cmd::kInsertFourColorGradation && id <= cmd::kInsertGradationSineCurve);
}

// The command's render runs under the wait cursor.
class WaitCursor {
public:
    // Turns the frame's wait cursor on for the object's lifetime; the destructor turns it off on
    // every return path, including an exception from the insertion.
    explicit WaitCursor(CMainFrame& frame) : frame_(frame) { frame_.SetWaitCursor(true); }
    ~WaitCursor() { frame_.SetWaitCursor(false); }
    // Copying is deleted so that no second object can switch the cursor off while the first still
    // holds it.
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;

private:
    CMainFrame& frame_;
};

// Returns true only when a fractal picture was inserted; Cancel returns false before anything is
// rendered.
bool RunFractal(CMainFrame& frame, const VQ::LabelCommandState& state) {
    FilterFractalDlg dialog(&frame);
    const VQ::PictureTargetSize size = VQ::GeneratedPictureTargetSize(state, VQ::kFractalDefaultTarget.width,
                                                                      VQ::kFractalDefaultTarget.height);
    dialog.SetPainting(state.engine);
    dialog.SetTargetSize(size.width, size.height);
    dialog.SetFolders(VQ::CurrentFolderPair());
    // The colour pair: the raster colour's drawing and second colours.
    VQ::GradColor16 first, second{65535, 65535, 65535};
    // Without a command bar the dialog gets first's default value and an all-65535 second colour.
    if (CCommandBar* bar = frame.CommandBar()) {
        const VQ::WRGBColor a = bar->RasterColour().GetDrawRGB();
        const VQ::WRGBColor b = bar->RasterColour().GetSecondRGB();
        first = {a.red, a.green, a.blue};
        second = {b.red, b.green, b.blue};
    }
    dialog.SetColors(first, second);
    if (dialog.exec() != QDialog::Accepted) return false;
    // Created only after OK, so the cursor covers just the insertion.
    const WaitCursor wait(frame);
    return VQ::InsertFractalPicture(state, dialog.Renderer());
}

bool RunGradation(CMainFrame& frame, const VQ::LabelCommandState& state, int id) {
    const VQ::PictureTargetSize size = VQ::GeneratedPictureTargetSize(state, VQ::kGradationDefaultTarget.width,
                                                                      VQ::kGradationDefaultTarget.height);
    // Shared by both dialog types through GradationDlgBase; it captures size, frame and state by
    // reference, which stays valid because it only runs inside this function.
    auto run = [&](GradationDlgBase& dialog) {
        dialog.documentWidth = size.width;
        dialog.documentHeight = size.height;
        dialog.SetFolders(VQ::CurrentFolderPair());
        if (dialog.exec() != QDialog::Accepted) return false;
        const WaitCursor wait(frame);
        return VQ::InsertGradationPicture(state, dialog.Gradation());
    };
    if (id == cmd::kInsertFourColorGradation) {
        ToolGradation4Dlg dialog(&frame);
        return run(dialog);
    }
    ToolGradation2Dlg dialog(&frame);
    // The four two-colour ids run consecutively from spiral, so the circle command, two past
    // spiral, gives kind 2; the four-colour id never reaches here because it is handled above.
    dialog.kind = id - cmd::kInsertGradationSpiral;  // 0 spiral, 1 reversed, 2 circle, 3 sine curve
    return run(dialog);
}

class GeneratedCommands final : public CommandGroup {
public:
    explicit GeneratedCommands(CMainFrame& frame) : frame_(frame) {}
    std::optional<bool> Answer(int id, CommandAsk ask) override;
    void FillMenus(FrameMenus& menus) override;

private:
    CMainFrame& frame_;
};

// Returns nullopt for ids outside this group, leaving them unanswered here; Run answers true
// whenever the command ran, even if its dialog was cancelled.
std::optional<bool> GeneratedCommands::Answer(int id, CommandAsk ask) {
    if (!IsGeneratedCommand(id)) return std::nullopt;
    const VQ::LabelCommandState state = frame_.CommandState();
    switch (ask) {
        case CommandAsk::Checked: return false;
        case CommandAsk::Enabled: return VQ::RasterCommandEnabled(state);
        case CommandAsk::Run: break;
    }
    // The enable rule is checked again on Run, so running a disabled command returns false and
    // opens no dialog.
    if (!VQ::RasterCommandEnabled(state)) return false;
    const bool inserted = id == cmd::kInsertFractal ? RunFractal(frame_, state) : RunGradation(frame_, state, id);
    // The view is repainted only when a picture was inserted, and only if the frame has a view.
    if (inserted && frame_.View()) frame_.View()->viewport()->update();
    return true;
}

void GeneratedCommands::FillMenus(FrameMenus& menus) {
    namespace T = VQ::Texts;
    // Without an Insert menu nothing is added; otherwise the order of the calls below is the order
    // of the menu items.
    if (!menus.insert) return;
    menus.insert->addSeparator();
    frame_.AddCommand(menus.insert, cmd::kInsertFractal, T::GenMenuFractal);
    menus.insert->addSeparator();
    frame_.AddCommand(menus.insert, cmd::kInsertFourColorGradation, T::GenMenuFourColor);
    // The four two-colour items go into a submenu of the Insert menu, after the four-colour item.
    QMenu* two = FrameMenus::Sub(menus.insert, T::GenMenuTwoColor);
    frame_.AddCommand(two, cmd::kInsertGradationSpiral, T::GenMenuSpiral);
    frame_.AddCommand(two, cmd::kInsertGradationReverseSpiral, T::GenMenuReverseSpiral);
    frame_.AddCommand(two, cmd::kInsertGradationCircle, T::GenMenuCircle);
    frame_.AddCommand(two, cmd::kInsertGradationSineCurve, T::GenMenuSineCurve);
}

}  // namespace generated_commands

std::unique_ptr<CommandGroup> MakeGeneratedCommands(CMainFrame& frame) {
    return std::make_unique<generated_commands::GeneratedCommands>(frame);
}
