#include "app/frame/engine_host.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QThread>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

#include "app/frame/qhx_global_env.h"
#include "document/label_sheet_model.h"
#include "document/label_sheet_shell.h"
#include "document/undo_history.h"
#include "engine/core/err.h"
#include "engine/core/vq_global.h"
#include "engine/layers/undo/undo_records.h"
#include "engine/tools/tool_texts.h"
#include "platform/picture_process.h"
#include "resources/app_texts.h"

namespace {

MyPinsel* gMainHost = nullptr;

// Cancel checks let the event loop run at most this often.
constexpr std::uint32_t kPollIntervalMs = 20;
// Held input beyond this is dropped (mouse moves are folded first).
constexpr std::size_t kMaxHeldEvents = 512;

bool IsInputEvent(QEvent::Type type) {
    switch (type) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::Shortcut:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::Wheel:
        case QEvent::TabletPress:
        case QEvent::TabletMove:
        case QEvent::TabletRelease:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::TouchCancel:
        case QEvent::ContextMenu:
        case QEvent::DragEnter:
        case QEvent::DragMove:
        case QEvent::Drop:
        case QEvent::NonClientAreaMouseButtonPress:
        case QEvent::NonClientAreaMouseButtonRelease:
        case QEvent::NonClientAreaMouseButtonDblClick:
        case QEvent::NonClientAreaMouseMove:
        // A window losing the focus releases the held keys in the engine:
        // not inside the edit that polls, which that could end under it.
        case QEvent::ActivationChange: return true;
        default: return false;
    }
}

// An engine coordinate as a whole pixel edge, outwards (floor for the left
// and top, ceil for the right and bottom) so that a partly changed pixel is
// redrawn too; kept within int for values (or NaN) an int cannot hold.
int PixelEdge(float v, bool upper) {
    if (std::isnan(v)) return 0;
    constexpr float kMax = 2147483520.0f;  // the largest float below 2^31
    if (v >= kMax) return std::numeric_limits<int>::max();
    if (v <= -kMax) return std::numeric_limits<int>::min();
    return static_cast<int>(upper ? std::ceil(v) : std::floor(v));
}

bool OnInterfaceThread() {
    QCoreApplication* app = QCoreApplication::instance();
    return qobject_cast<QGuiApplication*>(app) && QThread::currentThread() == app->thread();
}

// The last step of the ring when nothing waits to be redone.
UTovUndoBase* MergeCandidate(UndoStack& stack) {
    if (!stack.CanUndo() || stack.CanRedo()) return nullptr;
    const int last = stack.next == 0 ? UndoStack::kCapacity - 1 : stack.next - 1;
    return stack.ring[last];
}

}  // namespace

void EngineHostShell::PushCurrentLabelUndo(UTovUndoBase* entry) { PushLabelUndo(entry); }

