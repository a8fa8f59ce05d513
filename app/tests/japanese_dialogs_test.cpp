// Qt's own dialogs speak Japanese once the program has started: a message
// box's buttons, the file, colour and print dialogs. Each is grabbed into the
// build tree to be looked at.
#include <QColorDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QTimer>
#include <algorithm>

#include "app/tests/app_test_support.h"
#include "app/frame/main_frame.h"

#ifndef APP_TEST_OUTPUT_DIR
#define APP_TEST_OUTPUT_DIR "."
#endif

namespace japanese_dialogs_test {

using namespace app_testing;

bool HasJapanese(const QString& text) {
    for (QChar c : text)
        if (c.unicode() >= 0x3000) return true;
    return false;
}

// Every push button of the dialog that has a text shows Japanese.
void ExpectJapaneseButtons(QWidget& dialog, const char* name) {
    dialog.grab().save(QString(APP_TEST_OUTPUT_DIR) + "/japanese_" + name + ".png");
    int buttons = 0;
    for (QPushButton* button : dialog.findChildren<QPushButton*>()) {
        const QString text = button->text();
        const bool words = std::any_of(text.begin(), text.end(), [](QChar c) { return c.isLetter(); });
        // "OK" is "OK" in Japanese too.
        if (!words || !button->isVisibleTo(&dialog) || QString(text).remove('&') == "OK") continue;
        ++buttons;
        EXPECT_TRUE(HasJapanese(text)) << name << ": " << text.toStdString();
    }
    EXPECT_GT(buttons, 0) << name;
}

class JapaneseDialogs : public ShellTest {};

TEST_F(JapaneseDialogs, QtsOwnDialogsAndButtonsAreJapanese) {
    ASSERT_TRUE(Start());
    if (QCoreApplication::translate("QPlatformTheme", "Cancel") == "Cancel")
        GTEST_SKIP() << "Qt's translations (qt6-translations-l10n) missing";

    QMessageBox box(QMessageBox::Question, "ﾏﾛｳﾋﾞｰ", "保存しますか？",
                    QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, &Frame());
    box.show();
    ExpectJapaneseButtons(box, "message_box");
    box.close();

    QFileDialog files(&Frame());
    files.setOption(QFileDialog::DontUseNativeDialog);
    files.show();
    ExpectJapaneseButtons(files, "file_dialog");
    files.close();

    QColorDialog colours(&Frame());
    colours.setOption(QColorDialog::DontUseNativeDialog);
    colours.show();
    ExpectJapaneseButtons(colours, "colour_dialog");
    colours.close();

    QPrinter printer;
    QPrintDialog print(&printer, &Frame());
    print.show();
    ExpectJapaneseButtons(print, "print_dialog");
    print.close();
}

}  // namespace japanese_dialogs_test
