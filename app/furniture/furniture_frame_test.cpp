// A user-level look at the furniture: the running main window with a sheet
// open, wired to the owner-drawn menu bar, the tool bar, the status bar, the
// rulers and the sheet miniature the way the frame is meant to host them,
// grabbed in each editing mode into APP_TEST_OUTPUT_DIR/furniture/.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QDialog>
#include <QDockWidget>
#include <QTimer>
#include <QScrollBar>
#include <QMenu>
#include <QStatusBar>
#include <QTest>
#include <QToolBar>

#include "app/tests/app_test_support.h"
#include "app/frame/command_ids.h"
#include "ui/controls/furniture_hooks.h"
#include "app/frame/label_maker_view.h"
#include "app/tests/furniture_test_support.h"
#include "app/furniture/label_form_wnd.h"
#include "app/frame/main_frame.h"
#include "app/furniture/menu_bar.h"
#include "app/furniture/rulers.h"
#include "app/furniture/start_panel.h"
#include "app/furniture/about_dialog.h"
#include "app/furniture/app_setup_dialog.h"
#include "app/frame/label_maker_app.h"
#include "app/furniture/splash.h"
#include "ui/controls/custom_slider.h"
#include "ui/qt_text.h"
#include "engine/vector/fstroke_drafter.h"
#include "engine/vector/fstroke_attr_string.h"
#include "app/furniture/status_bar.h"
#include "app/furniture/tool_bar.h"
#include "palettes/bar/command_bar.h"
#include "document/label_sheet_model.h"
#include "engine/layers/tree/fbitmap_root.h"

