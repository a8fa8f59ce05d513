// The filter commands end to end on a small label: the worker run with its
// messages, one undo step, stop and revert, nested restarts, and the
// runner's hand-over to the view.

#include "artfilters/framework/filter_base.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "artfilters/filters/filter_nega_gray_sepia.h"
// Cell and mapping filters.
#include "artfilters/filters/filter_glass_dlg.h"
#include "artfilters/filters/filter_spread_dlg.h"
#include "artfilters/filters/filter_stained_glass_dlg.h"
#include "artfilters/filters/filter_kaleidoscope_dlg.h"
#include "artfilters/filters/filter_mozaic_dlg.h"
#include "artfilters/framework/filter_runner.h"
#include "artfilters/testing/filter_test_host.h"
// The painterly filters.
#include "artfilters/filters/filter_carpet_dlg.h"
#include "artfilters/filters/filter_gpen_dlg.h"
#include "artfilters/filters/filter_oilpicture_dlg.h"
#include "artfilters/filters/filter_pileup_dlg.h"
#include "artfilters/filters/filter_thorn_dlg.h"
#include "artfilters/filters/filter_wrinkles_dlg.h"
#include "document/undo_history.h"
#include "engine/filters/filter_dot.h"
#include "engine/filters/point_filters.h"
#include "engine/layers/testing/tiled_layer_test.h"
#include "engine/layers/tree/fbitmap_root.h"
#include "engine/tools/testing/host_engine.h"

namespace filter_base_test {

using artfilters_testing::QueueHost;
using VQ::FBitmap;

// A point filter slow enough to be stopped between its blocks.
// Slow block by block, and kept on one thread so that its run really lasts.
class SlowNega : public VQ::FilterNega {
public:
    // Answering false keeps every block of a run on one thread, so the 15 ms sleep per block adds
    // up and a run lasts long enough to be stopped or restarted between blocks.
    bool BlocksIndependent() override { return false; }
    int ProcessPixels(VQ::Pinsel* e, int w, int h, int b, VQ::TmpPoint<int> p, int n, std::uint16_t** planes,
                      std::uint16_t* a, std::uint16_t* c) override {
        std::this_thread::sleep_for(std::chrono::milliseconds(15));
        return FilterNega::ProcessPixels(e, w, h, b, p, n, planes, a, c);
    }
};

// The view's side: the main environment, the label and its undo ring.
class FakeView : public FilterViewSide {
public:
    void ToolColors(FilterColor& a, FilterColor& b, FilterColor& c) override { a = b = c = FilterColor{}; }
    VQ::Pinsel* MainPinsel() override { return main; }
    std::string ProgramFolder() override { return "/opt/prog/"; }
    std::string UserEnvFolder() override { return "/home/u/.env"; }
    VQ::FBitmapRoot* CurrentLabelTree() override { return tree; }
    std::shared_ptr<FilterRunHost> RunHost() override { return host; }
    // Takes ownership of the still-running command; it is deleted only in OnEnd, once the end
    // message arrives.
    void HandOverRunningFilter(CFilterBase* command) override {
        running.reset(command);
        handOvers++;
    }
    void PushLabelUndo(UTovUndoBase* entry) override { undo.Push(entry); }
    // Counts only the progress ends, which the runner reports with a range of -1; other ranges are
    // ignored.
    void SetProgress(int range, int) override { progressEnded += range == -1; }

    // The view's end message: push the kept result or revert it when the
    // run was cancelled, then delete the command.
    void OnEnd() {
        // An end message without a handed-over command (a command the test owns directly) leaves
        // the undo ring alone.
        if (!running) return;
        // The unique_ptr owns the record, so a cancelled record is deleted after its Undo, and one
        // pushed is released into the undo entry.
        std::unique_ptr<FBitmap::UndoBase> record(running->Environment().TakeKeptUndo());
        if (record && cancelled) record->Undo(true);
        else if (record) undo.Push(new UTovUndoDraw(record.release()));
        running.reset();
    }

