/*
 * Sizes, places and paints the popup that shows one colour sample near a screen point. Show copies
 * the sample into shown_, asks SizeFor for its kind's size, gives up on an empty size, and lets
 * Place keep the rectangle on the screen under the point. paintEvent draws from shown_ alone; for
 * a plain colour it puts the four DetailText lines beside a swatch.
 */
#include "palettes/colours/popup_colour_dlg.h"

#include <QFontMetrics>
#include <algorithm>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>

#include "engine/layers/tree/fbitmap.h"
#include "palettes/colours/colour_sample_list.h"
#include "ui/ui_fonts.h"

CPopupColorDlg::CPopupColorDlg(QWidget* parent) : QWidget(parent, Qt::ToolTip | Qt::FramelessWindowHint) {
    // The popup appears without being activated, so the window under the pointer keeps the focus.
    setAttribute(Qt::WA_ShowWithoutActivating);
}

QSize CPopupColorDlg::SizeFor(const DataColorParaBase::ColorParaBase& d) {
    switch (d.type) {
    case DataColorParaBase::TypeColour: {
        // 149 wide, or wider when this screen's interface font needs it for
        // the widest hex line (fonts here are not the ones 149 was set for).
        const QFontMetrics metrics(UiFontProportional());
        int digit = 0;
        // Six times the widest hex digit bounds any code; 65 is where paintEvent starts the text
        // and 3 is a margin.
        for (const QChar c : QStringLiteral("0123456789ABCDEF")) digit = std::max(digit, metrics.horizontalAdvance(c));
        const int text = metrics.horizontalAdvance(QStringLiteral("Hex: #")) + 6 * digit;
        return {std::max(149, 65 + text + 3), 64};
    }
    case DataColorParaBase::TypeGradation:
    case DataColorParaBase::TypePreset: return {64, 64};
    // A texture is shown at its own pixel size; without one the size is empty and Show does
    // nothing.
    case DataColorParaBase::TypeTexture: return d.texture ? QSize(d.texture->width, d.texture->height) : QSize();
    default: return {};
    }
}

QRect CPopupColorDlg::Place(int x, int y, QSize size, const QRect& screen) {
    QRect r(x + 1, y + 1, size.width(), size.height());
    // At x = 1900 a 149-wide popup on a 1920-wide screen would end at 2050, so its left edge moves
    // to 1900 - 149 = 1751.
    if (r.left() + r.width() > screen.right() + 1) r.moveLeft(x - r.width());
    if (r.top() + r.height() > screen.bottom() + 1) r.moveTop(y - r.height());
    // The left and top clamps come last, so a popup wider than the room left of x is pushed back
    // to the screen's edge.
    if (r.left() < screen.left()) r.moveLeft(screen.left());
    if (r.top() < screen.top()) r.moveTop(screen.top());
    return r;
}

QString CPopupColorDlg::DetailText(std::uint16_t red, std::uint16_t green, std::uint16_t blue, int line) {
    // The levels are 16-bit; the high byte gives 0 to 255, so 0xFF80 shows as 255.
    const int r = red >> 8, g = green >> 8, b = blue >> 8;
    switch (line) {
    case 0: return QString::asprintf("R  : %d", r);
    case 1: return QString::asprintf("G  : %d", g);
    case 2: return QString::asprintf("B  : %d", b);
    default: return QString::asprintf("Hex: #%02X%02X%02X", r, g, b);
    }
}

void CPopupColorDlg::Show(int x, int y, const DataColorParaBase* sample) {
    if (!sample) return;
    sample->CopyTo(shown_);
    const QSize size = SizeFor(shown_);
    if (size.isEmpty()) return;
    // A point off every screen falls back to the primary screen, and with no screen at all to a
    // large rectangle.
    const QScreen* screen = QGuiApplication::screenAt(QPoint(x, y));
    if (!screen) screen = QGuiApplication::primaryScreen();
    setGeometry(Place(x, y, size, screen ? screen->geometry() : QRect(0, 0, 1 << 16, 1 << 16)));
    show();
}

void CPopupColorDlg::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRect client = rect();
    // A preset without a definition gets a flat fill and no picture.
    if (shown_.type == DataColorParaBase::TypePreset && !(shown_.preset && shown_.preset->Definition())) {
        painter.fillRect(client, QColor(255 >> 8, 255 >> 8, 255 >> 8));
        return;
    }
    if (shown_.type != DataColorParaBase::TypeColour) {
        DrawColourSample(painter, shown_, client);
        return;
    }
    const VQ::WRGBColor c = shown_.draw.ToRGB();
    const int bottom = client.bottom() + 1;
    // The swatch is a square as wide as the client is high, 64 x 64 at the size SizeFor gives.
    painter.fillRect(QRect(0, 0, bottom, bottom), QColor(c.red >> 8, c.green >> 8, c.blue >> 8));
    painter.setPen(palette().color(QPalette::Dark));
    // A sunken frame around the text: dark top and left edges, light bottom and right.
    painter.drawLine(bottom + 3, 1, width() - 2, 1);
    painter.drawLine(bottom + 3, 1, bottom + 3, bottom - 2);
    painter.setPen(palette().color(QPalette::Light));
    painter.drawLine(bottom + 3, bottom - 2, width() - 2, bottom - 2);
    painter.drawLine(width() - 2, 1, width() - 2, bottom - 2);
    painter.setPen(palette().color(QPalette::WindowText));
    painter.setFont(UiFontProportional());
    // Four 13-pixel lines, one every 13 pixels from y = 4.
    const int ys[4] = {4, 17, 30, 43};
    for (int line = 0; line < 4; ++line)
        painter.drawText(QRect(65, ys[line], width() - 66, 13), Qt::AlignLeft | Qt::AlignTop,
                         DetailText(c.red, c.green, c.blue, line));
}
