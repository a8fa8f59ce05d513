// The custom controls' pictures: the disabled slider's checker, the spin's
// drag cursor, the font list's scalable-font mark, the wizard's toggle and
// the file-selection frame's placement and move buttons.
#include <QPainter>
#include <QPainterPath>

#include "furniture_art/furniture_art.h"

namespace {

const QColor kArtFace(0xC0, 0xC0, 0xC0);
const QColor kArtShadow(0x80, 0x80, 0x80);

// White where the disabled checker lets the background through.
QImage Checker() {
    QImage img(8, 8, QImage::Format_RGB32);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) img.setPixel(x, y, ((x + y) & 1) ? qRgb(0, 0, 0) : qRgb(255, 255, 255));
    return img;
}

// An up-and-down arrow with a bar, black outlined in white; the hot spot is
// the centre.
QImage DragCursor() {
    QImage img(32, 32, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    QPainter p(&img);
    QPainterPath path;
    path.moveTo(16, 4);
    path.lineTo(22, 11);
    path.lineTo(18, 11);
    path.lineTo(18, 21);
    path.lineTo(22, 21);
    path.lineTo(16, 28);
    path.lineTo(10, 21);
    path.lineTo(14, 21);
    path.lineTo(14, 11);
    path.lineTo(10, 11);
    path.closeSubpath();
    p.setPen(QPen(Qt::white, 1));
    p.setBrush(Qt::black);
    p.drawPath(path);
    p.fillRect(QRect(9, 15, 15, 2), Qt::black);
    return img;
}

// Two overlapping letters T, grey behind black, on the transparent magenta.
QImage ScalableFontMark() {
    QImage img(12, 12, QImage::Format_RGB32);
    img.fill(QColor(255, 0, 255));
    QPainter p(&img);
    auto tee = [&p](int x, int y, const QColor& c) {
        p.fillRect(QRect(x, y, 7, 2), c);
        p.fillRect(QRect(x + 2, y, 3, 8), c);
    };
    tee(0, 0, kArtShadow);
    tee(4, 3, Qt::black);
    return img;
}

// The toggle: a ring on the left half, a cross on the right.
QImage Toggle() {
    QImage img(24, 12, QImage::Format_RGB32);
    img.fill(kArtFace);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0, 0, 160), 1.6));
    p.drawEllipse(QRectF(2.5, 1.5, 8, 8));
    p.setPen(QPen(QColor(200, 0, 0), 1.8));
    p.drawLine(QPointF(15, 2), QPointF(22, 9));
    p.drawLine(QPointF(22, 2), QPointF(15, 9));
    return img;
}

// The placement buttons (20 x 18): a frame with a picture in one of the
// ways a picture is fitted into it, an arrow, or a magnifier.
QImage PlacementButton(int id) {
    QImage img(20, 18, QImage::Format_RGB32);
    img.fill(kArtFace);
    QPainter p(&img);
    const QRect frame(3, 3, 13, 11);
    auto picture = [&p](const QRectF& r) { p.fillRect(r, QColor(0, 96, 192)); };
    switch (id) {
    case 1455: picture(QRectF(6, 6, 6, 5)); break;           // free: small, anywhere
    case 1342: picture(QRectF(4, 4, 12, 10)); break;         // just fit: the whole frame
    case 1228: case 1430: picture(QRectF(4, 6, 12, 6)); break;   // fit the width
    case 1229: case 1431: picture(QRectF(7, 4, 6, 10)); break;   // fit the height
    case 1432: {  // turn: a bent arrow
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(Qt::black, 1.5));
        p.drawArc(QRectF(4, 4, 11, 10), 0, 270 * 16);
        p.setBrush(Qt::black);
        p.drawPolygon(QPolygonF({QPointF(15, 6), QPointF(12, 10), QPointF(18, 10)}));
        return img;
    }
    case 1535: {  // turn the other way: the bent arrow mirrored
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(Qt::black, 1.5));
        p.drawArc(QRectF(5, 4, 11, 10), -90 * 16, 270 * 16);
        p.setBrush(Qt::black);
        p.drawPolygon(QPolygonF({QPointF(5, 6), QPointF(2, 10), QPointF(8, 10)}));
        return img;
    }
    case 1220: {  // colour choice: three colour drops in a frame
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(208, 0, 0));
        p.drawEllipse(QRectF(4, 4, 6, 6));
        p.setBrush(QColor(0, 160, 0));
        p.drawEllipse(QRectF(10, 4, 6, 6));
        p.setBrush(QColor(0, 64, 208));
        p.drawEllipse(QRectF(7, 9, 6, 6));
        return img;
    }
    case 1226: {  // zoom: a magnifier
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(Qt::black, 1.5));
        p.drawEllipse(QRectF(3, 2, 9, 9));
        p.setPen(QPen(Qt::black, 2.5));
        p.drawLine(QPointF(11, 10), QPointF(16, 15));
        return img;
    }
    default: {  // 1230-1233: left, up, right, down
        const int dir = id - 1230;
        QPolygonF arrow;
        switch (dir) {
        case 0: arrow = {{5, 9}, {12, 3}, {12, 15}}; break;
        case 1: arrow = {{10, 4}, {4, 12}, {16, 12}}; break;
        case 2: arrow = {{15, 9}, {8, 3}, {8, 15}}; break;
        default: arrow = {{10, 14}, {4, 6}, {16, 6}}; break;
        }
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::black);
        p.drawPolygon(arrow);
        return img;
    }
    }
    p.setPen(kArtShadow);
    p.setBrush(Qt::NoBrush);
    p.drawRect(frame);
    return img;
}