    VQ::Pinsel* main = nullptr;
    VQ::FBitmapRoot* tree = nullptr;
    // Shared with every bound command, so the worker can keep the host alive while it sends its
    // end message after a command is gone.
    std::shared_ptr<QueueHost> host = std::make_shared<QueueHost>();
    std::unique_ptr<CFilterBase> running;
    UndoStack undo;
    int handOvers = 0;
    int progressEnded = 0;
    bool cancelled = false;
};

class FilterRunTest : public VQ::testing_layers::TiledLayerTest {
protected:
    void SetUp() override {
        TiledLayerTest::SetUp();
        VQ::InstallEngineFilters();
        // A 256×256 16-bit layer filled with 0x1000, so one inversion gives 0xFFFF - 0x1000 =
        // 0xEFFF and a second one restores 0x1000.
        layer = FBitmap::CreateNBit(256, 256, 0, 16, nullptr);
        root.AddChild(layer, false);
        main.target = main.guideLayer = layer;
        Fill(*layer, 0x1000);
        view.main = &main;
        view.tree = &root;
        // Default message handler: only the end message matters, and it completes a handed-over
        // run; single tests replace it to watch for progress.
        view.host->onMessage = [this](int m, std::intptr_t, std::intptr_t) {
            if (m == kFilterMsgEnd) view.OnEnd();
        };
    }
    // Gives a directly constructed command the test host and the test layer and tree, which the
    // runner would otherwise do.
    void Bind(CFilterBase& c) {
        c.SetHost(view.host);
        c.Environment().Bind(layer, &root);
    }
    VQ::FBitmapRoot root{256, 256};
    FBitmap* layer = nullptr;
    VQ::testing_tools::HostEngine main;
    FakeView view;
};

TEST_F(FilterRunTest, NegativeRunsOnTheWorkerAndBecomesOneUndoStep) {
    // The runner builds the command for the id, starts it and hands it to the view before the
    // worker finishes, so exactly one hand-over happens.
    RunFilterCommand(view, 32818, -1, false);
    ASSERT_EQ(view.handOvers, 1);  // still running when the runner returned
    // Pumping delivers the worker's messages; the end message runs OnEnd, which pushes the undo
    // step and clears running.
    ASSERT_TRUE(view.host->PumpUntil([&] { return !view.running; }));
    EXPECT_EQ(At(*layer, 5, 5), 0xEFFF);
    EXPECT_EQ(view.undo.UndoCount(), 1);
    EXPECT_FALSE(view.host->busy);
    ASSERT_GE(view.host->messages.size(), 2u);
    EXPECT_EQ(view.host->messages.front(), kFilterMsgBegin);
    EXPECT_EQ(view.host->messages.back(), kFilterMsgEnd);
    // Undo restores the pre-run value and Redo reapplies the inversion, which shows that the whole
    // run is one undo step.
    view.undo.Undo();
    EXPECT_EQ(At(*layer, 5, 5), 0x1000);
    view.undo.Redo();
    EXPECT_EQ(At(*layer, 5, 5), 0xEFFF);
}

TEST_F(FilterRunTest, WithoutALabelNothingRunsAndNothingIsPushed) {
    // With no label tree the sepia command (32862) must change nothing and push no step.
    view.tree = nullptr;
    RunFilterCommand(view, 32862, -1, false);
    view.host->PumpUntil([&] { return !view.running; });
    EXPECT_EQ(At(*layer, 5, 5), 0x1000);
    EXPECT_EQ(view.undo.UndoCount(), 0);
}

TEST_F(FilterRunTest, FactoryKnowsOnlyTheMenuIds) {
    // Each menu id maps to one command class; the dynamic_cast checks the class, and the
    // unique_ptr deletes the command at once.
    EXPECT_NE(dynamic_cast<CFilterNega*>(std::unique_ptr<CFilterBase>(CreateFilterForCommand(32818)).get()), nullptr);
    EXPECT_NE(dynamic_cast<CFilterGray*>(std::unique_ptr<CFilterBase>(CreateFilterForCommand(32820)).get()), nullptr);
    EXPECT_NE(dynamic_cast<CFilterSepia*>(std::unique_ptr<CFilterBase>(CreateFilterForCommand(32862)).get()), nullptr);
    // The painterly filters.
    const auto built = [](int id) { return std::unique_ptr<CFilterBase>(CreateFilterForCommand(id)); };
    EXPECT_NE(dynamic_cast<CFilterOilpicture*>(built(32835).get()), nullptr);
    EXPECT_NE(dynamic_cast<CFilterWrinkles*>(built(32830).get()), nullptr);
    EXPECT_NE(dynamic_cast<CFilterThorn*>(built(32831).get()), nullptr);
    EXPECT_NE(dynamic_cast<CFilterPileup*>(built(32837).get()), nullptr);
    EXPECT_NE(dynamic_cast<CFilterCarpet*>(built(32839).get()), nullptr);
    EXPECT_NE(dynamic_cast<CFilterGPen*>(built(32840).get()), nullptr);

    // Cell and mapping filters.
    EXPECT_NE(dynamic_cast<CFilterGlass*>(std::unique_ptr<CFilterBase>(CreateFilterForCommand(32836)).get()), nullptr);
    EXPECT_NE(dynamic_cast<CFilterSpread*>(std::unique_ptr<CFilterBase>(CreateFilterForCommand(32833)).get()), nullptr);
    EXPECT_NE(dynamic_cast<CFilterStainedGlass*>(std::unique_ptr<CFilterBase>(CreateFilterForCommand(32838)).get()),
              nullptr);
    EXPECT_NE(dynamic_cast<CFilterKaleidoscope*>(std::unique_ptr<CFilterBase>(CreateFilterForCommand(32832)).get()),
              nullptr);
    EXPECT_NE(dynamic_cast<CFilterMozaic*>(std::unique_ptr<CFilterBase>(CreateFilterForCommand(32861)).get()), nullptr);
    // Ids outside the menu give null, and the runner then does nothing for them: no hand-over and
    // no progress end.
    for (int id : {0, -1, 32817, 32829, 32834, 99999}) EXPECT_EQ(CreateFilterForCommand(id), nullptr) << id;
    RunFilterCommand(view, 32829, -1, true);  // nothing happens
    EXPECT_EQ(view.handOvers, 0);
    EXPECT_EQ(view.progressEnded, 0);
}

TEST_F(FilterRunTest, CancelStopsTheRunAndRevertsWhatItDid) {
    CFilterBase command;
    Bind(command);
    bool progressed = false;
    // Replaces the end handler, so nothing is pushed; the flag only shows that the worker has
    // reached its first progress step.
    view.host->onMessage = [&](int m, std::intptr_t, std::intptr_t) { progressed |= m == kFilterMsgProgress; };
    command.StartRun(new SlowNega, kFilterRun);
    ASSERT_TRUE(view.host->PumpUntil([&] { return progressed; }));
    // A cancel waits for the worker, then reverts its kept record, so the command is idle with
    // nothing kept and the whole layer is back at 0x1000.
    command.StartRun(nullptr, kFilterCancel);
    EXPECT_EQ(command.RunState(), 0);
    EXPECT_EQ(command.ReentryCount(), 0);
    EXPECT_EQ(command.Environment().KeptUndo(), nullptr);
    // Samples a 5×5 grid (0, 63, 126, 189, 252 on each axis) to cover blocks the worker had and
    // had not reached.
    for (int y = 0; y < 256; y += 63)
        for (int x = 0; x < 256; x += 63) EXPECT_EQ(At(*layer, x, y), 0x1000) << x << "," << y;
    EXPECT_EQ(view.host->invalidations.back(), 1);
}

TEST_F(FilterRunTest, ApplyWithoutAFilterKeepsThePreviewAndDoesNotWait) {
    CFilterBase command;
    Bind(command);
    command.StartRun(new SlowNega, kFilterRun);
    // Apply without a filter returns at once and leaves the preview run going; RunState 1 right
    // after shows it neither waited nor stopped.
    command.StartRun(nullptr, kFilterApply);
    EXPECT_EQ(command.RunState(), 1);  // neither waited nor stopped
    ASSERT_TRUE(view.host->PumpUntil([&] { return command.RunState() == 0; }));
    EXPECT_EQ(At(*layer, 200, 200), 0xEFFF);
    // The finished preview's record stays kept for a later push, since apply-without-filter keeps
    // what is there.
    EXPECT_NE(command.Environment().KeptUndo(), nullptr);
}

TEST_F(FilterRunTest, ARestartRevertsThePreviousRunAndOnlyTheNewestPendingRuns) {
    CFilterBase command;
    Bind(command);
    // A request arriving while StartRun waits replaces the pending one.
    int nested = 0;
    // Runs on each pump while the second StartRun waits for the first worker; ReentryCount 1 means
    // that wait is in progress, and nested++ == 0 limits the nesting to one pass.
    view.host->onPump = [&] {
        if (command.ReentryCount() == 1 && nested++ == 0) {
            auto* mono = new VQ::FilterMono;
            mono->red = mono->green = mono->blue = 0xFFFF;
            // Would whiten the layer if it ran; it is replaced as pending by the next request
            // before the outer wait ends.
            command.StartRun(mono, kFilterRun);  // replaced below
            command.StartRun(new VQ::FilterNega, kFilterRun);
            // Three StartRun calls are now active: the waiting outer one and the two nested ones.
            EXPECT_EQ(command.ReentryCount(), 3);
        }
    };
    command.StartRun(new SlowNega, kFilterRun);
    view.host->PumpUntil([&] { return view.host->messages.size() >= 2; });
    // The nested requests pile up while this call waits; when it returns, only the newest pending
    // filter has been started.
    command.StartRun(new SlowNega, kFilterRun);  // waits; the nested ones pile up
    EXPECT_EQ(command.ReentryCount(), 0);
    ASSERT_TRUE(view.host->PumpUntil([&] { return command.RunState() == 0; }));
    EXPECT_EQ(nested, 1);
    // The nested plain FilterNega, the newest request, is the one the command finally holds.
    EXPECT_STREQ(command.EngineFilter()->ClassName(), "FilterNega");
    // One inversion over the original, not two.
    EXPECT_EQ(At(*layer, 0, 0), 0xEFFF);
    EXPECT_EQ(At(*layer, 255, 255), 0xEFFF);
    // A run with no filter stops and reverts, bringing back the original 0x1000.
    command.StartRun(nullptr, kFilterRun);  // stop and revert
    EXPECT_EQ(At(*layer, 255, 255), 0x1000);
}

// A filter that notes whether a thread is inside it and when it is deleted.
class WatchedNega : public SlowNega {
public:
    explicit WatchedNega(std::atomic<int>* inside, bool* deleted) : inside_(inside), deleted_(deleted) {}
    ~WatchedNega() override { *deleted_ = true; }
    int ProcessPixels(VQ::Pinsel* e, int w, int h, int b, VQ::TmpPoint<int> p, int n, std::uint16_t** planes,
                      std::uint16_t* a, std::uint16_t* c) override {
        // Counts threads inside ProcessPixels, so the test can check that no worker is inside the
        // filter once the command is deleted.
        ++*inside_;
        const int r = SlowNega::ProcessPixels(e, w, h, b, p, n, planes, a, c);
        --*inside_;
        return r;
    }

private:
    std::atomic<int>* inside_;
    bool* deleted_;
};

TEST_F(FilterRunTest, DeletingARunningCommandStopsItsWorkerFirst) {
    std::atomic<int> inside{0};
    bool deleted = false;
    auto command = std::make_unique<CFilterBase>();
    Bind(*command);
    bool progressed = false;
    view.host->onMessage = [&](int m, std::intptr_t, std::intptr_t) { progressed |= m == kFilterMsgProgress; };
    command->StartRun(new WatchedNega(&inside, &deleted), kFilterRun);
    ASSERT_TRUE(view.host->PumpUntil([&] { return progressed; }));
    // Deleting the command stops the worker first; its kept result is deleted, not reverted, so
    // the layer stays partly inverted.
    command.reset();
    // The filter went with the command, and only after the worker left it.
    EXPECT_TRUE(deleted);
    EXPECT_EQ(inside, 0);
    // Nothing writes into the layer any more.
    std::vector<std::uint16_t> now;
    // A snapshot of column 0 every 8 rows, taken before the worker's end message is pumped.
    for (int y = 0; y < 256; y += 8) now.push_back(At(*layer, 0, y));
    ASSERT_TRUE(view.host->PumpUntil([&] {
        return !view.host->messages.empty() && view.host->messages.back() == kFilterMsgEnd;
    }));
    // Each sampled value must be unchanged after the end message, which shows that no block was
    // written after deletion.
    for (int y = 0, i = 0; y < 256; y += 8, ++i) EXPECT_EQ(At(*layer, 0, y), now[static_cast<std::size_t>(i)]) << y;
}

// The 200 ms gate between progress messages reads the environment's clock.
TEST_F(FilterRunTest, ProgressMessagesComeAtMostEvery200TicksOfTheEnvironmentsClock) {
    CFilterBase command;
    Bind(command);
    CWFilterPinsel& env = command.Environment();
    // Without a host the environment sends no progress messages; it is cleared again at the end of
    // the test.
    env.host = view.host.get();
    std::uint32_t tick = 5000;
    env.tickSource = [&tick] { return tick; };
    const auto progressMessages = [&] {
        return std::count(view.host->messages.begin(), view.host->messages.end(), kFilterMsgProgress);
    };
    // Showing the progress sends one message at once and starts the gate at tick 5000.
    env.ProgressUIShow(100, 0, "");
    EXPECT_EQ(progressMessages(), 1);
    struct Step {
        std::uint32_t tick;
        long long messages;
    };
    // A new message needs more than 200 ticks since the last one: 5200 is exactly 200 after 5000
    // and sends none, 5201 sends; 5401 is exactly 200 after 5201, so only 5402 sends the third.
    for (const Step s : {Step{5100, 1}, Step{5200, 1}, Step{5201, 2}, Step{5300, 2}, Step{5401, 2}, Step{5402, 3}}) {
        tick = s.tick;
        EXPECT_TRUE(env.ProgressUIStep(1));
        EXPECT_EQ(progressMessages(), s.messages) << s.tick;
    }
    // Six steps of 1 each from position 0.
    EXPECT_EQ(env.progressPosition, 6);
    // A stop is seen at the next step whatever the clock says.
    view.host->SetStop();
    // The stop is answered even though only 200 ticks or fewer have passed since the last message.
    EXPECT_FALSE(env.ProgressUIStep(1));
    env.host = nullptr;
}

// A command whose worker thread cannot start: idle, not busy, the host told.
class NoThreadCommand : public CFilterBase {
protected:
    // Simulates a system with no thread to give, so StartWorker must undo its setup and tell the
    // host.
    bool LaunchWorker(const FilterWorkerRequest&) override { return false; }
};

TEST_F(FilterRunTest, AWorkerThatCannotStartLeavesTheCommandIdleAndSaysSo) {
    NoThreadCommand command;
    Bind(command);
    command.StartRun(new VQ::FilterNega, kFilterRun);
    EXPECT_EQ(command.RunState(), 0);
    // The pending filter is not kept when the worker cannot start.
    EXPECT_EQ(command.EngineFilter(), nullptr);
    EXPECT_EQ(command.ReentryCount(), 0);
    EXPECT_FALSE(view.host->busy);
    EXPECT_EQ(view.host->workerFailures, 1);
    EXPECT_EQ(At(*layer, 5, 5), 0x1000);
    // Nothing is left to revert or wait for.
    command.StartRun(nullptr, kFilterCancel);
    EXPECT_EQ(command.RunState(), 0);
}

// Redraws asked for on the worker go to the host, never to the main
// environment (which would draw on the worker thread); a plug-in request
// made on the worker is refused.
class RequestCounter : public CFilterBase {
public:
    // Records every request that reaches the command instead of acting on it.
    void OnPluginRequest(void*, int request) override { requests.push_back(request); }
    std::vector<int> requests;
};

class RedrawAndRequestFilter : public VQ::FilterNega {
public:
    int ProcessPixels(VQ::Pinsel* e, int w, int h, int b, VQ::TmpPoint<int> p, int n, std::uint16_t** planes,
                      std::uint16_t* a, std::uint16_t* c) override {
        // Called on the worker thread, so the environment sends the rectangle to the host instead
        // of drawing through the main environment.
        e->RedrawRect(nullptr, e, e->composition, VQ::TmpRect<float>(0.5f, 1.0f, 9.5f, 10.0f));
        // Every code is refused on the worker thread, because stopping or restarting the run from
        // inside it would wait for itself.
        for (int code : {0, 1, 256, 257}) e->HostRequest(this, code);
        return FilterNega::ProcessPixels(e, w, h, b, p, n, planes, a, c);
    }
};

TEST_F(FilterRunTest, WorkerRedrawsGoToTheHostAndItsRequestsAreRefused) {
    RequestCounter command;
    Bind(command);
    command.Environment().SetMainPinsel(&main);
    command.StartRun(new RedrawAndRequestFilter, kFilterRun);
    ASSERT_TRUE(view.host->PumpUntil([&] { return command.RunState() == 0; }));
    EXPECT_TRUE(command.requests.empty());
    ASSERT_FALSE(view.host->redraws.empty());
    // The float rectangle (0.5, 1.0, 9.5, 10.0) is widened to whole pixels: left and top rounded
    // down to 0 and 1, right and bottom up to 10.
    EXPECT_EQ(view.host->redraws.front(), (std::vector<int>{0, 1, 10, 10}));  // rounded outwards
    EXPECT_EQ(At(*layer, 5, 5), 0xEFFF);
    // On this thread a request still reaches the command.
    command.Environment().HostRequest(nullptr, 1);
    EXPECT_EQ(command.requests, (std::vector<int>{1}));
}

// Merging two filter steps keeps the size measured first.
class SizedUndo : public FBitmap::UndoBase {
public:
    explicit SizedUndo(int size) : size_(size) {}
    void SaveTile(int, int) override {}
    void Undo(bool) override {}
    int GetMemorySize() override { return size_; }
    // Always merges; Absorb then adds the other record's size to this one and deletes that record.
    bool TryMerge(UndoBase*) override { return true; }
    void Absorb(UndoBase* other) override {
        size_ += other->GetMemorySize();
        delete other;
    }

private:
    int size_;
};

TEST(FilterUndoStep, MergeKeepsTheFirstSize) {
    // The undo entry takes ownership of the record and measures its size, 100, when it is built.
    UTovUndoDraw first(new SizedUndo(100));
    auto* second = new UTovUndoDraw(new SizedUndo(900));
    ASSERT_TRUE(first.CanMerge(second));
    first.Merge(second);
    // GetSize keeps the 100 measured first although the merged record now holds 100 + 900 = 1000.
    EXPECT_EQ(first.GetSize(), 100);
    EXPECT_EQ(first.record->GetMemorySize(), 1000);  // the record holds both
    // The merge takes the second entry's record, so deleting that entry cannot delete the absorbed
    // record twice.
    EXPECT_EQ(second->record, nullptr);
    delete second;
}

// ---- sepia ----------------------------------------------------------------

struct SepiaCase {
    std::uint16_t in[3];
    std::uint16_t out[3];
};

// The cases show the tone: green is the luminance, red adds 4112 and stops at 65535 (61422 gives
// 65534, 61423 gives 65535), and blue subtracts 6682 and stops at 0 (6681 gives 0).
TEST(SepiaKernel, TonesByLuminance) {
    const SepiaCase cases[] = {
        {{65535, 65535, 65535}, {65535, 65535, 58853}},
        {{0, 0, 0}, {4112, 0, 0}},
        {{61422, 61422, 61422}, {65534, 61422, 54740}},
        {{61423, 61423, 61423}, {65535, 61423, 54741}},
        {{6681, 6681, 6681}, {10793, 6681, 0}},
        {{6682, 6682, 6682}, {10794, 6682, 0}},
        {{65535, 0, 0}, {(76u * 65535 >> 8) + 4112, 76u * 65535 >> 8, (76u * 65535 >> 8) - 6682}},
    };
    FilterSepia sepia;
    for (const SepiaCase& c : cases) {
        std::uint16_t r = c.in[0], g = c.in[1], b = c.in[2];
        std::uint16_t* planes[] = {&r, &g, &b};
        // Three planes with one pixel each, given as pointers to the three channel values; the
        // kernel must answer that colour is merged.
        EXPECT_EQ(sepia.ProcessPixels(nullptr, 1, 1, 2, {0, 0}, 3, planes, nullptr, nullptr),
                  VQ::FilterPixBlk::kMergeColour);
        EXPECT_EQ(r, c.out[0]) << c.in[0];
        EXPECT_EQ(g, c.out[1]) << c.in[0];
        EXPECT_EQ(b, c.out[2]) << c.in[0];
    }
}

TEST(SepiaKernel, OtherPlaneCountsTakeTheAverage) {
    FilterSepia sepia;
    std::uint16_t one[2] = {123, 60000};
    std::uint16_t* p1[] = {one};
    // With one plane the pixels are left as they are.
    sepia.ProcessPixels(nullptr, 2, 1, 4, {0, 0}, 1, p1, nullptr, nullptr);
    EXPECT_EQ(one[0], 123);
    EXPECT_EQ(one[1], 60000);
    std::uint16_t a = 100, b = 301;
    std::uint16_t* p2[] = {&a, &b};
    // With two planes both take the average: (100 + 301) / 2 = 200 with the remainder dropped.
    sepia.ProcessPixels(nullptr, 1, 1, 2, {0, 0}, 2, p2, nullptr, nullptr);
    EXPECT_EQ(a, 200);
    EXPECT_EQ(b, 200);
    EXPECT_NE(sepia.DisplayName(), nullptr);
}

}  // namespace filter_base_test

