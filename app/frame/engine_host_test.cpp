// The engine host: undo filed in the label's ring (merging, groups, empty
// groups), redraw requests, progress with the wait cursor, and ESC as the
// first key press cancelling a long edit through the real engine.
#include "app/frame/engine_host.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QThread>
#include <QTimer>
#include <QWidget>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/frame/engine_slots.h"
#include "app/frame/qhx_global_env.h"
#include "document/label_sheet_model.h"
#include "engine/core/err.h"
#include "engine/core/vq_global.h"
#include "engine/layers/records/standard_layer_trees.h"
#include "engine/layers/tree/fbitmap_multi_plane.h"
#include "engine/layers/tree/fbitmap_root.h"
#include "engine/layers/undo/undo_records.h"

namespace engine_host_test {

// The QApplication these tests need is the one the program's environment
// makes (app_test_support_test.cpp).

// Records what the host asks of the frame and the view.
class RecordingShell : public EngineHostShell {
public:
    void RedrawLabelRect(int l, int t, int r, int b, int budget) override { redraws.push_back({l, t, r, b, budget}); }
    QWidget* ActiveView() override { return view; }
    void SetProgress(int range, int position) override { progress.push_back({range, position}); }
    void SetDocumentModified() override { ++modified; }

    std::vector<std::vector<int>> redraws;
    std::vector<std::vector<int>> progress;
    int modified = 0;
    QWidget* view = nullptr;
};

// An engine record that counts its undo calls and whether it was deleted;
// merge answers as told.
struct Probe {
    int undos = 0;
    int deleted = 0;
    int absorbed = 0;
};
class ProbeRecord : public VQ::FBitmap::UndoBase {
public:
    ProbeRecord(Probe* probe, bool merges, int bytes) : probe_(probe), merges_(merges), bytes_(bytes) {}
    ~ProbeRecord() override { ++probe_->deleted; }
    void SaveTile(int, int) override {}
    void Undo(bool) override { ++probe_->undos; }
    int GetMemorySize() override { return bytes_; }
    bool TryMerge(UndoBase* other) override {
        auto* probe = dynamic_cast<ProbeRecord*>(other);
        return merges_ && probe && probe->merges_;
    }
    void Absorb(UndoBase* other) override {
        auto* probe = static_cast<ProbeRecord*>(other);
        bytes_ += probe->bytes_;
        ++probe_->absorbed;
        delete other;
    }

private:
    Probe* probe_;
    bool merges_;
    int bytes_;
};

VQ::FBitmap::UndoAry* Step(VQ::FBitmap::UndoBase* record) {
    auto* group = new VQ::FBitmap::UndoAry;
    group->Add(record);
    return group;
}

class KeyRecorder : public QWidget {
public:
    void keyPressEvent(QKeyEvent* e) override { keys.push_back(e->key()); }
    std::vector<int> keys;
};

void PostKey(QWidget* to, int key) {
    QCoreApplication::postEvent(to, new QKeyEvent(QEvent::KeyPress, key, Qt::NoModifier));
    QCoreApplication::postEvent(to, new QKeyEvent(QEvent::KeyRelease, key, Qt::NoModifier));
}

class EngineHostTest : public ::testing::Test {
protected:
    void SetUp() override {
        previousBudget_ = UndoBudget();
        SetUndoBudget(std::int64_t{1} << 40);
        host.SetShell(&shell);
    }
    void TearDown() override { SetUndoBudget(previousBudget_); }

