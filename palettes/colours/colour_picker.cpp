/*
 * ColourPickerModel holds one colour as 16-bit RGB, HSV, CMYK and grey at once, plus a mode of
 * 1..10 that picks the fixed channel. Picture draws the other two channels as a field, MarkerAt
 * finds the current colour in it, and Pick maps a point back and updates the other colour models.
 * CcColorPickerFrame keeps the picture until SetColor clears it, draws the marker, and picks on
 * press, drag and release, calling picked_ each time.
 */
#include "palettes/colours/colour_picker.h"

#include <algorithm>
#include <cmath>

#include <QMouseEvent>
#include <QPainter>

#include "engine/core/color_management.h"
#include "engine/core/color_values.h"
#include "engine/display/display_conversion.h"
#include "ui/controls/furniture_hooks.h"

namespace colour_picker {

// Clamps to 0..65535, then keeps the top byte: 0x8000 gives 128 and -5 gives 0.
int High(std::int32_t v) { return std::clamp(v, 0, 65535) >> 8; }

QRgb Corrected(int r, int g, int b) {
    const std::uint32_t bgr = VQ::DisplayColor(static_cast<std::uint32_t>(r | g << 8 | b << 16), -1);
    // Unpacks DisplayColor's result, red in the low byte and blue in the high byte, back into a
    // qRgb.
    return qRgb(static_cast<int>(bgr & 0xFF), static_cast<int>(bgr >> 8 & 0xFF), static_cast<int>(bgr >> 16 & 0xFF));
}

}  // namespace colour_picker

void PickerHsvToRgb(float hue, float saturation, float value, int full, int rgb[3]) {
    // Hue wraps into 0..360: -30 becomes 330 and 360 becomes 0.
    float h = std::fmod(hue, 360.0f);
    if (h < 0) h += 360.0f;
    const float s = std::clamp(saturation, 0.0f, 100.0f), v = std::clamp(value, 0.0f, 100.0f);
    // f is hue / 60 and k its sector 0..5. For hue 90, f is 1.5 and k is 1, which gives r = F *
    // 0.5 and g = F.
    const float f = h * 0.016666668f;
    const int k = static_cast<int>(f);
    const float F = static_cast<float>(full);
    float c[3];
    switch (k) {
    case 0: c[0] = F, c[1] = F * f, c[2] = 0; break;
    case 1: c[0] = F * (2 - f), c[1] = F, c[2] = 0; break;
    case 2: c[0] = 0, c[1] = F, c[2] = F * (f - 2); break;
    case 3: c[0] = 0, c[1] = F * (4 - f), c[2] = F; break;
    case 4: c[0] = F * (f - 4), c[1] = 0, c[2] = F; break;
    default: c[0] = F, c[1] = 0, c[2] = F * (6 - f); break;
    }
    for (int i = 0; i < 3; ++i)
        rgb[i] = static_cast<int>(v / 100.0f * (c[i] + (1 - s / 100.0f) * (F - c[i])) + 0.5f);
}

void ColourPickerModel::SetColor(std::uint16_t r, std::uint16_t g, std::uint16_t b, int model, int channel) {
    // Model 3 gives mode 10, and models 0..2 give 1 + 3 * model + channel, so model 1 with channel
    // 2 gives mode 6. Any other input keeps the previous mode.
    if (model == 3) mode = 10;
    else if (model >= 0 && model <= 2 && channel >= 0 && channel <= 2) mode = 1 + 3 * model + channel;
    VQ::ColorValue colour(r, g, b);
    red = colour.GetRed();
    green = colour.GetGreen();
    blue = colour.GetBlue();
    hue = static_cast<std::int32_t>(colour.GetHue());
    saturation = static_cast<std::int32_t>(colour.GetSaturation());
    value = static_cast<std::int32_t>(colour.GetBrightness());
    cyan = colour.GetCyan();
    magenta = colour.GetMagenta();
    yellow = colour.GetYellow();
    black = colour.GetBlack();
    // grey is a 30/59/11 weighted average of the 16-bit channels.
    grey = (30 * red + 59 * green + 11 * blue) / 100;
}