namespace filter_base_test {

// A plug-in command stand-in: its plug-in keeps a parameter block; a run
// request inverts the label.
class FakePlugin : public VQ::Filter {};
// Written by DoModal so the test can check which block the runner gave the plug-in before its
// dialog.
std::string g_handed;  // the block the plug-in held when its dialog opened

class FakePluginCommand : public CFilterBase {
public:
    VQ::Filter* ParameterFilter() override { return &plugin; }
    // Copies the block the plug-in holds (an empty string without one), then replaces it with
    // answer, as a dialog would when the user changes settings.
    int DoModal() override {
        std::int32_t size = 0;
        const char* data = plugin.GetParameters(size);
        g_handed = data ? std::string(data, static_cast<size_t>(size)) : std::string();
        plugin.SetParameters(answer.data(), static_cast<std::int32_t>(answer.size()));
        return modalResult;
    }
    void OnPluginRequest(void* filter, int request) override {
        requests.push_back(request);
        // A run request for this command's own plug-in starts an inversion; any other request goes
        // to the base, where 0 stops and reverts.
        if (request == 1 && filter == &plugin) StartRun(new VQ::FilterNega, kFilterRun);
        else CFilterBase::OnPluginRequest(filter, request);
    }
    FakePlugin plugin;
    std::string answer = "new-block";
    int modalResult = 1;
    // A reference, so the log outlives the commands, which the view deletes after their runs.
    std::vector<int>& requests;
    explicit FakePluginCommand(std::vector<int>& log) : requests(log) {}
};

TEST_F(FilterRunTest, PluginRunRemembersTheBlockAndRunsOnce) {
    PluginEntryParameters entry;
    entry.block = {'o', 'l', 'd'};
    std::vector<int> requests;
    auto* command = new FakePluginCommand(requests);
    command->answer = "abc";
    // The runner gives the plug-in the remembered block "old" before the dialog and stores the
    // dialog's block "abc" back into the entry afterwards.
    RunPluginFilter(view, command, entry, true);
    EXPECT_EQ(g_handed, "old");
    EXPECT_EQ(std::string(entry.block.begin(), entry.block.end()), "abc");
    // One run request was logged, and its inversion is what the pump below completes.
    EXPECT_EQ(requests, (std::vector<int>{1}));
    ASSERT_TRUE(view.host->PumpUntil([&] { return !view.running; }));
    EXPECT_EQ(view.undo.UndoCount(), 1);
    EXPECT_EQ(At(*layer, 7, 7), 0xEFFF);

    // A cancelled dialog stops and reverts, pushes nothing and keeps the
    // remembered block; the next run works.
    auto* cancelled = new FakePluginCommand(requests);
    cancelled->modalResult = 0;
    cancelled->answer = "zzz";
    RunPluginFilter(view, cancelled, entry, true);
    // The cancelled dialog leads to a stop-and-revert request (0), and the entry keeps "abc"
    // instead of taking "zzz".
    EXPECT_EQ(requests.back(), 0);
    EXPECT_EQ(std::string(entry.block.begin(), entry.block.end()), "abc");
    EXPECT_EQ(view.undo.UndoCount(), 1);
    RunPluginFilter(view, new FakePluginCommand(requests), entry, true);
    ASSERT_TRUE(view.host->PumpUntil([&] { return !view.running; }));
    EXPECT_EQ(view.undo.UndoCount(), 2);
    // The third run inverts the already inverted 0xEFFF back to 0x1000 as a second undo step.
    EXPECT_EQ(At(*layer, 7, 7), 0x1000);
}

}  // namespace filter_base_test

