/*
 * Tests of the host engine's progress and busy reporting, run against the testing HostEngine,
 * whose log records the display calls it makes and whose tick, delay and keepGoing fields let a
 * test set the clock and the user's answer. Progress tests open nested ranges and check the
 * position, when the display appears, and how a cancel unwinds the ranges. Busy tests check the
 * indicator's delay, its nesting and its cancel. EndBusyState is checked to close both kinds of
 * state in one call, and one test runs a bare Pinsel to show that its clock never shows either
 * display.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/err.h"
#include "engine/layers/tree/progress_range.h"
#include "engine/tools/pinsel.h"
#include "engine/tools/testing/host_engine.h"

namespace VQ {
namespace {

using testing_tools::HostEngine;
using Log = std::vector<std::string>;

// Runs one call and turns a thrown Err into a return value that EXPECT_EQ can compare; a run that
// throws nothing gives a default-constructed Err.
Err CodeOf(void (*run)(HostEngine&), HostEngine& engine) {
    try {
        run(engine);
    } catch (Err e) {
        return e;
    }
    return Err{};
}

TEST(Progress, NestedRangesDivideTheirStep) {
    HostEngine engine;
    EXPECT_EQ(engine.OpenProgressRange(10, "t"), 1);
    EXPECT_EQ(engine.OpenProgressRange(5, nullptr), 2);
    engine.ProgressStep(1);
    // Each outer step is worth 100 of the position and an inner step a fifth of that, so 1 of 5
    // inside the first of 10 gives 20.
    EXPECT_FLOAT_EQ(engine.progressPosition, 20.0f);
    engine.ProgressEnd();
    // Closing the inner range does not move the position to its end.
    EXPECT_FLOAT_EQ(engine.progressPosition, 20.0f);
    engine.ProgressStep(1);
    // The outer step adds its full 100 to the 20 already reached, giving 120, so the inner range's
    // unspent steps add nothing.
    EXPECT_FLOAT_EQ(engine.progressPosition, 120.0f);
    engine.ProgressEnd();
    EXPECT_EQ(engine.progressActive, 0);
    engine.ProgressEnd();  // unbalanced: ignored
    EXPECT_EQ(engine.progressDepth, 0);
}

TEST(Progress, ZeroStepsGiveWeightZero) {
    HostEngine engine;
    engine.progressDelay = 0;
    engine.ProgressBegin(0, "t");
    engine.ProgressStep(5);
    // A zero-step range gives every step zero weight, so the position stays at 0 however many
    // steps are taken.
    EXPECT_EQ(engine.progressPosition, 0.0f);
    engine.ProgressStep(5);
    engine.ProgressEnd();
    // Shown at once, never advanced.
    EXPECT_EQ(engine.log, (Log{"show 1000 0 t", "caption -", "end"}));
}

TEST(Progress, BaseEngineClockNeverShowsTheDisplay) {
    Pinsel engine(nullptr, nullptr);
    engine.ProgressBegin(4, "t");
    for (int i = 0; i < 4; ++i) engine.ProgressStep(1);
    EXPECT_EQ(engine.progressShown, 0);
    engine.BusyBegin();
    engine.CheckCancel();
    EXPECT_EQ(engine.busyShown, 0);
    engine.EndBusyState();
}

// Each row: delay, tick at the steps, steps of a 4-step run, expected log.
struct DisplayCase {
    const char* name;
    int delay;
    std::uint32_t tick;
    std::vector<int> steps;
    Log log;
};

// The display comes at the first step where the tick has reached the delay, and only while the
// position is still below three quarters. In the fourth row the first step alone brings 3 of 4, so
// nothing is ever shown; a negative delay keeps it hidden even at tick 5000.
TEST(Progress, DisplayAppearsAfterTheDelayAndOnlyBelowThreeQuarters) {
    const DisplayCase cases[] = {
        {"due at the first step", 0, 0, {1, 1, 1, 1}, {"show 1000 250 t", "caption c", "step 250", "step 250", "step 250"}},
        {"not yet due", 1000, 999, {1, 1}, {}},
        {"due exactly", 1000, 1000, {1}, {"show 1000 250 t", "caption c"}},
        {"first step passes three quarters", 0, 0, {3, 1}, {}},
        {"negative delay", -1, 5000, {1, 1}, {}},
    };
    for (const DisplayCase& c : cases) {
        HostEngine engine;
        engine.progressDelay = c.delay;
        engine.ProgressBegin(4, "t");
        engine.SetProgressCaption("c");
        engine.tick = c.tick;
        for (int n : c.steps) engine.ProgressStep(n);
        EXPECT_EQ(engine.log, c.log) << c.name;
        engine.EndBusyState();
    }
}

TEST(Progress, HostCancelAbortsWithTheCancelCode) {
    HostEngine engine;
    engine.progressDelay = 0;
    engine.ProgressBegin(10, "t");
    engine.ProgressStep(1);
    engine.keepGoing = false;
    // With keepGoing cleared the next step throws ErrCancelled, the display is logged as closed,
    // and depth and active count are back at 0 without any ProgressEnd call.
    EXPECT_EQ(CodeOf([](HostEngine& e) { e.ProgressStep(1); }, engine), ErrCancelled);
    EXPECT_EQ(engine.log, (Log{"show 1000 100 t", "caption -", "step 100", "close"}));
    EXPECT_EQ(engine.progressDepth, 0);
    EXPECT_EQ(engine.progressActive, 0);
}

// The layers report through the Progress interface; a cancel inside their
// nested ranges must leave the engine idle once the ranges unwind.
TEST(Progress, CancelInsideLayerRangesLeavesTheEngineIdle) {
    HostEngine engine;
    engine.progressDelay = 0;
    Progress& progress = engine;
    try {
        ProgressRange outer(&progress, 2);
        ProgressRange inner(&progress, 4);
        // One step of the 4-step inner range inside the 2-step outer one moves the position by an
        // eighth, 125 in the log; these ranges carry no caption, so that field of the log is
        // empty.
        inner.Step(1);
        engine.keepGoing = false;
        inner.Step(1);
        FAIL() << "the host asked to cancel";
    } catch (Err e) {
        EXPECT_EQ(e, ErrCancelled);
    }
    EXPECT_EQ(engine.progressDepth, 0);
    EXPECT_EQ(engine.progressActive, 0);
    EXPECT_EQ(engine.log, (Log{"show 1000 125 ", "caption -", "step 125", "close"}));
}

TEST(Progress, StepOutsideARangeCountsNothing) {
    HostEngine engine;
    // With no open range a step has nothing to advance, so the position stays at 0.
    engine.ProgressStep(3);
    EXPECT_EQ(engine.progressPosition, 0.0f);
}

TEST(Progress, CaptionIsPassedOnOnlyWhileShown) {
    HostEngine engine;
    engine.progressDelay = 0;
    engine.ProgressBegin(10, "t");
    engine.SetProgressCaption("a");
    // Before the first step the display is not shown yet, so the caption is only stored and
    // nothing is logged.
    EXPECT_TRUE(engine.log.empty());
    engine.ProgressStep(1);
    // A null caption empties the stored one and reaches the log as a dash.
    engine.SetProgressCaption(nullptr);
    EXPECT_EQ(engine.progressCaption.Size(), 0);
    EXPECT_EQ(engine.log, (Log{"show 1000 100 t", "caption a", "caption -"}));
}

TEST(Busy, IndicatorAfterTheDelayAndCancel) {
    HostEngine engine;
    engine.tick = 100;
    // BusyBegin returns the nesting depth after the call.
    EXPECT_EQ(engine.BusyBegin(), 1);
    EXPECT_EQ(engine.BusyBegin(), 2);
    engine.tick = 1099;
    engine.CheckCancel();
    EXPECT_TRUE(engine.log.empty());
    // The indicator shows at the first check 1000 ticks after the first BusyBegin at tick 100:
    // 1099 is too early, 1100 shows it; later checks log a continue, and the cancel is logged as a
    // hide.
    engine.tick = 1100;
    engine.CheckCancel();
    engine.CheckCancel();
    engine.keepGoing = false;
    EXPECT_EQ(CodeOf([](HostEngine& e) { e.CheckCancel(); }, engine), ErrCancelled);
    EXPECT_EQ(engine.log, (Log{"busy show", "busy continue", "busy continue", "busy hide"}));
}

TEST(Busy, NestedEndsHideOnceAndUnbalancedEndsAreIgnored) {
    HostEngine engine;
    engine.busyDelay = 0;
    engine.BusyBegin();
    engine.BusyBegin();
    engine.CheckCancel();
    // Only the last matching end hides the indicator; the third BusyEnd finds depth 0 and changes
    // nothing.
    engine.BusyEnd();
    EXPECT_EQ(engine.busyActive, 1);
    engine.BusyEnd();
    engine.BusyEnd();
    EXPECT_EQ(engine.busyDepth, 0);
    EXPECT_EQ(engine.log, (Log{"busy show", "busy hide"}));
}

TEST(Busy, NegativeDelayMakesCancelImpossible) {
    HostEngine engine;
    engine.busyDelay = -1;
    engine.keepGoing = false;
    // With a negative delay the indicator never becomes due, even at tick 2^31, so the cleared
    // keepGoing never leads to a throw.
    engine.tick = 1u << 31;
    engine.BusyBegin();
    engine.CheckCancel();
    EXPECT_TRUE(engine.log.empty());
}

TEST(Busy, EndBusyStateClosesProgressAndBusy) {
    HostEngine engine;
    engine.progressDelay = 0;
    engine.busyDelay = 0;
    engine.ProgressBegin(10, nullptr);
    engine.ProgressBegin(10, nullptr);
    engine.ProgressStep(1);
    engine.BusyBegin();
    engine.CheckCancel();
    engine.log.clear();
    engine.EndBusyState();
    // One end entry closes both nested ranges and one hide ends the busy state; the second call
    // finds nothing open and logs nothing more.
    EXPECT_EQ(engine.log, (Log{"end", "busy hide"}));
    EXPECT_EQ(engine.progressDepth, 0);
    EXPECT_EQ(engine.busyDepth, 0);
    EXPECT_EQ(engine.progressRanges.Count(), 0);
    engine.EndBusyState();
    EXPECT_EQ(engine.log.size(), 2u);
}

}  // namespace
}  // namespace VQ
