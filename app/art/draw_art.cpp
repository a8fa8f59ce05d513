#include "app/art/draw_art.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

namespace {

// A white-edged black pen, so the cursor shows on any picture.
void Stroke(QPainter& p, const QPainterPath& path) {
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(Qt::white, 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(path);
    p.setPen(QPen(Qt::black, 1, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(path);
}

QPainterPath Cross(int c, int arm) {
    QPainterPath path;
    path.moveTo(c - arm, c);
    path.lineTo(c - 2, c);
    path.moveTo(c + 2, c);
    path.lineTo(c + arm, c);
    path.moveTo(c, c - arm);
    path.lineTo(c, c - 2);
    path.moveTo(c, c + 2);
    path.lineTo(c, c + arm);
    return path;
}

// The badge of a tool cursor: one of four shapes by the id.
QPainterPath ToolBadge(int id) {
    QPainterPath mark;
    const int n = id % 4;
    if (n == 0) mark.addRect(19, 19, 9, 9);
    if (n == 1) mark.addEllipse(QPointF(23, 23), 5, 5);
    if (n == 2) {
        mark.moveTo(18, 28);
        mark.lineTo(23, 18);
        mark.lineTo(28, 28);
        mark.closeSubpath();
    }
    if (n == 3) {
        mark.moveTo(18, 28);
        mark.lineTo(28, 18);
    }
    return mark;
}

// The mark drawn beside the cross of a cursor.
QPainterPath CursorMark(int id) {
    QPainterPath mark;
    switch (id) {
        case 203:  // move
            mark.addRect(18, 18, 10, 10);
            return mark;
        case 204:  // copy while moving
            mark.addRect(18, 18, 8, 8);
            mark.addRect(21, 21, 8, 8);
            return mark;
        case 205:  // rotate
            mark.arcMoveTo(17, 17, 12, 12, 30);
            mark.arcTo(17, 17, 12, 12, 30, 270);
            return mark;
        case 206:  // resize
            mark.moveTo(18, 28);
            mark.lineTo(28, 18);
            mark.moveTo(24, 18);
            mark.lineTo(28, 18);
            mark.lineTo(28, 22);
            return mark;
        case 208:  // point edit
            mark.addEllipse(QPointF(23, 23), 4, 4);
            return mark;
        case 211:  // add point
            mark.moveTo(23, 17);
            mark.lineTo(23, 29);
            mark.moveTo(17, 23);
            mark.lineTo(29, 23);
            return mark;
        case 212:  // text
            mark.moveTo(18, 18);
            mark.lineTo(28, 18);
            mark.moveTo(23, 18);
            mark.lineTo(23, 29);
            return mark;
        case 213:  // delete point
            mark.moveTo(17, 23);
            mark.lineTo(29, 23);
            return mark;
        case 2771:  // pick texts: a frame round a small T
            mark.addRect(16, 16, 13, 13);
            mark.moveTo(19, 19);
            mark.lineTo(26, 19);
            mark.moveTo(22.5, 19);
            mark.lineTo(22.5, 27);
            return mark;
        case 2773:  // new text: a T and a plus
            mark.moveTo(16, 17);
            mark.lineTo(24, 17);
            mark.moveTo(20, 17);
            mark.lineTo(20, 28);
            mark.moveTo(27, 22);
            mark.lineTo(27, 30);
            mark.moveTo(23, 26);
            mark.lineTo(31, 26);
            return mark;
        default:  // tool cursors: a small numbered-by-shape badge
            return ToolBadge(id);
    }
}

}  // namespace

QImage DrawPreviewCursor(int id) {
    QImage pixmap(kCursorSide, kCursorSide, QImage::Format_ARGB32_Premultiplied);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // An arrow from the centre out to (x, y), its head 4 pixels long.
    const auto arrow = [&path](QPointF from, QPointF to) {
        const QPointF d = to - from;
        const double length = std::max(1.0, std::hypot(d.x(), d.y()));
        const QPointF u(d.x() / length, d.y() / length), n(-u.y(), u.x());
        path.moveTo(from);
        path.lineTo(to);
        path.moveTo(to - 4 * u + 3 * n);
        path.lineTo(to);
        path.lineTo(to - 4 * u - 3 * n);
    };
    if (id == 212) {
        const QPointF c(15, 16);
        for (const QPointF& to : {QPointF(15, 4), QPointF(15, 28), QPointF(3, 16), QPointF(27, 16)}) arrow(c, to);
    } else {
        const QPointF c(15, 15);
        for (const QPointF& to : {QPointF(5, 5), QPointF(25, 5), QPointF(5, 25), QPointF(25, 25)}) arrow(c, to);
    }
    Stroke(p, path);
    return pixmap;
}

// One drawing per resource id: a cross hair with a mark that tells the tools apart.
QImage DrawCursorImage(int id) {
    QImage pixmap(kCursorSide, kCursorSide, QImage::Format_ARGB32_Premultiplied);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    constexpr int c = kCursorHotSpot;
    Stroke(p, Cross(c, 8));
    Stroke(p, CursorMark(id));
    p.end();
    return pixmap;
}

QImage DrawAppIcon(int side) {
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(side / 64.0, side / 64.0);
    // A label sheet: a white page with a disc label and two rectangles.
    p.setPen(QPen(QColor(0x30, 0x40, 0x60), 2));
    p.setBrush(Qt::white);
    p.drawRoundedRect(QRectF(10, 4, 44, 56), 3, 3);
    p.setBrush(QColor(0xE8, 0x6A, 0x3A));
    p.drawEllipse(QPointF(32, 22), 14, 14);
    p.setBrush(Qt::white);
    p.drawEllipse(QPointF(32, 22), 4, 4);
    p.setBrush(QColor(0x3A, 0x8E, 0xD8));
    p.drawRoundedRect(QRectF(15, 42, 15, 12), 2, 2);
    p.drawRoundedRect(QRectF(34, 42, 15, 12), 2, 2);
    return image;
}

