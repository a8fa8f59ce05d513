// The path-text tool dialog through its real widgets: a new text typed and
// styled per character, several texts restyled, the controls following the
// box's selection, the initial-settings button, and the stored record.
#include "dialogs/path_text_dlg.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <memory>

#include "dialogs/testing/dialogs_test_env.h"
#include "ui/controls/custom_slider.h"
#include "ui/testing/control_events.h"
#include "engine/vector/fstroke_attr_string.h"
#include "engine/vector/fstroke_fat.h"

namespace path_text_dlg_test {

using namespace dialogs_testing;
using namespace VQ::FStroke;

// Replaces the colour choice, so a click on the colour button picks full red without showing a
// picker and reports the colour as changed.
class Chooser : public EditAttrStringDlg {
public:
    using EditAttrStringDlg::EditAttrStringDlg;
    bool ChooseColor(ColorW16& colour) override {
        colour = ColorW16{0xFFFF, 0, 0, 0xFFFF};
        return true;
    }
};

// The record kinds in order, so that a whole sequence can be compared at once.
std::vector<std::int32_t> Kinds(const AttrString& text) {
    std::vector<std::int32_t> kinds;
    for (const Fat* r : text.records) kinds.push_back(r->GetType());
    return kinds;
}

class PathTextDlgTest : public DialogTest {};

TEST_F(PathTextDlgTest, NewTextTypedAndStyledPerCharacter) {
    VQ::Array<AttrString*> texts;
    Chooser dialog(texts);
    dialog.RestoreParams(true, true);
    Open(dialog);
    CEditTextChip* box = dialog.TextBox();
    // A new text starts from the default style: size 30, full opacity and left alignment.
    EXPECT_EQ(Control<QLineEdit>(dialog, EditAttrStringDlg::kSize)->text(), "30");
    EXPECT_EQ(Control<QLineEdit>(dialog, EditAttrStringDlg::kOpacity)->text(), "100");
    EXPECT_TRUE(Control<QRadioButton>(dialog, EditAttrStringDlg::kAlignLeft)->isChecked());
    box->setFocus();
    QTest::keyClicks(box, "abc");
    // The second character italic and red.
    box->Model().SetSel(1, 2, true);
    // With only the second character selected, the italic box and the colour button act on that
    // character alone; the first keeps its typed style.
    Control<QCheckBox>(dialog, EditAttrStringDlg::kItalic)->click();
    EXPECT_EQ(Control<QCheckBox>(dialog, EditAttrStringDlg::kItalic)->checkState(), Qt::Checked);
    Control<QAbstractButton>(dialog, EditAttrStringDlg::kColor)->click();
    EXPECT_EQ(box->Model().Text().chars[1].italic, 1);
    EXPECT_EQ(box->Model().Text().chars[1].textColor.red, 0xFFFF);
    EXPECT_EQ(box->Model().Text().chars[0].italic, 0);
    // The caret is put after the last character, with nothing selected, before the screenshot.
    box->Model().SetSel(3, 3, true);
    GrabAndSave(dialog, "dialogs_path_text_new");
    // The button after the left one gives alignment 1, and the vertical button gives direction 3,
    // as the checks below show.
    Control<QRadioButton>(dialog, EditAttrStringDlg::kAlignLeft + 1)->click();
    Control<QRadioButton>(dialog, EditAttrStringDlg::kVertical)->click();
    Control<QPushButton>(dialog, EditAttrStringDlg::kOk)->click();
    ASSERT_EQ(texts.Count(), 1);
    // The built text belongs to the test, which frees it.
    std::unique_ptr<AttrString> built(texts[0]);
    EXPECT_EQ(built->alignment, 1);
    EXPECT_EQ(built->direction, 3);
    // Six leading records and the string for a; then italic and colour records for the red italic
    // b; then both records again, switching back, before c.
    EXPECT_EQ(Kinds(*built),
              (std::vector<std::int32_t>{FatTypeFontName, FatTypeFontSize, FatTypeCharSpace, FatTypeItalic,
                                         FatTypeColor, FatTypeOpeque, FatTypeString, FatTypeItalic, FatTypeColor,
                                         FatTypeString, FatTypeItalic, FatTypeColor, FatTypeString}));
    // The record came back with the dialog's settings.
    const DialogPosRecord* record = store.Find(640);
    // The record is stored under the dialog id 640 with the full 216-byte size.
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->data.size(), 216u);
}