QImage ColourPickerModel::Picture() const {
    using colour_picker::Corrected;
    using colour_picker::High;
    const bool hsv = mode >= 4 && mode <= 6;
    // In mode 4 (hue fixed), the field is 101 x 101, saturation by value. Modes 5 and 6 are 120
    // wide, with x * 3 covering hues 0..357. Every other mode is 256 x 256 over 8-bit axes.
    const int w = hsv ? (mode == 4 ? 101 : 120) : 256, h = hsv ? 101 : 256;
    QImage image(w, h, QImage::Format_RGB32);
    for (int row = 0; row < h; ++row) {
        // Row 0 is the top of the image, where y = h - 1.
        const int y = h - 1 - row;  // the y axis runs bottom to top
        QRgb* line = reinterpret_cast<QRgb*>(image.scanLine(row));
        for (int x = 0; x < w; ++x) {
            int c[3] = {0, 0, 0};
            switch (mode) {
            case 1: c[0] = High(red), c[1] = y, c[2] = x; break;
            case 2: c[0] = y, c[1] = High(green), c[2] = x; break;
            case 3: c[0] = x, c[1] = y, c[2] = High(blue); break;
            case 4: PickerHsvToRgb(static_cast<float>(hue), static_cast<float>(x), static_cast<float>(y), 255, c); break;
            case 5: PickerHsvToRgb(x * 3.0f, static_cast<float>(saturation), static_cast<float>(y), 255, c); break;
            case 6: PickerHsvToRgb(x * 3.0f, static_cast<float>(y), static_cast<float>(value), 255, c); break;
            case 7:
            case 8:
            case 9: {
                std::uint16_t k[4] = {static_cast<std::uint16_t>(cyan), static_cast<std::uint16_t>(magenta),
                                      static_cast<std::uint16_t>(yellow), static_cast<std::uint16_t>(black)};
                // Mode 7 puts magenta across and yellow up, mode 8 cyan across and yellow up, and
                // mode 9 cyan across and magenta up. MarkerAt and Pick use the same axes.
                const int across = mode == 7 ? 1 : 0, up = mode == 9 ? 1 : 2;
                k[across] = static_cast<std::uint16_t>(x * 256);
                k[up] = static_cast<std::uint16_t>(y * 256);
                std::uint16_t r, g, b;
                VQ::CmykToRgb(k[0], k[1], k[2], k[3], r, g, b);
                c[0] = r >> 8, c[1] = g >> 8, c[2] = b >> 8;
                break;
            }
            // Mode 10, or any mode not listed, draws a vertical grey ramp.
            default: c[0] = c[1] = c[2] = y; break;
            }
            line[x] = Corrected(c[0], c[1], c[2]);
        }
    }
    return image;
}

QPoint ColourPickerModel::MarkerAt(int w, int h) const {
    using colour_picker::High;
    // from8 puts 255 at the top (0) and 0 at the bottom (h).
    const auto from8 = [h](std::int32_t v) { return h * (255 - High(v)) / 255; };
    switch (mode) {
    case 1: return {w * High(blue) / 255, from8(green)};
    case 2: return {w * High(blue) / 255, from8(red)};
    case 3: return {w * High(red) / 255, from8(green)};
    case 4: return {w * saturation / 100, h * (100 - value) / 100};
    // Hue axes divide by 359, the same as Pick's xh.
    case 5: return {w * hue / 359, h * (100 - value) / 100};
    case 6: return {w * hue / 359, h * (100 - saturation) / 100};
    case 7: return {w * High(magenta) / 255, from8(yellow)};
    case 8: return {w * High(cyan) / 255, from8(yellow)};
    case 9: return {w * High(cyan) / 255, from8(magenta)};
    default: return {w / 2, from8(grey)};
    }
}

bool ColourPickerModel::MarkerIsBlack() const {
    using colour_picker::High;
    // The weights sum to 100, so 12800 matches a weighted 8-bit average of 128. A brighter colour
    // gets a black marker.
    return 30 * High(red) + 59 * High(green) + 11 * High(blue) > 12800;
}

// Brings HSV and CMYK up to date after the RGB channels change. grey is left as it was.
void ColourPickerModel::TakeRGB() {
    const VQ::ColorHSV hsv = VQ::ColorHSV::FromRGB(red, green, blue);
    hue = static_cast<std::int32_t>(hsv.hue);
    saturation = static_cast<std::int32_t>(hsv.saturation);
    value = static_cast<std::int32_t>(hsv.value);
    std::uint16_t c, m, y, k;
    VQ::RgbToCmyk(static_cast<std::uint16_t>(red), static_cast<std::uint16_t>(green),
                  static_cast<std::uint16_t>(blue), c, m, y, k);
    cyan = c, magenta = m, yellow = y, black = k;
}

// Turns HSV in 0..100 scales into 16-bit RGB, then brings CMYK up to date.
void ColourPickerModel::HsvToRgb16() {
    int c[3];
    PickerHsvToRgb(static_cast<float>(hue), static_cast<float>(saturation), static_cast<float>(value), 65535, c);
    red = c[0], green = c[1], blue = c[2];
    std::uint16_t cc, m, y, k;
    VQ::RgbToCmyk(static_cast<std::uint16_t>(red), static_cast<std::uint16_t>(green),
                  static_cast<std::uint16_t>(blue), cc, m, y, k);
    cyan = cc, magenta = m, yellow = y, black = k;
}

