#include "ui/window_placement.h"

#include <QGuiApplication>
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

}  // namespace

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
