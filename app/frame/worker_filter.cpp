#include "app/frame/worker_filter.h"

#include <QAbstractScrollArea>
#include <QCoreApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QThread>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <exception>
#include <utility>

#include "app/frame/engine_host.h"
#include "document/label_sheet_model.h"
#include "document/undo_history.h"
#include "engine/core/err.h"

// ---- the event ----------------------------------------------------------------------

void AutoResetEvent::Set() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        set_ = true;
    }
    cv_.notify_one();
}

void AutoResetEvent::Reset() {
    std::lock_guard<std::mutex> lock(mutex_);
    set_ = false;
}

bool AutoResetEvent::Wait(int timeoutMs) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (timeoutMs < 0) {
        cv_.wait(lock, [this] { return set_; });
    } else if (!cv_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return set_; })) {
        return false;
    }
    set_ = false;
    return true;
}

// ---- sending --------------------------------------------------------------------------

namespace {

// The sender's side of one blocking message.
struct WorkerReply {
    std::mutex mutex;
    std::condition_variable cv;
    bool done = false;
    std::intptr_t result = 0;

    void Finish(std::intptr_t value) {
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (done) return;
            done = true;
            result = value;
        }
        cv.notify_all();
    }
    std::intptr_t Await() {
        std::unique_lock<std::mutex> lock(mutex);
        cv.wait(lock, [this] { return done; });
        return result;
    }
};

QEvent::Type WorkerMessageType() {
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

// A message posted to the receiver's thread. Dropped unhandled (its
// receiver destroyed first), it still releases the sender, with 0.
class WorkerMessageEvent : public QEvent {
public:
    WorkerMessageEvent(int message, std::intptr_t wParam, std::intptr_t lParam, std::shared_ptr<WorkerReply> reply)
        : QEvent(WorkerMessageType()), message(message), wParam(wParam), lParam(lParam), reply(std::move(reply)) {}
    ~WorkerMessageEvent() override { reply->Finish(0); }

    int message;
    std::intptr_t wParam;
    std::intptr_t lParam;
    std::shared_ptr<WorkerReply> reply;
};

// A view that is the viewport of a scroll area takes its keys through the
// area, which holds the focus.
QWidget* ScrollAreaOf(QWidget* view) {
    QWidget* parent = view ? view->parentWidget() : nullptr;
    auto* area = qobject_cast<QAbstractScrollArea*>(parent);
    return area && area->viewport() == view ? area : nullptr;
}

}  // namespace

std::intptr_t WorkerFilterLink::Send(int message, std::intptr_t wParam, std::intptr_t lParam) {
    std::shared_ptr<WorkerReply> reply;
    {
        std::unique_lock<std::mutex> lock(mutex_);
        if (!receiver_) return 0;
        if (QThread::currentThread() == receiver_->thread()) {
            WorkerFilterMessages* receiver = receiver_;
            lock.unlock();
            return receiver->HandleMessage(message, wParam, lParam);
        }
        reply = std::make_shared<WorkerReply>();
        // Posted under the lock: the receiver cannot go between the test and the post.
        QCoreApplication::postEvent(receiver_, new WorkerMessageEvent(message, wParam, lParam, reply));
    }
    return reply->Await();
}

bool WorkerFilterLink::SendProgress(int range, int position) {
    progressAck.Reset();
    if (!Connected()) return false;
    Send(kWorkerProgress, range, position);
    progressAck.Wait();
    if (!Connected()) return false;
    // The receiver sets both cancel events; the worker takes the first and
    // leaves the second for the finish message.
    return !cancel.TryWait();
}

bool WorkerFilterLink::Connected() {
    std::lock_guard<std::mutex> lock(mutex_);
    return receiver_ != nullptr;
}

void WorkerFilterLink::AddRedraw(int left, int top, int right, int bottom) {
    if (left > right) std::swap(left, right);
    if (top > bottom) std::swap(top, bottom);
    std::lock_guard<std::mutex> lock(mutex_);
    if (!redrawPending_) {
        redraw_[0] = left, redraw_[1] = top, redraw_[2] = right, redraw_[3] = bottom;
        redrawPending_ = true;
        return;
    }
    redraw_[0] = std::min(redraw_[0], left);
    redraw_[1] = std::min(redraw_[1], top);
    redraw_[2] = std::max(redraw_[2], right);
    redraw_[3] = std::max(redraw_[3], bottom);
}

bool WorkerFilterLink::TakeRedraw(int& left, int& top, int& right, int& bottom) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!redrawPending_) return false;
    redrawPending_ = false;
    left = redraw_[0], top = redraw_[1], right = redraw_[2], bottom = redraw_[3];
    return true;
}

// ---- receiving -------------------------------------------------------------------------

WorkerFilterMessages::WorkerFilterMessages(QWidget* view, EngineHostShell* shell)
    : view_(view), shell_(shell), link_(std::make_shared<WorkerFilterLink>()) {
    link_->receiver_ = this;
    if (view) view->installEventFilter(this);
    if (QWidget* area = ScrollAreaOf(view)) area->installEventFilter(this);
}

WorkerFilterMessages::~WorkerFilterMessages() { Disconnect(); }

