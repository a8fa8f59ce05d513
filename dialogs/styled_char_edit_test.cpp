// The styled text box: typing bytes and double-byte characters, the length
// limit told once, keys, one-step undo, styles of ranges, the shared styled
// copy against plain text, damaged plain text, and the drawn box.
#include "dialogs/styled_char_edit.h"

#include <QApplication>
#include <QClipboard>
#include <QMenu>
#include <QMimeData>
#include <memory>
#include <QTest>

#include "dialogs/testing/dialogs_test_env.h"
#include "platform/cp932.h"

namespace styled_char_edit_test {

using namespace dialogs_testing;
using dialogs::StyledCharEditModel;

// Flattens the model's characters back into CP932 bytes so they compare directly with strings from
// Utf8ToCp932: a code above 255 yields its lead byte and then its trail byte, and any other code
// yields one byte, so 'a' (0x61) gives one byte.
std::string Codes(const StyledCharEditModel& m) {
    std::string out;
    for (const CharStyle& s : m.Text().chars) {
        if (s.code > 255) out.push_back(static_cast<char>(s.code >> 8));
        out.push_back(static_cast<char>(s.code & 0xFF));
    }
    return out;
}

class StyledCharEditTest : public DialogTest {};

// The loop feeds the string byte by byte. The kanji's lead byte waits for its trail byte, and the
// tab and 0x01 control bytes are dropped, so four characters result and four selection notices are
// expected, one per inserted character.
TEST_F(StyledCharEditTest, TypingKeysAndUndo) {
    StyledCharEditModel m;
    int notices = 0;
    m.onSelChange = [&](std::int32_t, std::int32_t) { ++notices; };
    const std::string kanji = platform::Utf8ToCp932("字");
    for (char c : "ab" + kanji + "\t\x01" + "c") m.TypeByte(static_cast<std::uint8_t>(c));
    EXPECT_EQ(Codes(m), "ab" + kanji + "c");
    EXPECT_EQ(m.Count(), 4);
    EXPECT_EQ(m.Text().chars[2].code, (static_cast<std::uint8_t>(kanji[0]) << 8) | static_cast<std::uint8_t>(kanji[1]));
    EXPECT_EQ(notices, 4);
    // With the caret at 4, a plain Left moves it to 3. A shifted Left keeps anchor 3 and moves the
    // caret to 2, which selects just the kanji.
    m.Left(false);
    m.Left(true);
    EXPECT_EQ(m.Text().start, 3);
    EXPECT_EQ(m.Text().end, 2);
    m.Backspace();  // deletes the selection
    EXPECT_EQ(Codes(m), "abc");
    // Undo keeps one step and swaps with it, so a second Undo brings back the text the first one
    // undid.
    m.Undo();
    EXPECT_EQ(Codes(m), "ab" + kanji + "c");
    m.Undo();  // the change again
    EXPECT_EQ(Codes(m), "abc");
    // With notify false no notice is sent. At index 0 Backspace has nothing to delete, while
    // Delete removes the 'a'.
    m.SetSel(0, 0, false);
    m.Backspace();  // nothing before the caret
    m.Delete();
    EXPECT_EQ(Codes(m), "bc");
    // After the Delete the caret is at 0 in "bc", so three Rights clamp at Count, which is 2.
    m.Right(false);
    m.Right(false);
    m.Right(false);  // stops at the end
    EXPECT_EQ(m.Text().end, 2);
    m.SelectAll();
    m.TypeByte('z');
    EXPECT_EQ(Codes(m), "z");
}

// Of the 205 bytes typed, 200 fit. The later paste adds nothing either, yet only one InfoBox is
// recorded across both overflows.
TEST_F(StyledCharEditTest, TheLimitIsToldOnce) {
    StyledCharEditModel m;
    for (int i = 0; i < 205; ++i) m.TypeByte('x');
    EXPECT_EQ(m.Count(), StyledCharEditModel::kMaxChars);
    m.PastePlain("more");
    EXPECT_EQ(m.Count(), StyledCharEditModel::kMaxChars);
    ASSERT_EQ(host.CallsOf("InfoBox").size(), 1u);
    EXPECT_EQ(Utf8(host.CallsOf("InfoBox")[0].text), "文字数が多すぎます。");
}

// The italic style's setMask names only italic, so SetSelStyle on [1,2) changes that attribute of
// character 1 alone.
TEST_F(StyledCharEditTest, StylesOfRanges) {
    StyledCharEditModel m;
    for (char c : std::string("abc")) m.TypeByte(static_cast<std::uint8_t>(c));
    CharStyle italic;
    italic.setMask = CharStyle::MaskItalic;
    italic.italic = 1;
    m.SetSel(1, 2, false);
    m.SetSelStyle(italic);
    EXPECT_EQ(m.Text().chars[1].italic, 1);
    EXPECT_EQ(m.Text().chars[0].italic, 0);
    CharStyle all;
    m.SetSel(0, 3, false);
    m.GetSelStyle(all);
    // GetSelStyle over all three characters clears the italic bit because the values differ, keeps
    // the size bit because all share a size, and reports code 0.
    EXPECT_FALSE(all.setMask & CharStyle::MaskItalic);  // mixed
    EXPECT_TRUE(all.setMask & CharStyle::MaskSize);
    EXPECT_EQ(all.code, 0);
    // Typing after a styled character takes its style.
    m.SetSel(2, 2, false);
    m.TypeByte('d');
    EXPECT_EQ(m.Text().chars[2].italic, 1);
}

// Copy returns plain bytes "xy" and fills the shared styled copy, so a separate model's
// PasteStyled gets both characters with size 77 and the caret after them.
TEST_F(StyledCharEditTest, PastesStyledCopyOrPlainText) {
    StyledCharEditModel from;
    for (char c : std::string("xy")) from.TypeByte(static_cast<std::uint8_t>(c));
    CharStyle big;
    big.setMask = CharStyle::MaskSize;
    big.size = 77.0f;
    from.SetSel(0, 2, false);
    from.SetSelStyle(big);
    EXPECT_EQ(from.Copy(), "xy");
    StyledCharEditModel to;
    to.PasteStyled();
    EXPECT_EQ(Codes(to), "xy");
    EXPECT_EQ(to.Text().chars[1].size, 77.0f);
    EXPECT_EQ(to.Text().end, 2);

    const std::string kanji = platform::Utf8ToCp932("字");
    struct Case {
        std::string bytes;
        std::string want;
    } cases[] = {
        {"a\r\nb\tc", "abc"},
        {std::string("a\0b", 3), "a"},
        {"a" + kanji, "a" + kanji},
        {"a" + kanji.substr(0, 1), "a"},  // a lead byte cut off
        {"a" + kanji.substr(0, 1) + std::string(1, '\0') + "b", "a"},
        {"", ""},
    };
    // In order, the cases expect: CR, LF and tab skipped; a zero byte stopping the paste; a whole
    // kanji kept; a trailing lone lead byte dropped; a lead byte followed by zero dropped with the
    // rest ignored; and empty input pasting nothing.
    for (const Case& c : cases) {
        StyledCharEditModel m;
        m.PastePlain(c.bytes);
        EXPECT_EQ(Codes(m), c.want) << c.bytes;
        // Every case leaves the caret at the end of the pasted text.
        EXPECT_EQ(m.Text().end, m.Count());
    }
}

// Full opacity 0xFFFF gives the character's channel, 0 here. Zero opacity gives background 255
// widened to 65535. Half opacity 32768 gives 32766. Selected black over black at full opacity is
// lightened to 49152.
TEST_F(StyledCharEditTest, BlendOverTheBackground) {
    EXPECT_EQ(CEditTextChip::BlendChannel(0, 255, 0xFFFF, false), 0);
    EXPECT_EQ(CEditTextChip::BlendChannel(0, 255, 0, false), 65535);
    EXPECT_EQ(CEditTextChip::BlendChannel(0, 255, 32768, false), 32766);  // floored
    EXPECT_EQ(CEditTextChip::BlendChannel(0, 0, 0xFFFF, true), 49152);
}

// Key clicks type the ASCII "Hi", and an input-method commit delivers the kanji, which the box
// stores as one CP932 code.
TEST_F(StyledCharEditTest, TheBoxTypesDrawsAndCopies) {
    CEditTextChip box;
    box.resize(300, 48);
    Open(box);
    box.setFocus();
    QTest::keyClicks(&box, "Hi");
    QInputMethodEvent commit;
    commit.setCommitString(QString::fromUtf8("字"));
    QApplication::sendEvent(&box, &commit);
    EXPECT_EQ(Codes(box.Model()), "Hi" + platform::Utf8ToCp932("字"));
    QImage image = GrabAndSave(box, "dialogs_styled_chip");
    // Counts pixels whose RGB is exactly 0.
    int dark = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) dark += PixelAt(image, QPoint(x, y)) == 0 ? 1 : 0;
    EXPECT_GT(dark, 20);  // the characters are drawn in black
    // A black background with display mask 0 makes the empty area near the bottom-right corner
    // black.
    box.SetBackColor(0);
    box.SetDisplayMask(0);
    image = GrabAndSave(box, "dialogs_styled_chip_black");
    EXPECT_EQ(PixelAt(image, QPoint(290, 40)), 0u);

