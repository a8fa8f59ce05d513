// The plug-in run control: runs and previews reach the worker, a kept
// preview is reverted, calls nested in the wait return at once, and a finish
// request that arrives when no call is under way no longer blocks every
// later run of the same command.

#include "generators/plugin_run_control.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace VQ {
namespace plugin_run_control_test {

struct World {
    bool running = false;
    bool kept = false;
    std::vector<std::string> log;
    PluginRunControl* control = nullptr;
    std::function<void()> duringStop;

    PluginRunControl::Hooks Hooks() {
        PluginRunControl::Hooks h;
        h.workerRunning = [this] { return running; };
        h.stopWorker = [this](int mode) {
            log.push_back("stop " + std::to_string(mode));
            if (duringStop) duringStop();
            running = false;
        };
        h.keptResult = [this] { return kept; };
        h.revertKeptResult = [this] {
            log.push_back("revert");
            kept = false;
        };
        h.redrawView = [this] { log.push_back("redraw"); };
        h.startWorker = [this](void*, int mode) {
            log.push_back("start " + std::to_string(mode));
            running = true;
        };
        return h;
    }
};

int gPlugin = 0;
void* const kPlugin = &gPlugin;

TEST(PluginRunControl, FinishRequestOutsideAnyCallLeavesLaterRunsWorking) {
    World w;
    PluginRunControl control(w.Hooks());
    // The plug-in asks to finish before any run: only the mode is recorded.
    EXPECT_TRUE(control.OnPluginRequest(257, nullptr));
    EXPECT_EQ(control.RunMode(), 1);
    EXPECT_EQ(control.ReentryCount(), 0);
    // The run the user confirmed now starts.
    control.Apply(kPlugin);
    EXPECT_EQ(w.log, (std::vector<std::string>{"start 1"}));
    EXPECT_EQ(control.ReentryCount(), 0);
}

TEST(PluginRunControl, PreviewCancelledThenRunAgain) {
    World w;
    PluginRunControl control(w.Hooks());
    EXPECT_TRUE(control.OnPluginRequest(1, kPlugin));  // preview
    EXPECT_EQ(control.CurrentPlugin(), kPlugin);
    w.kept = true;  // the preview finished and keeps its result
    w.running = false;
    EXPECT_TRUE(control.OnPluginRequest(0, nullptr));  // cancelled: stop and revert
    EXPECT_EQ(control.CurrentPlugin(), nullptr);
    EXPECT_FALSE(w.kept);
    control.Apply(kPlugin);  // a second run works
    EXPECT_EQ(w.log, (std::vector<std::string>{"start 0", "revert", "start 1"}));
    EXPECT_FALSE(control.OnPluginRequest(5, kPlugin));
}

TEST(PluginRunControl, CallsInsideTheWaitOnlyRecord) {
    World w;
    PluginRunControl control(w.Hooks());
    w.control = &control;
    control.OnPluginRequest(1, kPlugin);
    w.kept = true;
    // While the running worker is stopped, the plug-in asks to finish and
    // to preview again: both only record, the outer call carries on.
    w.duringStop = [&] {
        control.OnPluginRequest(257, nullptr);
        EXPECT_EQ(control.ReentryCount(), 2);
        control.OnPluginRequest(1, kPlugin);
    };
    control.StartRun(kPlugin, 0);
    EXPECT_EQ(control.ReentryCount(), 0);
    EXPECT_EQ(w.log, (std::vector<std::string>{"start 0", "stop 0", "revert", "redraw", "start 0"}));
}

TEST(PluginRunControl, CountFallsBackWhenAHookThrows) {
    World w;
    PluginRunControl::Hooks hooks = w.Hooks();
    hooks.startWorker = [](void*, int) { throw 1; };
    PluginRunControl control(hooks);
    EXPECT_THROW(control.Apply(kPlugin), int);
    EXPECT_EQ(control.ReentryCount(), 0);
}

}  // namespace plugin_run_control_test
}  // namespace VQ
