// The text editing dialog opened on a text of two lines: the entry list,
// greyed with a single text, shows it on one line, and the text box keeps
// both lines.
#include <QComboBox>
#include <QPlainTextEdit>

#include "dialogs/testing/dialogs_test_env.h"
#include "dialogs/text_edit_dlg.h"
#include "platform/cp932.h"

namespace text_edit_entry_look_test {

using namespace dialogs_testing;

class TextEditEntryLook : public DialogTest {};

TEST_F(TextEditEntryLook, GreyedEntryOfTwoLinesShowsOneLine) {
    const std::vector<std::string> kinds = {"\r\n", "\n", "\r"};
    for (const std::string& breakBytes : kinds) {
        VQ::FStroke::AttributeSummary summary;
        std::vector<std::string> texts = {platform::Utf8ToCp932("上の行") + breakBytes + "lower"};
        EditAttrString2Dlg dialog(summary, texts);
        dialog.RestoreParams(true, true);
        Open(dialog);
        auto* entries = Control<QComboBox>(dialog, EditAttrString2Dlg::kEntries);
        auto* text = Control<QPlainTextEdit>(dialog, EditAttrString2Dlg::kText);
        EXPECT_FALSE(entries->isEnabled());
        const QString shown = entries->currentText();
        EXPECT_FALSE(shown.contains(QLatin1Char('\n')) || shown.contains(QLatin1Char('\r'))) << breakBytes.size();
        EXPECT_EQ(shown, QString::fromUtf8("上の行 lower"));
        if (breakBytes != "\r") EXPECT_EQ(text->toPlainText().count(QLatin1Char('\n')), 1);
        if (breakBytes == "\r\n") GrabAndSave(dialog, "dialogs_text_edit_two_lines_greyed");
        dialog.reject();
        // The texts are the user's: the shown line changes nothing in them.
        EXPECT_EQ(texts[0], platform::Utf8ToCp932("上の行") + breakBytes + "lower");
    }
}

}  // namespace text_edit_entry_look_test
