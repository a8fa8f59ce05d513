/*
 * Draws the palette's preview widgets and the grey brush and line pictures they show.
 * BrushSampleImage and LineSampleImage build pictures on white; CBrushViewFrame and CLineViewFrame
 * keep the result in cached_ and build it again in paintEvent only when size, hardness or width
 * differs from what it was made with. The decoration frames share CcDecorationFrame's fill, on
 * flag and release handling (flip the flag, repaint, call the owner), and each paintEvent chooses
 * between drawing the fill and crossing itself out. DrawPreviewFigure prints the value over a
 * picture.
 */
#include "palettes/colours/palette_previews.h"

#include <QMouseEvent>
#include <QPainter>
#include <cmath>
#include <cstdio>

#include "engine/layers/geometry/soft_dab.h"
#include "palettes/colours/colour_fill.h"
#include "ui/controls/furniture_hooks.h"
#include "ui/ui_fonts.h"

QFont PreviewFigureFont(int dotsPerInch) {
    QFont font = UiFontFixed();
    // Integer division truncates, so 120 dots per inch gives 57 tenths (5.7 points); a density of
    // zero or less uses 72 tenths instead of dividing by it.
    const int tenths = dotsPerInch > 0 ? 6912 / dotsPerInch : 72;
    font.setPointSizeF(tenths / 10.0);
    return font;
}

QImage BrushSampleImage(int extent, double diameter, int hardness, int flatness, int angle) {
    const int n = extent > 0 ? extent / 4 * 4 : 0;
    QImage image(n, n, QImage::Format_RGB888);
    image.fill(Qt::white);
    const double r = diameter * 0.5;
    // An empty picture or a radius of zero or less returns plain white, so a zero or negative
    // diameter draws nothing.
    if (n == 0 || r <= 0) return image;
    const double theta = angle * 3.1415927 / 180.0;
    const double c = std::cos(theta), s = std::sin(theta);
    // The across-axis distance is scaled by 100 / flatness: at 50 percent it doubles, so the brush
    // reaches half as far that way; flatness 0 zeroes it.
    const double squeeze = flatness != 0 ? 100.0 / flatness : 0.0;
    for (int y = 0; y < n; ++y) {
        // Rows are counted from the bottom.
        const double dy = (n - 1 - y) - n / 2;
        uchar* line = image.scanLine(y);
        for (int x = 0; x < n; ++x) {
            const double dx = x - n / 2;
            // (u, v) is (dx, dy) turned by theta, u along the angle and v across it.
            const double u = dx * c + dy * s;
            const double v = (dy * c - dx * s) * squeeze;
            // Subtracting from 255 makes dense parts dark; the one value goes into all three bytes
            // of the RGB888 pixel.
            const int value = 255 - VQ::BrushFalloff(std::sqrt(u * u + v * v), r, hardness, 255);
            line[3 * x] = line[3 * x + 1] = line[3 * x + 2] = static_cast<uchar>(value);
        }
    }
    return image;
}

QImage LineSampleImage(int extent, double width) {
    const int n = extent > 0 ? extent / 8 * 8 : 0;
    QImage image(n, n, QImage::Format_RGB888);
    image.fill(Qt::white);
    // For n = 24 and width 200, t = 24 - 8 = 16; a width of 0 or less, or n under 8, gives t <= 0
    // and a blank picture.
    const double t = n < width + 8 ? n - 8 : width;
    if (t <= 0) return image;
    // e centres the band: n = 24, t = 1 gives e = 11; n = 96, t = 16 gives 40.
    const int e = (n - static_cast<int>(t)) / 2;
    for (int i = e; i < e + t && i < n; ++i) {
        // i counts rows from the bottom.
        uchar* line = image.scanLine(n - 1 - i);
        for (int x = 3; x <= n - 3 && x < n; ++x) line[3 * x] = line[3 * x + 1] = line[3 * x + 2] = 0;
    }
    return image;
}

void DrawPreviewFigure(QPainter& painter, int dotsPerInch, int x, int y, const char* format, int value) {
    char text[16];
    std::snprintf(text, sizeof text, format, value);
    painter.save();
    painter.setFont(PreviewFigureFont(dotsPerInch));
    painter.setBackgroundMode(Qt::OpaqueMode);
    painter.setBackground(Qt::white);
    painter.setPen(Qt::black);
    const QFontMetrics metrics(painter.font());
    // drawText takes a baseline, so adding the ascent makes y the top of the figure.
    painter.drawText(x, y + metrics.ascent(), QString::fromLatin1(text));
    painter.restore();
}

CcDecorationFrame::CcDecorationFrame(int id, QWidget* parent) : QWidget(parent), id_(id) {
    setObjectName(QString::number(id));
}

CcDecorationFrame::~CcDecorationFrame() = default;

void CcDecorationFrame::SetColor(const VQ::WRGBColor& colour) {
    // Green and alpha go into the high 16 bits, with alpha at 0xFFFF.
    fill_ = std::make_unique<CColorSimple>(colour.red | static_cast<std::uint32_t>(colour.green) << 16,
                                           colour.blue | 0xFFFF0000u);
    repaint();
}

