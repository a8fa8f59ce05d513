/*
 * Shows the product picture at a fixed 500 x 290 as a clickable box. A left click inside
 * InLinkArea hands the home-page address to openUrl, and any other left click closes the box with
 * result 0. Mouse tracking turns the cursor into a hand over that area.
 */
#include "app/furniture/about_dialog.h"

#include <QDesktopServices>
#include <QMouseEvent>
#include <QPainter>

#include "app/furniture/splash.h"
#include "furniture_art/furniture_bitmaps.h"

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent), homePage_(QStringLiteral("https://www.velquor.example/")) {
    setFixedSize(500, 290);
    // Without tracking, move events arrive only while a button is held, so the hand would not
    // appear on hover.
    setMouseTracking(true);
    openUrl = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
}

void CAboutDlg::paintEvent(QPaintEvent*) {
    QPainter p(this);
    splash::PaintProductPicture(p, QSize(500, 290));
}

void CAboutDlg::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QDialog::mousePressEvent(event);
    if (InLinkArea(event->position().toPoint())) {
        // With openUrl cleared, a link click does nothing and the box stays open.
        if (openUrl) openUrl(homePage_);
        return;
    }
    done(0);
}

void CAboutDlg::mouseMoveEvent(QMouseEvent* event) {
    if (InLinkArea(event->position().toPoint())) {
        // Cursor 238: the hand of the furniture pictures, hot spot at the finger tip.
        const QImage hand = furniture::Bitmap(238, false);
        // If bitmap 238 cannot be loaded (a null image), the system pointing hand is used instead.
        setCursor(hand.isNull() ? QCursor(Qt::PointingHandCursor) : QCursor(QPixmap::fromImage(hand), 6, 1));
    } else {
        setCursor(Qt::ArrowCursor);
    }
    QDialog::mouseMoveEvent(event);
}
