/*
 * Builds the view's cursors and the application icon from pictures compiled into the program's
 * resources. The resource is registered once before any lookup. ResourceCursor caches each cursor
 * it builds by id. CursorForEngineId maps engine cursor ids onto resource cursors or system
 * cursors.
 */
#include "app/frame/view_cursors.h"

#include <QPixmap>
#include <map>

#include "app/art/draw_art.h"

// The pictures are compiled into the program as a resource of this library;
// the resource's initialiser must be named outside any namespace.
static int InitAppArt() {
    Q_INIT_RESOURCE(app_art);
    return 1;
}

namespace {

void LoadArt() {
    // A function-local static runs InitAppArt only on the first call.
    static const int loaded = InitAppArt();
    (void)loaded;
}

bool IsToolCursor(int toolId) {
    for (int id : kCursorIds)
        if (id == toolId && id >= 2000) return true;
    return false;
}

}  // namespace

QCursor ResourceCursor(int id) {
    LoadArt();
    static std::map<int, QCursor> cache;
    auto found = cache.find(id);
    if (found != cache.end()) return found->second;
    const QPixmap pixmap(QString(":/art/cursor_%1.png").arg(id));
    // A missing picture is not cached, so each later call tries loading it again.
    if (pixmap.isNull()) return QCursor(Qt::ArrowCursor);
    return cache.emplace(id, QCursor(pixmap, kCursorHotSpot, kCursorHotSpot)).first->second;
}

QCursor CursorForEngineId(int engineId, int toolId) {
    switch (engineId) {
        case 0:
            // For engine id 0, the current tool's own cursor is used when it qualifies.
            return IsToolCursor(toolId) ? ResourceCursor(toolId) : QCursor(Qt::ArrowCursor);
        case 2:
            return ResourceCursor(203);
        case 3:
            return ResourceCursor(204);
        case 4:
            return QCursor(Qt::WaitCursor);
        case 1026:
        case 1033:
            return ResourceCursor(212);
        case 1027:
            return ResourceCursor(208);
        case 1028:
            return ResourceCursor(206);
        case 1029:
            return ResourceCursor(205);
        case 1030:
            return ResourceCursor(213);
        case 1032:
            return ResourceCursor(211);
        default:
            return QCursor(Qt::ArrowCursor);
    }
}

QIcon AppIcon() {
    LoadArt();
    QIcon icon;
    for (int side : kIconSides) icon.addFile(QString(":/art/icon_%1.png").arg(side));
    return icon;
}