    RecordingShell shell;
    MyPinsel host;
    // Before the label: its history deletes the records, which count into them.
    Probe a, b, c, d;
    CLabelBitmap label;
    std::int64_t previousBudget_ = 0;
};

TEST_F(EngineHostTest, RecordsMergeIntoTheLastStepOnlyWhenNothingWaitsForRedo) {
    host.PushUndo(&label, &host, Step(new ProbeRecord(&a, true, 100)));
    EXPECT_EQ(label.undo.UndoCount(), 1);
    EXPECT_EQ(shell.modified, 1);
    const std::int64_t before = label.undo.undoBytes;

    // A second mergeable stroke joins the first: one step, its bytes counted.
    host.PushUndo(&label, &host, Step(new ProbeRecord(&b, true, 50)));
    EXPECT_EQ(label.undo.UndoCount(), 1);
    EXPECT_EQ(shell.modified, 2);  // the merged edit changed the document too
    EXPECT_EQ(label.undo.undoBytes, before + 50);
    EXPECT_EQ(label.undo.totalBytes, label.undo.undoBytes);

    // Undone, the merged step undoes both strokes.
    label.undo.Undo();
    EXPECT_EQ(a.undos, 1);
    EXPECT_EQ(b.undos, 1);

    // With the step waiting for redo, a new stroke starts a step of its own
    // (merging would hide it in the undone one) and drops the redo side.
    host.PushUndo(&label, &host, Step(new ProbeRecord(&c, true, 10)));
    EXPECT_EQ(label.undo.UndoCount(), 1);
    EXPECT_FALSE(label.undo.CanRedo());
    EXPECT_EQ(a.deleted, 1);
    EXPECT_EQ(shell.modified, 3);

    // A record the engine does not merge is a step of its own.
    host.PushUndo(&label, &host, Step(new ProbeRecord(&d, false, 10)));
    EXPECT_EQ(label.undo.UndoCount(), 2);
}

TEST_F(EngineHostTest, RecordWithoutOwnerIsDropped) {
    Probe p;
    host.PushUndo(nullptr, &host, Step(new ProbeRecord(&p, true, 10)));
    EXPECT_EQ(p.deleted, 1);
    EXPECT_EQ(shell.modified, 0);
    host.PushUndo(&label, &host, nullptr);
    EXPECT_EQ(label.undo.UndoCount(), 0);
}

TEST_F(EngineHostTest, UndoGroupMakesOneStepAndAnEmptyGroupStillOne) {
    host.PushUndo(&label, &host, Step(new ProbeRecord(&a, true, 10)));
    host.UndoGroup(&label, true);
    host.UndoGroup(&label, true);  // nested: the outer group takes it all
    host.PushUndo(&label, &host, Step(new ProbeRecord(&b, true, 10)));
    host.UndoGroup(&label, false);
    EXPECT_TRUE(host.IsHostGroupOpen());
    host.PushUndo(&label, &host, Step(new ProbeRecord(&b, true, 10)));
    host.UndoGroup(&label, false);
    EXPECT_FALSE(host.IsHostGroupOpen());
    // The grouped records did not merge into the earlier stroke.
    EXPECT_EQ(label.undo.UndoCount(), 2);
    EXPECT_EQ(a.absorbed + b.absorbed, 0);
    EXPECT_EQ(shell.modified, 3);
    label.undo.Undo();
    EXPECT_EQ(b.undos, 2);
    EXPECT_EQ(a.undos, 0);

    // An empty group is still one (empty) step of the history.
    host.UndoGroup(&label, true);
    host.UndoGroup(&label, false);
    EXPECT_EQ(label.undo.UndoCount(), 2);  // the redo side went, the empty step came
    EXPECT_FALSE(label.undo.CanRedo());
    // Without an owner nothing opens or closes.
    host.UndoGroup(nullptr, true);
    EXPECT_FALSE(host.IsHostGroupOpen());
}

// Two moves of the floating layer, real engine records: one step.
TEST_F(EngineHostTest, TwoMovesOfTheFloatingLayerBecomeOneStep) {
    VQ::InstallEngineSlots();
    std::unique_ptr<VQ::FBitmapRoot> root(VQ::NewRootLayer(200, 200));
    ASSERT_TRUE(root);
    VQ::FBitmap* floating = VQ::NewRGBLayer(10, 10, false, false, 8);
    root->AddChild(floating, false);
    root->AddActiveChild(floating, false);
    root->MoveActiveChildren({5, 0}, true);
    host.PushUndo(&label, &host, Step(new VQ::FBitmap::UndoActiveChildMove(root.get(), {5, 0})));
    root->MoveActiveChildren({0, 7}, true);
    host.PushUndo(&label, &host, Step(new VQ::FBitmap::UndoActiveChildMove(root.get(), {0, 7})));
    EXPECT_EQ(label.undo.UndoCount(), 1);
    EXPECT_EQ(floating->offset, (VQ::TmpPoint<int>{5, 7}));
    label.undo.Undo();
    EXPECT_EQ(floating->offset, (VQ::TmpPoint<int>{0, 0}));
    label.undo.Redo();
    EXPECT_EQ(floating->offset, (VQ::TmpPoint<int>{5, 7}));
    label.undo.Clear();
}

// Partly changed pixels are redrawn too: the rectangle grows to whole pixels.
TEST_F(EngineHostTest, RedrawCoversWholePixelsWithTheDirectBudget) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    host.RedrawRect(&label, &host, nullptr, VQ::TmpRect<float>{1.7f, -2.2f, 10.1f, 12.0f});
    host.RedrawRect(&label, &host, nullptr, VQ::TmpRect<float>{nan, -1e20f, 1e20f, 0.0f});
    ASSERT_EQ(shell.redraws.size(), 2u);
    EXPECT_EQ(shell.redraws[0], (std::vector<int>{1, -3, 11, 12, 200}));
    EXPECT_EQ(shell.redraws[1], (std::vector<int>{0, std::numeric_limits<int>::min(), std::numeric_limits<int>::max(),
                                                  0, 200}));
    MyPinsel alone;  // no shell: nothing, no crash
    alone.RedrawRect(&label, &alone, nullptr, VQ::TmpRect<float>{0, 0, 1, 1});
}

