// The label-text dialogs through their real widgets: what they show on
// opening, the field-use buttons, revert and fetch, the other-labels
// dialog's choice, and the insert-field dialog's insertions.
#include "files/label_text_dialogs.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <QAbstractButton>

#include "document/sheet_records.h"
#include "engine/vector/fstroke_basis.h"
#include "engine/vector/fstroke_pt.h"
#include "engine/vector/fstroke_unit_bez.h"
#include "files/testing/files_test_env.h"

namespace label_text_dialogs_test {

using namespace files_testing;
using label_texts::kEditIds;
using label_texts::kUseButtonIds;

// This builds texts from a prefix plus a field number counted from 1: "b" gives "b1", "b2", and so
// on.
CLabelInfoData Texts(const std::string& prefix) {
    CLabelInfoData info;
    for (int k = 0; k < kLabelTextCount; ++k) info.Text(k).Assign((prefix + std::to_string(k + 1)).c_str());
    return info;
}

QString EditText(QWidget& dialog, int id) {
    if (auto* line = Control<QLineEdit>(dialog, id)) return line->text();
    if (auto* box = Control<QPlainTextEdit>(dialog, id)) return box->toPlainText();
    return QStringLiteral("<none>");
}

QWidget* Edit(QWidget& dialog, int id) { return Control<QWidget>(dialog, id); }

class LabelInfoDlgTest : public DialogTest {
protected:
    void SetUp() override {
        DialogTest::SetUp();
        // The three labels hold texts starting with a, b and c.
        for (int i = 0; i < 3; ++i) labels[i] = Texts(std::string(1, static_cast<char>('a' + i)));
    }
    // This adds a four-point unit carrying the given name to the layer. FindFieldUse takes named
    // units like this as marking a field as used.
    void NamedUnit(const char* name) {
        VQ::FStroke::Pt* p[4];
        for (int i = 0; i < 4; ++i) layer.Insert(p[i] = new VQ::FStroke::Pt(&layer, {float(i), float(i)}));
        auto* u = new VQ::FStroke::UnitBez(p[0], p[1], p[2], p[3], &layer);
        layer.Insert(u);
        u->SetName(name);
    }
    CLabelInfoData labels[3];
    const CLabelInfoData* list[3] = {&labels[0], &labels[1], &labels[2]};
    VQ::FStroke::Basis layer{nullptr, -1};
};

TEST_F(LabelInfoDlgTest, FieldUseTogglesAndOkReturnsEveryText) {
    NamedUnit("-title1");
    NamedUnit("-date");
    CLabelInfoDlg dialog;
    dialog.UseStoredSettings(true, true);
    // Label index 1, so the fields show the "b" texts.
    dialog.SetLabelInfo(list, 3, 1);
    LFBaseData sheet;
    // Category 0 gives the disc captions, not the card ones.
    sheet.category = 0;
    dialog.SetLabelContext(&sheet, &layer);
    Open(dialog);
    EXPECT_FALSE(dialog.CardLabels());
    EXPECT_EQ(Control<QLabel>(dialog, 1278)->text().toStdString(), "ﾀｲﾄﾙ1(&M)");
    for (int k = 0; k < kLabelTextCount; ++k) {
        // "-title1" and "-date" mark fields 0 and 6 as used. A used field's button is unchecked
        // and its edit is enabled.
        const bool used = k == 0 || k == 6;
        EXPECT_EQ(Control<QAbstractButton>(dialog, kUseButtonIds[k])->isChecked(), !used) << k;
        EXPECT_EQ(Edit(dialog, kEditIds[k])->isEnabled(), used) << k;
        EXPECT_EQ(EditText(dialog, kEditIds[k]), QString("b%1").arg(k + 1));
    }
    // Label index 1 appears as 2 in the caption.
    EXPECT_EQ(Utf8(dialog.Caption()), " 編集中のﾗﾍﾞﾙ：（ﾗﾍﾞﾙ2）");
    const QImage before = GrabAndSave(dialog, "files_label_info");
    // The ring and the cross differ in the buttons' pictures.
    auto* first = Control<QAbstractButton>(dialog, kUseButtonIds[0]);
    auto* second = Control<QAbstractButton>(dialog, kUseButtonIds[1]);
    // The checked and unchecked buttons must draw differently.
    const QImage ring = first->grab().toImage(), cross = second->grab().toImage();
    EXPECT_NE(ring, cross);
    // Typed into field 1, then switched to unused: still returned.
    auto* edit = Control<QPlainTextEdit>(dialog, kEditIds[0]);
    edit->setFocus();
    edit->selectAll();
    QTest::keyClicks(edit, "typed");
    // Marking a field unused disables its edit but keeps the typed text.
    QTest::mouseClick(first, Qt::LeftButton);
    EXPECT_TRUE(first->isChecked());
    EXPECT_FALSE(edit->isEnabled());
    QTest::mouseClick(second, Qt::LeftButton);
    EXPECT_TRUE(Edit(dialog, kEditIds[1])->isEnabled());
    GrabAndSave(dialog, "files_label_info_toggled");
    Control<QPushButton>(dialog, 1)->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    // kind is set beforehand to show that GetLabelInfo writes only the texts.
    CLabelInfoData out = labels[1];
    out.kind = 42;
    dialog.GetLabelInfo(out);
    EXPECT_STREQ(out.Text(0).Text(), "typed");
    EXPECT_STREQ(out.Text(8).Text(), "b9");
    EXPECT_EQ(out.kind, 42);
    EXPECT_STREQ(labels[1].Text(0).Text(), "b1") << "the dialog changes no label";
    // The one-byte settings record is stored under the dialog's id.
    ASSERT_TRUE(store.Find(165));
    EXPECT_EQ(store.Find(165)->data.size(), 1u);
    (void)before;
}

TEST_F(LabelInfoDlgTest, RevertPutsBackTheOpeningTextsAfterAFetch) {
    CLabelInfoDlg dialog;
    dialog.SetLabelInfo(list, 3, 0);
    dialog.SetLabelContext(nullptr, &layer);
    // The injected source stands in for the disc-title dialog and must receive combo index 2
    // unchanged.
    dialog.SetDiscTitleSource([](int source, bool, std::vector<label_texts::DiscTitlePair>& pairs) {
        EXPECT_EQ(source, 2);
        pairs = {{"Album", 1}, {"Artist", 3}, {"Tracks", 0}};
        return true;
    });
    Open(dialog);
    // Without a sheet, the category is kCategoryNone, which takes the card captions.
    EXPECT_TRUE(dialog.CardLabels()) << "without a sheet: the card captions";
    Control<QComboBox>(dialog, CLabelInfoDlg::kSourceCombo)->setCurrentIndex(2);
    Control<QPushButton>(dialog, CLabelInfoDlg::kFetch)->click();
    EXPECT_EQ(EditText(dialog, 1253), "Album");
    EXPECT_EQ(EditText(dialog, 1255), "Artist");
    // Fields without a pair keep their opening texts.
    EXPECT_EQ(EditText(dialog, 1254), "a2");
    EXPECT_EQ(EditText(dialog, 1261), "a9");
    // Revert also undoes the fetch, not only typing.
    Control<QPushButton>(dialog, CLabelInfoDlg::kRevert)->click();
    for (int k = 0; k < kLabelTextCount; ++k) EXPECT_EQ(EditText(dialog, kEditIds[k]), QString("a%1").arg(k + 1));
    Control<QPushButton>(dialog, 2)->click();
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
}

TEST_F(LabelInfoDlgTest, OtherLabelsFetchTakesTheChosenLabel) {
    CLabelInfoDlg dialog;
    dialog.SetLabelInfo(list, 3, 0);
    Open(dialog);
    auto* typed = Control<QLineEdit>(dialog, 1258);
    // This typed text is lost, because taking another label's texts replaces every field.
    typed->setText("mine");
    bool seen = false;
    // The timer fires inside the nested event loop of the other-labels dialog, so that loop can
    // drive it. The fetch click returns only once that dialog closes.
    QTimer::singleShot(0, &dialog, [&] {
        auto* other = dialog.findChild<CCopyLabelInfo*>();
        ASSERT_TRUE(other);
        seen = true;
        auto* combo = Control<QComboBox>(*other, CCopyLabelInfo::kLabelCombo);
        EXPECT_EQ(combo->count(), 3);
        // The combo starts on the label the opener was editing, index 0.
        EXPECT_EQ(combo->currentIndex(), 0);
        EXPECT_TRUE(Control<QLineEdit>(*other, 1258)->isReadOnly());
        EXPECT_TRUE(Control<QPlainTextEdit>(*other, 1253)->isReadOnly());
        // Changing the combo shows the chosen label's texts at once.
        combo->setCurrentIndex(2);
        EXPECT_EQ(EditText(*other, 1253), "c1");
        GrabAndSave(*other, "files_other_labels");
        Control<QPushButton>(*other, 1)->click();
    });
    Control<QPushButton>(dialog, CLabelInfoDlg::kFetch)->click();
    EXPECT_TRUE(seen);
    for (int k = 0; k < kLabelTextCount; ++k) EXPECT_EQ(EditText(dialog, kEditIds[k]), QString("c%1").arg(k + 1));
}

TEST_F(LabelInfoDlgTest, OtherLabelsOfASingleLabelSheetCascade) {
    // Where the dialog opens on its own, then over an opener at that corner
    // and over one farther away.
    QPoint own;
    {
        CCopyLabelInfo first;
        // An opener far away leaves the dialog at its own position.
        first.SetOpenerCorner(-1000, -1000);
        Open(first);
        own = first.pos();
        first.reject();
    }
    // Clearing the position store makes each dialog open where the first one did, not where the
    // last one was left.
    store = DialogPosStore();
    CCopyLabelInfo far;
    far.SetOpenerCorner(own.x() + 40, own.y());
    Open(far);
    EXPECT_EQ(far.pos(), own);
    far.reject();
    store = DialogPosStore();
    CCopyLabelInfo other;
    // One label but index 4: the combo still lists that one label.
    other.SetLabelInfos(list, 1, 4);
    other.SetOpenerCorner(own.x(), own.y());
    // Category 15 gives the card captions.
    other.SetCategory(15);
    Open(other);
    EXPECT_EQ(Control<QComboBox>(other, CCopyLabelInfo::kLabelCombo)->count(), 1);
    // An opener at the dialog's own corner pushes it 32 pixels right and down.
    EXPECT_EQ(other.pos(), own + QPoint(32, 32));
    EXPECT_EQ(Control<QLabel>(other, 1278)->text().toStdString(), "所属名(&G)");
    Control<QPushButton>(other, 1)->click();
    CLabelInfoData out;
    other.GetTexts(out);
    // The only label's text comes back even though the index was out of range.
    EXPECT_STREQ(out.Text(0).Text(), "a1");
}

// This records each insertion instead of touching a tool engine, so the test can run without one.
class RecordingInsFieldDlg : public CInsFieldDlg {
public:
    struct Insertion {
        label_texts::Corner at;
        std::string text, key;
    };
    std::vector<Insertion> insertions;

protected:
    void InsertUnit(label_texts::Corner at, const std::string& text, const std::string& key) override {
        insertions.push_back({at, text, key});
    }
};

TEST_F(DialogTest, InsertFieldInsertsUntilClosed) {
    CSystemInfoData system;
    system.tel.Assign("03-1234");
    CLabelInfoData label = Texts("t");
    RecordingInsFieldDlg dialog;
    dialog.UseStoredSettings(true, true);
    dialog.SetSources(&system, &label);
    Open(dialog);
    auto* list = Control<QListWidget>(dialog, CInsFieldDlg::kFieldList);
    auto* value = Control<QPlainTextEdit>(dialog, CInsFieldDlg::kValue);
    EXPECT_TRUE(Control<QRadioButton>(dialog, CInsFieldDlg::kLabelSource)->isChecked());
    // The label source lists the label's fields, and row 0 starts selected with its value shown.
    EXPECT_EQ(list->count(), 9);
    EXPECT_EQ(list->currentRow(), 0);
    EXPECT_EQ(list->item(0)->text().toStdString(), "ﾀｲﾄﾙ1");
    EXPECT_EQ(value->toPlainText(), "t1");
    GrabAndSave(dialog, "files_insert_field");
    // Return inserts, the dialog stays.
    list->setFocus();
    // Return reaches the default Insert button, so one unit is inserted and the dialog stays
    // visible.
    QTest::keyClick(list, Qt::Key_Return);
    ASSERT_EQ(dialog.insertions.size(), 1u);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(dialog.insertions[0].key, "-title1");
    EXPECT_EQ(dialog.insertions[0].text, "t1");
    // The system source starts at row 0 again.
    list->setCurrentRow(5);
    QTest::mouseClick(Control<QRadioButton>(dialog, CInsFieldDlg::kSystemSource), Qt::LeftButton);
    EXPECT_EQ(list->count(), 14);
    EXPECT_EQ(list->currentRow(), 0);
    EXPECT_FALSE(Control<QRadioButton>(dialog, CInsFieldDlg::kLabelSource)->isChecked());
    // Row 3 of the system source is the telephone number set above.
    list->setCurrentRow(3);
    EXPECT_EQ(value->toPlainText(), "03-1234");
    Control<QPushButton>(dialog, 1)->click();
    ASSERT_EQ(dialog.insertions.size(), 2u);
    EXPECT_EQ(dialog.Key(), "-tel");
    EXPECT_EQ(dialog.Value(), "03-1234");
    GrabAndSave(dialog, "files_insert_field_system");
    // Escape rejects the dialog and closes it, and no further insertion is made.
    QTest::keyClick(&dialog, Qt::Key_Escape);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
}

}  // namespace label_text_dialogs_test
