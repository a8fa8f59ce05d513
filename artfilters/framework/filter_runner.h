#pragma once
// Running a filter command from the label view: the factory of the filter
// menu and the runner, widget-free. The view fills FilterViewSide and calls
// RunFilterCommand from its filter menu handlers (or RunPluginFilter for a
// plug-in command).
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "artfilters/framework/filter_base.h"

class UTovUndoBase;

namespace VQ {
class FBitmapRoot;
class Pinsel;
}  // namespace VQ

// What the runner needs of the label view and the main frame.
class FilterViewSide {
public:
    virtual ~FilterViewSide() = default;
    // The current tool colour record's drawing, second and background colours.
    virtual void ToolColors(FilterColor& first, FilterColor& second, FilterColor& background) = 0;
    // The main painting environment (its target layer is the run's target).
    virtual VQ::Pinsel* MainPinsel() = 0;
    // Program folder with a trailing separator; per-user data folder.
    virtual std::string ProgramFolder() = 0;
    virtual std::string UserEnvFolder() = 0;
    // The current label's layer tree; null without a current label.
    virtual VQ::FBitmapRoot* CurrentLabelTree() = 0;
    // The messages and events of the runs (the view's receiver).
    virtual std::shared_ptr<FilterRunHost> RunHost() = 0;
    // A worker still runs after the dialog: the view takes the command
    // (owned from here on; it finishes it at the end message), sets the
    // document busy and disables the menu bar. The view holds no other: the
    // menu stays disabled until that end message, so a new run never finds
    // one to forget.
    virtual void HandOverRunningFilter(CFilterBase* command) = 0;
    // Pushes one entry on the current label's undo stack and marks the
    // document modified.
    virtual void PushLabelUndo(UTovUndoBase* entry) = 0;
    // CMainFrame::SetProgress: (-1, 0) ends the display.
    virtual void SetProgress(int range, int position) = 0;
};

// A new command for a filter menu id, or null for an id not in the menu.
CFilterBase* CreateFilterForCommand(int commandId);
// Whether the factory builds a command for the id (its own table).
bool FilterCommandBuilt(int commandId);

// Dialog-free filter ids: 32818 negative, 32820 grey, 32862 sepia.
inline bool FilterCommandHasDialog(int commandId) {
    return commandId != 32818 && commandId != 32820 && commandId != 32862;
}

// CLabelMakerView::RunFilterCommand: builds the command for the menu id and
// runs it (unused is -1 from the menu handlers).
void RunFilterCommand(FilterViewSide& view, int commandId, int unused, bool withDialog);
// CLabelMakerView::RunFilter: runs a command (null does nothing); takes it.
void RunFilter(FilterViewSide& view, CFilterBase* command, int unused, bool withDialog);

// The parameter block a plug-in list entry remembers between runs.
struct PluginEntryParameters {
    std::vector<std::uint8_t> block;
};

// Blocks a plug-in answers beyond this are not remembered.
inline constexpr std::int32_t kMaxPluginParameterBlock = 16 * 1024 * 1024;

// CLabelMakerView::RunPluginFilter: runs a plug-in command (its
// ParameterFilter is the plug-in; OnPluginRequest 0 stops and reverts, 1
// runs) for a list entry; the entry's block goes to the plug-in first and
// the plug-in's current block replaces it afterwards. Takes the command.
void RunPluginFilter(FilterViewSide& view, CFilterBase* command, PluginEntryParameters& entry, bool withDialog);
