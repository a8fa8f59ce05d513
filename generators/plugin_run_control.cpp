/*
 * Records each run request's plug-in and mode, and lets only the outermost call drive the hooks in
 * order: stop a running worker, revert and redraw a kept result, then start the worker. A guard
 * counts calls, so calls made while stopWorker pumps messages return right after recording.
 */
#include "generators/plugin_run_control.h"

namespace VQ {

namespace {

// Puts the count back to 0 when the outermost call leaves, however it leaves.
class OutermostCallGuard {
public:
    // Whether the call is outermost is decided before the count goes up, so only a call that finds
    // 0 is outermost.
    explicit OutermostCallGuard(std::int32_t& count) : count_(count), outermost_(count == 0) { ++count_; }
    ~OutermostCallGuard() {
        // The count is reset rather than decremented: nested calls leave it raised (2 inside a
        // stop) until the outermost call leaves, even by an exception.
        if (outermost_) count_ = 0;
    }
    OutermostCallGuard(const OutermostCallGuard&) = delete;
    OutermostCallGuard& operator=(const OutermostCallGuard&) = delete;
    bool Nested() const { return !outermost_; }

private:
    std::int32_t& count_;
    bool outermost_;
};

}  // namespace

void PluginRunControl::StartRun(void* plugin, int mode) {
    OutermostCallGuard guard(count_);
    // This return comes before the nesting check, and the guard still puts the count back.
    if (!plugin && mode == 1) {
        mode_ = mode;  // the current plug-in stays
        return;
    }
    current_ = plugin;
    mode_ = mode;
    // The outer call reads current_ and mode_ after stopWorker, so it starts whatever the last
    // nested call recorded.
    if (guard.Nested()) return;
    if (hooks_.workerRunning && hooks_.workerRunning() && hooks_.stopWorker) hooks_.stopWorker(mode_);
    if (hooks_.keptResult && hooks_.keptResult()) {
        if (hooks_.revertKeptResult) hooks_.revertKeptResult();
        // A stop request (null plug-in) ends after the revert, with no redraw and no new worker.
        if (!current_) return;
        if (hooks_.redrawView) hooks_.redrawView();
    }
    if (current_ && hooks_.startWorker) hooks_.startWorker(current_, mode_);
}

bool PluginRunControl::OnPluginRequest(int request, void* plugin) {
    switch (request) {
    case 0: StartRun(nullptr, 0); return true;
    case 1: StartRun(plugin, 0); return true;
    case 256: StartRun(nullptr, 2); return true;
    case 257: StartRun(nullptr, 1); return true;
    default: return false;
    }
}

}  // namespace VQ