    // Ctrl+A then Ctrl+C puts the plain Unicode text on the clipboard. Right collapses the
    // selection, and Ctrl+V pastes the three styled characters, giving 6.
    QTest::keyClick(&box, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(&box, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), QString::fromUtf8("Hi字"));
    QTest::keyClick(&box, Qt::Key_Right);
    QTest::keyClick(&box, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(box.Model().Count(), 6);
    // Plain text from elsewhere comes in the current style.
    QApplication::clipboard()->setText(QString::fromUtf8("外"));
    QTest::keyClick(&box, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(box.Model().Count(), 7);
    QTest::keyClick(&box, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(box.Model().Count(), 6);
}

// At width 120, forty W's run past the right edge and force a scroll. Moving the caret back to 0
// brings the scroll back to 0.
TEST_F(StyledCharEditTest, TheCaretIsKeptInView) {
    CEditTextChip box;
    box.resize(120, 48);
    Open(box);
    box.setFocus();
    QTest::keyClicks(&box, QString(40, 'W'));
    EXPECT_GT(box.ScrollPosition(), 0);
    for (int i = 0; i < 40; ++i) QTest::keyClick(&box, Qt::Key_Left);
    EXPECT_EQ(box.ScrollPosition(), 0);
    GrabAndSave(box, "dialogs_styled_chip_scrolled");
}

// The six actions are, in order, undo, cut, copy, paste, clear and select all. With an empty box
// and an empty clipboard, all six are disabled.
TEST_F(StyledCharEditTest, MenuGreysWhatHasNothingToActOn) {
    CEditTextChip box;
    QApplication::clipboard()->clear();
    std::unique_ptr<QMenu> menu(box.BuildContextMenu());
    std::vector<bool> enabled;
    for (QAction* a : menu->actions())
        if (!a->isSeparator()) enabled.push_back(a->isEnabled());
    EXPECT_EQ(enabled, (std::vector<bool>{false, false, false, false, false, false}));
    box.Model().PastePlain("abc");
    box.Model().SetSel(0, 2, false);
    menu.reset(box.BuildContextMenu());
    std::vector<QAction*> actions;
    for (QAction* a : menu->actions())
        if (!a->isSeparator()) actions.push_back(a);
    enabled.clear();
    for (QAction* a : actions) enabled.push_back(a->isEnabled());
    // After PastePlain, undo is available. The selection enables cut, copy and clear, and paste
    // stays disabled because the clipboard was cleared.
    EXPECT_EQ(enabled, (std::vector<bool>{true, true, true, false, true, true}));
    actions[4]->trigger();  // clear
    EXPECT_EQ(Codes(box.Model()), "c");
}

}  // namespace styled_char_edit_test