// The option pane's size conditions, cells of 50 x 13 one above the other:
// free, square, fixed width, fixed height, both fixed. Each shows a frame
// with the fixed sides marked by a bar with end ticks.
QImage SizeConditions() {
    QImage img(50, 65, QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    const QColor ink(0, 0, 0);
    const QColor fixed(192, 0, 0);
    for (int cell = 0; cell < 5; ++cell) {
        const int top = cell * 13;
        const QRect frame = cell == 1 ? QRect(19, top + 2, 9, 9) : QRect(14, top + 3, 20, 8);
        p.setPen(QPen(ink, 1, cell == 0 ? Qt::DotLine : Qt::SolidLine));
        p.setBrush(Qt::NoBrush);
        p.drawRect(frame);
        p.setPen(fixed);
        if (cell == 2 || cell == 4) {  // the width
            p.drawLine(frame.left(), top + 1, frame.right(), top + 1);
            p.drawLine(frame.left(), top, frame.left(), top + 2);
            p.drawLine(frame.right(), top, frame.right(), top + 2);
        }
        if (cell == 3 || cell == 4) {  // the height
            p.drawLine(frame.right() + 3, frame.top(), frame.right() + 3, frame.bottom());
            p.drawLine(frame.right() + 2, frame.top(), frame.right() + 4, frame.top());
            p.drawLine(frame.right() + 2, frame.bottom(), frame.right() + 4, frame.bottom());
        }
        if (cell == 1) {  // equal sides
            p.drawLine(31, top + 5, 35, top + 5);
            p.drawLine(31, top + 7, 35, top + 7);
        }
    }
    return img;
}

// The paint can's fill conditions: the drawing colour, the second colour
// and transparent (a checker), each a swatch in a 50 x 13 cell.
QImage FillConditions() {
    QImage img(50, 39, QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    for (int cell = 0; cell < 3; ++cell) {
        const QRect swatch(12, cell * 13 + 2, 26, 9);
        if (cell == 2) {
            for (int y = 0; y < swatch.height(); y += 3)
                for (int x = 0; x < swatch.width(); x += 3)
                    p.fillRect(QRect(swatch.left() + x, swatch.top() + y, 3, 3),
                               ((x + y) / 3) % 2 ? QColor(255, 255, 255) : QColor(160, 160, 160));
        } else {
            p.fillRect(swatch, cell == 0 ? QColor(0, 0, 0) : QColor(255, 255, 255));
        }
        p.setPen(kArtShadow);
        p.setBrush(Qt::NoBrush);
        p.drawRect(swatch);
    }
    return img;
}

// The size edits' arrows, horizontal (1125) or vertical (1126), in three
// 16 x 16 cells: normal, pressed, disabled.
QImage SizeArrow(bool horizontal) {
    QImage img(48, 16, QImage::Format_RGB32);
    img.fill(kArtFace);
    QPainter p(&img);
    for (int cell = 0; cell < 3; ++cell) {
        const int x = cell * 16 + (cell == 1 ? 1 : 0);
        const int y = cell == 1 ? 1 : 0;
        p.setPen(cell == 2 ? kArtShadow : QColor(0, 0, 0));
        p.setBrush(cell == 2 ? kArtShadow : QColor(0, 0, 0));
        if (horizontal) {
            p.drawLine(x + 3, y + 7, x + 12, y + 7);
            p.drawPolygon(QPolygon({QPoint(x + 2, y + 7), QPoint(x + 5, y + 4), QPoint(x + 5, y + 10)}));
            p.drawPolygon(QPolygon({QPoint(x + 13, y + 7), QPoint(x + 10, y + 4), QPoint(x + 10, y + 10)}));
        } else {
            p.drawLine(x + 7, y + 3, x + 7, y + 12);
            p.drawPolygon(QPolygon({QPoint(x + 7, y + 2), QPoint(x + 4, y + 5), QPoint(x + 10, y + 5)}));
            p.drawPolygon(QPolygon({QPoint(x + 7, y + 13), QPoint(x + 4, y + 10), QPoint(x + 10, y + 10)}));
        }
    }
    return img;
}

}  // namespace

QImage DrawControlBitmap(int id) {
    switch (id) {
    case 177: return Checker();
    case 178: return DragCursor();
    case 348: return ScalableFontMark();
    case 210: return Toggle();
    case 1121: return SizeConditions();
    case 185: return FillConditions();
    case 1125: case 1126: return SizeArrow(id == 1125);
    case 1455: case 1342: case 1228: case 1229: case 1430: case 1431: case 1432:
    case 1230: case 1231: case 1232: case 1233: case 1226: case 1535: case 1220:
        return PlacementButton(id);
    default: return {};
    }
}
