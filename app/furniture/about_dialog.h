#pragma once
// The about box: the product picture, 500 x 290, with a click area
// (x 104-195, y 267-279) that opens the home page; a click anywhere else
// closes the box.
#include <QDialog>
#include <QUrl>
#include <functional>
#include "ui/help_route.h"

class CAboutDlg : public QDialog, public help_route::HelpContextSource {
public:
    std::uint32_t HelpContextId() const override { return help_route::kWindowHelpBase + 100; }
    explicit CAboutDlg(QWidget* parent = nullptr);
    // The home-page address (a setting).
    void SetHomePage(QUrl url) { homePage_ = std::move(url); }
    static bool InLinkArea(QPoint p) { return p.x() >= 104 && p.x() <= 195 && p.y() >= 267 && p.y() <= 279; }
    // Opens an address (QDesktopServices::openUrl unless a test replaces it).
    std::function<bool(const QUrl&)> openUrl;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    QUrl homePage_;
};
