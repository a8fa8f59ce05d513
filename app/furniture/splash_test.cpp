// The splash window and the about box: the picture from the resources, the
// profile's texts and their defaults, the 750 ms timer, input ending the
// splash, the about box's home-page area.
#include "app/furniture/splash.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QTest>
#include <filesystem>

#include "app/furniture/about_dialog.h"
#include "app/tests/furniture_test_support.h"
#include "platform/cp932.h"
#include "platform/private_profile.h"
#include "platform/win_path.h"

namespace splash_test {

// Counts the key presses that reach it, which shows that the key ending the splash is consumed.
class KeyCounter : public QWidget {
public:
    int keys = 0;

protected:
    void keyPressEvent(QKeyEvent*) override { ++keys; }
};

TEST(SplashWindow, DisabledShowsNothingEnabledHidesAfterItsTime) {
    QWidget frame;
    frame.resize(800, 600);
    frame.show();
    CSplashWnd::EnableSplashScreen(false);
    CSplashWnd::ShowSplashScreen(&frame);
    // With the splash disabled, ShowSplashScreen returns before creating a window, so Current
    // stays null.
    EXPECT_EQ(CSplashWnd::Current(), nullptr);
    CSplashWnd::EnableSplashScreen(true);
    CSplashWnd::ShowSplashScreen(&frame);
    CSplashWnd* splash = CSplashWnd::Current();
    ASSERT_NE(splash, nullptr);
    // The splash takes the picture's size, or 500 x 290 when there is no picture.
    EXPECT_EQ(splash->size(), QSize(500, 290));
    const QImage grab = furniture_testing::SaveGrab(*splash, "splash");
    EXPECT_EQ(furniture_testing::Pixel(grab, 20, 200), 0xF2F6FAu);  // the picture's text band
    // The name and the organisation do not touch: a clear pixel row lies
    // between their inked rows.
    const auto inked = [&grab](int y) {
        for (int x = 78; x < 200; ++x)
            if (qGray(grab.pixel(x, y)) < 128) return true;
        return false;
    };
    int firstInked = -1, gap = -1;
    // Finds the first inked row, then the first clear row after it. Ink below that gap shows that
    // the second text row, drawn 14 pixels lower, does not touch the first.
    for (int y = 186; y < 232; ++y) {
        if (inked(y) && firstInked < 0) firstInked = y;
        if (!inked(y) && firstInked >= 0 && gap < 0) gap = y;
    }
    ASSERT_GE(firstInked, 0);
    ASSERT_GE(gap, 0);
    bool secondLine = false;
    for (int y = gap; y < 232; ++y) secondLine = secondLine || inked(y);
    EXPECT_TRUE(secondLine);
    // Ignored while a splash exists, so Current still returns the same one.
    CSplashWnd::ShowSplashScreen(&frame);  // one at a time
    EXPECT_EQ(CSplashWnd::Current(), splash);
    // The 750 ms timer hides the splash; the 20 s limit only bounds the wait.
    EXPECT_TRUE(QTest::qWaitFor([] { return CSplashWnd::Current() == nullptr; }, 20000));
}

TEST(SplashWindow, AKeyEndsTheSplashAndIsNotPassedOn) {
    KeyCounter frame;
    frame.resize(800, 600);
    frame.show();
    CSplashWnd::EnableSplashScreen(true);
    CSplashWnd::ShowSplashScreen(&frame);
    ASSERT_NE(CSplashWnd::Current(), nullptr);
    // The application-wide filter ends the splash on the first key and swallows it, so the frame
    // never counts A.
    QTest::keyClick(&frame, Qt::Key_A);
    EXPECT_EQ(CSplashWnd::Current(), nullptr);
    EXPECT_EQ(frame.keys, 0);
    QTest::keyClick(&frame, Qt::Key_B);
    EXPECT_EQ(frame.keys, 1);
    CSplashWnd::ShowSplashScreen(&frame);
    QTest::mouseClick(&frame, Qt::LeftButton);
    EXPECT_EQ(CSplashWnd::Current(), nullptr);
    // Runs the pending deleteLater of the hidden splash before the test ends.
    QApplication::processEvents();
}

TEST(SplashTexts, ProfileValuesAndDefaults) {
    splash::SetProfilePath("");
    EXPECT_EQ(splash::UserName().toStdString(), "マロウビー");
    EXPECT_EQ(splash::Organisation().toStdString(), "Velquor");
    const auto path = std::filesystem::temp_directory_path() / "furniture_splash_profile.ini";
    std::filesystem::remove(path);
    const std::string file = platform::ToSystemPath(path.string());
    splash::SetProfilePath(file);
    EXPECT_EQ(splash::UserName().toStdString(), "マロウビー");  // no such file yet
    // The name is written in CP932, and UserName is expected to return the same Japanese text.
    ASSERT_TRUE(platform::WritePrivateProfileString("License", "User Name", platform::Utf8ToCp932("山田").c_str(),
                                                    file.c_str()));
    ASSERT_TRUE(platform::WritePrivateProfileString("License", "Organization", "Acme", file.c_str()));
    EXPECT_EQ(splash::UserName().toStdString(), "山田");
    EXPECT_EQ(splash::Organisation().toStdString(), "Acme");
    // Reset so that later tests see the defaults again.
    splash::SetProfilePath("");
    std::filesystem::remove(path);
}

TEST(AboutBox, HomePageAreaOpensTheAddressElsewhereCloses) {
    CAboutDlg about;
    std::vector<QUrl> opened;
    // Records each URL instead of opening a browser.
    about.openUrl = [&opened](const QUrl& url) {
        opened.push_back(url);
        return true;
    };
    about.SetHomePage(QUrl("https://example.org/home"));
    about.open();
    ASSERT_TRUE(about.isVisible());
    EXPECT_EQ(about.size(), QSize(500, 290));
    furniture_testing::SaveGrab(about, "about_box");
    // Both points lie in the home-page area, so each click opens the address and leaves the box
    // open.
    QTest::mouseClick(&about, Qt::LeftButton, {}, QPoint(104, 267));
    QTest::mouseClick(&about, Qt::LeftButton, {}, QPoint(195, 279));
    EXPECT_EQ(opened.size(), 2u);
    EXPECT_TRUE(about.isVisible());
    // The cursor changes over the area and reverts outside it.
    furniture_testing::Hover(&about, QPoint(150, 270));
    EXPECT_EQ(about.cursor().shape(), Qt::BitmapCursor);
    furniture_testing::Hover(&about, QPoint(10, 10));
    EXPECT_EQ(about.cursor().shape(), Qt::ArrowCursor);
    // One pixel left of the first click is outside the area: the box closes with result 0 and
    // opens nothing.
    QTest::mouseClick(&about, Qt::LeftButton, {}, QPoint(103, 267));
    EXPECT_FALSE(about.isVisible());
    EXPECT_EQ(about.result(), 0);
    EXPECT_EQ(opened.size(), 2u);
}

}  // namespace splash_test
