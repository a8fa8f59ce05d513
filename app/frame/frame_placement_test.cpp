// The main window comes back where the user left it: its frame (title bar
// and borders included) at the same place and size at every start, inside
// the screen's available area, and the first start fills that area. Offscreen
// the arithmetic and the window; under a real X server with a window manager
// (when the machine has one) five start-quit rounds of the program.
#include <QProcess>
#include <QScreen>
#include <QTest>
#include <QWindow>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "app/tests/app_test_support.h"
#include "app/tests/x_server_support.h"
#include "app/frame/main_frame.h"
#include "app/frame/main_frame_state.h"

namespace frame_placement_test {

using namespace app_testing;

// ---- the arithmetic ---------------------------------------------------------------

TEST(FramePlacementArithmetic, TheStoredFrameComesBackInsideTheWorkArea) {
    MainFrameState state;
    struct Case {
        const char* what;
        FrameRect stored;
        FrameRect placed;
    };
    const int W = 1280, H = 760;
    const Case cases[] = {
        {"where it was left", {100, 80, 700, 500}, {100, 80, 700, 500}},
        {"touching the far corner", {580, 260, 700, 500}, {580, 260, 700, 500}},
        {"title bar above the screen", {100, -20, 700, 500}, {100, 0, 700, 500}},
        {"past the right edge", {900, 80, 700, 500}, {580, 80, 700, 500}},
        {"left of the screen", {-300, 80, 700, 500}, {0, 80, 700, 500}},
        {"within the slack, shrunk to the area", {20, 10, 1290, 770}, {0, 0, 1280, 760}},
        {"too large: the whole area", {20, 10, 1400, 500}, {0, 0, 1280, 760}},
        {"beyond the screen: the whole area", {1300, 80, 700, 500}, {0, 0, 1280, 760}},
    };
    for (const Case& c : cases) {
        const auto record = state.MakeRecord(c.stored, kShowNormal, false);
        const FrameRect r = KeepFrameInArea(PlaceFrameWindow(W, H, record.data(), kFrameRecordBytes), W, H);
        EXPECT_EQ(r.left, c.placed.left) << c.what;
        EXPECT_EQ(r.top, c.placed.top) << c.what;
        EXPECT_EQ(r.width, c.placed.width) << c.what;
        EXPECT_EQ(r.height, c.placed.height) << c.what;
    }
    // The first start: the whole work area.
    const FrameRect first = KeepFrameInArea(PlaceFrameWindow(W, H, nullptr, 0), W, H);
    EXPECT_EQ(first.left, 0);
    EXPECT_EQ(first.top, 0);
    EXPECT_EQ(first.width, W);
    EXPECT_EQ(first.height, H);
}

// ---- the window -------------------------------------------------------------------

class FramePlacement : public ShellTest {
protected:
    // The user leaves the frame at the rectangle and quits the program the
    // way its close box does.
    void LeaveAndQuit(const QRect& frame) {
        Frame().showNormal();
        const QMargins decoration = Frame().windowHandle() ? Frame().windowHandle()->frameMargins() : QMargins();
        Frame().resize(frame.size().shrunkBy(decoration));
        Frame().move(frame.topLeft());
        QTRY_COMPARE_WITH_TIMEOUT(Frame().frameGeometry(), frame, 20000);
        EXPECT_TRUE(Frame().close());
        Stop();
    }
    // Five start-quit rounds leave the frame where it was put.
    void FiveRounds() {
        ASSERT_TRUE(Start());
        ASSERT_NE(Frame().screen(), nullptr);
        const QRect area = Frame().screen()->availableGeometry();
        // The first start fills the work area, its title bar on the screen.
        QTRY_COMPARE_WITH_TIMEOUT(Frame().frameGeometry(), area, 20000);
        const QRect left(area.topLeft() + QPoint(90, 60), QSize(area.width() * 3 / 5, area.height() * 3 / 5));
        LeaveAndQuit(left);
        for (int round = 0; round < 5; ++round) {
            ASSERT_TRUE(Start());
            QTRY_COMPARE_WITH_TIMEOUT(Frame().frameGeometry(), left, 20000);
            EXPECT_EQ(Frame().geometry().size(), left.size().shrunkBy(Frame().windowHandle()->frameMargins()));
            EXPECT_TRUE(Frame().close());
            Stop();
        }
        // A frame left hanging above and right of the screen comes back whole
        // on it, the title bar first.
        ASSERT_TRUE(Start());
        const QRect off(area.topLeft() + QPoint(area.width() - 200, -15), left.size());
        Frame().showNormal();
        Frame().resize(off.size().shrunkBy(Frame().windowHandle()->frameMargins()));
        Frame().move(off.topLeft());
        QTRY_VERIFY_WITH_TIMEOUT(Frame().frameGeometry().left() > area.right() - 300, 20000);
        EXPECT_TRUE(Frame().close());
        Stop();
        ASSERT_TRUE(Start());
        const QRect inside(area.right() + 1 - left.width(), area.top(), left.width(), left.height());
        QTRY_COMPARE_WITH_TIMEOUT(Frame().frameGeometry(), inside, 20000);
        EXPECT_TRUE(area.contains(Frame().frameGeometry()));
        // Quit maximised: the next start is maximised, and its normal frame
        // is the one left before.
        Frame().showMaximized();
        QTRY_VERIFY_WITH_TIMEOUT(Frame().isMaximized(), 20000);
        EXPECT_TRUE(Frame().close());
        Stop();
        ASSERT_TRUE(Start());
        QTRY_VERIFY_WITH_TIMEOUT(Frame().isMaximized(), 20000);
        Frame().showNormal();
        QTRY_COMPARE_WITH_TIMEOUT(Frame().frameGeometry(), inside, 20000);
    }
};

TEST_F(FramePlacement, FiveStartsGiveTheSameFrameOffscreen) { FiveRounds(); }

// Run by the test below in a child process on its X server.
TEST_F(FramePlacement, FiveStartsUnderAWindowManagerChild) {
    if (!std::getenv("MARROWBY_PLACEMENT_X11_CHILD")) GTEST_SKIP() << "run under an X server by the test below";
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    FiveRounds();
    // The whole screen, the window manager's frame included, once drawn.
    QTRY_VERIFY_WITH_TIMEOUT(Frame().windowHandle()->isExposed(), 20000);
    Frame().repaint();
    QCoreApplication::processEvents();
    EXPECT_TRUE(Frame().screen()->grabWindow(0).save(QString(APP_TEST_OUTPUT_DIR) + "/frame_placement_x11.png"));
}

// ---- under a real X server --------------------------------------------------------

TEST(FramePlacementUnderX, FiveStartsUnderAWindowManager) {
    if (std::getenv("MARROWBY_PLACEMENT_X11_CHILD")) GTEST_SKIP() << "the child runs the rounds";
    const std::string xvfb = Which("Xvfb"), openbox = Which("openbox"), xprop = Which("xprop");
    if (xvfb.empty() || openbox.empty() || xprop.empty()) GTEST_SKIP() << "no Xvfb, openbox or xprop here";
    // On a busy machine the window manager now and then fails to open the
    // display the server names: both are started afresh, a few times.
    QProcess server, manager;
    QProcessEnvironment env;
    QString display;
    QByteArray said;
    bool managed = false;
    for (int attempt = 0; attempt < 3 && !managed; ++attempt) {
        EndProcess(manager);
        EndProcess(server);
        display = StartXServer(server, xvfb);
        if (display.isEmpty()) GTEST_SKIP() << "the X server did not come up";
        env = QProcessEnvironment::systemEnvironment();
        env.insert("DISPLAY", display);
        manager.setProcessEnvironment(env);
        manager.setProcessChannelMode(QProcess::MergedChannels);
        manager.start(QString::fromStdString(openbox), {});
        ASSERT_TRUE(manager.waitForStarted(10000));
        // The window manager announces itself on the root window.
        QDeadlineTimer deadline(60000);
        while (!managed && manager.state() == QProcess::Running && !deadline.hasExpired()) {
            QProcess ask;
            ask.setProcessEnvironment(env);
            ask.start(QString::fromStdString(xprop), {"-root", "_NET_SUPPORTING_WM_CHECK"});
            ask.waitForFinished(5000);
            managed = ask.readAllStandardOutput().contains("window id");
            if (!managed) QTest::qWait(20);
        }
        if (!managed) said += "display " + display.toUtf8() + ": " + manager.readAll() + "\n";
    }
    if (!managed) {
        EndProcess(manager);
        EndProcess(server);
        FAIL() << "openbox did not take the display:\n" << said.toStdString();
    }

    // The rounds, in this program again on the X server.
    const ChildRun child = RunTestUnderX(env, "MARROWBY_PLACEMENT_X11_CHILD",
                                         "FramePlacement.FiveStartsUnderAWindowManagerChild", 240000);
    EndProcess(manager);
    EndProcess(server);
    ASSERT_TRUE(child.finished) << child.output.toStdString();
    EXPECT_TRUE(child.Passed()) << child.output.toStdString();
}

}  // namespace frame_placement_test
