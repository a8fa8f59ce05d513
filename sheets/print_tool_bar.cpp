/*
 * Builds the print preview's tool bar at fixed pixel positions: a zoom list, and one picture
 * button per table row, each named by its command id so that Button or findChild can find it. The
 * caption row is also a button, but it only shows its bitmap and lets the pointer through.
 * paintEvent draws the bar as three bitmaps stretched between a white top and bottom line, then
 * draws separators at fixed x positions. The close button starts hidden.
 */
#include "sheets/print_tool_bar.h"

#include <QComboBox>
#include <QPainter>
#include <algorithm>

#include "platform/cp932.h"
#include "sheets/print_texts.h"
#include "furniture_art/furniture_bitmaps.h"
#include "ui/controls/tool_button.h"

namespace {

// The texts are stored as CP932 bytes and are converted to UTF-8 before they become QStrings.
QString BarText(const char* cp932) { return QString::fromStdString(platform::Cp932ToUtf8(cp932)); }

// One control of the bar: its command id, which also serves as its object name, its bitmap, its
// tool tip (null for the caption) and its geometry in bar pixels.
struct BarButton {
    int command;
    int bitmap;
    const char* tip;
    QRect rect;
};

// In the bar's order; the caption has no command of its own.
const BarButton kBarButtons[] = {
    {kCommandPreviewPrint, 248, VQ::Texts::PreviewPrint, QRect(10, 4, 48, 33)},
    {kCommandPreviewBack, 1642, VQ::Texts::PreviewBack, QRect(77, 4, 48, 33)},
    {kCommandPreviewNext, 1643, VQ::Texts::PreviewNext, QRect(136, 4, 48, 33)},
    {kPreviewZoomCaption, 1644, nullptr, QRect(246, 26, 47, 11)},
    {kCommandPrintAdjust, 1645, VQ::Texts::PreviewAdjust, QRect(355, 4, 48, 33)},
    {kCommandPreviewClose, 1646, VQ::Texts::PreviewClose, QRect(420, 4, 48, 33)},
};

// Each separator's x falls in a gap between controls, for example 66 between the print button
// ending at 58 and the back button starting at 77.
constexpr int kSeparators[] = {66, 192, 345, 411};

}  // namespace

CPrintToolBar::CPrintToolBar(QWidget* parent) : QWidget(parent) {
    setObjectName(QString::number(kPreviewBarId));
    setFixedHeight(42);
    zoom_ = new QComboBox(this);
    zoom_->setObjectName(QString::number(kPreviewZoomList));
    zoom_->setGeometry(208, 4, 123, 20);
    const char* const zooms[] = {VQ::Texts::Zoom200, VQ::Texts::Zoom150, VQ::Texts::Zoom100, VQ::Texts::Zoom75,
                                 VQ::Texts::Zoom50,  VQ::Texts::Zoom25,  VQ::Texts::Zoom10,
                                 VQ::Texts::ZoomPageWidth, VQ::Texts::ZoomPageHeight, VQ::Texts::ZoomWholePage};
    for (const char* z : zooms) zoom_->addItem(BarText(z));
    // Index 9 is the last of the ten entries, the whole-page zoom.
    zoom_->setCurrentIndex(9);
    // The loop runs over buttons_, which has six slots, and reads kBarButtons at the same index,
    // so the table and the array must keep the same length.
    for (std::size_t i = 0; i < buttons_.size(); ++i) {
        const BarButton& b = kBarButtons[i];
        auto* button = new CToolButton(this);
        button->setObjectName(QString::number(b.command));
        button->SetBitmap(b.bitmap);
        button->setGeometry(b.rect);
        if (b.tip) {
            button->setToolTip(BarText(b.tip));
            button->setAccessibleName(BarText(b.tip));
        } else {
            // The caption only shows; the pointer passes through it.
            button->SetDisabledLook(false);
            button->setAttribute(Qt::WA_TransparentForMouseEvents);
        }
        buttons_[i] = button;
    }
    Button(kCommandPreviewClose)->hide();
    // Tells Qt not to clear the background before painting, because paintEvent draws over the
    // whole bar.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

CToolButton* CPrintToolBar::Button(int command) const {
    // A linear search of the table: the caption's id finds the caption, and any id not in the
    // table gives null.
    for (std::size_t i = 0; i < buttons_.size(); ++i)
        if (kBarButtons[i].command == command) return buttons_[i];
    return nullptr;
}

void CPrintToolBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const int w = width(), h = height();
    painter.fillRect(0, 0, w, 1, Qt::white);
    const QImage left = furniture::Bitmap(1605), middle = furniture::Bitmap(1606), right = furniture::Bitmap(1607);
    // With the fixed height of 42 the band is 40 pixels, rows 1 to 40, between the white lines at
    // rows 0 and 41; it is clamped to zero for shorter bars.
    const int band = std::max(0, h - 2);
    painter.drawImage(QRect(0, 1, left.width(), band), left);
    // The middle bitmap is stretched over whatever the end pieces leave; its width is clamped to
    // zero when the bar is narrower than both end pieces.
    painter.drawImage(QRect(left.width(), 1, std::max(0, w - left.width() - right.width()), band), middle);
    painter.drawImage(QRect(w - right.width(), 1, right.width(), band), right);
    painter.fillRect(0, h - 1, w, 1, Qt::white);
    const QImage separator = furniture::Bitmap(1617);
    for (int x : kSeparators) painter.drawImage(QRect(x, 1, separator.width(), band), separator);
}
