#include "artfilters/framework/filter_runner.h"

#include <new>

#include "artfilters/filters/color_change_hue_one_dlg.h"
#include "artfilters/filters/filter_nega_gray_sepia.h"
#include "artfilters/filters/filter_nichi_dlg.h"
#include "artfilters/filters/filter_soft_dlg.h"
// Cell and mapping filters.
#include "artfilters/filters/filter_glass_dlg.h"
#include "artfilters/filters/filter_spread_dlg.h"
#include "artfilters/filters/filter_stained_glass_dlg.h"
#include "artfilters/filters/filter_kaleidoscope_dlg.h"
#include "artfilters/filters/filter_mozaic_dlg.h"

// The light and directional filters.
#include "artfilters/filters/filter_cross_light_dlg.h"
#include "artfilters/filters/filter_dash_dlg.h"
#include "artfilters/filters/filter_emboss_dlg.h"
#include "artfilters/filters/filter_lens_flare_dlg.h"
#include "artfilters/filters/filter_motion_blur_dlg.h"
#include "artfilters/filters/filter_wind_dlg.h"
#include "artfilters/framework/filter_dialog.h"
// The painterly filters.
#include "artfilters/filters/filter_oilpicture_dlg.h"
#include "artfilters/filters/filter_thorn_dlg.h"
#include "artfilters/filters/filter_carpet_dlg.h"
#include "artfilters/filters/filter_gpen_dlg.h"
#include "artfilters/filters/filter_pileup_dlg.h"
#include "artfilters/filters/filter_wrinkles_dlg.h"
#include "document/undo_history.h"
#include "engine/tools/pinsel.h"

namespace {

// The factory's table: menu id and the command it builds.
struct FilterFactoryRow {
    int id;
    CFilterBase* (*make)();
};

template <class Command>
CFilterBase* MakeFilterCommand() {
    return new (std::nothrow) Command;
}

constexpr FilterFactoryRow kFilterFactory[] = {
    {32818, &MakeFilterCommand<CFilterNega>},
    {32819, &MakeFilterCommand<CFilterNichi>},
    {32820, &MakeFilterCommand<CFilterGray>},
    {32821, &MakeFilterCommand<UTovColorChangeHueOneDlg>},
    {32822, &MakeFilterCommand<CFilterSoft>},
    {32862, &MakeFilterCommand<CFilterSepia>},
    // The painterly filters.
    {32835, &MakeFilterCommand<CFilterOilpicture>},
    {32831, &MakeFilterCommand<CFilterThorn>},
    {32839, &MakeFilterCommand<CFilterCarpet>},
    {32840, &MakeFilterCommand<CFilterGPen>},
    {32837, &MakeFilterCommand<CFilterPileup>},
    {32830, &MakeFilterCommand<CFilterWrinkles>},

    // Cell and mapping filters.
    {32836, &MakeFilterCommand<CFilterGlass>},
    {32833, &MakeFilterCommand<CFilterSpread>},
    {32838, &MakeFilterCommand<CFilterStainedGlass>},
    {32832, &MakeFilterCommand<CFilterKaleidoscope>},
    {32861, &MakeFilterCommand<CFilterMozaic>},

    // The light and directional filters.
    {32827, &MakeFilterCommand<CFilterEmboss>},
    {32828, &MakeFilterCommand<CFilterWind>},
    {32823, &MakeFilterCommand<CFilterMotionBlur>},
    {32824, &MakeFilterCommand<CFilterDash>},
    {32825, &MakeFilterCommand<CFilterLensFlare>},
    {32826, &MakeFilterCommand<CFilterCrossLight>},
};

const FilterFactoryRow* FindFilterRow(int commandId) {
    for (const FilterFactoryRow& row : kFilterFactory)
        if (row.id == commandId) return &row;
    return nullptr;
}

}  // namespace

CFilterBase* CreateFilterForCommand(int commandId) {
    const FilterFactoryRow* row = FindFilterRow(commandId);
    return row ? row->make() : nullptr;
}

bool FilterCommandBuilt(int commandId) { return FindFilterRow(commandId) != nullptr; }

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
        // The worker is not raised above normal priority here: normal Linux
        // threads share one scheduling class, where a higher priority needs
        // privileges the program does not have, so the raise would do nothing.
        view.HandOverRunningFilter(command.release());
        return;
    }
    const EndProgress end{view};
    // A run that refused its layer said so and changed nothing: no step.
    if (VQ::FBitmap::UndoBase* record = command->Environment().TakeUndoStep())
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
    BindCommand(view, command);
    if (!withDialog) {
        command->Apply();
    } else if (command->DoModal() != 1) {
        const EndProgress end{view};
        return;
    }
    FinishCommand(view, std::move(owned));
}
