#pragma once
// Filter plug-ins in the frame: the list of entries read at start-up from
// the program's plug-in folder, the match rule of the two plug-in commands,
// and the command object of one plug-in run (its run control is
// VQ::PluginRunControl, its worker and undo handling CFilterBase's).
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "artfilters/framework/filter_base.h"
#include "artfilters/framework/filter_runner.h"
#include "generators/plugin_run_control.h"

namespace VQ {
class FilterPlugin;
}

struct PluginFilterEntry {
    int kind = 2;             // only kind 2 is run
    std::string modulePath;   // real absolute path inside the plug-in folder
    int entryIndex = 0;
    // The entry's texts of kinds 2, 3 and 1 (CP932); the last is the menu
    // name the commands compare.
    std::string secondText, thirdText, menuName;
    // The parameter block of the entry's last confirmed run.
    PluginEntryParameters parameters;
};
using PluginFilterList = std::vector<std::unique_ptr<PluginFilterEntry>>;

// One entry for each entry of each module, modules in the order given.
// A module that does not load adds nothing.
PluginFilterList ReadPluginFilters(const std::vector<std::string>& modulePaths);

// The one start-up message that names the plug-in files left out (system
// names, in the order given): those damaged or unusable here, then those
// whose start code failed, each list under its own text (only the first
// ten names, five when both lists speak, then how many more); empty when
// none was.
std::string LeftOutPluginsMessage(const std::vector<std::string>& damagedNames,
                                  const std::vector<std::string>& failedAtStartNames = {});

// The entry a plug-in command runs: only with two entries or more, only the
// first two are looked at, the first whose menu name equals key wins; null
// without one.
PluginFilterEntry* MatchPluginFilter(const PluginFilterList& list, const std::string& key);

class CFPFilterBase : public CFilterBase {
public:
    // Takes the plug-in; dialogValue gives the value its dialog call passes
    // (may be empty: 0).
    CFPFilterBase(std::unique_ptr<VQ::FilterPlugin> plugin, std::function<std::intptr_t(VQ::FilterPlugin&)> dialogValue);
    ~CFPFilterBase() override;

    // The plug-in's own dialog: 1 when confirmed (its new block fetched).
    int DoModal() override;
    void StartRun(VQ::Filter* filter, int mode) override;
    // The plug-in is the command's for its whole life: never deleted here.
    void ReleaseEngineFilter() override;
    void Apply() override;
    VQ::Filter* ParameterFilter() override;
    void OnPluginRequest(void* filter, int request) override;

    VQ::PluginRunControl& Control() { return control_; }

private:
    VQ::PluginRunControl::Hooks MakeHooks();

    std::unique_ptr<VQ::FilterPlugin> plugin_;
    std::function<std::intptr_t(VQ::FilterPlugin&)> dialogValue_;
    VQ::PluginRunControl control_;
};
