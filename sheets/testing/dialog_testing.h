#pragma once
// Helpers for the sheet dialog tests: one QApplication (offscreen unless
// the caller chose a platform), synthetic mouse and key input, and grabs
// kept as PNG files when SHEET_DIALOG_GRABS names a folder.
#include <string>

#include <QImage>
#include <QPoint>
#include <Qt>

class QWidget;

namespace sheets_testing {

void EnsureApplication();
void MousePress(QWidget* widget, QPoint at, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
void MouseMove(QWidget* widget, QPoint at, Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
void MouseRelease(QWidget* widget, QPoint at, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
void KeyPress(QWidget* widget, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
// Types text into a focused line edit, one character at a time.
void TypeText(QWidget* widget, const QString& text);
QImage Grab(QWidget* widget);
void KeepGrab(const QImage& image, const std::string& name);

}  // namespace sheets_testing
