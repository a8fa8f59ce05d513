/*
 * Reads filter plug-in modules into a list of menu entries, builds the start-up message naming
 * left-out plug-in files, picks the entry a plug-in command runs, and wraps one plug-in as a
 * filter command. ReadPluginFilters probes each module and copies each entry's texts into its own
 * PluginFilterEntry. CFPFilterBase owns its plug-in and hands runs and requests to a
 * PluginRunControl, whose hooks call back into the command.
 */
#include "app/commands/filter_help_plugin.h"

#include <new>

#include "app/commands/filter_help_texts.h"
#include "engine/filters/plugin_abi.h"
#include "engine/filters/plugin_host.h"
#include "platform/cp932.h"
#include "platform/win_path.h"

PluginFilterList ReadPluginFilters(const std::vector<std::string>& modulePaths) {
    PluginFilterList list;
    for (const std::string& path : modulePaths) {
        // Probing reads the entries only; the module is released again.
        const VQ::FilterPlugin probe(path.c_str(), 0, 0, true);
        if (!probe.HasModule()) continue;
        // Entries are numbered from 0 to EntryCount() - 1, and each gets texts of kinds 2, 3 and 1
        // in that order.
        for (int i = 0; i < probe.EntryCount(); ++i) {
            auto entry = std::make_unique<PluginFilterEntry>();
            entry->modulePath = path;
            entry->entryIndex = i;
            entry->secondText = probe.GetPluginEntryText(i, 2);
            entry->thirdText = probe.GetPluginEntryText(i, 3);
            entry->menuName = probe.GetPluginEntryText(i, 1);
            list.push_back(std::move(entry));
        }
    }
    return list;
}

namespace {

// One text and the names under it.
std::string LeftOutSection(const char* head, const std::vector<std::string>& systemNames, std::size_t listed) {
    std::string text = head;
    for (std::size_t i = 0; i < systemNames.size() && i < listed; ++i)
        text += "\n" + platform::Utf8ToCp932(platform::SystemPathToDisplay(systemNames[i]));
    // With 12 names and listed at 10, ten names are written and the "%d" in the closing line
    // becomes 2.
    if (systemNames.size() > listed) {
        std::string more = VQ::Texts::FhPluginsLeftOutMore;
        more.replace(more.find("%d"), 2, std::to_string(systemNames.size() - listed));
        text += "\n" + more;
    }
    return text;
}

}  // namespace

std::string LeftOutPluginsMessage(const std::vector<std::string>& damagedNames,
                                  const std::vector<std::string>& failedAtStartNames) {
    // A longer list would outgrow the screen.
    const std::size_t listed = !damagedNames.empty() && !failedAtStartNames.empty() ? 5 : 10;
    std::string text;
    if (!damagedNames.empty()) text = LeftOutSection(VQ::Texts::FhPluginsLeftOut, damagedNames, listed);
    if (!failedAtStartNames.empty()) {
        // The blank line goes in only when a damaged-files section came first.
        if (!text.empty()) text += "\n\n";
        text += LeftOutSection(VQ::Texts::FhPluginsFailedAtStart, failedAtStartNames, listed);
    }
    return text;
}

PluginFilterEntry* MatchPluginFilter(const PluginFilterList& list, const std::string& key) {
    // A third or later entry never matches, even when its menu name equals key.
    if (list.size() < 2 || key.empty()) return nullptr;
    for (std::size_t i = 0; i < 2; ++i)
        if (list[i] && list[i]->menuName == key) return list[i].get();
    return nullptr;
}

CFPFilterBase::CFPFilterBase(std::unique_ptr<VQ::FilterPlugin> plugin,
                             std::function<std::intptr_t(VQ::FilterPlugin&)> dialogValue)
    : plugin_(std::move(plugin)), dialogValue_(std::move(dialogValue)), control_(MakeHooks()) {}

CFPFilterBase::~CFPFilterBase() {
    // The worker must be gone before the plug-in it runs, and the base must
    // not delete the plug-in it still points at.
    StopWorker(true);
    if (pendingFilter_ == plugin_.get()) pendingFilter_ = nullptr;
    engineFilter_ = nullptr;
    compose_.filter = nullptr;
}

VQ::PluginRunControl::Hooks CFPFilterBase::MakeHooks() {
    VQ::PluginRunControl::Hooks hooks;
    hooks.workerRunning = [this] { return RunState() == 1; };
    // Only the apply and cancel modes pass true to StopWorker.
    hooks.stopWorker = [this](int mode) { StopWorker(mode == kFilterApply || mode == kFilterCancel); };
    // A kept result needs both a finished run and an undo held by the environment.
    hooks.keptResult = [this] { return Done() == 1 && environment_.KeptUndo() != nullptr; };
    hooks.revertKeptResult = [this] {
        environment_.RevertKeptUndo();
        Host().InvalidateAll(1);
    };
    hooks.redrawView = [this] { Host().InvalidateAll(0); };
    // Whatever pointer a request names, the command runs only its own plug-in.
    hooks.startWorker = [this](void*, int) {
        if (plugin_) StartWorkerOn(plugin_.get());
    };
    return hooks;
}

int CFPFilterBase::DoModal() {
    if (!plugin_) return 0;
    // Without a dialogValue function the dialog gets 0.
    const std::intptr_t value = dialogValue_ ? dialogValue_(*plugin_) : 0;
    if (plugin_->ShowDialog(&environment_, value)) return 1;
    // An entry that leaves the dialog call undone has no dialog: it runs
    // with the parameters it holds, as if confirmed.
    return plugin_->LastDialogStatus() == VQ_STATUS_NOT_DONE ? 1 : 0;
}

void CFPFilterBase::StartRun(VQ::Filter* filter, int mode) {
    // A null filter starts nothing on the plug-in; any other pointer is replaced by this command's
    // own plug-in.
    control_.StartRun(filter ? plugin_.get() : nullptr, mode);
}

void CFPFilterBase::ReleaseEngineFilter() {
    engineFilter_ = nullptr;
    compose_.filter = nullptr;
}

// Apply always works on the owned plug-in, which may be null when none was given.
void CFPFilterBase::Apply() { control_.Apply(plugin_.get()); }

VQ::Filter* CFPFilterBase::ParameterFilter() { return plugin_.get(); }

void CFPFilterBase::OnPluginRequest(void* filter, int request) {
    // The control takes the request first and the filter second, and any non-null pointer becomes
    // the owned plug-in.
    control_.OnPluginRequest(request, filter ? plugin_.get() : nullptr);
}