TEST_F(EngineHostTest, ProgressShowsStepsAndTheWaitCursor) {
    ASSERT_EQ(QGuiApplication::overrideCursor(), nullptr);
    host.ProgressUIShow(1000, 10, "");
    ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
    EXPECT_TRUE(host.ProgressUIStep(5));
    host.ProgressUIEnd();
    host.ProgressUIClose();  // the engine may close twice: the cursor is restored once
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(shell.progress,
              (std::vector<std::vector<int>>{{0, 0}, {1000, 10}, {1000, 15}, {-1, 0}, {-1, 0}}));
}

// ESC as the first key pressed during the display cancels; another key first
// hides it. The held keys reach the view afterwards, in order.
TEST_F(EngineHostTest, EscapeAsFirstKeyCancelsAndHeldKeysArriveAfterwards) {
    KeyRecorder view;
    view.show();
    shell.view = &view;

    host.ProgressUIShow(100, 0, "");
    PostKey(&view, Qt::Key_Escape);
    EXPECT_FALSE(host.ProgressUIStep(1));
    EXPECT_FALSE(host.ProgressUIStep(1));  // stays cancelled for this run
    EXPECT_TRUE(view.keys.empty());        // held back during the edit
    host.ProgressUIEnd();
    QCoreApplication::processEvents();
    EXPECT_EQ(view.keys, (std::vector<int>{Qt::Key_Escape}));

    view.keys.clear();
    host.ProgressUIShow(100, 0, "");
    PostKey(&view, Qt::Key_A);
    PostKey(&view, Qt::Key_Escape);
    EXPECT_TRUE(host.ProgressUIStep(1));
    EXPECT_TRUE(host.ProgressUIStep(1));
    host.ProgressUIEnd();
    QCoreApplication::processEvents();
    EXPECT_EQ(view.keys, (std::vector<int>{Qt::Key_A, Qt::Key_Escape}));
}

TEST_F(EngineHostTest, CheckCancelThrowsOnlyInsideABusyState) {
    KeyRecorder view;
    view.show();
    PostKey(&view, Qt::Key_Escape);
    host.CheckCancel();  // no busy state: the key is not looked at
    QCoreApplication::processEvents();
    EXPECT_EQ(view.keys.size(), 1u);

    EXPECT_EQ(host.BusyBegin(), 1);
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
    PostKey(&view, Qt::Key_Escape);
    int code = 0;
    try {
        // The first check may come before the poll interval is due.
        for (int i = 0; i < 1000; ++i) {
            host.CheckCancel();
            QThread::msleep(1);
        }
    } catch (VQ::Err e) {
        code = e;
    }
    EXPECT_EQ(code, VQ::ErrCancelled);
    host.BusyEnd();
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_FALSE(host.HoldsInput());
}

