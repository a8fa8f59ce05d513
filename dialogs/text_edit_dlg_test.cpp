// The text editing dialog: the entry list's cut lines, switching entries,
// what OK does to the texts and the summary, and the remembered size,
// through the real widgets.
#include "dialogs/text_edit_dlg.h"

#include <QApplication>
#include <QComboBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include "dialogs/testing/dialogs_test_env.h"
#include "platform/cp932.h"

namespace text_edit_dlg_test {

using namespace dialogs_testing;
using VQ::FStroke::AttributeSummary;

// Test texts are written as UTF-8 literals and converted to the CP932 bytes that the model stores.
std::string Sjis(const char* utf8) { return platform::Utf8ToCp932(utf8); }

class TextEditDlgTest : public DialogTest {};

TEST_F(TextEditDlgTest, EntryLinesNeverCutACharacter) {
    const std::string kanji = Sjis("漢");
    struct Case {
        std::string text;
        std::size_t want;
    } cases[] = {
        {std::string(64, 'a'), 64},
        {std::string(70, 'a'), 64},
        {std::string(62, 'a') + kanji + "b", 64},
        {std::string(63, 'a') + kanji, 63},   // would straddle the limit
        {std::string(63, 'a') + "\x88", 64},  // a lone lead byte at the end counts alone
        {"", 0},
    };
    // Each case is compared with a prefix of its own text, so want is the number of bytes kept.
    // For example, 62 'a's plus a two-byte kanji fill exactly 64 bytes, so the trailing 'b' is
    // dropped. The streamed size identifies a failing case.
    for (const Case& c : cases)
        EXPECT_EQ(dialogs::TextEditModel::EntryLine(c.text), c.text.substr(0, c.want)) << c.text.size();
}

// With no texts the model is in new-text mode: OK and the list start disabled. The list stays
// disabled after typing because fewer than two texts exist. OK appends the text and leaves the
// summary's mask unchanged.
TEST_F(TextEditDlgTest, NewTextIsAppendedOnOk) {
    AttributeSummary summary;
    const std::int32_t mask = summary.Mask();
    std::vector<std::string> texts;
    EditAttrString2Dlg dialog(summary, texts);
    dialog.RestoreParams(true, true);
    Open(dialog);
    auto* ok = Control<QPushButton>(dialog, EditAttrString2Dlg::kOk);
    auto* entries = Control<QComboBox>(dialog, EditAttrString2Dlg::kEntries);
    auto* text = Control<QPlainTextEdit>(dialog, EditAttrString2Dlg::kText);
    EXPECT_FALSE(ok->isEnabled());
    EXPECT_FALSE(entries->isEnabled());
    ok->click();  // refused while empty
    EXPECT_TRUE(dialog.isVisible());
    QTest::keyClicks(text, "A");
    EXPECT_TRUE(ok->isEnabled());
    EXPECT_FALSE(entries->isEnabled());
    // The inserted newline reaches the texts as CR LF through StoredText.
    text->insertPlainText(QString::fromUtf8("文字\n2"));
    GrabAndSave(dialog, "dialogs_text_edit_new");
    ok->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0], "A" + Sjis("文字") + "\r\n2");
    EXPECT_EQ(summary.Mask(), mask);
}

// With three entries, the 80-byte one is shown cut to 64 bytes, and each switch writes the edit
// back into the entry that was left. OK then writes the current entry and leaves the summary with
// only the data-block mark and no blocks.
TEST_F(TextEditDlgTest, SwitchingEntriesKeepsEditsAndOkMarksTheList) {
    AttributeSummary summary;
    summary.dataBlocks.resize(3);
    std::vector<std::string> texts{Sjis("一つ目"), std::string(80, 'x'), "third"};
    EditAttrString2Dlg dialog(summary, texts);
    dialog.RestoreParams(true, true);
    Open(dialog);
    auto* entries = Control<QComboBox>(dialog, EditAttrString2Dlg::kEntries);
    auto* text = Control<QPlainTextEdit>(dialog, EditAttrString2Dlg::kText);
    ASSERT_EQ(entries->count(), 3);
    EXPECT_TRUE(entries->isEnabled());
    EXPECT_EQ(entries->itemText(1), QString(64, 'x'));
    EXPECT_EQ(text->toPlainText(), QString::fromUtf8("一つ目"));
    text->selectAll();
    QTest::keyClicks(text, "first");
    GrabAndSave(dialog, "dialogs_text_edit_three");

    entries->setCurrentIndex(2);
    // setCurrentIndex alone emits no activated signal, so the test emits it as a user's choice
    // would.
    emit entries->activated(2);
    EXPECT_EQ(texts[0], "first");
    EXPECT_EQ(text->toPlainText(), "third");
    text->selectAll();
    QTest::keyClick(text, Qt::Key_Delete);
    EXPECT_FALSE(Control<QPushButton>(dialog, EditAttrString2Dlg::kOk)->isEnabled());
    // EntryListEnabled also needs a non-empty edit, so an empty box locks the list even with three
    // texts.
    EXPECT_FALSE(entries->isEnabled());
    QTest::keyClicks(text, "3rd");
    Control<QPushButton>(dialog, EditAttrString2Dlg::kOk)->click();
    EXPECT_EQ(texts, (std::vector<std::string>{"first", std::string(80, 'x'), "3rd"}));
    EXPECT_EQ(summary.Mask(), AttributeSummary::MaskDataBlocks);
    EXPECT_TRUE(summary.dataBlocks.empty());
}

