/*
 * Routes every help request through one installed handler, and adds application-wide event filters
 * that turn user input into requests. The F1 filter, installed once a handler exists, answers F1
 * in menus and dialogs. Context-help mode adds a second filter that takes the next click, resolves
 * its id through HelpAt, HitTestHelpId and WindowHelpId, then leaves the mode. Function-local
 * statics hold the shared state: the handler, guarded pointers to both filters, and a flag that
 * makes ReleaseFilter eat the release of the click that asked. The release filter is a child of
 * the F1 filter and lives as long as it.
 */
#include "ui/help_route.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPointer>

namespace help_route {

namespace {

Handler& RouteHandler() {
    static Handler handler;
    return handler;
}

// The command of a menu item, 0 for a submenu, a separator or no item.
int MenuItemCommand(const QAction* action) {
    if (!action || action->menu() || action->isSeparator()) return 0;
    bool ok = false;
    // Items carry their command as an integer in their data; a value that fails to convert or is
    // not positive counts as no command.
    const int id = action->data().toInt(&ok);
    return ok && id > 0 ? id : 0;
}

void ClosePopups() {
    // Each close hands the pointer to the popup below it.
    for (int guard = 0; guard < 16; ++guard) {
        // The loop is bounded at 16 popups and stops as soon as none is active.
        QWidget* popup = QApplication::activePopupWidget();
        if (!popup) break;
        popup->close();
    }
}

// F1 outside the main window: a highlighted menu item, else a dialog's own
// context.
class HelpKeyFilter : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Both events are looked at: accepting ShortcutOverride keeps the main window's F1
        // shortcut from firing, and the key press that follows then makes the request.
        if (event->type() != QEvent::KeyPress && event->type() != QEvent::ShortcutOverride) return false;
        auto* key = static_cast<QKeyEvent*>(event);
        // The keypad flag is ignored so either F1 key qualifies; Shift+F1 and every other chord
        // pass through untouched.
        if (key->key() != Qt::Key_F1 || (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) return false;
        auto* widget = qobject_cast<QWidget*>(watched);
        // An empty handler leaves this filter installed, so it must check for a handler on each
        // key.
        if (!widget || !RouteHandler()) return false;
        QWidget* window = widget->window();
        if (auto* menu = qobject_cast<QMenu*>(window)) {
            // A menu with no highlighted item, or with a submenu or separator highlighted, leaves
            // F1 to others.
            const int command = MenuItemCommand(menu->activeAction());
            if (command == 0) return false;
            // The key is the menu's, not the main window's F1.
            if (event->type() == QEvent::ShortcutOverride) {
                event->accept();
                return true;
            }
            // Popups close before the request, so the menu is gone when help opens.
            ClosePopups();
            Request(kCommandHelpBase + static_cast<std::uint32_t>(command));
            return true;
        }
        // Other top-level windows keep their own F1 handling, and so does a dialog that names no
        // context.
        if (!qobject_cast<QDialog*>(window)) return false;
        const std::uint32_t id = WindowHelpId(window);
        if (id == 0) return false;
        if (event->type() == QEvent::ShortcutOverride) {
            event->accept();
            return true;
        }
        Request(id);
        return true;
    }
};

class ContextHelpFilter : public QObject {
public:
    ContextHelpFilter(std::uint32_t fallback, QObject* parent) : QObject(parent), fallback_(fallback) {}
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::uint32_t HelpAt(QWidget* widget, const QPoint& global, bool& passOn) const;