namespace filter_base_test {

TEST_F(FilterRunTest, EachCommandIsOneStepAndNegativeTwiceRestores) {
    // Makes a 0x8000 corner on the 0x1000 layer, so (0,0) and (100,100) start from different
    // values.
    FillRect(*layer, 0, 0, 31, 31, 0x8000);
    struct Case {
        int id;
        std::uint16_t at0, at100;  // after the command, at (0,0) and (100,100)
    };
    // A grey layer: grey stays, sepia takes the tone's luminance (its green).
    const Case cases[] = {{32818, 0x7FFF, 0xEFFF}, {32818, 0x8000, 0x1000}, {32820, 0x8000, 0x1000}};
    int steps = 0;
    for (const Case& c : cases) {
        RunFilterCommand(view, c.id, -1, false);
        ASSERT_TRUE(view.host->PumpUntil([&] { return !view.running; }));
        EXPECT_EQ(view.undo.UndoCount(), ++steps) << c.id;
        EXPECT_EQ(At(*layer, 0, 0), c.at0) << c.id;
        EXPECT_EQ(At(*layer, 100, 100), c.at100) << c.id;
    }
    // Undoing all three steps must bring both points back to their values before the first
    // command.
    while (view.undo.Undo()) {
    }
    EXPECT_EQ(At(*layer, 0, 0), 0x8000);
    EXPECT_EQ(At(*layer, 100, 100), 0x1000);
}

}  // namespace filter_base_test
