#pragma once
// A step several window tests share: Insert > label information answered with
// a new first title.

#include <QLineEdit>
#include <QPlainTextEdit>

#include "app/tests/app_test_support.h"
#include "files/label_text_dialogs.h"
#include "files/label_text_models.h"

namespace app_testing {

// Arms the next label-information dialog to take `title` as its first title
// and close with OK; the caller then runs the command.
inline void WhenLabelInfoTakesTitle(const char* title) {
    WhenModal<CLabelInfoDlg>([title](CLabelInfoDlg& dialog) {
        QWidget* edit = dialog.findChild<QWidget*>(QString::number(label_texts::kEditIds[0]));
        ASSERT_NE(edit, nullptr);
        if (auto* line = qobject_cast<QLineEdit*>(edit))
            line->setText(title);
        else
            static_cast<QPlainTextEdit*>(edit)->setPlainText(title);
        dialog.accept();
    }, BoxesOnTheWay::Fail);
}

}  // namespace app_testing