// This drives the model directly. Out-of-range choices keep current at 0 and do not write back the
// pending edit; only a valid choice does. Only Accept touches the summary.
TEST_F(TextEditDlgTest, CancelLeavesTheSummaryAndOutOfRangeChoicesAreIgnored) {
    AttributeSummary summary;
    summary.dataBlocks.resize(2);
    const std::int32_t mask = summary.Mask();
    std::vector<std::string> texts{"a", "b"};
    dialogs::TextEditModel model(summary, texts);
    model.SetEdit("changed");
    model.Choose(5);
    model.Choose(-1);
    EXPECT_EQ(model.Current(), 0);
    EXPECT_EQ(texts[0], "a");
    model.Choose(1);
    EXPECT_EQ(texts[0],
              "changed");  // the entry left keeps its edit, as Cancel does
    EXPECT_EQ(summary.Mask(), mask);
    EXPECT_EQ(summary.dataBlocks.size(), 2u);
}

TEST_F(TextEditDlgTest, SizeIsRememberedAfterOkOnly) {
    AttributeSummary summary;
    std::vector<std::string> texts{"abc"};
    QSize first;
    {
        EditAttrString2Dlg dialog(summary, texts);
        dialog.RestoreParams(true, true);
        Open(dialog);
        first = dialog.size();
        dialog.resize(first + QSize(120, 60));
        QApplication::processEvents();
        GrabAndSave(dialog, "dialogs_text_edit_grown");
        dialog.accept();
    }
    {
        EditAttrString2Dlg dialog(summary, texts);
        dialog.RestoreParams(true, true);
        // The second dialog reads back the size that the first one recorded when OK closed it.
        EXPECT_EQ(dialog.SavedSize(), first + QSize(120, 60));
        Open(dialog);
        EXPECT_EQ(dialog.size(), first + QSize(120, 60));
        // The text box filled the room and the buttons moved along.
        EXPECT_EQ(Control<QPlainTextEdit>(dialog, EditAttrString2Dlg::kText)->width(), 390 + 120);
        EXPECT_EQ(Control<QPushButton>(dialog, EditAttrString2Dlg::kOk)->x(), 410 + 120);
        // This larger size is followed by Cancel, and done records a size only for Accepted, so it
        // is never stored.
        dialog.resize(first + QSize(300, 300));
        dialog.reject();
    }
    // Cancel kept the size stored before; damaged records are refused.
    EditAttrString2Dlg dialog(summary, texts);
    dialog.RestoreParams(true, true);
    EXPECT_EQ(dialog.SavedSize(), first + QSize(120, 60));
    const std::uint8_t shortRecord[4] = {1, 2, 3, 4};
    // Four bytes fail the exact 8-byte check, so the stored size is unchanged.
    EXPECT_FALSE(dialog.RestoreSettings(shortRecord, 4));
    const std::int32_t huge[2] = {1 << 30, 1 << 30};
    // The record passes the size check, but FitsAScreen rejects it in OnInitDialog, so the dialog
    // opens at its first size.
    EXPECT_TRUE(dialog.RestoreSettings(reinterpret_cast<const std::uint8_t*>(huge), 8));
    Open(dialog);
    EXPECT_EQ(dialog.size(), first);  // larger than any screen: not believed
}

}  // namespace text_edit_dlg_test