    std::uint32_t fallback_;
};

QPointer<HelpKeyFilter>& KeyFilter() {
    static QPointer<HelpKeyFilter> filter;
    return filter;
}

QPointer<ContextHelpFilter>& ContextFilter() {
    static QPointer<ContextHelpFilter> filter;
    return filter;
}

// The release of the click that asked stays away from what lies below.
bool& SwallowRelease() {
    static bool swallow = false;
    return swallow;
}

std::uint32_t ContextHelpFilter::HelpAt(QWidget* widget, const QPoint& global, bool& passOn) const {
    passOn = false;
    if (auto* menu = qobject_cast<QMenu*>(widget)) {
        const QAction* action = menu->actionAt(menu->mapFromGlobal(global));
        // A submenu opens as usual; the mode goes on.
        if (!action || action->menu() || action->isSeparator()) {
            passOn = true;
            return 0;
        }
        const int command = MenuItemCommand(action);
        return command ? kCommandHelpBase + static_cast<std::uint32_t>(command) : fallback_;
    }
    // The menu bar opens its menus, whose items then answer.
    if (qobject_cast<QMenuBar*>(widget)) {
        passOn = true;
        return 0;
    }
    // The point is resolved to the widget actually under it when that lies in the pressed widget's
    // window; otherwise the pressed widget is hit-tested. A miss then tries the window's own
    // context, then fallback_.
    QWidget* target = QApplication::widgetAt(global);
    if (!target || target->window() != widget->window()) target = widget;
    if (const std::uint32_t id = HitTestHelpId(target, target->mapFromGlobal(global))) return id;
    if (const std::uint32_t id = WindowHelpId(target->window())) return id;
    return fallback_;
}

bool ContextHelpFilter::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick: {
            auto* widget = qobject_cast<QWidget*>(watched);
            if (!widget) return false;
            auto* mouse = static_cast<QMouseEvent*>(event);
            bool passOn = false;
            const std::uint32_t id = HelpAt(widget, mouse->globalPosition().toPoint(), passOn);
            // Clicks that pass on go through unchanged and the mode stays on.
            if (passOn) return false;
            // The mode ends before the request, so the cursor is restored and the handler runs
            // outside the mode; the release of this click is then swallowed so it cannot activate
            // the widget below.
            LeaveContextHelpMode();
            SwallowRelease() = true;
            ClosePopups();
            Request(id);
            return true;
        }
        case QEvent::ShortcutOverride:
            // Esc is the mode's own, never a shortcut while it lasts.
            if (static_cast<QKeyEvent*>(event)->key() != Qt::Key_Escape) return false;
            event->accept();
            return true;
        case QEvent::KeyPress:
            if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
                LeaveContextHelpMode();
                return true;
            }
            return false;
        default:
            return false;
    }
}

// Ends swallowing with the release that belongs to the asking click.
class ReleaseFilter : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() != QEvent::MouseButtonRelease || !SwallowRelease()) return false;
        // Only one release is eaten per asking click, because the flag is cleared here.
        SwallowRelease() = false;
        return true;
    }
};

void InstallKeyFilters() {
    // Runs once per application; the guarded pointer turns null if the filter is destroyed, which
    // allows a later reinstall.
    if (!qApp || KeyFilter()) return;
    KeyFilter() = new HelpKeyFilter(qApp);
    qApp->installEventFilter(KeyFilter());
    // Parenting the release filter to the F1 filter ties their lifetimes together.
    qApp->installEventFilter(new ReleaseFilter(KeyFilter()));
}

}  // namespace

Handler SetHandler(Handler handler) {
    Handler previous = std::move(RouteHandler());
    RouteHandler() = std::move(handler);
    if (RouteHandler()) InstallKeyFilters();
    return previous;
}

bool Request(std::uint32_t id, std::uint32_t command) {
    // A copy: the handler may install another one while it runs.
    const Handler handler = RouteHandler();
    if (!handler) return false;
    handler(id, command);
    return true;
}

std::uint32_t HitTestHelpId(QWidget* widget, const QPoint& local) {
    const QPoint global = widget ? widget->mapToGlobal(local) : QPoint();
    for (QWidget* at = widget; at; at = at->parentWidget()) {
        if (const auto* target = dynamic_cast<const HelpHitTarget*>(at))
            if (const std::uint32_t id = target->HelpHitTest(at->mapFromGlobal(global))) return id;
        if (at->isWindow()) break;
    }
    return 0;
}

std::uint32_t WindowHelpId(const QWidget* window) {
    const auto* source = dynamic_cast<const HelpContextSource*>(window);
    return source ? source->HelpContextId() : 0;
}

void EnterContextHelpMode(std::uint32_t fallbackId) {
    // Entering while already in the mode does nothing, so the override cursor is pushed once and
    // popped once by LeaveContextHelpMode.
    if (!qApp || ContextFilter()) return;
    InstallKeyFilters();
    ContextFilter() = new ContextHelpFilter(fallbackId, qApp);
    qApp->installEventFilter(ContextFilter());
    QApplication::setOverrideCursor(Qt::WhatsThisCursor);
}

bool InContextHelpMode() { return !ContextFilter().isNull(); }

void LeaveContextHelpMode() {
    if (!ContextFilter()) return;
    qApp->removeEventFilter(ContextFilter());
    // deleteLater, because leaving is called from inside this filter's own eventFilter; the
    // pointer is cleared at once so InContextHelpMode reports false immediately.
    ContextFilter()->deleteLater();
    ContextFilter() = nullptr;
    QApplication::restoreOverrideCursor();
}

}  // namespace help_route
