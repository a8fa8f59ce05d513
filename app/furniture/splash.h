#pragma once
// The splash window and the about box show the same product picture (from
// the program's resources; no code is loaded for it) with the user's name
// and organisation from the application profile ("License": "User Name",
// "Organization") and the version text.
#include <QString>
#include <QWidget>
#include <string>

namespace splash {

// The profile file (system path) the texts come from; empty: the defaults.
void SetProfilePath(std::string systemPath);
// User name and organisation, read afresh (defaults without the profile).
QString UserName();
QString Organisation();
inline constexpr const char* kVersion = "Version 3.0.1";
// Paints the picture and the three texts at (0, 0); `area` is the picture's
// part copied (the splash its full size, the about box 500 x 290).
void PaintProductPicture(QPainter& painter, QSize area);

}  // namespace splash

class CSplashWnd : public QWidget {
public:
    // Set once at start-up: off when the program runs embedded or automated.
    static void EnableSplashScreen(bool enable);
    // Shows the splash over the main frame unless disabled or shown already.
    static void ShowSplashScreen(QWidget* mainFrame);
    static void HideSplashScreen();
    // The one splash window, or null.
    static CSplashWnd* Current();
    // The 750 ms timer of the splash.
    static constexpr int kShowMilliseconds = 750;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit CSplashWnd(QWidget* owner);
    ~CSplashWnd() override;
    QWidget* owner_;
};
