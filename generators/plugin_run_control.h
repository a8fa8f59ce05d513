#pragma once
// The run control of a filter plug-in command without its windows and
// worker: which plug-in runs in which mode, stopping a running worker,
// reverting a kept preview, and the re-entry count that lets calls made
// from inside the wait for a worker return at once after recording their
// plug-in and mode. The command object supplies the work through hooks.
//
// Modes: 0 preview, 1 finish keeping the result, 2 leave it.

#include <cstdint>
#include <functional>

namespace VQ {

class PluginRunControl {
public:
    struct Hooks {
        std::function<bool()> workerRunning;
        // Sets the cancel event and pumps messages until the worker stopped;
        // the mode says which messages to take (1 and 2: the worker's own).
        std::function<void(int mode)> stopWorker;
        // The previous run finished and its undo result is still kept.
        std::function<bool()> keptResult;
        // Undoes and deletes the kept result.
        std::function<void()> revertKeptResult;
        std::function<void()> redrawView;
        // Attaches the plug-in as the run's filter and starts the worker.
        std::function<void(void* plugin, int mode)> startWorker;
    };

    explicit PluginRunControl(Hooks hooks) : hooks_(std::move(hooks)) {}

    // One run request. A call that is not nested always leaves the count at
    // 0, so that a request without a plug-in to finish (mode 1) arriving
    // when no call is under way cannot block every later run.
    void StartRun(void* plugin, int mode);
    // Finishes the run of the command's own plug-in.
    void Apply(void* ownPlugin) { StartRun(ownPlugin, 1); }
    // Requests from the plug-in: 0 stop and revert, 1 preview with the
    // plug-in, 256 leave, 257 finish; others are ignored (false).
    bool OnPluginRequest(int request, void* plugin);

    void* CurrentPlugin() const { return current_; }
    int RunMode() const { return mode_; }
    int ReentryCount() const { return count_; }

private:
    Hooks hooks_;
    void* current_ = nullptr;
    std::int32_t mode_ = 0;
    std::int32_t count_ = 0;
};

}  // namespace VQ
