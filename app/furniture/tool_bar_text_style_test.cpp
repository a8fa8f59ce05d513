// The tool bar's bold, italic, alignment and size controls on the running
// frame: each changes the selected text units of the text layer as one undo
// step of the label, and the buttons show what the selection carries.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QTest>

#include <filesystem>

#include "app/tests/app_test_support.h"
#include "app/frame/command_ids.h"
#include "app/frame/label_maker_view.h"
#include "app/frame/main_frame.h"
#include "app/furniture/tool_bar.h"
#include "ui/controls/tool_button.h"
#include "generators/selected_text_style.h"
#include "document/label_sheet_model.h"
#include "engine/layers/tree/fbitmap_root.h"
#include "engine/tools/aid_path.h"
#include "engine/tools/drafter.h"
#include "engine/vector/attribute_summary.h"
#include "engine/vector/edit_actions.h"
#include "engine/vector/fstroke_basis.h"

namespace tool_bar_text_style_test {

class TextToolBar : public app_testing::ShellTest {
protected:
    // A text unit, selected alone, in the text layer of the current label.
    void StartInTextLayer() {
        ASSERT_TRUE(Start());
        ASSERT_TRUE(Frame().RunCommand(cmd::kFileNewLastSheet));
        Frame().SetEditMode(mode::kText);
        Frame().ApplyEditMode();
        label = Frame().CurrentLabelRecord();
        ASSERT_TRUE(label && label->tree);
    }
    void StartWithSelectedText() {
        StartInTextLayer();
        const VQ::TmpPoint<float> at(label->tree->width / 2.0f, label->tree->height / 2.0f);
        Frame().Pinsel().RunAid(
            new VQ::AidPathNewString(label, new VQ::FStroke::AidNewString(label, at, "AB", nullptr, nullptr)), 0);
        ASSERT_TRUE(selected_text::ReadSelectedTextStyle(Frame().Pinsel()));
        Frame().UpdateCommandUi();
    }
    CToolBarWnd& Pane() { return Frame().ToolBar()->Pane(); }
    selected_text::SelectedTextStyle Style() { return selected_text::ReadSelectedTextStyle(Frame().Pinsel()).value(); }

    CLabelBitmap* label = nullptr;
};

TEST_F(TextToolBar, BoldItalicAlignmentAndSizeAreEachOneUndoStep) {
    StartWithSelectedText();
    Frame().show();
    CToolButton* bold = Pane().Button(1636);
    CToolButton* italic = Pane().Button(1637);
    ASSERT_TRUE(bold->isVisible() && bold->isEnabled());
    EXPECT_FALSE(bold->GetCheck());
    const int steps = label->undo.UndoCount();

    QTest::mouseClick(bold, Qt::LeftButton);
    EXPECT_TRUE(Style().bold);
    EXPECT_TRUE(bold->GetCheck());
    EXPECT_EQ(label->undo.UndoCount(), steps + 1);
    QTest::mouseClick(italic, Qt::LeftButton);
    EXPECT_TRUE(Style().italic);
    EXPECT_TRUE(Style().bold);  // only its own bit changed
    EXPECT_EQ(label->undo.UndoCount(), steps + 2);
    const std::filesystem::path out = std::filesystem::path(APP_TEST_OUTPUT_DIR) / "filter_help";
    std::filesystem::create_directories(out);
    ASSERT_TRUE(Pane().grab().save(QString::fromStdString((out / "text_tool_bar_bold_italic.png").string())));

    // The size box in points; the units get engine pixels (x 2.5).
    QLineEdit* size = Pane().FontSizeBox()->lineEdit();
    size->setFocus();
    size->selectAll();
    QTest::keyClicks(size, "24");
    ASSERT_TRUE(Style().sizePixels.has_value());
    EXPECT_DOUBLE_EQ(*Style().sizePixels, 60.0);
    const int afterSize = label->undo.UndoCount();
    EXPECT_GT(afterSize, steps + 2);

    ASSERT_TRUE(Pane().host.setAlignment(true, 2));
    EXPECT_EQ(label->undo.UndoCount(), afterSize + 1);
    std::unique_ptr<VQ::FStroke::AttributeSummary> summary(Frame().Pinsel().drafter->layer->GetActiveAttributes());
    ASSERT_TRUE(summary);
    EXPECT_EQ(summary->horizontalAlign, 2);
    EXPECT_FALSE(Pane().host.setAlignment(false, 3));  // no fourth vertical value

    // Undo takes the steps back one by one; the buttons follow the selection.
    ASSERT_TRUE(Frame().RunCommand(cmd::kEditUndo));  // alignment
    while (label->undo.UndoCount() > steps + 1) ASSERT_TRUE(Frame().RunCommand(cmd::kEditUndo));
    EXPECT_TRUE(Style().bold);
    EXPECT_FALSE(Style().italic);
    size->clearFocus();
    Frame().UpdateCommandUi();
    EXPECT_TRUE(bold->GetCheck());
    EXPECT_FALSE(italic->GetCheck());
    EXPECT_EQ(size->text().toStdString(), "12");
    ASSERT_TRUE(Frame().RunCommand(cmd::kEditUndo));
    EXPECT_FALSE(Style().bold);
    Frame().UpdateCommandUi();
    EXPECT_FALSE(bold->GetCheck());
}

TEST_F(TextToolBar, WithoutTextNothingChanges) {
    StartInTextLayer();
    const int steps = label->undo.UndoCount();
    EXPECT_FALSE(selected_text::ReadSelectedTextStyle(Frame().Pinsel()));
    EXPECT_FALSE(Pane().host.toggleStyle(1636));
    EXPECT_FALSE(Pane().host.setFontSize(50.0));
    EXPECT_EQ(label->undo.UndoCount(), steps);
}

}  // namespace tool_bar_text_style_test
