#include "artfilters/framework/filter_runner.h"

#include <new>

#include "artfilters/filters/filter_nega_gray_sepia.h"
#include "artfilters/framework/filter_dialog.h"
#include "document/undo_history.h"
#include "engine/tools/pinsel.h"

CFilterBase* CreateFilterForCommand(int commandId) {
    switch (commandId) {
        case 32818: return new (std::nothrow) CFilterNega;
        case 32820: return new (std::nothrow) CFilterGray;
        case 32862: return new (std::nothrow) CFilterSepia;
        default: return nullptr;
    }
}

void RunFilterCommand(FilterViewSide& view, int commandId, int unused, bool withDialog) {
    RunFilter(view, CreateFilterForCommand(commandId), unused, withDialog);
}

void RunFilter(FilterViewSide& view, CFilterBase* command, int, bool withDialog) {
    if (!command) return;
    std::unique_ptr<CFilterBase> owned(command);
    struct EndProgress {
        FilterViewSide& view;
        ~EndProgress() { view.SetProgress(-1, 0); }
    };
    FilterColor first, second, background;
    view.ToolColors(first, second, background);
    command->SetColors(first, second, background);
    VQ::Pinsel* main = view.MainPinsel();
    command->SetPinsel(main);
    command->SetFolders(view.ProgramFolder(), view.UserEnvFolder());
    if (auto* dialog = dynamic_cast<CFilterDialog*>(command)) dialog->UseStoredSettings(true, true);
    view.ForgetRunningFilter();
    command->SetHost(view.RunHost());
    VQ::FBitmapRoot* tree = view.CurrentLabelTree();
    // Without a label nothing is bound and the run does nothing.
    command->Environment().Bind(tree && main ? main->target : nullptr, tree);
    command->Environment().SetMainPinsel(main);
    if (!withDialog) {
        command->Apply();
    } else if (command->DoModal() != 1) {
        const EndProgress end{view};
        return;
    }
    if (command->RunState() == 1) {
        view.HandOverRunningFilter(owned.release());
        return;
    }
    const EndProgress end{view};
    if (VQ::FBitmap::UndoBase* record = command->Environment().TakeKeptUndo())
        view.PushLabelUndo(new UTovUndoDraw(record));
}
