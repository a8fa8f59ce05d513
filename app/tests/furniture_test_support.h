#pragma once
// Shared by the furniture's widget tests: where grabs are saved, pixel reads.
#include <QDir>
#include <QImage>
#include <QString>
#include <QWidget>

namespace furniture_testing {

// Saves a grab as APP_TEST_OUTPUT_DIR/furniture/NAME.png and returns it.
inline QImage SaveGrab(QWidget& widget, const QString& name) {
    const QImage image = widget.grab().toImage();
#ifdef APP_TEST_OUTPUT_DIR
    const QDir dir(QString(APP_TEST_OUTPUT_DIR) + "/furniture");
    dir.mkpath(".");
    image.save(dir.filePath(name + ".png"));
#else
    (void)name;
#endif
    return image;
}

inline QRgb Pixel(const QImage& image, int x, int y) { return image.pixel(x, y) & 0xFFFFFFu; }

}  // namespace furniture_testing

#include <QApplication>
#include <QMouseEvent>

namespace furniture_testing {

// A plain pointer move (no button) straight to the widget: QTest's moves on
// the offscreen platform do not always reach it.
inline void Hover(QWidget* widget, QPoint pos) {
    QMouseEvent move(QEvent::MouseMove, QPointF(pos), QPointF(widget->mapToGlobal(pos)), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &move);
}

}  // namespace furniture_testing

namespace furniture_testing {

// A double click as Qt delivers it: press, release, double-click, release.
inline void DoubleClick(QWidget* widget, QPoint pos) {
    const QPointF local(pos), global(widget->mapToGlobal(pos));
    const QEvent::Type types[] = {QEvent::MouseButtonPress, QEvent::MouseButtonRelease, QEvent::MouseButtonDblClick,
                                  QEvent::MouseButtonRelease};
    for (QEvent::Type type : types) {
        const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent event(type, local, global, Qt::LeftButton, held, Qt::NoModifier);
        QApplication::sendEvent(widget, &event);
    }
}

}  // namespace furniture_testing
