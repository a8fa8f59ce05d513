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

namespace {

struct EndProgress {
    FilterViewSide& view;
    ~EndProgress() { view.SetProgress(-1, 0); }
};

// Colours, environment and folders (the runners' first steps).
void PrepareCommand(FilterViewSide& view, CFilterBase* command) {
    FilterColor first, second, background;
    view.ToolColors(first, second, background);
    command->SetColors(first, second, background);
    VQ::Pinsel* main = view.MainPinsel();
    command->SetPinsel(main);
    command->SetFolders(view.ProgramFolder(), view.UserEnvFolder());
}

void BindCommand(FilterViewSide& view, CFilterBase* command) {
    VQ::Pinsel* main = view.MainPinsel();
    command->SetHost(view.RunHost());
    VQ::FBitmapRoot* tree = view.CurrentLabelTree();
    // Without a label nothing is bound and the run does nothing.
    command->Environment().Bind(tree && main ? main->target : nullptr, tree);
    command->Environment().SetMainPinsel(main);
}

// The end of both runners: a running worker goes to the view, a kept result
// becomes one undo step, and the command is deleted.
void FinishCommand(FilterViewSide& view, std::unique_ptr<CFilterBase> command) {
    if (command->RunState() == 1) {
        view.HandOverRunningFilter(command.release());
        return;
    }
    const EndProgress end{view};
    if (VQ::FBitmap::UndoBase* record = command->Environment().TakeKeptUndo())
        view.PushLabelUndo(new UTovUndoDraw(record));
}

}  // namespace

void RunPluginFilter(FilterViewSide& view, CFilterBase* command, PluginEntryParameters& entry, bool withDialog) {
    if (!command) return;
    std::unique_ptr<CFilterBase> owned(command);
    PrepareCommand(view, command);
    VQ::Filter* plugin = command->ParameterFilter();
    if (plugin && !entry.block.empty())
        plugin->SetParameters(entry.block.data(), static_cast<std::int32_t>(entry.block.size()));
    view.ForgetRunningFilter();
    BindCommand(view, command);
    if (!withDialog) {
        command->Apply();
    } else if (command->DoModal() != 1) {
        command->OnPluginRequest(nullptr, 0);  // stop and revert any preview
        const EndProgress end{view};
        return;
    }
    entry.block.clear();
    if ((plugin = command->ParameterFilter())) {
        std::int32_t size = 0;
        const char* data = plugin->GetParameters(size);
        // The plug-in's answer: only a plausible block is remembered.
        if (data && size > 0 && size <= kMaxPluginParameterBlock) entry.block.assign(data, data + size);
    }
    if (command->RunState() == 0 && !command->Environment().KeptUndo())
        command->OnPluginRequest(command->ParameterFilter(), 1);
    FinishCommand(view, std::move(owned));
}

void RunFilter(FilterViewSide& view, CFilterBase* command, int, bool withDialog) {
    if (!command) return;
    std::unique_ptr<CFilterBase> owned(command);
    PrepareCommand(view, command);
    if (auto* dialog = dynamic_cast<CFilterDialog*>(command)) dialog->UseStoredSettings(true, true);
    view.ForgetRunningFilter();
    BindCommand(view, command);
    if (!withDialog) {
        command->Apply();
    } else if (command->DoModal() != 1) {
        const EndProgress end{view};
        return;
    }
    FinishCommand(view, std::move(owned));
}
