/*
 * Gives the sheet tests one QApplication and synthetic input. EnsureApplication makes an
 * application only when no Qt application exists yet, choosing the offscreen platform unless
 * QT_QPA_PLATFORM is already set. A global gtest environment deletes that application when all
 * tests end. The mouse and key helpers build events and deliver them straight to the widget with
 * sendEvent. Grab first processes pending events so the widget is painted before it is captured.
 */
#include "sheets/testing/dialog_testing.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWidget>
#include <cstdlib>

#include <gtest/gtest.h>

#include "platform/font_face.h"

namespace sheets_testing {

namespace {

// Set only by EnsureApplication; an application made by other code stays null here, so the
// environment never deletes it.
QApplication* gDialogApplication = nullptr;

// Starts the font library before any test, so its exit step (registered at
// its start) runs after Qt's font statics are gone, whichever test makes the
// application; and deletes the application made here when the tests end.
class DialogApplicationCleanup : public ::testing::Environment {
public:
    void SetUp() override { platform::FontConfigurationFile(); }
    void TearDown() override {
        delete gDialogApplication;
        gDialogApplication = nullptr;
    }
};

// Registered during static initialisation, so the environment is in place before the tests run;
// gtest owns the object passed to it.
const auto* const kDialogCleanup = ::testing::AddGlobalTestEnvironment(new DialogApplicationCleanup);

}  // namespace

void EnsureApplication() {
    if (QCoreApplication::instance()) return;
    if (!std::getenv("QT_QPA_PLATFORM")) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // QApplication keeps references to argc and argv for its whole life, so they are statics
    // rather than locals.
    static int argc = 1;
    static char name[] = "sheets_tests";
    static char* argv[] = {name, nullptr};
    gDialogApplication = new QApplication(argc, argv);
}

namespace {

void SendMouse(QWidget* widget, QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons buttons,
               Qt::KeyboardModifiers modifiers) {
    // The global point is mapped from the widget, so handlers reading local or global coordinates
    // see the same place.
    QMouseEvent event(type, QPointF(at), QPointF(widget->mapToGlobal(at)), button, buttons, modifiers);
    QApplication::sendEvent(widget, &event);
}

}  // namespace

void MousePress(QWidget* widget, QPoint at, Qt::KeyboardModifiers modifiers) {
    SendMouse(widget, QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton, modifiers);
}

void MouseMove(QWidget* widget, QPoint at, Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers) {
    SendMouse(widget, QEvent::MouseMove, at, Qt::NoButton, buttons, modifiers);
}

void MouseRelease(QWidget* widget, QPoint at, Qt::KeyboardModifiers modifiers) {
    SendMouse(widget, QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton, modifiers);
}

void KeyPress(QWidget* widget, int key, Qt::KeyboardModifiers modifiers) {
    QKeyEvent press(QEvent::KeyPress, key, modifiers);
    QApplication::sendEvent(widget, &press);
    QKeyEvent release(QEvent::KeyRelease, key, modifiers);
    QApplication::sendEvent(widget, &release);
}

void TypeText(QWidget* widget, const QString& text) {
    for (const QChar c : text) {
        // Key code 0 with the character as the event text, which a line edit inserts; no release
        // follows.
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(widget, &press);
    }
}

QImage Grab(QWidget* widget) {
    QApplication::processEvents();
    return widget->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

void KeepGrab(const QImage& image, const std::string& name) {
    const char* folder = std::getenv("SHEET_DIALOG_GRABS");
    // With the variable unset or empty, no file is written.
    if (!folder || !*folder) return;
    image.save(QString::fromStdString(std::string(folder) + "/" + name + ".png"));
}

}  // namespace sheets_testing
