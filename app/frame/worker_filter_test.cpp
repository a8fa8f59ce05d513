// Worker-filter messages: a filter on a real worker thread reports busy,
// progress and its end to the receiver on the user-interface thread; its
// result becomes one undo step of the label, or is reverted after ESC.
#include "app/frame/worker_filter.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QAction>
#include <QScrollArea>
#include <QTest>
#include <QThread>
#include <QWidget>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "app/frame/engine_host.h"
#include "document/undo_history.h"
#include "engine/layers/tiles/tiled_bitmap.h"
#include "engine/layers/undo/undo_records.h"

namespace worker_filter_test {

// The frame and view as the receiver sees them; the undo ring is the
// current label's.
class FrameShell : public EngineHostShell {
public:
    void SetProgress(int range, int position) override { progress.push_back({range, position}); }
    void SetDocumentModified() override { ++modified; }
    void SetDocumentBusy(bool b) override { busy = b; }
    bool DrawCurrentLabel(int budget) override {
        draws.push_back(budget);
        return drawSucceeds;
    }
    void PushCurrentLabelUndo(UTovUndoBase* entry) override { ring.Push(entry); }
    void EnableMenuBar(bool enable) override { menuEnabled = enable; }
    void RedrawLabelRect(int left, int top, int right, int bottom, int) override {
        redraws.push_back({left, top, right, bottom});
        redrawThreads.push_back(QThread::currentThread() == qApp->thread());
    }