void ColourPickerModel::HsvFromRgb() {
    const int mx = std::max({red, green, blue}), mn = std::min({red, green, blue});
    const int d = mx - mn;
    // 0.0015259022 is about 100 / 65535, so 65535 maps to value 100.
    value = static_cast<std::int32_t>(mx * 0.0015259022);
    saturation = d == 0 ? 0 : d * 100 / mx;
    if (d == 0) hue = 0;
    else if (red == mx) hue = 60 * (green - blue) / d + (green < blue ? 360 : 0);
    else if (green == mx) hue = 60 * (blue - red) / d + 120;
    else hue = 60 * (red - green) / d + 240;
}

void ColourPickerModel::Pick(QPoint at, int w, int h) {
    // An area narrower or shorter than 2 pixels is ignored; this also keeps the w - 1 and h - 1
    // divisors non-zero.
    if (w < 2 || h < 2) return;
    const int x = std::clamp(at.x(), 0, w - 1), y = std::clamp(at.y(), 0, h - 1);
    const int yy = h - 1 - y;
    // Scales to 8 bits and spreads to 16 by * 257. With w = 256, x = 255 gives 65535 and x = 128
    // gives 32896.
    const int x8 = x * 255 / (w - 1) * 257, y8 = yy * 255 / (h - 1) * 257;
    // With w = 101, x = 50 gives xp = 50 and xh = 179.
    const int xp = x * 100 / (w - 1), yp = yy * 100 / (h - 1), xh = x * 359 / (w - 1);
    switch (mode) {
    // The fixed channel is not written, so the picture stays valid.
    case 1: green = y8, blue = x8; return TakeRGB();
    case 2: red = y8, blue = x8; return TakeRGB();
    case 3: green = y8, red = x8; return TakeRGB();
    case 4: value = yp, saturation = xp; return HsvToRgb16();
    case 5: value = yp, hue = xh; return HsvToRgb16();
    case 6: saturation = yp, hue = xh; return HsvToRgb16();
    case 7:
    case 8:
    case 9: {
        if (mode == 7) yellow = y8, magenta = x8;
        if (mode == 8) yellow = y8, cyan = x8;
        if (mode == 9) magenta = y8, cyan = x8;
        std::uint16_t r, g, b;
        VQ::CmykToRgb(static_cast<std::uint16_t>(cyan), static_cast<std::uint16_t>(magenta),
                      static_cast<std::uint16_t>(yellow), static_cast<std::uint16_t>(black), r, g, b);
        red = r, green = g, blue = b;
        return HsvFromRgb();
    }
    // In grey mode the vertical position alone sets red, green, blue and grey.
    default: red = green = blue = grey = y8; return TakeRGB();
    }
}

// ---- the control --------------------------------------------------------------------

CcColorPickerFrame::CcColorPickerFrame(QWidget* parent) : QWidget(parent) {}

void CcColorPickerFrame::SetColor(std::uint16_t red, std::uint16_t green, std::uint16_t blue, int model,
                                  int channel) {
    model_.SetColor(red, green, blue, model, channel);
    // Clearing the picture makes the next paint rebuild it, since the fixed channel or mode may
    // have changed.
    picture_ = QImage();
    update();
}

void CcColorPickerFrame::paintEvent(QPaintEvent*) {
    if (picture_.isNull()) picture_ = model_.Picture();
    QPainter painter(this);
    // The picture is stretched to the widget, and MarkerAt uses the widget's size too, so the
    // marker lines up.
    painter.drawImage(rect(), picture_);
    const QPoint at = model_.MarkerAt(width(), height());
    painter.setClipRect(rect());
    painter.setBrush(Qt::NoBrush);
    painter.setPen(model_.MarkerIsBlack() ? Qt::black : Qt::white);
    // Draws an 8-pixel circle centred on the marker point, clipped to the widget.
    painter.drawEllipse(QRect(at.x() - 4, at.y() - 4, 8, 8));
}

void CcColorPickerFrame::PickAt(QPoint at) {
    model_.Pick(at, width(), height());
    // The fixed channel's picture stays; only the marker moves.
    update();
    // picked_ runs after every pick, including each move during a drag.
    if (picked_) picked_();
}

void CcColorPickerFrame::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    // Only a left press sets captured_, and moves pick only while it is set.
    captured_ = true;
    PickAt(event->position().toPoint());
}

void CcColorPickerFrame::mouseMoveEvent(QMouseEvent* event) {
    if (captured_) PickAt(event->position().toPoint());
}

void CcColorPickerFrame::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && captured_) {
        PickAt(event->position().toPoint());
        captured_ = false;
    }
    // FocusFrame runs on every release, whatever the button.
    furniture::FocusFrame();
}