// The interface thread's waiter of outside picture reads (see
// SetMainEngineHost).
class PictureReadWait : public platform::PictureWaiter {
public:
    void Begin() override {
        MyPinsel* host = gMainHost;
        if (depth_++ > 0 || !host || !OnInterfaceThread()) return;
        host_ = host;
        stopped_ = false;
        host_->WaitCursorOn(host_->pictureCursor_);
        host_->OpenHold();
    }
    void End() override {
        if (depth_ <= 0 || --depth_ > 0 || !host_) return;
        MyPinsel* host = std::exchange(host_, nullptr);
        if (shown_) Show(-1, 0);
        shown_ = false;
        if (stopped_ && host->hold_) host->hold_->DropEscape();
        host->CloseHold();
        host->WaitCursorOff(host->pictureCursor_);
        if (stopped_ && host->Shell()) host->Shell()->ShowStatusNote(VQ::Texts::PictureReadStopped);
    }
    // A whole picture of this many pixels or more shows the progress: the
    // decoding in the helper (the first two fifths, by the share of its
    // file read), then the rows as they are taken.
    void Declared(const platform::ImageFileInfo& declared, bool whole) override {
        if (!host_ || shown_ || !whole || std::int64_t{declared.width} * declared.height < kProgressPixels ||
            declared.height < 1)
            return;
        shown_ = true;
        range_ = declared.height;
        position_ = 0;
        Show(0, 0);
    }
    void Decoding(int permille) override { Reach(int(std::int64_t{range_} * std::clamp(permille, 0, 1000) * 2 / 5000)); }
    void Row(int y, int height) override {
        if (!shown_ || height < 1) return;
        const int step = std::max(1, height / 100);
        if ((y + 1) % step != 0 && y + 1 != height) return;
        const int decoded = int(std::int64_t{range_} * 2 / 5);
        Reach(decoded + int(std::int64_t{range_ - decoded} * (y + 1) / height));
    }
    bool Stop() override {
        if (!host_) return false;
        if (!stopped_ && host_->EscapeFirst(false)) stopped_ = true;
        return stopped_;
    }

private:
    static constexpr std::int64_t kProgressPixels = std::int64_t{2000} * 2000;
    void Reach(int position) {
        if (!shown_ || position <= position_) return;
        position_ = position;
        Show(range_, position);
    }
    // Through the document's shell, as every picture road's progress.
    static void Show(int range, int position) {
        if (LabelSheetShell* shell = GetLabelSheetShell()) shell->SetProgress(range, position);
    }
    MyPinsel* host_ = nullptr;
    int depth_ = 0;
    bool stopped_ = false;
    bool shown_ = false;
    int range_ = 0;
    int position_ = 0;
};

void SetMainEngineHost(MyPinsel* host) {
    gMainHost = host;
    static PictureReadWait wait;
    if (OnInterfaceThread()) platform::SetThreadPictureWaiter(host ? &wait : nullptr);
}
MyPinsel* GetMainEngineHost() { return gMainHost; }
VQ::Progress* MainEngineHostProgress() { return gMainHost; }

// ---- held input ---------------------------------------------------------------------

class EngineInputHold::Filter : public QObject {
public:
    bool eventFilter(QObject* receiver, QEvent* event) override {
        if (!polling) return false;
        if (event->type() == QEvent::Close && receiver->isWidgetType()) {
            // A window closed during the edit closes once the edit is over.
            event->ignore();
            if (closing.size() < kMaxHeldEvents) closing.emplace_back(static_cast<QWidget*>(receiver));
            return true;
        }
        if (!IsInputEvent(event->type())) return false;
        if (event->type() == QEvent::KeyPress && !sawKey) {
            sawKey = true;
            escapeFirst = static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape;
        }
        // Shortcut queries belong to the moment of the key press; only the
        // keys themselves are delivered again. A key held is no shortcut
        // now (ESC is one): taken as overridden, it comes here as a key press.
        if (event->type() == QEvent::ShortcutOverride) event->accept();
        if (event->type() != QEvent::ShortcutOverride && event->type() != QEvent::Shortcut) Keep(receiver, event);
        return true;
    }

    void Keep(QObject* receiver, QEvent* event) {
        if (event->type() == QEvent::MouseMove && !held.empty() && held.back().second &&
            held.back().second->type() == QEvent::MouseMove && held.back().first == receiver) {
            held.back().second.reset(event->clone());
            return;
        }
        if (held.size() >= kMaxHeldEvents) return;
        held.emplace_back(QPointer<QObject>(receiver), std::unique_ptr<QEvent>(event->clone()));
    }

    void Replay() {
        for (auto& [receiver, event] : held)
            if (receiver) QCoreApplication::postEvent(receiver, event.release());
        held.clear();
        for (const QPointer<QWidget>& window : closing)
            if (window) QMetaObject::invokeMethod(window.data(), &QWidget::close, Qt::QueuedConnection);
        closing.clear();
    }

    bool polling = false;
    bool sawKey = false;
    bool escapeFirst = false;
    std::vector<std::pair<QPointer<QObject>, std::unique_ptr<QEvent>>> held;
    std::vector<QPointer<QWidget>> closing;
};

EngineInputHold::EngineInputHold() : filter_(std::make_unique<Filter>()) {}

EngineInputHold::~EngineInputHold() { filter_->Replay(); }