void CcDecorationFrame::SetGradation(const VQ::VemoGrad* preset) {
    auto fill = std::make_unique<CColorVemoGrad>();
    fill->preset.SetDefinition(preset ? preset->Definition() : nullptr);
    fill_ = std::move(fill);
    repaint();
}

void CcDecorationFrame::SetOn(bool on) {
    on_ = on;
    repaint();
}

void CcDecorationFrame::mouseReleaseEvent(QMouseEvent* event) {
    // Only the left button switches; other buttons go to QWidget and the owner hears nothing.
    if (event->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(event);
    SetOn(!on_);
    // The owner is called after the switch, so IsOn already gives the new state.
    if (owner_) owner_(id_, 0);
}

void CcDecorationFrame::DrawFill(QPainter& painter, const QRect& rect, bool tile) const {
    if (fill_) fill_->Draw(painter, rect, tile);
    else painter.fillRect(rect, Qt::black);
}

void CcDecorationFrame::CrossOut(QPainter& painter) const {
    painter.fillRect(rect(), Qt::white);
    painter.setPen(Qt::black);
    painter.drawLine(0, 0, width() - 1, height() - 1);
    painter.drawLine(width() - 1, 0, 0, height() - 1);
}

void CcStringFrame::SetSwitchable(bool switchable) {
    switchable_ = switchable;
    repaint();
}

void CcStringFrame::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // A frame that is not switchable shows its fill whatever on_ says; drawFlag is passed as the
    // tile argument.
    if (!switchable_ || on_) DrawFill(painter, rect(), drawFlag);
    else CrossOut(painter);
}

void CcStringFrame::mouseReleaseEvent(QMouseEvent* event) {
    CcDecorationFrame::mouseReleaseEvent(event);
    // The base handler has already switched and told the owner; only then is the frame focused.
    if (event->button() == Qt::LeftButton) furniture::FocusFrame();
}

void CcShadowFrame::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (!on_) return CrossOut(painter);
    painter.fillRect(rect(), Qt::white);
    // A rectangle made from two points includes both, so a 30 x 20 frame fills columns 3 to 25 and
    // rows 4 to 15.
    DrawFill(painter, QRect(QPoint(3, 4), QPoint(width() - 5, height() - 5)), false);
}

void CcEdgeFrame::SetThickness(int thickness) {
    if (thickness == thickness_) return;
    thickness_ = thickness;
    repaint();
}

void CcEdgeFrame::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (!on_) return CrossOut(painter);
    painter.fillRect(rect(), Qt::white);
    // Thickness 50 in a 20-high frame becomes 18 rows, starting at row (20 - 18) / 2 = 1.
    const int t = std::min(thickness_, height() - 2);
    // The bar runs from column 2 to width - 12, leaving the last 11 columns for the figure.
    if (t > 0) DrawFill(painter, QRect(2, (height() - t) / 2, width() - 11 - 2, t), false);
    DrawPreviewFigure(painter, logicalDpiY(), width() - 11, height() - 10, "%2d", thickness_);
}

void CBrushViewFrame::SetSize(float size) {
    size_ = size;
    update();
}

void CBrushViewFrame::SetHardness(float hardness) {
    hardness_ = hardness;
    update();
}

QImage CBrushViewFrame::BuildBrushBitmap(float size, int extent, float hardness) {
    const int n = extent > 0 ? extent / 4 * 4 : 0;
    // 200 in extent 34 gives n = 32 and size 31; BrushSampleImage rounds the extent to 32 the same
    // way.
    if (size - 1 > n) size = static_cast<float>(n - 1);
    return BrushSampleImage(extent, size, static_cast<int>(hardness));
}

void CBrushViewFrame::paintEvent(QPaintEvent*) {
    const int w = width() - 4, h = height() - 4;
    if (!cached_.isNull() && (cachedSize_ != size_ || cachedHardness_ != hardness_)) cached_ = QImage();
    if (cached_.isNull()) {
        // The extent is the smaller side less 4: a 36 x 36 frame gives 32.
        cached_ = BuildBrushBitmap(size_, std::min(w, h), hardness_);
        cachedSize_ = size_;
        cachedHardness_ = hardness_;
    }
    QPainter painter(this);
    painter.fillRect(QRect(0, 0, w, h), Qt::white);
    painter.drawImage(0, 0, cached_);
    // In a 36-wide frame the figure sits at (16, 22).
    DrawPreviewFigure(painter, logicalDpiY(), w - 16, h - 10, "%3d", static_cast<int>(size_));
}

void CLineViewFrame::SetSize(float width) {
    width_ = width;
    update();
}

void CLineViewFrame::paintEvent(QPaintEvent*) {
    const int w = width() - 4, h = height() - 4;
    // Only the width is compared, so a new width rebuilds the line on the next paint.
    if (!cached_.isNull() && cachedWidth_ != width_) cached_ = QImage();
    if (cached_.isNull()) {
        cached_ = LineSampleImage(std::min(w, h), width_);
        cachedWidth_ = width_;
    }
    QPainter painter(this);
    painter.fillRect(QRect(0, 0, w, h), Qt::white);
    painter.drawImage(0, 0, cached_);
    DrawPreviewFigure(painter, logicalDpiY(), w - 16, h - 10, "%3d", static_cast<int>(width_));
}
