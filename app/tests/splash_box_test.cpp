// A refusal box that comes while the start splash is still up (a drop or a
// paste in its first 750 ms) belongs to the main frame, ends the splash, and
// stays whole while the splash's own time runs out inside the box's loop.
#include <QClipboard>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QMimeData>
#include <QPointer>
#include <QTest>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "app/frame/command_ids.h"
#include "app/frame/main_frame.h"
#include "app/furniture/splash.h"
#include "app/tests/app_test_support.h"

namespace splash_box_test {

using namespace app_testing;

class SplashAndBoxes : public ShellTest {
protected:
    void TearDown() override {
        CSplashWnd::HideSplashScreen();
        CSplashWnd::EnableSplashScreen(false);
        ShellTest::TearDown();
    }
    // The program's own boxes, shown and clicked away.
    VQ::WGlobalEnv platform;
};

TEST_F(SplashAndBoxes, ARefusalBoxWhileTheSplashIsUpBelongsToTheFrameAndEndsTheSplash) {
    ASSERT_TRUE(StartOnPlatform(platform));
    ASSERT_TRUE(Frame().RunCommand(cmd::kFileNewLastSheet));
    Frame().resize(900, 700);
    Frame().show();
    Render();
    app->SetPrompts(nullptr);
    const std::filesystem::path damaged = DocsDir() / "damaged.png";
    const std::string bytes = std::string("\x89PNG\r\n\x1a\n", 8) + std::string(200, 'x');
    std::ofstream(damaged, std::ios::binary) << bytes;
    struct Road {
        const char* name;
        std::function<void()> run;
    };
    const Road roads[] = {
        {"drop", [&] { DropOnWindow(damaged); }},
        {"paste",
         [&] {
             // Another program's picture that cannot be read.
             auto* data = new QMimeData;
             data->setData(QStringLiteral("image/png"), QByteArray::fromStdString(bytes));
             QGuiApplication::clipboard()->setMimeData(data);
             EXPECT_TRUE(MenuItem(cmd::kEditPaste));
         }},
    };
    for (const Road& road : roads) {
        SCOPED_TRACE(road.name);
        // The splash as the start shows it over the main frame, with no
        // window active (the frame not yet activated by the desktop).
        CSplashWnd::EnableSplashScreen(true);
        CSplashWnd::ShowSplashScreen(&Frame());
        QPointer<CSplashWnd> splash = CSplashWnd::Current();
        ASSERT_FALSE(splash.isNull());
        QApplication::setActiveWindow(nullptr);
        QElapsedTimer shown;
        shown.start();
        bool boxSeen = false;
        QWidget* parent = nullptr;
        bool splashUp = true;
        QString text;
        WhenModal<QMessageBox>([&](QMessageBox& box) {
            boxSeen = true;
            parent = box.parentWidget();
            splashUp = CSplashWnd::Current() != nullptr || (splash && splash->isVisible());
            text = box.text();
            QPointer<QMessageBox> watched = &box;
            // The box stays up while the splash's time runs out, as a user
            // reads it; its timer and its deletion run in the box's loop.
            EXPECT_TRUE(QTest::qWaitFor([&] { return shown.elapsed() > 2 * CSplashWnd::kShowMilliseconds; }, 10000));
            ASSERT_FALSE(watched.isNull());
            box.accept();
        });
        road.run();
        EXPECT_TRUE(boxSeen);
        EXPECT_EQ(parent, &Frame());
        EXPECT_FALSE(splashUp) << "the splash still stood over the box";
        EXPECT_FALSE(text.isEmpty());
        EXPECT_TRUE(QTest::qWaitFor([&] { return splash.isNull(); }, 5000));
        EXPECT_EQ(CSplashWnd::Current(), nullptr);
        EXPECT_TRUE(Frame().isVisible());
    }
}

}  // namespace splash_box_test
