// The status bar's information panes show their whole values: each pane is
// at least as wide as its text in the pane's font.
#include <QLabel>
#include <QTest>

#include "app/tests/app_test_support.h"
#include "app/frame/command_ids.h"
#include "app/frame/label_maker_view.h"
#include "app/frame/main_frame.h"
#include "app/furniture/status_bar.h"

#ifndef APP_TEST_OUTPUT_DIR
#define APP_TEST_OUTPUT_DIR "."
#endif

namespace status_values_test {

using namespace app_testing;

class StatusValues : public ShellTest {};

TEST_F(StatusValues, EveryPaneHoldsItsWholeText) {
    ASSERT_TRUE(Start());
    CMainFrame& frame = Frame();
    ASSERT_TRUE(frame.RunCommand(cmd::kFileNewLastSheet));
    frame.resize(1400, 800);
    frame.show();
    CMyStatusBar* status = frame.StatusBar();
    int modeIndex = 0;
    for (int mode : {mode::kBackground, mode::kShape}) {
        frame.SetEditMode(mode);
        Render();
        QWidget* view = frame.View();
        // A drag over the label: the tools report the points and distances.
        const QPoint from = view->rect().center() - QPoint(60, 40), to = view->rect().center() + QPoint(50, 30);
        QTest::mouseMove(view, from);
        QTest::mousePress(view, Qt::LeftButton, {}, from);
        QTest::mouseMove(view, to);
        int shown = 0;
        for (int i = 0; i < 4; ++i) {
            QLabel* pane = status->Pane(i);
            if (pane->text().isEmpty() || !pane->isVisible()) continue;
            ++shown;
            const int needed = pane->fontMetrics().horizontalAdvance(pane->text());
            EXPECT_GE(pane->width(), needed) << mode << " pane " << i << ": " << pane->text().toStdString();
        }
        EXPECT_GE(shown, 1) << mode;
        status->grab().save(QString(APP_TEST_OUTPUT_DIR) + QString("/status_values_%1.png").arg(modeIndex++));
        QTest::mouseRelease(view, Qt::LeftButton, {}, to);
    }
}

}  // namespace status_values_test