// An engine used off the interface thread touches neither cursor nor events.
TEST_F(EngineHostTest, BusyStateOffTheInterfaceThreadLeavesTheInterfaceAlone) {
    std::thread worker([this] {
        host.BusyBegin();
        host.CheckCancel();
        host.ProgressUIShow(10, 0, "");
        EXPECT_TRUE(host.ProgressUIStep(1));
        host.ProgressUIEnd();
        host.BusyEnd();
    });
    worker.join();
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_FALSE(host.HoldsInput());
}

// The engine's own progress run, cancelled by ESC through the host: the
// step throws the cancel code and the display ends.
TEST_F(EngineHostTest, EngineProgressRunIsCancelledByEscape) {
    KeyRecorder view;
    view.show();
    host.progressDelay = 0;
    host.ProgressBegin(100, "");
    host.ProgressStep(1);  // shows the display
    ASSERT_TRUE(host.HoldsInput());
    PostKey(&view, Qt::Key_Escape);
    int code = 0;
    try {
        for (int i = 0; i < 99; ++i) host.ProgressStep(1);
    } catch (VQ::Err e) {
        code = e;
    }
    EXPECT_EQ(code, VQ::ErrCancelled);
    EXPECT_FALSE(host.HoldsInput());
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(shell.progress.back(), (std::vector<int>{-1, 0}));
}

// Timers wait while the edit polls: the frame's redraw never runs inside it.
TEST_F(EngineHostTest, TimersDoNotRunInsideTheEdit) {
    int ticks = 0;
    QTimer timer;
    timer.setInterval(0);
    QObject::connect(&timer, &QTimer::timeout, &timer, [&ticks] { ++ticks; });
    timer.start();
    host.ProgressUIShow(100, 0, "");
    for (int i = 0; i < 5; ++i) {
        QThread::msleep(2);
        EXPECT_TRUE(host.ProgressUIStep(1));
    }
    EXPECT_EQ(ticks, 0);
    host.ProgressUIEnd();
    QCoreApplication::processEvents();
    EXPECT_GT(ticks, 0);
}

// A window closed from outside during the edit closes after it.
class ClosingWindow : public QWidget {
public:
    explicit ClosingWindow(MyPinsel& host) : host_(host) {}
    void closeEvent(QCloseEvent* e) override {
        ++closes;
        closedInsideEdit = host_.HoldsInput();
        QWidget::closeEvent(e);
    }
    int closes = 0;
    bool closedInsideEdit = false;

private:
    MyPinsel& host_;
};

TEST_F(EngineHostTest, WindowClosedDuringTheEditClosesAfterIt) {
    ClosingWindow window(host);
    window.show();
    host.ProgressUIShow(100, 0, "");
    QCoreApplication::postEvent(&window, new QCloseEvent);
    EXPECT_TRUE(host.ProgressUIStep(1));
    EXPECT_EQ(window.closes, 0);
    host.ProgressUIEnd();
    QCoreApplication::processEvents();
    EXPECT_EQ(window.closes, 1);
    EXPECT_FALSE(window.closedInsideEdit);
    EXPECT_FALSE(window.isVisible());
}

TEST_F(EngineHostTest, SettleEndsAStateTheEngineDroppedAfterAnError) {
    host.BusyBegin();
    host.EndBusyState();  // what the engine does after an error: no BusyEnd
    EXPECT_NE(QGuiApplication::overrideCursor(), nullptr);
    host.SettleHostState();
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_FALSE(host.HoldsInput());
}


TEST_F(EngineHostTest, JapaneseFontNoticeShowsItsTextAndClearsTheFlag) {
    host.japaneseFontNoted = false;
    host.NoteJapaneseFont();
    EXPECT_TRUE(host.japaneseFontNoted);
    std::string shown;
    QObject scope;  // drops the check when no box runs it
    QTimer::singleShot(0, &scope, [&shown] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            shown = box->text().toStdString();
            EXPECT_EQ(box->icon(), QMessageBox::NoIcon);
            box->accept();
        }
    });
    host.ShowJapaneseFontNotice();
    EXPECT_EQ(shown, "指定文字列に日本語があったので、日本語フォントに変更しました。");
    EXPECT_FALSE(host.japaneseFontNoted);
}

}  // namespace engine_host_test
