/*
 * Gives the sheet dialogs their shared font and pixel placement of controls. It also asks
 * questions through a modal QMessageBox and turns the pressed button into the messenger's answer
 * codes.
 */
#include "sheets/sheet_dialog_base.h"

#include <QMessageBox>
#include <QWidget>

#include "platform/cp932.h"
#include "ui/wdc.h"

QFont SheetDialogFont() { return VQ::UiFont(); }

void PlaceControl(QWidget* control, int left, int top, int right, int bottom) {
    if (!control) return;
    // Width and height never fall below 1, so (10, 5, 10, 5) still gives a 1 by 1 control at (10,
    // 5).
    control->setGeometry(left, top, std::max(right - left, 1), std::max(bottom - top, 1));
    control->setFont(SheetDialogFont());
}

int MessageBoxMessenger::Show(const std::string& text, const std::string& caption, Buttons buttons, Icon icon,
                              bool defaultNo) {
    // Only kExclamation shows the warning icon; every other icon shows none.
    QMessageBox box(icon == kExclamation ? QMessageBox::Warning : QMessageBox::NoIcon, UiText(caption), UiText(text),
                    QMessageBox::NoButton, parent_);
    switch (buttons) {
        case kOk: box.setStandardButtons(QMessageBox::Ok); break;
        case kYesNo: box.setStandardButtons(QMessageBox::Yes | QMessageBox::No); break;
        case kYesNoCancel: box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel); break;
    }
    // OK-only boxes keep Qt's default button. The others default to No when defaultNo is set, else
    // to Yes.
    if (buttons != kOk) box.setDefaultButton(defaultNo ? QMessageBox::No : QMessageBox::Yes);
    switch (box.exec()) {
        case QMessageBox::Yes: return kAnswerYes;
        case QMessageBox::No: return kAnswerNo;
        case QMessageBox::Ok: return kAnswerOk;
        // Any result other than Yes, No or Ok, Cancel included, answers kAnswerCancel.
        default: return kAnswerCancel;
    }
}
