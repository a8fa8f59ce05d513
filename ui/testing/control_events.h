#pragma once
// Mouse and key events sent straight to a control, as the window system
// would deliver them (QTest's mouse moves carry no button state offscreen),
// and a grab saved beside the test program for a look.
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWidget>

namespace ui_testing {

inline void SendMouse(QWidget* w, QEvent::Type type, QPoint pos, Qt::KeyboardModifiers mods = {},
                      Qt::MouseButton button = Qt::LeftButton) {
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton
                                  : type == QEvent::MouseMove        ? Qt::MouseButtons(Qt::LeftButton)
                                                                     : Qt::MouseButtons(button);
    const Qt::MouseButton which = type == QEvent::MouseMove ? Qt::NoButton : button;
    QMouseEvent e(type, QPointF(pos), QPointF(w->mapToGlobal(pos)), which, held, mods);
    QApplication::sendEvent(w, &e);
}
inline void Press(QWidget* w, QPoint p, Qt::KeyboardModifiers m = {}) { SendMouse(w, QEvent::MouseButtonPress, p, m); }
inline void Move(QWidget* w, QPoint p, Qt::KeyboardModifiers m = {}) { SendMouse(w, QEvent::MouseMove, p, m); }
inline void Release(QWidget* w, QPoint p, Qt::KeyboardModifiers m = {}) { SendMouse(w, QEvent::MouseButtonRelease, p, m); }
inline void DoubleClick(QWidget* w, QPoint p) { SendMouse(w, QEvent::MouseButtonDblClick, p); }

inline void Key(QWidget* w, int key, Qt::KeyboardModifiers mods = {}, bool autoRepeat = false) {
    QKeyEvent down(QEvent::KeyPress, key, mods, QString(), autoRepeat);
    QApplication::sendEvent(w, &down);
}

// The grab of a widget, also written as NAME.png in the test's folder.
inline QImage GrabToPng(QWidget* w, const char* name) {
    const QImage image = w->grab().toImage().convertToFormat(QImage::Format_RGB32);
    image.save(QDir(QCoreApplication::applicationDirPath()).filePath(QString::fromLatin1(name) + ".png"));
    return image;
}

}  // namespace ui_testing
