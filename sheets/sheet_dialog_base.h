#pragma once
// What the sheet dialogs share: the base of the selection dialog and the
// user-sheet editor (a plain dialog that keeps no stored position), the
// 12-pixel dialog font, CP932 texts for widgets, and
// the messenger that asks through plain message boxes.
#include <string>

#include <QDialog>
#include <QFont>
#include <QString>

#include "sheets/sheet_messages.h"
#include "ui/qt_text.h"

class QWidget;

// The base of the selection dialog and the editor.
using SheetDialogBase = QDialog;

// "ＭＳ Ｐゴシック" at 12 pixels, whatever the screen's resolution.
QFont SheetDialogFont();
// Moves and sizes a control to (left, top, right, bottom) of its dialog's
// client area (right and bottom exclusive) and gives it the dialog font.
void PlaceControl(QWidget* control, int left, int top, int right, int bottom);

// Plain message boxes: the exclamation icon where asked, no icon otherwise.
class MessageBoxMessenger : public SheetMessenger {
public:
    explicit MessageBoxMessenger(QWidget* parent) : parent_(parent) {}
    int Show(const std::string& text, const std::string& caption, Buttons buttons, Icon icon,
             bool defaultNo) override;

private:
    QWidget* parent_;
};