void WorkerFilterMessages::Disconnect() {
    {
        std::lock_guard<std::mutex> lock(link_->mutex_);
        link_->receiver_ = nullptr;
    }
    link_->cancel.Set();
    link_->cancelled.Set();
    link_->progressAck.Set();
    // A message already posted would release its sender only when this
    // object's base goes: released now, so that the worker can stop.
    QCoreApplication::removePostedEvents(this, WorkerMessageType());
    if (run_) run_->AwaitWorker();
    run_.reset();
}

void WorkerFilterMessages::SetRunningFilter(WorkerFilterRun* run) {
    run_.reset(run);
    escapePressed_ = false;
    // Nothing here cancels a run before it is handed over: a cancel still
    // set is left from an earlier run and would revert this one.
    link_->cancel.Reset();
    link_->cancelled.Reset();
}

bool WorkerFilterMessages::ViewHasFocus() const {
    if (!view_) return false;
    const QWidget* area = ScrollAreaOf(view_);
    return view_->hasFocus() || (area && area->hasFocus());
}

void WorkerFilterMessages::SetBothCancelEvents() {
    link_->cancel.Set();
    link_->cancelled.Set();
}

void WorkerFilterMessages::OnEscape() {
    if (!run_) return;
    // Stop and revert: the label goes back to how it was before the run,
    // with no undo step. The press is taken, so the progress message does
    // not count it again.
    escapePressed_ = false;
    SetBothCancelEvents();
}

bool WorkerFilterMessages::eventFilter(QObject* watched, QEvent* event) {
    if (!view_ || !run_ || (watched != view_ && watched != ScrollAreaOf(view_))) return false;
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::ShortcutOverride) return false;
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() != Qt::Key_Escape) return false;
    if (event->type() == QEvent::ShortcutOverride) {
        // A window shortcut on Esc leaves the key to the running filter.
        event->accept();
        return true;
    }
    escapePressed_ = true;
    return false;
}

bool WorkerFilterMessages::event(QEvent* event) {
    if (event->type() != WorkerMessageType()) return QObject::event(event);
    auto* message = static_cast<WorkerMessageEvent*>(event);
    message->reply->Finish(HandleMessage(message->message, message->wParam, message->lParam));
    return true;
}

std::intptr_t WorkerFilterMessages::HandleMessage(int message, std::intptr_t wParam, std::intptr_t lParam) {
    try {
        switch (message) {
            case kWorkerProgress: Progress(static_cast<int>(wParam), static_cast<int>(lParam)); return 0;
            case kWorkerBusy:
                if (shell_) {
                    shell_->SetDocumentBusy(lParam != 0);
                    shell_->SetProgress(0, 0);
                }
                return 0;
            case kWorkerFinished: Finish(); return 0;
            default: return 0;
        }
    } catch (VQ::Err) {
        return 0;
    } catch (const std::exception&) {
        // Never out of an event handler; the worker gets its answer.
        return 0;
    }
}

void WorkerFilterMessages::Progress(int range, int position) {
    // Acknowledged in every case: the worker waits for it.
    struct Ack {
        WorkerFilterLink& link;
        ~Ack() { link.progressAck.Set(); }
    } ack{*link_};
    DrawGatheredRedraw();
    if (!run_) {
        // Not yet handed over: the view shows the label as the filter leaves it.
        if (shell_ && !shell_->DrawCurrentLabel(1000)) return;
    } else {
        const bool escape = std::exchange(escapePressed_, false);
        if (escape && ViewHasFocus()) SetBothCancelEvents();
    }
    if (shell_) shell_->SetProgress(range, position);
}

void WorkerFilterMessages::DrawGatheredRedraw() {
    int left = 0, top = 0, right = 0, bottom = 0;
    if (link_->TakeRedraw(left, top, right, bottom) && shell_) shell_->RedrawLabelRect(left, top, right, bottom, 200);
}

void WorkerFilterMessages::Finish() {
    // The end of a run that a newer one replaced: the newer run holds the
    // layers, the busy state, the progress and the handed-over run.
    if (link_->workers_ > 0 && --link_->workers_ > 0) return;
    // The worker waits for this message: the layers may be read now.
    DrawGatheredRedraw();
    if (shell_) shell_->SetDocumentBusy(false);
    // The progress and the menu bar come back whatever happens to the result.
    struct End {
        EngineHostShell* shell;
        ~End() {
            if (!shell) return;
            shell->SetProgress(-1, 0);
            shell->EnableMenuBar(true);
            shell->CommandStatesChanged();
        }
    } end{shell_};
    if (!run_) return;
    std::unique_ptr<WorkerFilterRun> run = std::move(run_);
    std::unique_ptr<VQ::FBitmap::UndoBase> record(run->TakeUndoRecord());
    if (link_->cancelled.TryWait()) {
        // Cancelled: the label goes back to how it was; no undo step.
        if (record) record->Undo(true);
        return;
    }
    if (!record) return;
    auto* entry = new UTovUndoDraw(record.release());
    if (shell_) {
        shell_->PushCurrentLabelUndo(entry);
        shell_->SetDocumentModified();
    } else {
        PushLabelUndo(entry);
    }
}
