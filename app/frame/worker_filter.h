#pragma once
// Messages of a filter running on a worker thread. The worker never touches
// the user interface: it sends three messages to the label view's receiver
// and blocks until each has been handled there, and it synchronises with
// three auto-reset events: progress acknowledged, cancel and cancelled.
//
//   kWorkerProgress (range, position): draws what the run asked to redraw,
//       shows progress, turns an ESC pressed on the focused view that the
//       view's key handler did not take into both cancel events, then
//       acknowledges; the worker waits for the acknowledgement (SendProgress).
//   kWorkerBusy (-, busy flag): the document's busy flag; progress starts.
//   kWorkerFinished: draws what the run asked to redraw; the filter's result
//       becomes one undo step of the current label, or is reverted when the
//       run was cancelled; the filter object is deleted, busy and progress
//       end and the menu bar is enabled again.
//
// ESC on the focused view during a run that goes on after its dialog stops
// the run and reverts all of it: no undo step. The view's key handler
// (OnEscape) sets both events at once; a press the key handler did not take
// is seen by the next progress message, which sets them. Each press counts
// once.
//
// Redraws: the worker never draws. Its redraw requests are gathered in the
// link (one rectangle) and drawn by the next progress or end message, while
// the worker waits for it.
//
// The worker holds a WorkerFilterLink. The receiver (owned with the view, on
// the user-interface thread) may go first: the link then answers 0 without
// sending, and the receiver's end sets every event so that a waiting worker
// wakes and stops.
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>

#include <QObject>
#include <QPointer>
#include <QWidget>

#include "engine/layers/tree/fbitmap.h"

class EngineHostShell;

inline constexpr int kWorkerProgress = 1124;  // WM_USER + 100
inline constexpr int kWorkerBusy = 1125;      // WM_USER + 101
inline constexpr int kWorkerFinished = 1126;  // WM_USER + 102

// An event that stays set until one wait takes it (which resets it).
class AutoResetEvent {
public:
    void Set();
    void Reset();
    // Waits at most timeoutMs (forever when negative); true when it was set,
    // and it is reset then.
    bool Wait(int timeoutMs = -1);
    // Wait(0): tests without waiting (and resets a set event).
    bool TryWait() { return Wait(0); }

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    bool set_ = false;
};

// The filter run handed to the view while it runs on the worker thread. It
// is deleted inside the handling of the finish message, while the worker
// still waits for that message: its destructor must not wait for the worker
// thread (the runner detaches it or keeps it elsewhere).
class WorkerFilterRun {
public:
    virtual ~WorkerFilterRun() = default;
    // Hands over the engine undo record of the run (null without one); the
    // run keeps none afterwards. Plug-in and dialog filters keep it in
    // different places.
    virtual VQ::FBitmap::UndoBase* TakeUndoRecord() = 0;
    // Blocks until the worker no longer touches the layers. Called only once
    // the receiver is gone and the worker told to stop, when it waits for
    // nothing from this thread.
    virtual void AwaitWorker() {}
};

class WorkerFilterMessages;

// What the worker thread holds: the events and the way to the receiver.
class WorkerFilterLink {
public:
    AutoResetEvent progressAck;
    AutoResetEvent cancel;
    AutoResetEvent cancelled;

    // Sends a message and blocks until the receiver has handled it (handled
    // directly when called on the receiver's thread); its result, or 0 when
    // the receiver is gone.
    std::intptr_t Send(int message, std::intptr_t wParam = 0, std::intptr_t lParam = 0);
    // The progress message, then the wait for its acknowledgement. False when
    // the run is to stop: the cancel event was set, or the receiver is gone.
    bool SendProgress(int range, int position);
    bool Connected();
    // A redraw the worker asks for (label pixels, edges inclusive), gathered
    // into one rectangle until the receiver takes it.
    void AddRedraw(int left, int top, int right, int bottom);
    // The gathered rectangle, emptied; false when there is none.
    bool TakeRedraw(int& left, int& top, int& right, int& bottom);

    // The user-interface thread counts the workers started on the link whose
    // finish message has not been handled yet. A run stopped and replaced
    // sends its finish while the newer run goes on: that message must
    // neither end the busy state (which keeps the layers from the user-
    // interface thread) nor finish the newer run.
    void WorkerStarted() { ++workers_; }
    void WorkerNotStarted() {
        if (workers_ > 0) --workers_;
    }
    int Workers() const { return workers_; }

private:
    friend class WorkerFilterMessages;
    int workers_ = 0;  // user-interface thread only
    std::mutex mutex_;
    WorkerFilterMessages* receiver_ = nullptr;
    bool redrawPending_ = false;
    int redraw_[4] = {};
};

class WorkerFilterMessages : public QObject {
public:
    // view: the label view whose focus decides ESC (may be null; the viewport
    // of a scroll area counts with the area's focus and keys); shell: the
    // frame's services (busy flag, progress, drawing, undo, menu bar).
    WorkerFilterMessages(QWidget* view, EngineHostShell* shell);
    // A filter still running is told to stop (every event set) and its
    // messages are answered with 0 from here on. A run still held is waited
    // for and deleted: the layers it writes go right after the view.
    ~WorkerFilterMessages() override;
    // What the destructor does, for an owner that frees the layers first.
    void Disconnect();

    std::shared_ptr<WorkerFilterLink> Link() const { return link_; }

    // The filter runner hands the run over once it runs on the worker thread
    // (owned from here on; deleted when it finishes).
    void SetRunningFilter(WorkerFilterRun* run);
    WorkerFilterRun* RunningFilter() const { return run_.get(); }

    // The handling on the user-interface thread; the result of the message.
    // Engine errors raised while handling answer 0.
    std::intptr_t HandleMessage(int message, std::intptr_t wParam, std::intptr_t lParam);

    // The view's key handler on ESC: while a filter runs, both events are
    // set (stop, and revert what was done). The press is taken: the progress
    // message does not see it again.
    void OnEscape();

    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Progress(int range, int position);
    void Finish();
    void DrawGatheredRedraw();
    void SetBothCancelEvents();
    bool ViewHasFocus() const;

    QPointer<QWidget> view_;
    EngineHostShell* shell_;
    std::shared_ptr<WorkerFilterLink> link_;
    std::unique_ptr<WorkerFilterRun> run_;
    bool escapePressed_ = false;
};