TEST_F(PathTextDlgTest, TypedValuesAndInitialSettings) {
    AttrString source;
    source.records.Add(new FatFontSize(40.0f));
    source.records.Add(new FatString("xy"));
    VQ::Array<AttrString*> texts;
    texts.Add(&source);
    EditAttrStringDlg dialog(texts);
    dialog.RestoreParams(true, true);
    Open(dialog);
    auto* size = Control<QLineEdit>(dialog, EditAttrStringDlg::kSize);
    auto* spacing = Control<QLineEdit>(dialog, EditAttrStringDlg::kSpacing);
    auto* opacity = Control<QLineEdit>(dialog, EditAttrStringDlg::kOpacity);
    // The size shown comes from the source text's font size record.
    EXPECT_EQ(size->text(), "40");
    EXPECT_EQ(dialog.TextBox()->Model().Count(), 2);
    // 900 exceeds the 500 limit, so both the current style and the first character take 500.
    Type(size, "900");
    EXPECT_EQ(dialog.CurrentStyle().size, 500.0f);  // limited
    EXPECT_EQ(dialog.TextBox()->Model().Text().chars[0].size, 500.0f);
    Type(spacing, "7");
    spacing->setText("900");  // out of range: not taken
    EXPECT_EQ(dialog.CurrentStyle().spacing, 7.0f);
    // 50 percent becomes 32768 through OpacityFromPercent, and the slider follows the box.
    Type(opacity, "50");
    EXPECT_EQ(dialog.CurrentStyle().opacity, 32768);
    auto* slider = Control<FCustomSimpleSlider2>(dialog, EditAttrStringDlg::kSlider);
    EXPECT_EQ(slider->value[0], 50);
    // Pressing and releasing at the slider position for 20, 3 pixels inside the track's top, sets
    // the opacity box to 20.
    const QPoint at(slider->ValueToPos(slider->ComputeLayout(), 20), slider->ComputeLayout().inner.top + 3);
    ui_testing::Press(slider, at);
    ui_testing::Release(slider, at);
    EXPECT_EQ(opacity->text(), "20");
    // The black background choice sets the text box's back colour to 0.
    Control<QRadioButton>(dialog, EditAttrStringDlg::kBlack)->click();
    EXPECT_EQ(dialog.TextBox()->BackColor(), 0u);
    GrabAndSave(dialog, "dialogs_path_text_typed");
    // The initial-settings button brings back the source's size 40, undoing the 500 in both the
    // box and the character.
    Control<QPushButton>(dialog, EditAttrStringDlg::kInitial)->click();
    EXPECT_EQ(size->text(), "40");
    EXPECT_EQ(dialog.TextBox()->Model().Text().chars[0].size, 40.0f);
    // Cancel leaves the caller's array holding the original pointer.
    Control<QPushButton>(dialog, EditAttrStringDlg::kCancel)->click();
    EXPECT_EQ(texts[0], &source);
}

TEST_F(PathTextDlgTest, SeveralTextsAreRestyled) {
    AttrString a, b;
    a.records.Add(new FatFontSize(10.0f));
    a.records.Add(new FatString("a"));
    b.records.Add(new FatFontSize(20.0f));
    b.records.Add(new FatString("b"));
    b.alignment = 2;
    VQ::Array<AttrString*> texts;
    texts.Add(&a);
    texts.Add(&b);
    Chooser dialog(texts);
    dialog.RestoreParams(true, true);
    Open(dialog);
    // With two texts there is nothing to type, so the box is disabled.
    EXPECT_FALSE(dialog.TextBox()->isEnabled());
    EXPECT_TRUE(Control<QLineEdit>(dialog, EditAttrStringDlg::kSize)->text().isEmpty());  // mixed
    // a is left-aligned and b has alignment 2, so no alignment button is checked.
    EXPECT_FALSE(Control<QRadioButton>(dialog, EditAttrStringDlg::kAlignLeft)->isChecked());
    Control<QAbstractButton>(dialog, EditAttrStringDlg::kColor)->click();
    GrabAndSave(dialog, "dialogs_path_text_restyle");
    Control<QPushButton>(dialog, EditAttrStringDlg::kOk)->click();
    ASSERT_EQ(texts.Count(), 2);
    // OK put new copies in the array; the test frees them.
    std::unique_ptr<AttrString> ca(texts[0]), cb(texts[1]);
    ASSERT_NE(ca.get(), &a);
    // The size was not changed, so each copy keeps its own size record just before its string.
    EXPECT_EQ(static_cast<const FatFontSize*>(ca->records[ca->records.Count() - 2])->value, 10.0f);
    EXPECT_EQ(static_cast<const FatFontSize*>(cb->records[cb->records.Count() - 2])->value, 20.0f);
    EXPECT_EQ(ca->records[0]->GetType(), FatTypeOpeque);  // the last built is first
    EXPECT_EQ(cb->alignment, 2);                          // no alignment chosen
}

}  // namespace path_text_dlg_test
