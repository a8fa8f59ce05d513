// The star tool's option pane in the running window: every label it shows
// has room for its whole text ("頂点比" beside the corner count), and no
// two of its controls overlap. The grab goes into the build tree to be
// looked at.
#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QTest>
#include <vector>

#include "app/frame/command_ids.h"
#include "app/frame/main_frame.h"
#include "app/tests/app_test_support.h"
#include "palettes/bar/cmd_option_wnd.h"
#include "palettes/bar/cmd_select_wnd.h"
#include "palettes/bar/command_bar.h"
#include "palettes/bar/mode_select.h"
#include "ui/controls/cmd_buttons.h"

#ifndef APP_TEST_OUTPUT_DIR
#define APP_TEST_OUTPUT_DIR "."
#endif

namespace star_option_pane_test {

using namespace app_testing;

constexpr int kStarTool = 1068;

class StarOptionPane : public ShellTest {};

TEST_F(StarOptionPane, EveryLabelHoldsItsWholeText) {
    ASSERT_TRUE(Start());
    ASSERT_TRUE(Frame().RunCommand(cmd::kFileNewLastSheet));
    Frame().resize(900, 700);
    Frame().show();
    QTest::mouseClick(Frame().ModePane()->Button(mode::kShape), Qt::LeftButton);
    ASSERT_EQ(Frame().State().editMode, mode::kShape);
    QTest::mouseClick(Frame().CommandBar()->SelectPane()->Button(kStarTool), Qt::LeftButton);
    CCmdOptionWnd& pane = *Frame().CommandBar()->OptionPane();
    ASSERT_TRUE(pane.Control(1309)->isVisible());
    Render();
    int labels = 0;
    std::vector<QWidget*> shown;
    for (QWidget* control : pane.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (!control->isVisible()) continue;
        shown.push_back(control);
        auto* label = qobject_cast<QLabel*>(control);
        if (!label || label->text().isEmpty()) continue;
        ++labels;
        SCOPED_TRACE(label->text().toStdString());
        const QFontMetrics metrics(label->font());
        EXPECT_LE(metrics.horizontalAdvance(label->text()), label->contentsRect().width());
        EXPECT_LE(label->geometry().right(), pane.width());
    }
    EXPECT_GE(labels, 4);  // 条件, 角数, 角, 頂点比, %
    for (std::size_t a = 0; a < shown.size(); ++a)
        for (std::size_t b = a + 1; b < shown.size(); ++b)
            EXPECT_FALSE(shown[a]->geometry().intersects(shown[b]->geometry()))
                << shown[a]->objectName().toStdString() << " " << shown[b]->objectName().toStdString();
    const QImage grab = pane.grab().toImage();
    EXPECT_TRUE(grab.scaled(grab.size() * 3).save(QString(APP_TEST_OUTPUT_DIR) + "/star_option_pane.png"));
}

}  // namespace star_option_pane_test