bool EngineInputHold::Poll() {
    // One poll at a time, and only on the interface thread: an event
    // delivered here that starts another long edit does not poll again.
    static bool polling = false;
    QCoreApplication* app = QCoreApplication::instance();
    if (polling || !app || QThread::currentThread() != app->thread()) return filter_->escapeFirst;
    polling = true;
    app->installEventFilter(filter_.get());
    filter_->polling = true;
    // Timers stay out: they would run the frame's redraw inside the edit.
    QCoreApplication::processEvents(QEventLoop::X11ExcludeTimers | QEventLoop::ExcludeSocketNotifiers);
    filter_->polling = false;
    app->removeEventFilter(filter_.get());
    polling = false;
    return filter_->escapeFirst;
}

bool EngineInputHold::EscapeFirst() const { return filter_->escapeFirst; }

void EngineInputHold::DropEscape() {
    auto& held = filter_->held;
    held.erase(std::remove_if(held.begin(), held.end(),
                              [](const auto& kept) {
                                  const QEvent* event = kept.second.get();
                                  return event &&
                                         (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) &&
                                         static_cast<const QKeyEvent*>(event)->key() == Qt::Key_Escape;
                              }),
               held.end());
}
bool EngineInputHold::SawKey() const { return filter_->sawKey; }

// ---- the engine host ------------------------------------------------------------------

MyPinsel::MyPinsel(EngineHostShell* shell) : Pinsel(nullptr, nullptr), shell_(shell) {}

MyPinsel::~MyPinsel() {
    delete openGroup_;
    openGroup_ = nullptr;
    hold_.reset();
    WaitCursorOff(progressCursor_);
    WaitCursorOff(busyCursor_);
    if (gMainHost == this) gMainHost = nullptr;
}

void MyPinsel::PushUndo(Owner owner, Pinsel*, VQ::FBitmap::UndoAry* group) {
    if (!group) return;
    auto* label = static_cast<CLabelBitmap*>(owner);
    if (!label) {
        // Handed over to be filed; with nowhere to file it, it is dropped.
        delete group;
        return;
    }
    auto* wrapper = new UTovUndoDraw(group);
    if (openGroup_) {
        openGroup_->Add(wrapper);
        if (shell_) shell_->SetDocumentModified();
        return;
    }
    UndoStack& stack = label->undo;
    if (UTovUndoBase* last = MergeCandidate(stack); last && last->CanMerge(wrapper)) {
        const std::int64_t before = last->GetSize();
        last->Merge(wrapper);
        delete wrapper;
        // The document changed even though the history has no new step: a
        // document saved after the last step must ask to be saved again.
        if (shell_) shell_->SetDocumentModified();
        // The merged step grew: its size and the ring's sums follow, so the
        // undo budget sees the memory it holds.
        if (auto* draw = dynamic_cast<UTovUndoDraw*>(last); draw && draw->record)
            draw->size = draw->record->GetMemorySize();
        const std::int64_t grown = last->GetSize() - before;
        stack.totalBytes += grown;
        stack.undoBytes += grown;
        stack.TrimToBudget();
        return;
    }
    stack.Push(wrapper);
    if (shell_) shell_->SetDocumentModified();
}

void MyPinsel::UndoGroup(Owner owner, bool open) {
    auto* label = static_cast<CLabelBitmap*>(owner);
    if (!label) return;
    if (open) {
        // A group opened inside another joins it: the outer step takes both.
        if (!openGroup_) openGroup_ = new UTovUndoArray;
        ++openGroupDepth_;
        return;
    }
    if (!openGroup_ || --openGroupDepth_ > 0) return;
    UTovUndoArray* group = std::exchange(openGroup_, nullptr);
    openGroupDepth_ = 0;
    label->undo.Push(group);
}

void MyPinsel::ShowJapaneseFontNotice() {
    japaneseFontNoted = false;
    ShowPlainMessage(shell_ ? shell_->MessageParent() : nullptr, VQ::Texts::JapaneseFontNote);
}

void MyPinsel::RedrawRect(Owner, Pinsel*, Compose*, const VQ::TmpRect<float>& rect) {
    if (!shell_) return;
    shell_->RedrawLabelRect(PixelEdge(rect.x1, false), PixelEdge(rect.y1, false), PixelEdge(rect.x2, true),
                            PixelEdge(rect.y2, true), 200);
}

