#include "platform/picture_helper_start.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <QWidget>

#include "platform/picture_process.h"

namespace platform {
namespace {

// Watches the application's events for the window's first paint, then
// starts the helper when the event loop next waits, and goes.
class StartOnceDrawn : public QObject {
public:
    explicit StartOnceDrawn(QWidget* window) : window_(window) {}

    bool eventFilter(QObject* object, QEvent* event) override {
        if (event->type() != QEvent::Paint || painted_) return false;
        auto* widget = qobject_cast<QWidget*>(object);
        if (!widget || !window_ || widget->window() != window_) return false;
        painted_ = true;
        QCoreApplication::instance()->removeEventFilter(this);
        QAbstractEventDispatcher* loop = QAbstractEventDispatcher::instance();
        if (!loop) {
            StartPictureHelper();
            deleteLater();
            return false;
        }
        // The paint is drawn and shown by the time the loop waits again.
        QObject::connect(
            loop, &QAbstractEventDispatcher::aboutToBlock, this,
            [this] {
                StartPictureHelper();
                deleteLater();
            },
            Qt::SingleShotConnection);
        return false;
    }

private:
    QPointer<QWidget> window_;
    bool painted_ = false;
};

}  // namespace

void StartPictureHelperOnceDrawn(QWidget* window) {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || !window) {
        StartPictureHelper();
        return;
    }
    auto* watch = new StartOnceDrawn(window);
    watch->setParent(app);  // gone with the application if never drawn
    app->installEventFilter(watch);
}

}  // namespace platform