    std::vector<std::vector<int>> redraws;
    std::vector<bool> redrawThreads;
    std::vector<std::vector<int>> progress;
    std::vector<int> draws;
    int modified = 0;
    bool busy = false;
    bool drawSucceeds = true;
    bool menuEnabled = false;
    UndoStack ring;
};

// The "layer": a value the filter changes step by step; its undo record
// puts back the value it saved.
struct Layer {
    std::atomic<int> value{0};
};
class ValueUndo : public VQ::FBitmap::UndoBase {
public:
    ValueUndo(Layer* layer) : layer_(layer), saved_(layer->value) {}
    void SaveTile(int, int) override {}
    void Undo(bool) override { saved_ = layer_->value.exchange(saved_); }
    int GetMemorySize() override { return 64; }

private:
    Layer* layer_;
    int saved_;
};

class TestRun : public WorkerFilterRun {
public:
    explicit TestRun(VQ::FBitmap::UndoBase* record, bool* deleted) : record_(record), deleted_(deleted) {}
    ~TestRun() override {
        delete record_;
        *deleted_ = true;
    }
    VQ::FBitmap::UndoBase* TakeUndoRecord() override { return std::exchange(record_, nullptr); }

private:
    VQ::FBitmap::UndoBase* record_;
    bool* deleted_;
};

// A filter in the manner of the worker procedure: busy, steps with
// progress until done or cancelled, finished.
struct Worker {
    Worker(std::shared_ptr<WorkerFilterLink> link, int steps, std::function<void(int)> step,
           std::function<void()> end = {}) {
        thread = std::thread([link, steps, step, end, this] {
            link->Send(kWorkerBusy, 0, 1);
            for (int i = 0; i < steps; ++i) {
                step(i);
                ++stepsDone;
                if (!link->SendProgress(steps, i + 1)) break;
            }
            if (end) end();
            link->Send(kWorkerFinished);
            finished = true;
        });
    }
    Worker(std::shared_ptr<WorkerFilterLink> link, Layer* layer, int steps)
        : Worker(std::move(link), steps, [layer](int) { layer->value += 1; }) {}
    ~Worker() {
        if (thread.joinable()) thread.join();
    }
    std::thread thread;
    std::atomic<int> stepsDone{0};
    std::atomic<bool> finished{false};
};

// Runs the user-interface loop until the worker ends; after `escapeAt`
// steps an ESC goes to `escapeTo`.
void RunUntilFinished(Worker& worker, QWidget* escapeTo = nullptr, int escapeAt = -1) {
    QElapsedTimer clock;
    clock.start();
    bool sent = false;
    while (!worker.finished && clock.elapsed() < 10000) {
        if (escapeTo && !sent && worker.stepsDone >= escapeAt) {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            QCoreApplication::sendEvent(escapeTo, &press);
            sent = true;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    ASSERT_TRUE(worker.finished);
}

// A view whose key handler hands ESC to the receiver, as the label view's.
class KeyView : public QWidget {
public:
    using QWidget::QWidget;
    WorkerFilterMessages* messages = nullptr;
    int escapes = 0;

protected:
    void keyPressEvent(QKeyEvent* event) override {
        if (event->key() == Qt::Key_Escape && messages && messages->RunningFilter()) {
            ++escapes;
            messages->OnEscape();
        }
    }
};

class WorkerFilterTest : public ::testing::Test {
protected:
    void SetUp() override {
        previousBudget_ = UndoBudget();
        SetUndoBudget(std::int64_t{1} << 40);
        window.resize(200, 100);
        view = new QWidget(&window);
        view->setFocusPolicy(Qt::StrongFocus);
        view->setGeometry(0, 0, 100, 100);
        other = new QLineEdit(&window);
        other->setGeometry(100, 0, 100, 30);
        keyView = new KeyView(&window);
        keyView->setFocusPolicy(Qt::StrongFocus);
        keyView->setGeometry(100, 40, 100, 60);
        window.show();
        QApplication::setActiveWindow(&window);
        view->setFocus();
        QCoreApplication::processEvents();
        messages = std::make_unique<WorkerFilterMessages>(view, &shell);
    }
    void TearDown() override {
        messages.reset();
        SetUndoBudget(previousBudget_);
    }

    QWidget window;
    QWidget* view = nullptr;
    QLineEdit* other = nullptr;
    KeyView* keyView = nullptr;
    FrameShell shell;
    std::unique_ptr<WorkerFilterMessages> messages;
    Layer layer;
    bool runDeleted = false;
    std::int64_t previousBudget_ = 0;
};

TEST_F(WorkerFilterTest, FinishedFilterBecomesOneUndoStep) {
    messages->Link()->cancelled.Set();  // left over from an earlier run
    messages->SetRunningFilter(new TestRun(new ValueUndo(&layer), &runDeleted));
    Worker worker(messages->Link(), &layer, 10);
    RunUntilFinished(worker);
    EXPECT_EQ(layer.value, 10);
    EXPECT_EQ(shell.ring.UndoCount(), 1);
    EXPECT_EQ(shell.modified, 1);
    EXPECT_FALSE(shell.busy);
    EXPECT_TRUE(shell.menuEnabled);
    EXPECT_TRUE(runDeleted);
    EXPECT_EQ(messages->RunningFilter(), nullptr);
    // busy start, ten steps, end
    ASSERT_EQ(shell.progress.size(), 12u);
    EXPECT_EQ(shell.progress.front(), (std::vector<int>{0, 0}));
    EXPECT_EQ(shell.progress[10], (std::vector<int>{10, 10}));
    EXPECT_EQ(shell.progress.back(), (std::vector<int>{-1, 0}));
    // The step undoes the whole run.
    shell.ring.Undo();
    EXPECT_EQ(layer.value, 0);
    shell.ring.Redo();
    EXPECT_EQ(layer.value, 10);
}

// The view's key handler takes ESC: the run stops and all it did is
// reverted, with no undo step (the progress message does not take the same
// press again).
TEST_F(WorkerFilterTest, EscapeTakenByTheViewsKeyHandlerRevertsTheWholeRun) {
    keyView->setFocus();
    QCoreApplication::processEvents();
    WorkerFilterMessages onKeyView(keyView, &shell);
    keyView->messages = &onKeyView;
    onKeyView.SetRunningFilter(new TestRun(new ValueUndo(&layer), &runDeleted));
    Worker worker(onKeyView.Link(), &layer, 1000);
    RunUntilFinished(worker, keyView, 3);
    EXPECT_EQ(keyView->escapes, 1);
    EXPECT_GE(worker.stepsDone, 3);
    EXPECT_LT(worker.stepsDone, 1000);
    EXPECT_EQ(layer.value, 0);  // reverted
    EXPECT_EQ(shell.ring.UndoCount(), 0);
    EXPECT_EQ(shell.modified, 0);
    EXPECT_FALSE(shell.busy);
    EXPECT_TRUE(shell.menuEnabled);
    EXPECT_TRUE(runDeleted);
    keyView->messages = nullptr;
}

// A press the key handler did not take (this view has none) is seen by the
// progress message: stop and revert, no step.
TEST_F(WorkerFilterTest, EscapeSeenOnlyByTheProgressMessageRevertsWithoutAStep) {
    messages->SetRunningFilter(new TestRun(new ValueUndo(&layer), &runDeleted));
    Worker worker(messages->Link(), &layer, 1000);
    RunUntilFinished(worker, view, 3);
    EXPECT_LT(worker.stepsDone, 1000);
    EXPECT_EQ(layer.value, 0);  // reverted
    EXPECT_EQ(shell.ring.UndoCount(), 0);
    EXPECT_EQ(shell.modified, 0);
    EXPECT_FALSE(shell.busy);
    EXPECT_TRUE(shell.menuEnabled);
    EXPECT_TRUE(runDeleted);
}

// An ESC pressed before the run was handed over does not count.
TEST_F(WorkerFilterTest, EscapePressedBeforeTheRunDoesNotCount) {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(view, &press);
    messages->OnEscape();
    messages->SetRunningFilter(new TestRun(new ValueUndo(&layer), &runDeleted));
    Worker worker(messages->Link(), &layer, 20);
    RunUntilFinished(worker);
    EXPECT_EQ(worker.stepsDone, 20);
    EXPECT_EQ(shell.ring.UndoCount(), 1);
}

// A window shortcut on Esc (the main window's deselect) leaves the key to a
// running filter, and has it back afterwards.
TEST_F(WorkerFilterTest, AnEscShortcutOfTheWindowLeavesTheKeyToTheRun) {
    int shortcuts = 0;
    QAction deselect(&window);
    deselect.setShortcut(QKeySequence(Qt::Key_Escape));
    deselect.setShortcutContext(Qt::WindowShortcut);
    window.addAction(&deselect);
    QObject::connect(&deselect, &QAction::triggered, &window, [&shortcuts] { ++shortcuts; });
    keyView->setFocus();
    QCoreApplication::processEvents();
    WorkerFilterMessages onKeyView(keyView, &shell);
    keyView->messages = &onKeyView;
    onKeyView.SetRunningFilter(new TestRun(new ValueUndo(&layer), &runDeleted));
    Worker worker(onKeyView.Link(), &layer, 1000);
    QElapsedTimer clock;
    clock.start();
    bool sent = false;
    while (!worker.finished && clock.elapsed() < 10000) {
        if (!sent && worker.stepsDone >= 3) {
            QTest::keyClick(keyView, Qt::Key_Escape);
            sent = true;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    ASSERT_TRUE(worker.finished);
    EXPECT_EQ(shortcuts, 0);
    EXPECT_EQ(keyView->escapes, 1);
    EXPECT_LT(worker.stepsDone, 1000);
    EXPECT_EQ(shell.ring.UndoCount(), 0);  // reverted
    QTest::keyClick(keyView, Qt::Key_Escape);  // no run: the shortcut's again
    EXPECT_EQ(shortcuts, 1);
    keyView->messages = nullptr;
}

// Redraws asked for on the worker are gathered and drawn on this thread by
// the next progress message and by the end message.
TEST_F(WorkerFilterTest, RedrawsOfTheWorkerAreDrawnByTheNextMessage) {
    messages->SetRunningFilter(new TestRun(nullptr, &runDeleted));
    std::shared_ptr<WorkerFilterLink> link = messages->Link();
    Worker worker(
        link, 2,
        [link](int i) {
            link->AddRedraw(10 + i, 20, 30, 40);
            link->AddRedraw(50, 5, 45, 60);  // corners in either order
        },
        [link] { link->AddRedraw(1, 2, 3, 4); });
    RunUntilFinished(worker);
    const std::vector<std::vector<int>> expected = {{10, 5, 50, 60}, {11, 5, 50, 60}, {1, 2, 3, 4}};
    EXPECT_EQ(shell.redraws, expected);
    EXPECT_EQ(shell.redrawThreads, (std::vector<bool>{true, true, true}));
    int l, t, r, b;
    EXPECT_FALSE(link->TakeRedraw(l, t, r, b));
}

// The view as the viewport of a scroll area: the area has the focus and
// takes the key.
TEST_F(WorkerFilterTest, EscapeOnTheScrollAreaOfTheViewportCancels) {
    auto* area = new QScrollArea(&window);
    area->setGeometry(0, 30, 100, 70);
    area->setFocusPolicy(Qt::StrongFocus);
    area->show();
    area->setFocus();
    QCoreApplication::processEvents();
    WorkerFilterMessages onViewport(area->viewport(), &shell);
    onViewport.SetRunningFilter(new TestRun(new ValueUndo(&layer), &runDeleted));
    Worker worker(onViewport.Link(), &layer, 1000);
    RunUntilFinished(worker, area, 3);
    EXPECT_LT(worker.stepsDone, 1000);
    EXPECT_EQ(layer.value, 0);
    EXPECT_EQ(shell.ring.UndoCount(), 0);
}

TEST_F(WorkerFilterTest, EscapeWithTheFocusElsewhereDoesNotCancel) {
    other->setFocus();
    QCoreApplication::processEvents();
    messages->SetRunningFilter(new TestRun(new ValueUndo(&layer), &runDeleted));
    Worker worker(messages->Link(), &layer, 50);
    RunUntilFinished(worker, other, 3);
    EXPECT_EQ(worker.stepsDone, 50);
    EXPECT_EQ(layer.value, 50);
    EXPECT_EQ(shell.ring.UndoCount(), 1);
}

// A real layer changed row by row on the worker with the engine's tile
// record: kept, it is one step that undoes and redoes the rows; cancelled
// with ESC, the layer is as before.
std::vector<std::uint16_t> Pixels(VQ::FBitmap* layer) {
    std::vector<std::uint16_t> out;
    for (int y = 0; y < layer->height; ++y)
        for (int x = 0; x < layer->width; ++x) out.push_back(layer->GetValueRaw({x, y}));
    return out;
}

TEST_F(WorkerFilterTest, EngineLayerResultIsKeptAsOneStepOrReverted) {
    for (const bool escape : {false, true}) {
        VQ::FBitmap16Bit layer(150, 200, 1);
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 150; ++x) layer.SetValueRaw({x, y}, static_cast<std::uint16_t>(x + 3 * y), false);
        const auto before = Pixels(&layer);
        auto* record = new VQ::FBitmap::Undo(&layer, false);
        layer.undoRecorder = record;
        bool deleted = false;
        messages->SetRunningFilter(new TestRun(record, &deleted));
        // Inverts one row per step.
        Worker worker(
            messages->Link(), 200,
            [&layer](int y) {
                for (int x = 0; x < 150; ++x) {
                    layer.RecordUndoTile({x, y});
                    layer.SetValueRaw({x, y}, static_cast<std::uint16_t>(0xFFFF - layer.GetValueRaw({x, y})), true);
                }
            },
            [&layer] { layer.undoRecorder = nullptr; });
        RunUntilFinished(worker, escape ? view : nullptr, 20);
        EXPECT_TRUE(deleted);
        if (escape) {
            EXPECT_LT(worker.stepsDone, 200);
            EXPECT_EQ(Pixels(&layer), before);
            EXPECT_EQ(shell.ring.UndoCount(), 0);
            continue;
        }
        EXPECT_EQ(layer.GetValueRaw({10, 199}), 0xFFFF - (10 + 3 * 199));
        ASSERT_EQ(shell.ring.UndoCount(), 1);
        const auto after = Pixels(&layer);
        shell.ring.Undo();
        EXPECT_EQ(Pixels(&layer), before);
        shell.ring.Redo();
        EXPECT_EQ(Pixels(&layer), after);
        shell.ring.Clear();
    }
}

TEST_F(WorkerFilterTest, FilterWithoutUndoRecordStillEndsTheBusyState) {
    messages->SetRunningFilter(new TestRun(nullptr, &runDeleted));
    Worker worker(messages->Link(), &layer, 5);
    RunUntilFinished(worker);
    EXPECT_EQ(shell.ring.UndoCount(), 0);
    EXPECT_EQ(shell.modified, 0);
    EXPECT_FALSE(shell.busy);
    EXPECT_TRUE(shell.menuEnabled);
    EXPECT_TRUE(runDeleted);
}

// Before the runner hands the filter over, progress redraws the label; a
// failed drawing still lets the worker go on.
TEST_F(WorkerFilterTest, ProgressBeforeHandOverDrawsAndAlwaysAcknowledges) {
    shell.drawSucceeds = false;
    Worker worker(messages->Link(), &layer, 3);
    RunUntilFinished(worker);
    EXPECT_EQ(worker.stepsDone, 3);
    EXPECT_EQ(shell.draws, (std::vector<int>{1000, 1000, 1000}));
    EXPECT_FALSE(shell.busy);
}

// The receiver going first wakes the worker and answers its messages with 0.
TEST_F(WorkerFilterTest, ReceiverGoneReleasesTheWorker) {
    std::shared_ptr<WorkerFilterLink> link = messages->Link();
    std::atomic<bool> stopped{false};
    std::thread worker([link, &stopped] {
        while (link->SendProgress(10, 1)) {
        }
        EXPECT_EQ(link->Send(kWorkerFinished), 0);
        stopped = true;
    });
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    messages.reset();
    worker.join();
    EXPECT_TRUE(stopped);
    EXPECT_FALSE(link->Connected());
}

// A run stopped and replaced sends its end while the newer run goes on
// (handed over after OK): that end neither ends the busy state nor finishes
// the newer run; the newer run's own end does.
TEST_F(WorkerFilterTest, TheEndOfAReplacedRunLeavesTheNewerRunGoing) {
    WorkerFilterLink& link = *messages->Link();
    link.WorkerStarted();  // the preview
    link.WorkerStarted();  // the run that replaced it
    shell.busy = true;
    messages->SetRunningFilter(new TestRun(new ValueUndo(&layer), &runDeleted));
    messages->HandleMessage(kWorkerFinished, 0, 0);
    EXPECT_TRUE(shell.busy);
    EXPECT_FALSE(runDeleted);
    EXPECT_NE(messages->RunningFilter(), nullptr);
    EXPECT_EQ(shell.ring.UndoCount(), 0);
    messages->HandleMessage(kWorkerFinished, 0, 0);
    EXPECT_FALSE(shell.busy);
    EXPECT_TRUE(runDeleted);
    EXPECT_EQ(shell.ring.UndoCount(), 1);
    EXPECT_EQ(link.Workers(), 0);
}

// A handed-over run still writing its layers when the receiver goes (the
// frame closes): the receiver waits for it, since the layers go next.
class AwaitedRun : public TestRun {
public:
    AwaitedRun(bool* deleted, std::atomic<bool>* working) : TestRun(nullptr, deleted), working_(working) {}
    void AwaitWorker() override {
        while (*working_) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }

private:
    std::atomic<bool>* working_;
};

TEST_F(WorkerFilterTest, ReceiverGoneAwaitsTheHandedOverRun) {
    std::atomic<bool> working{true};
    messages->SetRunningFilter(new AwaitedRun(&runDeleted, &working));
    // Stopped, the run still writes for a while (its final merge).
    Worker worker(messages->Link(), 1000000, [this](int) { layer.value += 1; }, [this, &working] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        layer.value = -1;
        working = false;
    });
    QElapsedTimer clock;
    clock.start();
    while (worker.stepsDone < 3 && clock.elapsed() < 10000) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    ASSERT_GE(worker.stepsDone, 3);
    messages.reset();
    EXPECT_FALSE(working);
    EXPECT_EQ(layer.value, -1);
    EXPECT_TRUE(runDeleted);
}

TEST(AutoResetEvent, OneWaitTakesTheSignal) {
    AutoResetEvent event;
    EXPECT_FALSE(event.TryWait());
    event.Set();
    event.Set();
    EXPECT_TRUE(event.TryWait());
    EXPECT_FALSE(event.TryWait());  // reset by the first wait
    event.Set();
    event.Reset();
    EXPECT_FALSE(event.Wait(10));
    std::thread setter([&event] { event.Set(); });
    EXPECT_TRUE(event.Wait());
    setter.join();
}

}  // namespace worker_filter_test
