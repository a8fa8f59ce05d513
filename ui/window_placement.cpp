#include "ui/window_placement.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QWindow>
#include <QRect>
#include <QScreen>
#include <QWidget>

#include <cstring>

namespace {

DialogPosStore* gStore = nullptr;

// The frame rectangle the window would have with its top-left corner at p.
QRect FrameAt(const QWidget* window, const QPoint& p) {
    return QRect(p, window->frameGeometry().size());
}

// Stored corners come from a file: far outside any desktop they are not
// used (and a rectangle there would overflow int).
constexpr std::int32_t kMaxCoordinate = 1 << 24;

bool Plausible(std::int32_t x, std::int32_t y) {
    return x > -kMaxCoordinate && x < kMaxCoordinate && y > -kMaxCoordinate && y < kMaxCoordinate;
}

bool WhollyOnAScreen(const QRect& frame) {
    for (const QScreen* screen : QGuiApplication::screens())
        if (screen->geometry().contains(frame)) return true;
    return false;
}

bool NormalState(const QWidget* window) {
    return !(window->windowState() & (Qt::WindowMaximized | Qt::WindowMinimized | Qt::WindowFullScreen));
}

QMargins Decoration(const QWidget* window) {
    return window->windowHandle() ? window->windowHandle()->frameMargins() : QMargins();
}

// Keeps the frame of a placed window at its rectangle until the decoration
// is known and taken into the client size, and remembers the last normal
// frame for the window's next start.
class FrameKeeper : public QObject {
public:
    FrameKeeper(QWidget* window, const QRect& frame) : QObject(window), window_(window), target_(frame) {
        setObjectName(QStringLiteral("frameKeeper"));
        window->installEventFilter(this);
    }
    void Retarget(const QRect& frame) {
        target_ = frame;
        settled_ = false;
        corrections_ = 0;
    }
    QRect LastNormal() const { return lastNormal_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != window_) return false;
        switch (event->type()) {
            case QEvent::Show:
            case QEvent::Move:
            case QEvent::Resize:
            case QEvent::WindowStateChange:
                Check();
                break;
            default:
                break;
        }
        return false;
    }

private:
    void Check() {
        if (!window_ || !window_->isVisible() || !NormalState(window_)) return;
        const QMargins decoration = Decoration(window_);
        // Without a window manager's frame there is nothing to correct; once
        // the framed window stood where it was put, the user moves it.
        if (!settled_ && !decoration.isNull()) {
            if (window_->frameGeometry() == target_) {
                settled_ = true;
            } else if (corrections_ < kMaxCorrections) {
                ++corrections_;
                window_->resize(target_.size().shrunkBy(decoration).expandedTo(QSize(1, 1)));
                window_->move(target_.topLeft());
                return;
            }
        }
        lastNormal_ = window_->frameGeometry();
    }

    // A window manager that keeps changing the frame is not fought for long.
    static constexpr int kMaxCorrections = 4;
    QPointer<QWidget> window_;
    QRect target_;
    QRect lastNormal_;
    int corrections_ = 0;
    bool settled_ = false;
};

FrameKeeper* KeeperOf(const QWidget* window) {
    return window->findChild<FrameKeeper*>(QStringLiteral("frameKeeper"), Qt::FindDirectChildrenOnly);
}

}  // namespace

void PlaceWindowFrame(QWidget* window, const QRect& frame) {
    if (!window || !frame.isValid()) return;
    if (FrameKeeper* keeper = KeeperOf(window))
        keeper->Retarget(frame);
    else
        new FrameKeeper(window, frame);
    const QMargins decoration = Decoration(window);
    window->resize(frame.size().shrunkBy(decoration).expandedTo(QSize(1, 1)));
    // Before the window shows, a move places the frame's corner (the window
    // manager takes it as the frame's); a window already shown is moved by
    // its frame too.
    window->move(frame.topLeft());
}

QRect NormalFrameGeometry(const QWidget* window) {
    if (!window) return QRect();
    if (NormalState(window)) return window->frameGeometry();
    if (const FrameKeeper* keeper = KeeperOf(window); keeper && keeper->LastNormal().isValid())
        return keeper->LastNormal();
    const QRect normal = window->normalGeometry().isValid() ? window->normalGeometry() : window->geometry();
    return normal.marginsAdded(Decoration(window));
}

void SetDialogPosStore(DialogPosStore* store) { gStore = store; }
DialogPosStore* GetDialogPosStore() { return gStore; }

void CentreOnParent(QWidget* window) {
    if (!window) return;
    QRect area;
    const QWidget* parent = window->parentWidget() ? window->parentWidget()->window() : nullptr;
    if (parent && parent->isVisible()) {
        area = parent->frameGeometry();
    } else if (const QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen()) {
        area = screen->availableGeometry();
    } else {
        return;
    }
    const QSize size = window->frameGeometry().size();
    window->move(area.x() + (area.width() - size.width()) / 2, area.y() + (area.height() - size.height()) / 2);
}

void RestoreWindowPosition(DialogPosStore& store, QWidget* window, std::int32_t id) {
    if (!window) return;
    std::int32_t x = 0;
    std::int32_t y = 0;
    if (store.GetPosition(id, &x, &y) && Plausible(x, y) && WhollyOnAScreen(FrameAt(window, QPoint(x, y)))) {
        window->move(x, y);
        return;
    }
    CentreOnParent(window);
}

void RestoreWindowPosition(QWidget* window, std::int32_t id) {
    if (gStore) {
        RestoreWindowPosition(*gStore, window, id);
    } else {
        CentreOnParent(window);
    }
}

void SaveWindowPosition(DialogPosStore& store, const QWidget* window, std::int32_t id) {
    if (!window) return;
    const QPoint corner = window->frameGeometry().topLeft();
    store.SetPosition(id, corner.x(), corner.y());
}

void SaveWindowPosition(const QWidget* window, std::int32_t id) {
    if (gStore) SaveWindowPosition(*gStore, window, id);
}

void ForgetDialogStates(DialogPosStore& store) { store.FreeDialogPosRecords(); }

void ForgetDialogStates() {
    if (gStore) ForgetDialogStates(*gStore);
}

bool RestoreDialogSettings(DialogSettings& dialog, std::int32_t id) {
    return gStore && gStore->RestoreDialogSettings(dialog, id);
}

void SaveDialogSettings(DialogSettings& dialog, std::int32_t id) {
    if (gStore) gStore->SaveDialogSettings(dialog, id);
}

bool ReadExactSettings(const DialogPosStore& store, std::int32_t id, void* out, std::int32_t size) {
    const std::uint8_t* data = nullptr;
    std::int32_t length = 0;
    if (!out || size < 1 || !store.GetPosRecordData(id, &data, &length) || length != size) return false;
    std::memcpy(out, data, static_cast<std::size_t>(size));
    return true;
}

bool ReadExactSettings(std::int32_t id, void* out, std::int32_t size) {
    return gStore && ReadExactSettings(*gStore, id, out, size);
}