namespace furniture_frame_test {

class FurnishedWindow : public app_testing::ShellTest {};

TEST_F(FurnishedWindow, GrabsOfEveryEditingModeWithASheetOpen) {
    ASSERT_TRUE(Start());
    CMainFrame& frame = Frame();
    ASSERT_TRUE(frame.RunCommand(cmd::kFileNewLastSheet));
    frame.resize(1100, 760);

    // The frame's own bars are the owner-drawn ones.
    CMenuDlgBar* menuBar = frame.MenuBar();
    ASSERT_NE(menuBar, nullptr);
    EXPECT_EQ(frame.menuBar(), menuBar);
    CMyStatusBar* status = frame.StatusBar();
    ASSERT_NE(status, nullptr);

    CSubToolBar* toolBar = frame.ToolBar();
    ASSERT_NE(toolBar, nullptr);

    ASSERT_TRUE(frame.RunCommand(cmd::kViewRulers));
    CGaugeH* gaugeH = frame.RulerH();
    CGaugeV* gaugeV = frame.RulerV();
    ASSERT_NE(gaugeH, nullptr);
    ASSERT_NE(gaugeV, nullptr);

    CLabelFormWnd* miniature = frame.Miniature();
    ASSERT_NE(miniature, nullptr);
    ASSERT_GT(miniature->LabelButtonCount(), 0);

    frame.show();
    for (int mode : {mode::kBackground, mode::kFrame, mode::kShape, mode::kText, mode::kStartScreen}) {
        frame.SetEditMode(mode);
        frame.UpdateCommandUi();
        Render();
        const int unit = mode == mode::kBackground || mode == mode::kFrame ? 0 : 1;
        EXPECT_EQ(gaugeH->isVisible(), mode != mode::kStartScreen);
        EXPECT_EQ(gaugeV->isVisible(), mode != mode::kStartScreen);
        if (mode != mode::kStartScreen) {
            EXPECT_EQ(gaugeH->Meter().Params().unit, unit);
        }
        const QImage grab = furniture_testing::SaveGrab(frame, QString("main_window_%1").arg(mode));
        EXPECT_FALSE(grab.isNull());
        EXPECT_EQ(toolBar->isVisible(), mode != mode::kStartScreen);
        if (mode != mode::kStartScreen) {
            EXPECT_TRUE(toolBar->Pane().Button(1608)->isVisible());
        }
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

    EXPECT_TRUE(status->isVisible());
    EXPECT_GT(status->width(), 900);

    // The frame's own menus sit on the owner-drawn bar; a click on an item
    // opens its popup and a click in the popup runs the frame's command.
    frame.SetEditMode(mode::kBackground);
    const auto& items = menuBar->Layout().Items();
    ASSERT_EQ(items.size(), 7u);
    QTest::mouseClick(menuBar, Qt::LeftButton, {}, items[2].rect.center());
    auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(popup, nullptr);
    furniture_testing::SaveGrab(frame, "main_window_menu_open");
    QAction* layer1 = frame.Action(cmd::kViewLayer1);
    ASSERT_TRUE(layer1 && layer1->isEnabled());
    QTest::mouseClick(popup, Qt::LeftButton, {}, popup->actionGeometry(layer1).center());
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    EXPECT_FALSE(sheet->GetLabel(0)->tree->GetChild(1)->visible);
    // The status bar's switch follows the menu command, and brings it back.
    EXPECT_FALSE(status->LayerButton(1)->isChecked());
    QTest::mouseClick(status->LayerButton(1), Qt::LeftButton, {}, {10, 10});
    EXPECT_TRUE(sheet->GetLabel(0)->tree->GetChild(1)->visible);
    EXPECT_TRUE(frame.State().layerButtons[1]);
}

TEST_F(FurnishedWindow, StatusBarShowsPromptsProgressAndPanes) {
    ASSERT_TRUE(Start());
    CMainFrame& frame = Frame();
    ASSERT_TRUE(frame.RunCommand(cmd::kFileNewLastSheet));
    frame.resize(900, 600);
    frame.show();
    CMyStatusBar* status = frame.StatusBar();
    frame.SetProgress(0, 0);
    EXPECT_TRUE(status->ProgressShown());
    frame.SetProgress(100, 40);
    furniture_testing::SaveGrab(frame, "main_window_progress");
    frame.SetProgress(-1, 0);
    EXPECT_FALSE(status->ProgressShown());
    // Panes show while no prompt is up.
    frame.UpdateStatusTexts();
    EXPECT_TRUE(status->Prompt().isEmpty());
    // Hiding every layer by the switches, then a new sheet shows them all.
    for (int i = 0; i < 4; ++i) QTest::mouseClick(status->LayerButton(i), Qt::LeftButton, {}, {10, 10});
    EXPECT_EQ(frame.State().layerButtons, (std::array<bool, 4>{false, false, false, false}));
    frame.ShowAllLayers();
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(status->LayerButton(i)->isChecked()) << i;
}

TEST_F(FurnishedWindow, ZoomListAndToolButtonsDriveTheView) {
    ASSERT_TRUE(Start());
    CMainFrame& frame = Frame();
    ASSERT_TRUE(frame.RunCommand(cmd::kFileNewLastSheet));
    frame.resize(1000, 700);
    frame.show();
    frame.SetEditMode(mode::kBackground);
    frame.Relayout();
    Render();
    CToolBarWnd& pane = frame.ToolBar()->Pane();
    QComboBox* zoom = pane.ZoomBox();
    ASSERT_TRUE(zoom->isVisible());
    EXPECT_TRUE(frame.View()->Layout().zoomToFit);
    // Choosing 200% in the list zooms the view to 2.
    zoom->setCurrentIndex(3);
    emit zoom->activated(3);
    EXPECT_FALSE(frame.View()->Layout().zoomToFit);
    EXPECT_FLOAT_EQ(frame.View()->Layout().zoom, 2.0f);
    // Zoom in from the menu steps the list on; the toggle goes to fit and back.
    ASSERT_TRUE(frame.RunCommand(cmd::kViewZoomIn));
    EXPECT_FLOAT_EQ(frame.View()->Layout().zoom, 4.0f);
    EXPECT_EQ(zoom->currentIndex(), 2);
    ASSERT_TRUE(frame.RunCommand(cmd::kZoomToggle));
    EXPECT_TRUE(frame.View()->Layout().zoomToFit);
    EXPECT_EQ(zoom->currentIndex(), 9);
    ASSERT_TRUE(frame.RunCommand(cmd::kZoomToggle));
    EXPECT_FLOAT_EQ(frame.View()->Layout().zoom, 4.0f);
    // After the list the keys go back to the view.
    zoom->setFocus();
    emit zoom->activated(3);
    EXPECT_EQ(frame.focusWidget(), frame.View());
    ASSERT_TRUE(frame.RunCommand(cmd::kViewZoomIn));
    Render();
    furniture_testing::SaveGrab(frame, "main_window_zoom_400");
    // Whole-sheet display takes the zoom list away.
    ASSERT_TRUE(frame.RunCommand(cmd::kViewWholeSheet));
    EXPECT_FALSE(zoom->isEnabled());
    ASSERT_TRUE(frame.RunCommand(cmd::kViewWholeSheet));
    EXPECT_TRUE(zoom->isEnabled());
    // The undo button runs the frame's command: enabled only with a step.
    frame.UpdateCommandUi();
    EXPECT_FALSE(pane.Button(1611)->isEnabled());
}

TEST_F(FurnishedWindow, RulersFollowThePointerAndTheScroll) {
    ASSERT_TRUE(Start());
    CMainFrame& frame = Frame();
    ASSERT_TRUE(frame.RunCommand(cmd::kFileNewLastSheet));
    frame.resize(1000, 700);
    frame.show();
    frame.SetEditMode(mode::kBackground);
    frame.Relayout();
    EXPECT_FALSE(frame.RulerH()->isVisible());
    ASSERT_TRUE(frame.RunCommand(cmd::kViewRulers));
    EXPECT_TRUE(frame.IsCommandChecked(cmd::kViewRulers));
    Render();
    CGaugeH* h = frame.RulerH();
    CGaugeV* v = frame.RulerV();
    ASSERT_TRUE(h->isVisible() && v->isVisible());
    // The scales count from the label pixel under their first pixel.
    QWidget* port = frame.View()->viewport();
    const auto labelX = [&](int meterX) {
        float x = static_cast<float>(port->mapFromGlobal(h->Meter().mapToGlobal(QPoint(meterX, 0))).x()), y = 0;
        frame.View()->ClientToLabel(x, y);
        return x;
    };
    EXPECT_FLOAT_EQ(h->Meter().Params().origin, labelX(0));
    EXPECT_FLOAT_EQ(h->Meter().Params().zoom, static_cast<float>(frame.CacheView().GetZoom()));
    EXPECT_EQ(h->Meter().Params().resolution, 180);
    // A pointer move over the view moves both markers under the pointer.
    QPoint pointer = port->mapToGlobal(QPoint(200, 150));
    furniture::SetCursorPosHook([&pointer] { return pointer; });
    furniture_testing::Hover(port, QPoint(200, 150));
    EXPECT_EQ(h->Meter().Marker()->x(), h->Meter().mapFromGlobal(pointer).x());
    EXPECT_EQ(v->Meter().Marker()->y(), v->Meter().mapFromGlobal(pointer).y());
    pointer = port->mapToGlobal(QPoint(320, 40));
    furniture_testing::Hover(port, QPoint(320, 40));
    EXPECT_EQ(h->Meter().Marker()->x(), h->Meter().mapFromGlobal(pointer).x());
    furniture::SetCursorPosHook(nullptr);
    // Zoomed and scrolled, the scale moves with the picture; millimetres
    // outside the raster modes.
    frame.SetEditMode(mode::kShape);
    frame.View()->SetZoom(2.0f);
    const float before = h->Meter().Params().origin;
    frame.View()->horizontalScrollBar()->setValue(frame.View()->horizontalScrollBar()->value() + 100);
    EXPECT_NEAR(h->Meter().Params().origin - before, 50.0f, 0.5f);
    EXPECT_EQ(h->Meter().Params().unit, 1);
    EXPECT_FLOAT_EQ(h->Meter().Params().origin, labelX(0));
    Render();
    furniture_testing::SaveGrab(frame, "main_window_rulers");
    // Whole-sheet display and the preview take the rulers away.
    ASSERT_TRUE(frame.RunCommand(cmd::kViewWholeSheet));
    EXPECT_FALSE(h->isVisible());
    ASSERT_TRUE(frame.RunCommand(cmd::kViewWholeSheet));
    EXPECT_TRUE(h->isVisible());
    ASSERT_TRUE(frame.RunCommand(cmd::kViewRulers));
    EXPECT_FALSE(h->isVisible());
}

TEST_F(FurnishedWindow, StartPanelOnTheStartScreenRunsItsCommands) {
    ASSERT_TRUE(Start());
    CMainFrame& frame = Frame();
    frame.resize(1000, 700);
    frame.show();
    ASSERT_EQ(frame.State().editMode, mode::kStartScreen);
    QCoreApplication::processEvents();
    CStartUpDlg* panel = frame.StartPanel();
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->isVisible());
    // Centred in the view.
    const QPoint centre = panel->mapTo(frame.View(), panel->rect().center());
    EXPECT_NEAR(centre.x(), frame.View()->width() / 2, 2);
    EXPECT_NEAR(centre.y(), frame.View()->height() / 2, 2);
    EXPECT_FALSE(panel->Button(4)->isEnabled());  // no last document yet
    EXPECT_FALSE(frame.MiniatureVisible());
    furniture_testing::SaveGrab(frame, "main_window_start_panel");
    // Keys released in the view walk the buttons.
    QTest::keyRelease(frame.View(), Qt::Key_Right);
    EXPECT_EQ(panel->Current(), 0);
    QTest::keyRelease(frame.View(), Qt::Key_Right);
    EXPECT_EQ(panel->Current(), startpanel::Neighbour(0, Qt::Key_Right, false));
    EXPECT_NE(panel->Current(), 0);
    // The second button starts a document on the last sheet; the panel goes.
    QTest::mouseClick(panel->Button(1), Qt::LeftButton, {}, QPoint(10, 10));
    QTRY_VERIFY(frame.StartPanel() == nullptr);
    EXPECT_EQ(frame.State().editMode, mode::kBackground);
    EXPECT_TRUE(frame.MiniatureVisible());
}

TEST_F(FurnishedWindow, MiniatureSelectsLabelsAndFollowsTheFrame) {
    ASSERT_TRUE(Start());
    CMainFrame& frame = Frame();
    ASSERT_TRUE(frame.RunCommand(cmd::kFileNewLastSheet));
    frame.resize(1100, 760);
    frame.show();
    frame.SetEditMode(mode::kBackground);
    CLabelFormWnd* miniature = frame.Miniature();
    ASSERT_GT(miniature->LabelButtonCount(), 1);
    EXPECT_TRUE(miniature->LabelButton(0)->IsSelected());
    // The miniature is the command bar's label-sheet pane, in the tool
    // column left of the view.
    EXPECT_EQ(miniature->parentWidget(), frame.CommandBar());
    EXPECT_EQ(miniature->geometry(), QRect(0, CCommandBar::kLabelSheetTop, CCommandBar::kWidth, CCommandBar::kLabelSheetHeight));
    EXPECT_LT(frame.CommandBar()->mapTo(&frame, QPoint(CCommandBar::kWidth, 0)).x(),
              frame.View()->mapTo(&frame, QPoint(0, 0)).x());
    // A click on the second label makes it the frame's current label.
    QTest::mouseClick(miniature->LabelButton(1), Qt::LeftButton, {}, miniature->LabelButton(1)->rect().center());
    QTRY_COMPARE(frame.CurrentLabelIndex(), 1);
    EXPECT_EQ(frame.CacheView().Root(), frame.LabelSheet()->GetLabel(1)->tree);
    // The menu's previous-label command goes through the miniature.
    ASSERT_TRUE(frame.RunCommand(cmd::kPreviousLabel));
    QTRY_COMPARE(frame.CurrentLabelIndex(), 0);
    EXPECT_TRUE(miniature->LabelButton(0)->IsSelected());
    EXPECT_FALSE(miniature->LabelButton(1)->IsSelected());
    Render();
    furniture_testing::SaveGrab(frame, "main_window_miniature");
}

TEST_F(FurnishedWindow, NoSplashOffscreenAboutBoxAndSettingsDialog) {
    ASSERT_TRUE(Start());
    CMainFrame& frame = Frame();
    frame.show();
    EXPECT_EQ(CSplashWnd::Current(), nullptr);
    // The about box opens the home page of the setting from its link area.
    app->HomePage = "https://example.org/home";
    QUrl opened;
    bool ran = false;
    frame.OnAppAbout([&](CAboutDlg& about) {
        ran = true;
        about.openUrl = [&opened](const QUrl& url) {
            opened = url;
            return true;
        };
        about.show();
        QTest::mouseClick(&about, Qt::LeftButton, {}, QPoint(110, 270));
        furniture_testing::SaveGrab(about, "main_window_about");
    });
    EXPECT_TRUE(ran);
    EXPECT_EQ(opened, QUrl("https://example.org/home"));
    EXPECT_TRUE(frame.IsCommandEnabled(cmd::kAppAbout));

    // The settings: the application's values in, the chosen ones back out.
    app->DisplayHighDither = true;
    app->UndoMax = 32 * 1024;
    const std::string material = Sys(Root() / "material");
    const std::string documents = Sys(Root() / "mydocs");
    EXPECT_FALSE(frame.OnEnvironmentSettings([](CAppSetupDlg& dialog) {
        dialog.Option(0)->setChecked(false);
        return false;  // cancelled: nothing changes
    }));
    EXPECT_TRUE(app->DisplayHighDither);
    ASSERT_TRUE(frame.OnEnvironmentSettings([&](CAppSetupDlg& dialog) {
        EXPECT_TRUE(dialog.Option(0)->isChecked());
        EXPECT_EQ(appsetup::KbFromPosition(dialog.Slider()->value[0]), 32 * 1024);
        dialog.Option(0)->setChecked(false);
        dialog.MaterialEdit()->setText(UiText(material));
        dialog.DocumentEdit()->setText(UiText(documents));
        dialog.show();
        furniture_testing::SaveGrab(dialog, "main_window_settings");
        dialog.accept();
        return true;
    }));
    EXPECT_FALSE(app->DisplayHighDither);
    EXPECT_EQ(app->CD1LoadPath, material + "\\");
    EXPECT_EQ(app->MaterialTemplateFolder, material + "\\Template\\");
    EXPECT_EQ(app->DocLoadSavePath, documents + "\\");
    EXPECT_EQ(app->DocSaveFolder, documents + "\\");
    EXPECT_EQ(app->UndoMax, 32 * 1024);
    // Not while the whole sheet is shown.
    ASSERT_TRUE(frame.RunCommand(cmd::kFileNewLastSheet));
    ASSERT_TRUE(frame.RunCommand(cmd::kViewWholeSheet));
    EXPECT_FALSE(frame.IsCommandEnabled(cmd::kAppSetup));
}

TEST_F(FurnishedWindow, PathTextDialogsRunFromTheEngineHost) {
    ASSERT_TRUE(Start());
    CMainFrame& frame = Frame();
    // Nothing to edit: no dialog.
    EXPECT_FALSE(frame.RunNewPathTextDialog(0));
    VQ::FStroke::PathTextEdit noSummary;
    EXPECT_FALSE(frame.RunPathTextDialog(&noSummary, 0));
    EXPECT_FALSE(frame.RunPathTextDialog(nullptr, 0));
    // A new text: the tool dialog opens modally; cancelled, the list stays.
    VQ::Array<VQ::FStroke::AttrString*> texts;
    QWidget* shown = nullptr;
    QObject scope;  // drops the check when no dialog runs it
    QTimer::singleShot(0, &scope, [&shown] {
        shown = QApplication::activeModalWidget();
        if (auto* dialog = qobject_cast<QDialog*>(shown)) dialog->reject();
    });
    EXPECT_FALSE(frame.RunNewPathTextDialog(reinterpret_cast<std::intptr_t>(&texts)));
    EXPECT_NE(shown, nullptr);
    EXPECT_EQ(texts.Count(), 0);
}

TEST_F(FurnishedWindow, LongIdleCompactsOnlyAnIdleDocument) {
    ASSERT_TRUE(Start());
    ASSERT_TRUE(Frame().RunCommand(cmd::kFileNewLastSheet));
    EXPECT_TRUE(app->OnIdle(999));
    EXPECT_FALSE(app->OnIdle(1000));  // compacts, then idling ends
    Frame().Document().busy = 1;
    EXPECT_FALSE(app->OnIdle(1000));
    Frame().Document().busy = 0;
}

TEST_F(FurnishedWindow, ExitCommandClosesTheFrame) {
    ASSERT_TRUE(Start());
    CMainFrame& frame = Frame();
    frame.show();
    ASSERT_TRUE(frame.isVisible());
    EXPECT_TRUE(frame.RunCommand(cmd::kAppExit));
    EXPECT_FALSE(frame.isVisible());
}

}  // namespace furniture_frame_test
