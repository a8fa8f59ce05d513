/*
 * Implements the Enter handling of the editable combo and the setup of the folder-only file
 * dialog.
 */
#include "ui/controls/small_controls.h"

#include <QKeyEvent>

#include "platform/file_dialog_details.h"
#include "ui/controls/furniture_hooks.h"

CCustomComboBox::CCustomComboBox(QWidget* parent) : QComboBox(parent) {
    setEditable(true);
    // The filter sits on the line edit, which is the widget that receives the keys.
    lineEdit()->installEventFilter(this);
}

bool CCustomComboBox::eventFilter(QObject* watched, QEvent* event) {
    if (watched == lineEdit() && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            // Auto-repeats are swallowed too, so holding Enter runs onEnter once.
            if (!key->isAutoRepeat()) {
                if (onEnter) onEnter();
                furniture::FocusFrame();
            }
            // Returning true keeps Enter from the combo, so it never acts on the key itself.
            return true;
        }
    }
    return QComboBox::eventFilter(watched, event);
}

CDirSelectDlg::CDirSelectDlg(QWidget* parent, const QString& caption, const QString& start)
    : QFileDialog(parent, caption, start) {
    setFileMode(QFileDialog::Directory);
    setOption(QFileDialog::ShowDirsOnly, true);
    platform::ShowDetailsInProgramLocale(*this);
}

QString CDirSelectDlg::ChooseFolder(QWidget* parent, const QString& caption, const QString& start) {
    CDirSelectDlg dialog(parent, caption, start);
    // Both cancelling and accepting with nothing selected give an empty string.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    return dialog.selectedFiles().front();
}
