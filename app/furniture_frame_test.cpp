// A user-level look at the furniture: the running main window with a sheet
// open, wired to the owner-drawn menu bar, the tool bar, the status bar, the
// rulers and the sheet miniature the way the frame is meant to host them,
// grabbed in each editing mode into APP_TEST_OUTPUT_DIR/furniture/.
#include <gtest/gtest.h>

#include <QDockWidget>
#include <QMenu>
#include <QStatusBar>
#include <QTest>
#include <QToolBar>

#include "app/app_test_support.h"
#include "app/command_ids.h"
#include "app/furniture_test_support.h"
#include "app/label_form_wnd.h"
#include "app/main_frame.h"
#include "app/menu_bar.h"
#include "app/rulers.h"
#include "app/status_bar.h"
#include "app/tool_bar.h"
#include "document/label_sheet_model.h"
#include "engine/layers/tree/fbitmap_root.h"

namespace furniture_frame_test {

class FurnishedWindow : public app_testing::ShellTest {};

TEST_F(FurnishedWindow, GrabsOfEveryEditingModeWithASheetOpen) {
    ASSERT_TRUE(Start());
    CMainFrame& frame = Frame();
    ASSERT_TRUE(frame.RunCommand(cmd::kFileNewLastSheet));
    frame.resize(1100, 760);

    // The menu bar takes over the frame's menus.
    auto* menuBar = new CMenuDlgBar;
    for (QAction* action : frame.menuBar()->actions()) {
        if (QMenu* menu = action->menu()) menu->setParent(menuBar, menu->windowFlags());
        menuBar->addAction(action);
    }
    frame.setMenuBar(menuBar);

    auto* toolStrip = new QToolBar;
    toolStrip->setMovable(false);
    auto* toolBar = new CSubToolBar;
    toolBar->setMinimumWidth(800);
    toolStrip->addWidget(toolBar);
    frame.addToolBarBreak();
    frame.addToolBar(Qt::TopToolBarArea, toolStrip);
    toolBar->Pane().host.enabled = [&frame](int id) {
        return toolbar::ButtonCommand(id) == 0 || frame.IsCommandEnabled(toolbar::ButtonCommand(id));
    };

    auto* rulerTop = new QToolBar;
    auto* gaugeH = new CGaugeH;
    gaugeH->setMinimumWidth(900);
    rulerTop->addWidget(gaugeH);
    frame.addToolBarBreak();
    frame.addToolBar(Qt::TopToolBarArea, rulerTop);
    auto* rulerLeft = new QToolBar;
    auto* gaugeV = new CGaugeV;
    gaugeV->setMinimumHeight(400);
    rulerLeft->addWidget(gaugeV);
    frame.addToolBar(Qt::LeftToolBarArea, rulerLeft);

    frame.statusBar()->hide();
    auto* bottom = new QToolBar;
    auto* status = new CMyStatusBar;
    status->setMinimumWidth(1000);
    bottom->addWidget(status);
    frame.addToolBar(Qt::BottomToolBarArea, bottom);
    // The layer switches: the frame applies them to every label.
    status->onLayerButtons = [&frame](const std::array<bool, 4>& visible) {
        frame.State().layerButtons = visible;
        frame.SyncLayerVisibility();
    };
    status->SetPane(0, "x 120  y 45", 138);
    status->SetPane(1, "R 255 G 0 B 0", 138);

    auto* dock = new QDockWidget;
    auto* miniature = new CLabelFormWnd;
    miniature->setFixedSize(185, 215);
    miniature->host.selectLabel = [&frame](int index) { frame.SelectLabel(index); };
    dock->setWidget(miniature);
    frame.addDockWidget(Qt::RightDockWidgetArea, dock);
    miniature->BuildLabels();
    ASSERT_GT(miniature->LabelButtonCount(), 0);

    frame.show();
    for (int mode : {mode::kBackground, mode::kFrame, mode::kShape, mode::kText, mode::kStartScreen}) {
        frame.SetEditMode(mode);
        toolBar->SetMode(mode);
        toolBar->OnUpdateCmdUI();
        const int unit = mode == mode::kBackground || mode == mode::kFrame ? 0 : 1;
        gaugeH->SetScale(unit, -20, 0.5f, 180);
        gaugeV->SetScale(unit, -20, 0.5f, 180);
        Render();
        const QImage grab = furniture_testing::SaveGrab(frame, QString("main_window_%1").arg(mode));
        EXPECT_FALSE(grab.isNull());
        EXPECT_EQ(toolBar->Pane().Button(1608)->isVisible(), mode != mode::kStartScreen);
    }
    // The shape switch hides the shape layer of every label, and shows it again.
    CLabelFormData* sheet = frame.LabelSheet();
    ASSERT_GT(sheet->LabelCount(), 1);
    QTest::mouseClick(status->LayerButton(2), Qt::LeftButton, {}, {10, 10});
    for (int i = 0; i < sheet->LabelCount(); ++i) {
        VQ::FBitmapRoot* tree = sheet->GetLabel(i)->tree;
        ASSERT_TRUE(tree);
        EXPECT_FALSE(tree->GetChild(2)->visible) << i;
        EXPECT_TRUE(tree->GetChild(1)->visible) << i;
    }
    QTest::mouseClick(status->LayerButton(2), Qt::LeftButton, {}, {10, 10});
    for (int i = 0; i < sheet->LabelCount(); ++i) EXPECT_TRUE(sheet->GetLabel(i)->tree->GetChild(2)->visible);

    // The frame's own menus sit on the owner-drawn bar.
    EXPECT_GT(menuBar->Layout().Items().size(), 0u);
}

}  // namespace furniture_frame_test
