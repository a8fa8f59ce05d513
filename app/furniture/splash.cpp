#include "app/furniture/splash.h"

#include <QApplication>
#include <QEvent>
#include <QFont>
#include <QPainter>
#include <QScreen>
#include <QTimer>

#include "app/furniture/furniture_texts.h"
#include "ui/qt_text.h"
#include "platform/private_profile.h"
#include "furniture_art/furniture_bitmaps.h"

namespace splash {

namespace {

std::string& ProfilePath() {
    static std::string path;
    return path;
}

QString ProfileText(const char* key, const char* fallback) {
    if (ProfilePath().empty()) return UiText(fallback);
    return UiText(platform::GetPrivateProfileText("License", key, fallback, ProfilePath().c_str()));
}

}  // namespace

void SetProfilePath(std::string systemPath) { ProfilePath() = std::move(systemPath); }

QString UserName() { return ProfileText("User Name", VQ::Texts::FurnDefaultUser); }
QString Organisation() { return ProfileText("Organization", VQ::Texts::FurnDefaultOrganisation); }

void PaintProductPicture(QPainter& p, QSize area) {
    const QImage picture = furniture::Bitmap(3040, false);
    if (!picture.isNull()) {
        p.drawImage(QPoint(0, 0), picture, QRect(QPoint(0, 0), area));
    } else {
        p.fillRect(QRect(QPoint(0, 0), area), Qt::white);
    }
    // The same pixel size on every screen: 9600 / dpi tenths of a point.
    QFont font(UiText(VQ::Texts::FurnFontPGothic));
    font.setPixelSize(13);
    p.setFont(font);
    p.setPen(Qt::black);
    // The rows lie 14 pixels apart, as the picture's own font fills them:
    // its ascent is 11 of its 13 pixels. A font with more line spacing,
    // laid out from the row's top, would run into the next row, so each
    // text stands on that baseline, cut at its row's right edge.
    const auto row = [&p](int left, int top, int right, const QString& text) {
        p.save();
        p.setClipRect(QRect(QPoint(left, top - 2), QPoint(right, top + 14)));
        p.drawText(QPoint(left, top + 11), text);
        p.restore();
    };
    row(78, 191, 367, UserName());
    row(78, 205, 367, Organisation());
    row(358, 219, 457, QString::fromLatin1(kVersion));
}

}  // namespace splash

namespace {

bool& SplashEnabled() {
    static bool enabled = true;
    return enabled;
}

CSplashWnd*& TheSplash() {
    static CSplashWnd* splash = nullptr;
    return splash;
}

}  // namespace

void CSplashWnd::EnableSplashScreen(bool enable) { SplashEnabled() = enable; }

CSplashWnd* CSplashWnd::Current() { return TheSplash(); }

void CSplashWnd::ShowSplashScreen(QWidget* mainFrame) {
    if (!SplashEnabled() || TheSplash()) return;
    auto* splash = new CSplashWnd(mainFrame);
    TheSplash() = splash;
    splash->show();
    if (TheSplash() != splash) return;  // a key or click while it opened ended it
    splash->repaint();
    // Its time counts once it is on the screen, which a busy machine may delay.
    QTimer::singleShot(kShowMilliseconds, splash, [] { HideSplashScreen(); });
}

void CSplashWnd::HideSplashScreen() {
    CSplashWnd* splash = TheSplash();
    if (!splash) return;
    // Deleted later: this may run inside the splash's own timer or event.
    TheSplash() = nullptr;
    qApp->removeEventFilter(splash);
    splash->hide();
    if (splash->owner_) splash->owner_->update();
    splash->deleteLater();
}

CSplashWnd::CSplashWnd(QWidget* owner)
    : QWidget(owner, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint), owner_(owner) {
    setAttribute(Qt::WA_ShowWithoutActivating);
    setCursor(Qt::ArrowCursor);
    const QSize size = furniture::Bitmap(3040, false).size().isEmpty() ? QSize(500, 290)
                                                                     : furniture::Bitmap(3040, false).size();
    resize(size);
    // Centred on the owner (or the screen without one).
    const QRect over = owner ? QRect(owner->mapToGlobal(QPoint(0, 0)), owner->size())
                             : QApplication::primaryScreen()->availableGeometry();
    move(over.center() - QPoint(size.width() / 2, size.height() / 2));
    // The first key or mouse button anywhere ends the splash and is consumed.
    qApp->installEventFilter(this);
}

CSplashWnd::~CSplashWnd() {
    qApp->removeEventFilter(this);
    if (TheSplash() == this) TheSplash() = nullptr;
}

bool CSplashWnd::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::MouseButtonPress:
    case QEvent::NonClientAreaMouseButtonPress:
        if (TheSplash() != this) return false;
        HideSplashScreen();
        return true;
    case QEvent::Show: {
        // A box or a modal dialog that comes while the splash is up ends
        // it: the splash would stand over it, and its first click would go
        // to ending the splash instead of the box.
        auto* shown = qobject_cast<QWidget*>(watched);
        if (TheSplash() == this && shown && shown != this && shown->isWindow() && shown->isModal())
            HideSplashScreen();
        return false;
    }
    default: return QWidget::eventFilter(watched, event);
    }
}

void CSplashWnd::paintEvent(QPaintEvent*) {
    QPainter p(this);
    splash::PaintProductPicture(p, size());
}