void MyPinsel::CaptureMouse(std::intptr_t, std::intptr_t) {
    QWidget* view = shell_ ? shell_->ActiveView() : nullptr;
    if (view && view->isVisible()) view->grabMouse();
}

void MyPinsel::ReleaseMouse(std::intptr_t, std::intptr_t) {
    if (QWidget* grabber = QWidget::mouseGrabber()) grabber->releaseMouse();
}

void MyPinsel::WaitCursorOn(bool& flag) {
    if (flag || !OnInterfaceThread()) return;
    flag = true;
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
}

void MyPinsel::WaitCursorOff(bool& flag) {
    if (!flag) return;
    flag = false;
    QGuiApplication::restoreOverrideCursor();
}

void MyPinsel::OpenHold() {
    if (holds_++ == 0) {
        hold_ = std::make_unique<EngineInputHold>();
        lastPoll_ = GetTick();
    }
}

void MyPinsel::CloseHold() {
    if (holds_ <= 0) return;
    if (--holds_ == 0) hold_.reset();
}

bool MyPinsel::HoldsInput() const { return hold_ != nullptr; }

bool MyPinsel::EscapeFirst(bool force) {
    if (!hold_) return false;
    if (hold_->EscapeFirst()) return true;
    const std::uint32_t now = GetTick();
    if (!force && now - lastPoll_ < kPollIntervalMs) return false;
    lastPoll_ = now;
    return hold_->Poll();
}

void MyPinsel::ProgressUIShow(int total, int position, const char*) {
    progressRange_ = total;
    progressPosition_ = position;
    if (!progressOpen_) {
        progressOpen_ = true;
        WaitCursorOn(progressCursor_);
        OpenHold();
    }
    if (shell_) {
        shell_->SetProgress(0, 0);
        shell_->SetProgress(progressRange_, progressPosition_);
    }
}

void MyPinsel::ProgressUIEnd() {
    // The engine also closes displays it never opened (after a cancel).
    if (progressOpen_) {
        progressOpen_ = false;
        CloseHold();
        WaitCursorOff(progressCursor_);
    }
    if (shell_) shell_->SetProgress(-1, 0);
}

bool MyPinsel::ProgressUIStep(int increment) {
    progressPosition_ += increment;
    if (EscapeFirst(true)) return false;
    if (shell_) shell_->SetProgress(progressRange_, progressPosition_);
    return true;
}

void MyPinsel::ProgressUIClose() { ProgressUIEnd(); }

std::uint32_t MyPinsel::GetTick() {
    using namespace std::chrono;
    return static_cast<std::uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

bool MyPinsel::EditNewPathText(std::intptr_t textRecord) {
    return shell_ && shell_->RunNewPathTextDialog(textRecord);
}

bool MyPinsel::EditPathText(void* textObject, std::intptr_t flag) {
    if (!shell_) return false;
    shell_->ApplyCommandBarTextAttributes(textObject);
    return shell_->RunPathTextDialog(textObject, flag);
}

int MyPinsel::BusyBegin() {
    const int depth = Pinsel::BusyBegin();
    if (depth == 1 && !busyOpen_) {
        busyOpen_ = true;
        WaitCursorOn(busyCursor_);
        OpenHold();
    }
    return depth;
}

void MyPinsel::BusyEnd() {
    Pinsel::BusyEnd();
    if (busyDepth <= 0 && busyOpen_) {
        busyOpen_ = false;
        CloseHold();
        WaitCursorOff(busyCursor_);
    }
}

void MyPinsel::CheckCancel() {
    if (EscapeFirst(false)) VQ::VQGlobal::Throw(VQ::ErrCancelled);
}

void MyPinsel::SettleHostState() {
    if (busyDepth <= 0 && busyOpen_) {
        busyOpen_ = false;
        CloseHold();
        WaitCursorOff(busyCursor_);
    }
    if (progressDepth <= 0 && progressOpen_) ProgressUIEnd();
}
