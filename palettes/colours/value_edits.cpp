/*
 * Helpers that build and drive the controls of the palette's value dialogs. Label, Edit, Spin and
 * OkCancel each create one control on its parent at a given rectangle and set its font. The
 * controls' object names carry their ids. The parent receives the focus events of each number
 * edit, and its event filter is expected to call ClampOnLeave to pull a typed number back into
 * range. ShowNumber writes a value into an edit and its spin together.
 */
#include "palettes/colours/value_edits.h"

#include <QDialog>
#include <QEvent>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <algorithm>

#include "palettes/palette_texts.h"
#include "ui/controls/custom_spin.h"
#include "ui/qt_text.h"
#include "ui/ui_fonts.h"

namespace value_edits {

QLabel* Label(const char* cp932, QRect at, QWidget* parent) {
    auto* label = new QLabel(UiText(cp932), parent);
    label->setGeometry(at);
    label->setFont(UiFontProportional());
    return label;
}

QLineEdit* Edit(int id, QRect at, QWidget* parent) {
    auto* edit = new QLineEdit(parent);
    // The id is stored as the object name so the control can be found by it.
    edit->setObjectName(QString::number(id));
    edit->setGeometry(at);
    edit->setFont(UiFontProportional());
    // The validator limits typing to -9999 through 9999, while the dialog's own range is enforced
    // later by clamping.
    edit->setValidator(new QIntValidator(-9999, 9999, edit));
    // The parent filters the edit's events, which is how focus-out reaches ClampOnLeave.
    edit->installEventFilter(parent);
    return edit;
}

FCustomSpin* Spin(int id, QRect at, int minimum, int maximum, QWidget* parent) {
    auto* spin = new FCustomSpin(parent);
    spin->SetControlId(id);
    spin->setObjectName(QString::number(id));
    spin->setGeometry(at);
    spin->minimum = minimum;
    spin->maximum = maximum;
    return spin;
}

void OkCancel(QDialog* dialog, QRect ok, QRect cancel) {
    auto* okButton = new QPushButton(UiText(VQ::Texts::NewColourOk), dialog);
    okButton->setObjectName(QStringLiteral("1"));
    okButton->setGeometry(ok);
    // OK is the default button, so Enter accepts the dialog.
    okButton->setDefault(true);
    okButton->setFont(UiFontProportional());
    QObject::connect(okButton, &QPushButton::clicked, dialog, &QDialog::accept);
    auto* cancelButton = new QPushButton(UiText(VQ::Texts::NewColourCancel), dialog);
    cancelButton->setObjectName(QStringLiteral("2"));
    cancelButton->setGeometry(cancel);
    cancelButton->setFont(UiFontProportional());
    QObject::connect(cancelButton, &QPushButton::clicked, dialog, &QDialog::reject);
}

int TypedValue(const QLineEdit* edit, int minimum, int maximum) {
    // toInt gives 0 for empty or partial text such as "-", so that text clamps as 0. With a range
    // of 0 to 100, "150" gives 100.
    return std::clamp(edit->text().toInt(), minimum, maximum);
}

void ClampOnLeave(QObject* watched, QEvent* event, QLineEdit* edit, int minimum, int maximum, bool& updating) {
    if (watched != edit || event->type() != QEvent::FocusOut) return;
    const int value = TypedValue(edit, minimum, maximum);
    // The edit is rewritten only when its text differs from the clamped number, which also turns
    // "007" into "7".
    if (QString::number(value) == edit->text()) return;
    // The flag is raised around setText so the dialog's text-change handling can tell this rewrite
    // from the user's typing.
    updating = true;
    edit->setText(QString::number(value));
    updating = false;
}

bool SpinMoves(int code) { return code == kSpinUp || code == kSpinDown || code == kSpinDragged || code == kSpinReleased; }

void ShowNumber(QLineEdit* edit, FCustomSpin* spin, int value) {
    // Either control may be null, and each one present is updated.
    if (edit) edit->setText(QString::number(value));
    if (spin) {
        // The spin's position is set directly, then the spin is repainted to show it.
        spin->position = value;
        spin->update();
    }
}

}  // namespace value_edits
