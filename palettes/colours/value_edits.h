#pragma once
// What the palette's small value dialogs share: labelled number edits with
// the program's spin, OK and Cancel, clamping of typed numbers.
#include <QRect>

class FCustomSpin;
class QDialog;
class QEvent;
class QLabel;
class QLineEdit;
class QObject;
class QPushButton;
class QWidget;

namespace value_edits {

QLabel* Label(const char* cp932, QRect at, QWidget* parent);
// A number edit; the parent watches its focus (ClampOnLeave).
QLineEdit* Edit(int id, QRect at, QWidget* parent);
FCustomSpin* Spin(int id, QRect at, int minimum, int maximum, QWidget* parent);
// "OK" (id 1) accepting and "ｷｬﾝｾﾙ" (id 2) rejecting the dialog.
void OkCancel(QDialog* dialog, QRect ok, QRect cancel);
int TypedValue(const QLineEdit* edit, int minimum, int maximum);
// An edit left with a number outside its range shows the clamped number,
// written under the updating flag.
void ClampOnLeave(QObject* watched, QEvent* event, QLineEdit* edit, int minimum, int maximum, bool& updating);
// A spin step, drag or release (codes 1, 5, 3, 4).
bool SpinMoves(int code);
// Shows a number in an edit and moves its spin, without notifying.
void ShowNumber(QLineEdit* edit, FCustomSpin* spin, int value);

}  // namespace value_edits
