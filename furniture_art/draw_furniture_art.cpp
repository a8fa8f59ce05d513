// The furniture pictures. Grey shades use the three classic 3-D values
// (0x808080 shadow, 0xC0C0C0 face, 0xDFDFDF light) so that the program can
// map them to the system's colours when it loads them.
#include "furniture_art/furniture_art.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <cmath>

namespace {

// The three greys are written out exactly and never blended. Bevel draws them with antialiasing
// off and the strips fill with them directly, so every edge and face pixel keeps one of these
// three values.
const QColor kShadow(0x80, 0x80, 0x80);
const QColor kFace(0xC0, 0xC0, 0xC0);
const QColor kLight(0xDF, 0xDF, 0xDF);
// kInk is the glyph colour of every enabled frame. Glyph compares its colour argument with it (the
// palette case) to tell an enabled frame from a disabled one.
const QColor kInk(0x20, 0x30, 0x50);
const QColor kAccent(0x2F, 0x6F, 0xB7);

// Flat and Disabled draw the same plain face, and Raised and Sunken differ only in which edges get
// the light and dark lines. A strip's disabled frame therefore shows itself only through its
// greyed, embossed glyph.
enum class Look { Flat, Raised, Sunken, Disabled };

// A button face with a one-pixel bevel.
void Bevel(QPainter& p, const QRect& r, Look look) {
    // The whole rectangle is filled first. The strips construct their QImage without filling it,
    // and a new QImage's pixels are uninitialised, so this fill is what gives each frame a defined
    // background.
    p.fillRect(r, kFace);
    if (look == Look::Flat || look == Look::Disabled) return;
    // Raised puts white on the top and left edges and shadow on the bottom and right; Sunken swaps
    // them. The lines use QRect's right() and bottom(), the last pixel inside the rectangle, so
    // the bevel never spills into the next frame.
    const QColor tl = look == Look::Raised ? Qt::white : kShadow;
    const QColor br = look == Look::Raised ? kShadow : Qt::white;
    p.setPen(tl);
    p.drawLine(r.left(), r.top(), r.right(), r.top());
    p.drawLine(r.left(), r.top(), r.left(), r.bottom());
    p.setPen(br);
    p.drawLine(r.left(), r.bottom(), r.right(), r.bottom());
    p.drawLine(r.right(), r.top(), r.right(), r.bottom());
    // Only a raised face gets a second, light line one pixel inside its top edge, which gives it a
    // two-step highlight.
    if (look == Look::Raised) {
        p.setPen(kLight);
        p.drawLine(r.left() + 1, r.top() + 1, r.right() - 1, r.top() + 1);
    }
}

QPen Pen(const QColor& c, qreal w = 1.5) { return QPen(c, w, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin); }

// The font is chosen by family name and sized in pixels, not points, so a letter has the same size
// in every image whatever the screen's resolution. The text is centred in r both ways, and callers
// move the letter by shifting r.
void Text(QPainter& p, const QRectF& r, const QString& s, const QColor& c, int px, bool bold = true,
          bool italic = false) {
    QFont f("DejaVu Sans");
    f.setPixelSize(px);
    f.setBold(bold);
    f.setItalic(italic);
    p.setFont(f);
    p.setPen(c);
    p.drawText(r, Qt::AlignCenter, s);
}

// The head is two strokes that run back 4 px along the shaft and 3 px to each side. For example,
// from (0, 0) to (10, 0) the unit vector u is (1, 0) and the normal n is (0, 1), so the head lines
// end at (6, 3) and (6, -3).
void Arrow(QPainter& p, QPointF from, QPointF to, const QColor& c) {
    p.setPen(Pen(c));
    p.drawLine(from, to);
    const QPointF d = to - from;
    const qreal len = std::hypot(d.x(), d.y());
    // A zero-length arrow would divide by zero when normalising, so only its shaft, a single
    // point, is drawn.
    if (len <= 0) return;
    const QPointF u = d / len, n(-u.y(), u.x());
    p.drawLine(to, to - u * 4 + n * 3);
    p.drawLine(to, to - u * 4 - n * 3);
}

// The icon of a tool-bar, panel or miniature button, in the square g.
void Glyph(QPainter& p, int id, const QRectF& g, const QColor& c) {
    // The painter is saved here and restored at the end. Antialiasing, pen, brush and font changes
    // made by a glyph must not reach the caller's next Bevel, which relies on crisp one-pixel
    // lines.
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(Qt::NoBrush);
    p.setPen(Pen(c));
    // Most shapes are scaled from the centre m and the width s, so they assume g is square. For
    // example, with s = 15 a factor of 0.3 places a point 4.5 px from the centre.
    const QPointF m = g.center();
    const qreal s = g.width();
    switch (id) {
    case 1004: case 1005: {  // selections: a dashed rectangle or ellipse
        QPen dashed = Pen(c);
        // Qt measures a dash pattern in pen widths, so with the 1.5 px pen this gives 3 px dashes
        // and 3 px gaps.
        dashed.setDashPattern({2.0, 2.0});
        p.setPen(dashed);
        // Insetting by 1 at the sides and 3 at the top and bottom makes the shape wider than tall.
        // A 15 x 15 square gives a 13 x 9 rectangle at (1, 3).
        const QRectF r = g.adjusted(1, 3, -1, -3);
        if (id == 1004) p.drawRect(r); else p.drawEllipse(r);
        break;
    }
    case 1006:  // brush: a handle and a soft tip
        p.drawLine(m + QPointF(s * 0.45, -s * 0.45), m + QPointF(-s * 0.05, s * 0.05));
        p.setBrush(c);
        p.drawEllipse(QRectF(m.x() - s * 0.45, m.y(), s * 0.35, s * 0.4));
        break;
    case 1007: {  // felt pen: a thick slanted body with a flat nib
        QPen thick = Pen(c);
        thick.setWidthF(3.5);
        p.setPen(thick);
        p.drawLine(m + QPointF(s * 0.4, -s * 0.4), m + QPointF(-s * 0.2, s * 0.2));
        p.setPen(Pen(c));
        p.drawLine(m + QPointF(-s * 0.28, s * 0.28), m + QPointF(-s * 0.45, s * 0.45));
        break;
    }
    case 1008: {  // crayon: a body with a pointed tip
        p.setBrush(c);
        const QPointF tip = m + QPointF(-s * 0.48, s * 0.48);
        QPolygonF body;
        body << tip << m + QPointF(-s * 0.12, s * 0.32) << m + QPointF(s * 0.48, -s * 0.28)
             << m + QPointF(s * 0.28, -s * 0.48) << m + QPointF(-s * 0.32, s * 0.12);
        p.drawPolygon(body);
        break;
    }
    case 1009: {  // transparent watercolour: a drop
        QPainterPath drop;
        drop.moveTo(m.x(), g.top() + 1);
        drop.cubicTo(m.x() + s * 0.5, m.y() + s * 0.1, m.x() + s * 0.3, g.bottom(), m.x(), g.bottom());
        drop.cubicTo(m.x() - s * 0.3, g.bottom(), m.x() - s * 0.5, m.y() + s * 0.1, m.x(), g.top() + 1);
        p.drawPath(drop);
        break;
    }
    case 1010: {  // paint can: a tilted bucket with a pouring drop
        QPolygonF can;
        can << m + QPointF(-s * 0.45, -s * 0.1) << m + QPointF(s * 0.05, -s * 0.45) << m + QPointF(s * 0.35, s * 0.05)
            << m + QPointF(-s * 0.15, s * 0.4);
        p.drawPolygon(can);
        p.setBrush(c);
        p.drawEllipse(QRectF(m.x() + s * 0.25, m.y() + s * 0.2, s * 0.2, s * 0.25));
        break;
    }
    case 1011: {  // eraser: a slanted block, its lower half shaded
        QPolygonF block;
        block << m + QPointF(-s * 0.5, s * 0.15) << m + QPointF(s * 0.1, -s * 0.45) << m + QPointF(s * 0.45, -s * 0.1)
              << m + QPointF(-s * 0.15, s * 0.5);
        p.drawPolygon(block);
        p.setBrush(c);
        QPolygonF end;
        // The shaded end reuses two corners of the block, block[0] and block[3], so its edges fall
        // exactly on the block's outline.
        end << block[0] << m + QPointF(-s * 0.2, -s * 0.15) << m + QPointF(s * 0.15, s * 0.2) << block[3];
        p.drawPolygon(end);
        break;
    }
    case 1061: case 1069: {  // select: an arrow pointer
        QPolygonF arrow;
        arrow << QPointF(g.left() + s * 0.25, g.top() + 1) << QPointF(g.left() + s * 0.25, g.bottom() - s * 0.2)
              << QPointF(g.left() + s * 0.45, g.bottom() - s * 0.38) << QPointF(g.left() + s * 0.62, g.bottom())
              << QPointF(g.left() + s * 0.74, g.bottom() - s * 0.08) << QPointF(g.left() + s * 0.57, g.bottom() - s * 0.45)
              << QPointF(g.left() + s * 0.82, g.bottom() - s * 0.45);
        // The hollow variant, 1069, is filled white rather than left empty, so the arrow stays
        // opaque over the bevel.
        p.setBrush(id == 1069 ? QColor(Qt::white) : c);
        p.drawPolygon(arrow);
        break;
    }
    case 1062:  // line
        p.drawLine(QPointF(g.left() + 1, g.bottom() - 1), QPointF(g.right() - 1, g.top() + 1));
        break;
    case 1063:  // arc
        p.drawArc(QRectF(g.left() + 1, g.top() + 3, s - 2, s * 1.2), 20 * 16, 140 * 16);
        break;
    case 1064: case 1066:  // rectangle, outlined or filled
        if (id == 1066) p.setBrush(c);
        p.drawRect(g.adjusted(1, 3, -1, -3));
        break;
    case 1065: case 1067:  // ellipse, outlined or filled
        if (id == 1067) p.setBrush(c);
        p.drawEllipse(g.adjusted(1, 3, -1, -3));
        break;
    case 1039: case 1068: {  // star, outlined or filled
        QPolygonF star;
        // The star has ten points that alternate between the outer radius 0.5·s and the inner
        // radius 0.22·s. They start straight up at -90° and advance 36° each; with s = 15 the
        // radii are 7.5 and 3.3 px.
        for (int k = 0; k < 10; ++k) {
            const qreal r = (k % 2 ? 0.22 : 0.5) * s;
            const qreal a = -M_PI / 2 + k * M_PI / 5;
            star << m + QPointF(r * std::cos(a), r * std::sin(a));
        }
        if (id == 1068) p.setBrush(c);
        p.drawPolygon(star);
        break;
    }
    case 1070:  // new text: a letter and a caret
        Text(p, g.adjusted(-2, 0, -3, 0), QStringLiteral("A"), c, 12);
        p.setPen(Pen(c, 1));
        p.drawLine(QPointF(g.right() - 1, g.top() + 1), QPointF(g.right() - 1, g.bottom() - 1));
        break;
    case 1071:  // re-edit: a letter and a pencil
        Text(p, g.adjusted(-1, 0, -5, 0), QStringLiteral("A"), c, 12);
        p.drawLine(QPointF(g.right() - 5, g.bottom()), QPointF(g.right() + 2, g.top() + 3));
        break;
    case 1036:  // vertical writing: letters down a column with an arrow
        Text(p, QRectF(g.left(), g.top() - 1, s * 0.6, s * 0.55), QStringLiteral("A"), c, 7);
        Text(p, QRectF(g.left(), g.top() + s * 0.45, s * 0.6, s * 0.55), QStringLiteral("B"), c, 7);
        Arrow(p, QPointF(g.right() - 2, g.top() + 1), QPointF(g.right() - 2, g.bottom() - 1), c);
        break;
    case 1037: {  // circular arrangement: letters on a circle
        p.drawEllipse(g.adjusted(2, 2, -2, -2));
        p.setBrush(c);
        // Four dots sit on a circle of radius 0.36·s at 45°, 135°, 225° and 315°, between the
        // axes.
        for (int k = 0; k < 4; ++k) {
            const qreal a = k * M_PI / 2 + M_PI / 4;
            p.drawEllipse(m + QPointF(s * 0.36 * std::cos(a), s * 0.36 * std::sin(a)), 1.5, 1.5);
        }
        break;
    }
    case 1084: {  // colour palette: a painter's palette with colour dabs
        QPainterPath board;
        // The thumb hole is subtracted from the board's path rather than painted over, so the
        // bevel behind it shows through.
        board.addEllipse(g.adjusted(0, s * 0.12, 0, -s * 0.12));
        QPainterPath hole;
        hole.addEllipse(QRectF(m.x() + s * 0.12, m.y() + s * 0.02, s * 0.2, s * 0.18));
        p.setBrush(QColor(0xF0, 0xE0, 0xC0));
        p.drawPath(board.subtracted(hole));
        const QColor dabs[] = {QColor(0xE0, 0x20, 0x20), QColor(0xF0, 0xC0, 0x10), QColor(0x20, 0xA0, 0x30),
                               QColor(0x20, 0x50, 0xE0)};
        const QPointF at[] = {{-0.28, -0.1}, {-0.05, -0.22}, {0.2, -0.16}, {-0.22, 0.16}};
        p.setPen(Qt::NoPen);
        for (int k = 0; k < 4; ++k) {
            // The dabs keep their own colours only when c equals kInk. In a disabled frame, drawn
            // in white and then in shadow, every dab takes the single frame colour so the emboss
            // stays flat.
            p.setBrush(c == kInk ? dabs[k] : c);
            p.drawEllipse(m + QPointF(s * at[k].x(), s * at[k].y()), s * 0.08, s * 0.08);
        }
        break;
    }
    case 1085: {  // brush palette: a round brush, handle up, with a stroke below
        p.setBrush(c);
        QPolygonF handle;
        handle << m + QPointF(s * 0.3, -s * 0.48) << m + QPointF(s * 0.4, -s * 0.4) << m + QPointF(s * 0.02, s * 0.02)
               << m + QPointF(-s * 0.06, -s * 0.06);
        p.drawPolygon(handle);
        QPainterPath tip;
        tip.moveTo(m + QPointF(-s * 0.06, -s * 0.06));
        tip.cubicTo(m + QPointF(-s * 0.3, s * 0.0), m + QPointF(-s * 0.4, s * 0.2), m + QPointF(-s * 0.45, s * 0.3));
        tip.cubicTo(m + QPointF(-s * 0.2, s * 0.28), m + QPointF(0, s * 0.2), m + QPointF(s * 0.02, s * 0.02));
        p.drawPath(tip);
        p.setBrush(Qt::NoBrush);
        p.drawArc(QRectF(m.x() - s * 0.45, m.y() + s * 0.25, s * 0.9, s * 0.3), 200 * 16, 140 * 16);
        break;
    }
    case 1051: {  // black and white: a black square over a white one
        // Antialiasing is turned off so the squares' edges land on whole pixels. The restore at
        // the end turns it back on for whatever is drawn next.
        p.setRenderHint(QPainter::Antialiasing, false);
        p.setBrush(Qt::white);
        p.drawRect(QRectF(g.left() + s * 0.35, g.top() + s * 0.35, s * 0.6, s * 0.6));
        p.setBrush(c);
        p.drawRect(QRectF(g.left(), g.top(), s * 0.6, s * 0.6));
        break;
    }
    case 1038:  // outline or filled: an outlined and a filled square
        p.drawRect(QRectF(g.left() - 8, g.top() + 3, s * 0.55, s * 0.55));
        p.setBrush(c);
        p.drawRect(QRectF(m.x() + 2, g.top() + 3, s * 0.55, s * 0.55));
        break;
    case 1608: case 1053:  // cut: scissors
        p.drawEllipse(QPointF(m.x() - s * 0.2, m.y() + s * 0.25), s * 0.12, s * 0.12);
        p.drawEllipse(QPointF(m.x() + s * 0.2, m.y() + s * 0.25), s * 0.12, s * 0.12);
        p.drawLine(QPointF(m.x() - s * 0.12, m.y() + s * 0.15), QPointF(m.x() + s * 0.18, m.y() - s * 0.4));
        p.drawLine(QPointF(m.x() + s * 0.12, m.y() + s * 0.15), QPointF(m.x() - s * 0.18, m.y() - s * 0.4));
        break;
    case 1609: case 1054:  // copy: two sheets
        p.drawRect(QRectF(g.left() + s * 0.1, g.top() + s * 0.1, s * 0.5, s * 0.6));
        p.setBrush(Qt::white);
        p.drawRect(QRectF(g.left() + s * 0.38, g.top() + s * 0.3, s * 0.5, s * 0.6));
        break;
    case 1610: case 1055:  // paste: clipboard and sheet
        p.drawRect(QRectF(g.left() + s * 0.15, g.top() + s * 0.15, s * 0.55, s * 0.75));
        p.drawRect(QRectF(g.left() + s * 0.3, g.top() + s * 0.07, s * 0.25, s * 0.12));
        p.setBrush(Qt::white);
        p.drawRect(QRectF(g.left() + s * 0.45, g.top() + s * 0.4, s * 0.45, s * 0.5));
        break;
    case 1056:  // clear: a cross
        p.drawLine(g.topLeft() + QPointF(s * 0.2, s * 0.2), g.topLeft() + QPointF(s * 0.8, s * 0.8));
        p.drawLine(g.topLeft() + QPointF(s * 0.8, s * 0.2), g.topLeft() + QPointF(s * 0.2, s * 0.8));
        break;
    case 1611: case 1612: {  // undo, redo: a bent arrow
        // dir mirrors every x offset around the centre: 1 for 1611 and -1 for 1612. Both arrows
        // are drawn from the same coordinates.
        const qreal dir = id == 1611 ? 1 : -1;
        QPainterPath path;
        path.moveTo(m.x() + dir * s * 0.3, m.y() + s * 0.3);
        path.cubicTo(m.x() + dir * s * 0.4, m.y() - s * 0.2, m.x() - dir * s * 0.1, m.y() - s * 0.25,
                     m.x() - dir * s * 0.3, m.y() - s * 0.05);
        p.drawPath(path);
        Arrow(p, QPointF(m.x() - dir * s * 0.2, m.y() - s * 0.12), QPointF(m.x() - dir * s * 0.32, m.y() - s * 0.02), c);
        break;
    }
    case 1613: case 1060:  // rotate: a circular arrow
        // Qt gives arc angles in sixteenths of a degree. The arc starts at the top, 90°, and
        // sweeps 270° counter-clockwise, leaving a quarter gap where the arrow head goes.
        p.drawArc(QRectF(m.x() - s * 0.3, m.y() - s * 0.3, s * 0.6, s * 0.6), 90 * 16, 270 * 16);
        Arrow(p, QPointF(m.x() - s * 0.1, m.y() - s * 0.3), QPointF(m.x() + s * 0.05, m.y() - s * 0.3), c);
        break;
    case 248:  // print: a printer with a sheet coming out
        p.drawRect(QRectF(g.left() + s * 0.1, m.y() - s * 0.15, s * 0.8, s * 0.4));
        p.drawRect(QRectF(g.left() + s * 0.25, g.top() + s * 0.05, s * 0.5, s * 0.2));
        p.drawRect(QRectF(g.left() + s * 0.25, m.y() + s * 0.1, s * 0.5, s * 0.35));
        p.drawLine(QPointF(g.left() + s * 0.35, m.y() + s * 0.25), QPointF(g.left() + s * 0.65, m.y() + s * 0.25));
        break;
    case 1642: case 1643: {  // previous and next page: a page and an arrow
        const qreal dir = id == 1642 ? -1 : 1;
        p.drawRect(QRectF(m.x() - dir * s * 0.1 - s * 0.2, g.top() + s * 0.1, s * 0.4, s * 0.8));
        Arrow(p, QPointF(m.x() - dir * s * 0.05, m.y()), QPointF(m.x() + dir * s * 0.42, m.y()), c);
        break;
    }
    case 1645:  // print adjustment: a page and its four shifts
        p.drawRect(QRectF(m.x() - s * 0.18, m.y() - s * 0.24, s * 0.36, s * 0.48));
        Arrow(p, QPointF(m.x(), m.y() - s * 0.28), QPointF(m.x(), m.y() - s * 0.46), c);
        Arrow(p, QPointF(m.x(), m.y() + s * 0.28), QPointF(m.x(), m.y() + s * 0.46), c);
        Arrow(p, QPointF(m.x() - s * 0.22, m.y()), QPointF(m.x() - s * 0.44, m.y()), c);
        Arrow(p, QPointF(m.x() + s * 0.22, m.y()), QPointF(m.x() + s * 0.44, m.y()), c);
        break;
    case 1646:  // close: a cross
        p.drawLine(QPointF(m.x() - s * 0.3, m.y() - s * 0.3), QPointF(m.x() + s * 0.3, m.y() + s * 0.3));
        p.drawLine(QPointF(m.x() + s * 0.3, m.y() - s * 0.3), QPointF(m.x() - s * 0.3, m.y() + s * 0.3));
        break;
    case 1614:  // scale: nested squares and a diagonal arrow
        p.drawRect(QRectF(g.left() + s * 0.1, g.top() + s * 0.45, s * 0.45, s * 0.45));
        p.drawRect(QRectF(g.left() + s * 0.1, g.top() + s * 0.1, s * 0.8, s * 0.8));
        Arrow(p, QPointF(m.x() - s * 0.05, m.y() + s * 0.05), QPointF(m.x() + s * 0.3, m.y() - s * 0.3), c);
        break;
    case 1615: case 1634: {  // picture: hills under a sun
        p.drawRect(QRectF(g.left() + s * 0.1, g.top() + s * 0.2, s * 0.8, s * 0.6));
        QPolygonF hill;
        hill << QPointF(g.left() + s * 0.12, g.top() + s * 0.78) << QPointF(g.left() + s * 0.4, g.top() + s * 0.45)
             << QPointF(g.left() + s * 0.6, g.top() + s * 0.65) << QPointF(g.left() + s * 0.7, g.top() + s * 0.55)
             << QPointF(g.left() + s * 0.88, g.top() + s * 0.78);
        // Only 1615 has green hills; 1634 draws them in the frame colour. The sun is always
        // orange, even in a disabled frame.
        p.setBrush(id == 1615 ? QColor(0x4F, 0x8F, 0x4F) : c);
        p.drawPolygon(hill);
        p.setBrush(QColor(0xE8, 0xA0, 0x20));
        p.drawEllipse(QPointF(g.left() + s * 0.7, g.top() + s * 0.35), s * 0.07, s * 0.07);
        break;
    }
    case 1616:  // frame: a double border
        p.drawRect(QRectF(g.left() + s * 0.1, g.top() + s * 0.15, s * 0.8, s * 0.7));
        p.drawRect(QRectF(g.left() + s * 0.22, g.top() + s * 0.27, s * 0.56, s * 0.46));
        break;
    case 1630: case 1631: {  // to front, to back
        const QRectF a(g.left() + s * 0.1, g.top() + s * 0.1, s * 0.5, s * 0.5);
        const QRectF b(g.left() + s * 0.4, g.top() + s * 0.4, s * 0.5, s * 0.5);
        p.setBrush(Qt::white);
        p.drawRect(id == 1630 ? a : b);
        p.setBrush(kAccent);
        p.drawRect(id == 1630 ? b : a);
        break;
    }
    case 1632:  // centre on the label
        p.drawRect(QRectF(g.left() + s * 0.1, g.top() + s * 0.1, s * 0.8, s * 0.8));
        p.setBrush(kAccent);
        p.drawRect(QRectF(m.x() - s * 0.15, m.y() - s * 0.15, s * 0.3, s * 0.3));
        break;
    case 1633:  // fit to the label
        p.drawRect(QRectF(g.left() + s * 0.1, g.top() + s * 0.1, s * 0.8, s * 0.8));
        Arrow(p, m, g.topLeft() + QPointF(s * 0.2, s * 0.2), c);
        Arrow(p, m, g.topLeft() + QPointF(s * 0.8, s * 0.8), c);
        break;
    case 1635:  // stamp
        p.setBrush(kAccent);
        p.drawRect(QRectF(g.left() + s * 0.15, g.top() + s * 0.6, s * 0.7, s * 0.15));
        p.drawRect(QRectF(m.x() - s * 0.1, g.top() + s * 0.3, s * 0.2, s * 0.3));
        p.drawEllipse(QPointF(m.x(), g.top() + s * 0.25), s * 0.15, s * 0.12);
        break;
    case 1636: Text(p, g, "B", c, int(s * 0.8), true); break;
    case 1637: Text(p, g, "I", c, int(s * 0.8), false, true); break;
    case 1638:  // horizontal alignment
        for (int i = 0; i < 4; ++i) {
            const qreal y = g.top() + s * (0.2 + 0.2 * i), w = i % 2 ? s * 0.5 : s * 0.8;
            p.drawLine(QPointF(g.left() + s * 0.1, y), QPointF(g.left() + s * 0.1 + w, y));
        }
        break;
    case 1639:  // vertical alignment
        for (int i = 0; i < 4; ++i) {
            const qreal x = g.left() + s * (0.2 + 0.2 * i), h = i % 2 ? s * 0.5 : s * 0.8;
            p.drawLine(QPointF(x, g.top() + s * 0.1), QPointF(x, g.top() + s * 0.1 + h));
        }
        break;
    case 1057: case 1058: {  // previous, next
        const qreal dir = id == 1057 ? -1 : 1;
        QPolygonF t;
        t << QPointF(m.x() + dir * s * 0.3, m.y()) << QPointF(m.x() - dir * s * 0.2, m.y() - s * 0.3)
          << QPointF(m.x() - dir * s * 0.2, m.y() + s * 0.3);
        p.setBrush(c);
        p.drawPolygon(t);
        break;
    }
    case 1059:  // information
        p.drawEllipse(m, s * 0.4, s * 0.4);
        Text(p, g, "i", c, int(s * 0.6));
        break;
    case 1647: case 1648:  // choose a sheet: a sheet with labels
        p.setBrush(Qt::white);
        p.drawRect(QRectF(g.left() + s * 0.2, g.top() + s * 0.05, s * 0.6, s * 0.9));
        p.setBrush(kAccent);
        for (int i = 0; i < 3; ++i) p.drawRect(QRectF(g.left() + s * 0.3, g.top() + s * (0.15 + 0.27 * i), s * 0.4, s * 0.18));
        if (id == 1648) Arrow(p, QPointF(g.right(), g.bottom()), QPointF(m.x() + s * 0.2, m.y() + s * 0.2), c);
        break;
    case 1649:  // settings: a gear
        p.setBrush(kFace);
        // The eight spokes are drawn first, at 45° steps out to 0.45·s. The face-coloured disc of
        // radius 0.3·s then covers their inner parts, leaving only the tips as teeth, and a white
        // hub goes on top.
        for (int i = 0; i < 8; ++i) {
            const qreal a = i * 3.14159265 / 4;
            p.drawLine(m, m + QPointF(std::cos(a), std::sin(a)) * s * 0.45);
        }
        p.drawEllipse(m, s * 0.3, s * 0.3);
        p.setBrush(Qt::white);
        p.drawEllipse(m, s * 0.12, s * 0.12);
        break;
    case 1650: case 1651: {  // open: a folder
        QPolygonF f;
        f << QPointF(g.left() + s * 0.05, g.top() + s * 0.25) << QPointF(g.left() + s * 0.35, g.top() + s * 0.25)
          << QPointF(g.left() + s * 0.45, g.top() + s * 0.35) << QPointF(g.left() + s * 0.95, g.top() + s * 0.35)
          << QPointF(g.left() + s * 0.95, g.top() + s * 0.85) << QPointF(g.left() + s * 0.05, g.top() + s * 0.85);
        p.setBrush(QColor(0xE8, 0xC0, 0x60));
        p.drawPolygon(f);
        if (id == 1651) {
            p.setBrush(Qt::white);
            p.drawRect(QRectF(g.left() + s * 0.3, g.top() + s * 0.45, s * 0.4, s * 0.3));
        }
        break;
    }
    case 1652:  // quit: a door and an arrow
        p.drawRect(QRectF(g.left() + s * 0.1, g.top() + s * 0.1, s * 0.45, s * 0.8));
        Arrow(p, QPointF(m.x() - s * 0.05, m.y()), QPointF(g.left() + s * 0.95, m.y()), c);
        break;
    default: break;
    }
    p.restore();
}

// A tool-bar strip: normal, under the pointer, pressed, disabled.
QImage ToolStrip(int id, int w, int h) {
    QImage img(w, h, QImage::Format_RGB32);
    QPainter p(&img);
    // The strip's width is split into four equal frame columns.
    const int bw = w / 4;
    // The glyph square is 8 px smaller than the frame's shorter side. For example, w = 128 and h =
    // 32 give bw = 32 and a 24 x 24 glyph.
    const QRect square(0, 0, std::min(bw, h) - 8, std::min(bw, h) - 8);
    for (int f = 0; f < 4; ++f) {
        const QRect r(f * bw, 0, bw, h);
        const Look look = f == 1 ? Look::Raised : f == 2 ? Look::Sunken : f == 3 ? Look::Disabled : Look::Flat;
        Bevel(p, r, look);
        QRectF g = square;
        // QRect::center() is an integer point, so adding 0.5 puts the glyph's centre on a pixel
        // centre. The pressed frame moves one more pixel right and down so that it looks pushed
        // in.
        g.moveCenter(QPointF(r.center()) + QPointF(0.5, 0.5) + (f == 2 ? QPointF(1, 1) : QPointF(0, 0)));
        // A disabled glyph is drawn twice: first in white, offset by (1, 1), then in shadow at its
        // true place, which gives an engraved look.
        if (f == 3) Glyph(p, id, g.translated(1, 1), Qt::white);
        Glyph(p, id, g, f == 3 ? kShadow : kInk);
    }
    return img;
}

// A caption strip under a combo box: a small grey arrow in every frame.
QImage Caption(int w, int h) {
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(kFace);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    const int bw = w / 4;
    for (int f = 0; f < 4; ++f) {
        // Each of the four frames gets one horizontal stroke at half height, inset 3 px from both
        // sides. The fourth frame uses the light shade, the other three use shadow.
        p.setPen(Pen(f == 3 ? kLight : kShadow, 1));
        p.drawLine(QPointF(f * bw + 3, h / 2.0), QPointF(f * bw + bw - 3, h / 2.0));
    }
    return img;
}

// A layer switch: checked, checked and pressed, unchecked, unchecked and pressed.
QImage LayerStrip(int id, int w, int h) {
    QImage img(w, h, QImage::Format_RGB32);
    QPainter p(&img);
    const int bw = w / 4;
    const QColor colours[] = {QColor(0x3A, 0x80, 0x3A), QColor(0xA0, 0x60, 0x20), QColor(0x2F, 0x6F, 0xB7),
                              QColor(0xA0, 0x30, 0x60)};
    // The mask maps ids 1626 to 1629 onto colours 0 to 3. For example, 1628 - 1626 = 2 selects the
    // blue.
    const QColor colour = colours[(id - 1626) & 3];
    for (int f = 0; f < 4; ++f) {
        const QRect r(f * bw, 0, bw, h);
        // Frames 0 and 1 are checked, frames 1 and 3 are pressed. Only frame 2, unchecked and not
        // pressed, gets a raised bevel; every other frame is sunken.
        const bool checked = f < 2, pressed = f % 2 == 1;
        Bevel(p, r, pressed || checked ? Look::Sunken : Look::Raised);
        p.setRenderHint(QPainter::Antialiasing);
        // The sheet starts 4 px in from the frame's left edge and 3 px from the top. A pressed
        // frame moves it, and the eye below, one pixel right and down; for frame 1 the sheet's
        // corner is at (bw + 5, 4).
        const QPointF o(r.left() + 4 + (pressed ? 1 : 0), 3 + (pressed ? 1 : 0));
        const QColor c = checked ? colour : kShadow;
        // A small layer sheet, then a mark per layer kind.
        p.setPen(Pen(c, 1));
        p.setBrush(checked ? QColor(Qt::white) : kFace);
        p.drawRect(QRectF(o, QSizeF(18, 12)));
        p.setBrush(c);
        switch (id) {
        case 1626: p.drawRect(QRectF(o + QPointF(2, 2), QSizeF(14, 8))); break;
        case 1627: p.setBrush(Qt::NoBrush); p.drawRect(QRectF(o + QPointF(3, 2), QSizeF(12, 8))); break;
        case 1628: p.drawEllipse(QRectF(o + QPointF(5, 2), QSizeF(8, 8))); break;
        default: Text(p, QRectF(o, QSizeF(18, 12)), "A", c, 10); break;
        }
        // The eye: open when the layer shows.
        const QPointF e(r.left() + 33 + (pressed ? 1 : 0), 9.5 + (pressed ? 1 : 0));
        p.setPen(Pen(checked ? kInk : kShadow, 1));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(e, 6, 3.5);
        if (checked) {
            p.setBrush(kInk);
            p.drawEllipse(e, 1.8, 1.8);
        } else {
            p.drawLine(e + QPointF(-6, 4), e + QPointF(6, -4));
        }
        // Antialiasing is switched off again before the loop's next Bevel, so that frame's edge
        // lines stay one pixel sharp.
        p.setRenderHint(QPainter::Antialiasing, false);
    }
    return img;
}

// A start-panel button: normal, pressed, disabled, highlighted. The caption
// is written by the program over the free part right of the icon.
QImage StartStrip(int id, int w, int h) {
    QImage img(w, h, QImage::Format_RGB32);
    QPainter p(&img);
    const int bw = w / 4;
    for (int f = 0; f < 4; ++f) {
        const QRect r(f * bw, 0, bw, h);
        // Each frame has its own vertical gradient. The highlighted fourth frame changes from pale
        // cream to amber, and the others from near-white to a light blue-grey.
        QLinearGradient grad(r.topLeft(), r.bottomLeft());
        const bool hot = f == 3;
        grad.setColorAt(0, hot ? QColor(0xFF, 0xF4, 0xD0) : QColor(0xF4, 0xF8, 0xFC));
        grad.setColorAt(1, hot ? QColor(0xF0, 0xC8, 0x70) : QColor(0xC8, 0xD8, 0xE8));
        p.fillRect(r, grad);
        // The pressed frame, 1, takes shadow for both its border and its top line, so its white
        // inner highlight disappears.
        p.setPen(f == 1 ? kShadow : QColor(0x70, 0x90, 0xB0));
        p.drawRect(r.adjusted(0, 0, -1, -1));
        p.setPen(f == 1 ? kShadow : Qt::white);
        p.drawLine(r.left() + 1, 1, r.right() - 1, 1);
        // The icon area is a fixed 32 x 32 square 8 px from the frame's left edge, whatever the
        // strip's height. The disabled frame, 2, uses shadow alone, with no white emboss.
        const QRectF g(r.left() + 8 + (f == 1 ? 1 : 0), 5 + (f == 1 ? 1 : 0), 32, 32);
        Glyph(p, id, g, f == 2 ? kShadow : kInk);
    }
    return img;
}

// A palette button: normal, pressed, disabled; the picture fills the cell.
QImage PaletteStrip(int id, int w, int h) {
    QImage img(w, h, QImage::Format_RGB32);
    QPainter p(&img);
    const int bw = w / 3;
    // The black-and-white swatch gets a square 2 px smaller than the cell, and the other palette
    // glyphs 6 px smaller. For example, a 24 x 24 cell gives 22 for 1051 and 18 for the others.
    const int side = std::min(bw, h) - (id == 1051 ? 2 : 6);
    for (int f = 0; f < 3; ++f) {
        const QRect r(f * bw, 0, bw, h);
        Bevel(p, r, f == 1 ? Look::Sunken : Look::Raised);
        QRectF g(0, 0, side, side);
        g.moveCenter(QPointF(r.center()) + QPointF(0.5, 0.5) + (f == 1 ? QPointF(1, 1) : QPointF(0, 0)));
        if (f == 2) Glyph(p, id, g.translated(1, 1), Qt::white);
        Glyph(p, id, g, f == 2 ? kShadow : kInk);
    }
    return img;
}

// A miniature button: normal, pressed, disabled.
// Frames: normal, pressed, disabled; with four, normal, hover, pressed,
// disabled (the tool buttons' strips).
QImage SmallStrip(int id, int w, int h, int frames = 3) {
    QImage img(w, h, QImage::Format_RGB32);
    QPainter p(&img);
    const int bw = w / frames;
    for (int frame = 0; frame < frames; ++frame) {
        // With four frames, the first two both use state 0, so hover looks the same as normal;
        // frame 2 uses the pressed state and frame 3 the disabled one. With three frames each
        // frame is its own state.
        const int f = frames == 4 ? (frame == 0 || frame == 1 ? 0 : frame - 1) : frame;
        const QRect r(frame * bw, 0, bw, h);
        Bevel(p, r, f == 1 ? Look::Sunken : Look::Raised);
        const int shift = f == 1 ? 1 : 0;
        // The glyph is a fixed 15 x 15 square, centred across the frame and 2 px from its top. For
        // example, bw = 23 puts it 4 px in, or 5 px when pressed.
        const QRectF g(r.left() + (bw - 15) / 2 + shift, 2 + shift, 15, 15);
        if (f == 2) Glyph(p, id, g.translated(1, 1), Qt::white);
        Glyph(p, id, g, f == 2 ? kShadow : kInk);
    }
    return img;
}

// The start panel's ground: a soft sky, and between the two button columns
// only an engraved line that parts them: a shape of its own there would be
// taken for a control that is missing.
QImage StartPanel() {
    QImage img(500, 210, QImage::Format_RGB32);
    QPainter p(&img);
    QLinearGradient grad(0, 0, 0, 210);
    grad.setColorAt(0, QColor(0xE6, 0xEF, 0xF8));
    grad.setColorAt(1, QColor(0xB8, 0xCE, 0xE2));
    p.fillRect(img.rect(), grad);
    p.setPen(QColor(0x70, 0x90, 0xB0));
    p.drawRect(0, 0, 499, 209);
    p.setPen(Qt::white);
    p.drawLine(1, 1, 498, 1);
    p.setPen(QColor(0x98, 0xB0, 0xC8));
    // A dark column at x 249 and a pale one at x 250 together form the engraved line between y 40
    // and y 178.
    p.drawLine(249, 40, 249, 178);
    p.setPen(QColor(0xF4, 0xF8, 0xFC));
    p.drawLine(250, 40, 250, 178);
    return img;
}

// The product picture of the splash window and the about box. The band from
// y 185 to 240 stays light for the user's name, organisation and version.
QImage ProductPicture() {
    QImage img(500, 290, QImage::Format_RGB32);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient grad(0, 0, 500, 290);
    grad.setColorAt(0, QColor(0x1E, 0x4E, 0x8C));
    grad.setColorAt(1, QColor(0x6C, 0xA6, 0xD9));
    p.fillRect(img.rect(), grad);
    // A disc label and a sheet of labels.
    p.setPen(Pen(Qt::white, 2));
    p.setBrush(QColor(255, 255, 255, 60));
    // The disc is a translucent white ring of radius 70 px with a solid hub of radius 12 px,
    // filled in the gradient's darker colour.
    p.drawEllipse(QPointF(395, 90), 70, 70);
    p.setBrush(QColor(0x1E, 0x4E, 0x8C));
    p.drawEllipse(QPointF(395, 90), 12, 12);
    p.setBrush(QColor(255, 255, 255, 40));
    // A grid of three rows and two columns of 28 x 30 px labels, with 34 px between columns and 36
    // px between rows, forms the sheet.
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 2; ++c) p.drawRoundedRect(QRectF(250 + c * 34, 40 + r * 36, 28, 30), 3, 3);
    QFont f("DejaVu Sans");
    f.setPixelSize(38);
    f.setBold(true);
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(QRectF(30, 60, 260, 60), Qt::AlignLeft | Qt::AlignVCenter, "Marrowby");
    f.setPixelSize(30);
    p.setFont(f);
    p.drawText(QRectF(34, 112, 200, 40), Qt::AlignLeft | Qt::AlignVCenter, "3");
    // The band is filled over the whole width, after everything above it, so nothing drawn earlier
    // shows through. The two dark lines at y 185 and y 240 edge it.
    p.fillRect(QRect(0, 185, 500, 55), QColor(0xF2, 0xF6, 0xFA));
    p.setPen(QColor(0x1E, 0x4E, 0x8C));
    p.drawLine(0, 185, 500, 185);
    p.drawLine(0, 240, 500, 240);
    // The home-page link of the about box, x 104 to 195, y 267 to 279.
    f.setPixelSize(11);
    f.setBold(false);
    f.setUnderline(true);
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(QRectF(104, 267, 92, 13), Qt::AlignLeft | Qt::AlignVCenter, "Home page");
    return img;
}

// The about box's link cursor: a pointing hand, hot spot at the finger tip (6, 1).
QImage HandCursor() {
    // The cursor uses a premultiplied alpha format, and everything outside the hand stays fully
    // transparent.
    QImage img(32, 32, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    // The finger top is a curve from (5, 3) through control point (6.5, 0.5) to (8, 3). Its peak
    // lies about 1.75 px from the top of the image.
    QPainterPath hand;
    hand.moveTo(5, 13);
    hand.lineTo(5, 3);
    hand.quadTo(6.5, 0.5, 8, 3);
    hand.lineTo(8, 11);
    hand.lineTo(10, 10);
    hand.lineTo(12, 11);
    hand.lineTo(14, 10.5);
    hand.lineTo(16, 12);
    hand.lineTo(17, 19);
    hand.lineTo(14, 24);
    hand.lineTo(7, 24);
    hand.lineTo(2, 17);
    hand.quadTo(2, 14, 5, 15);
    hand.closeSubpath();
    p.setPen(QPen(Qt::black, 1.2));
    p.setBrush(Qt::white);
    p.drawPath(hand);
    return img;
}

// The whole image is filled with one colour, so callers that paint only edges start from a defined
// face.
QImage Solid(int w, int h, const QColor& c) {
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(c);
    return img;
}

}  // namespace

QSize FurnitureBitmapSize(int id) {
    // This is a linear search of the table, and the first entry with the id wins.
    for (const FurnitureBitmap& b : kFurnitureBitmaps)
        if (b.id == id) return {b.width, b.height};
    // An unknown id returns the default QSize, which is invalid (-1 x -1) and counts as empty.
    return {};
}

QImage DrawFurnitureBitmap(int id) {
    // Ids missing from the table are refused here first, before the control and mode-bar drawers
    // are asked. Such an id yields a null image even if one of those drawers knows it.
    const QSize size = FurnitureBitmapSize(id);
    if (size.isEmpty()) return {};
    const int w = size.width(), h = size.height();
    // The control pictures come with their own fixed sizes, shown in DrawControlBitmap, and are
    // returned as they are. The table's width and height are not applied to them.
    if (QImage control = DrawControlBitmap(id); !control.isNull()) return control;
    // A non-null image from the mode-bar drawer is returned as it is, and only a null one falls
    // through to the switch below.
    if (QImage bar = DrawModeBarBitmap(id); !bar.isNull()) return bar;
    switch (id) {
    case 239: {  // menu item face: light at the top, face colour at the bottom
        QImage img(w, h, QImage::Format_RGB32);
        for (int y = 0; y < h; ++y) {
            // Each row's value falls linearly from 0xFA at the top to 0xD8 at the bottom. Green is
            // 2 above it and blue 5 above, both capped at 255. For example, with h = 23 row 11
            // gives 250 - 34·11/22 = 233, then green 235 and blue 238.
            const int v = 0xFA - (0xFA - 0xD8) * y / (h - 1);
            img.setPixel(0, y, qRgb(v, v + 2 > 255 ? 255 : v + 2, 255 > v + 5 ? v + 5 : 255));
        }
        return img;
    }
    case 1605: case 1606: case 1607: {  // tool bar pane: a raised strip
        QImage img = Solid(w, h, kFace);
        QPainter p(&img);
        p.setPen(Qt::white);
        p.drawLine(0, 0, w - 1, 0);
        p.setPen(kShadow);
        p.drawLine(0, h - 1, w - 1, h - 1);
        // Only the left piece, 1605, gets a white left edge, and only the right piece, 1607, a
        // shadow right edge. The middle piece, 1606, has neither, so the three pieces join into
        // one raised bar.
        if (id == 1605) { p.setPen(Qt::white); p.drawLine(0, 0, 0, h - 1); }
        if (id == 1607) { p.setPen(kShadow); p.drawLine(w - 1, 0, w - 1, h - 1); }
        return img;
    }
    case 1617: {  // separator: shadow then light
        QImage img = Solid(w, h, kFace);
        // Three rows of plain face are left at each end. Column 0 is shadow and column 1 is white,
        // giving a groove one pixel deep.
        for (int y = 3; y < h - 3; ++y) {
            img.setPixel(0, y, kShadow.rgb());
            img.setPixel(1, y, QColor(Qt::white).rgb());
        }
        return img;
    }
    case 1640: case 1641: case 1644: return Caption(w, h);
    case 1626: case 1627: case 1628: case 1629: return LayerStrip(id, w, h);
    case 241: {  // size grip: three diagonal ridges
        QImage img = Solid(w, h, kFace);
        QPainter p(&img);
        for (int k = 0; k < 3; ++k) {
            // The ridges start at o = 4, 8 and 12. Each is a white diagonal from (o, 15) to (15,
            // o) followed by two shadow diagonals 1 and 2 px further in. The fixed coordinates
            // assume an image of at least 16 x 16.
            const int o = 4 + 4 * k;
            p.setPen(Qt::white);
            p.drawLine(o, 15, 15, o);
            p.setPen(kShadow);
            p.drawLine(o + 1, 15, 15, o + 1);
            p.drawLine(o + 2, 15, 15, o + 2);
        }
        return img;
    }
    case 242: {  // status face: a light top edge over the face
        QImage img = Solid(w, h, kFace);
        // Only the first column's top two pixels get the shadow and white; the rest of the image
        // is plain face.
        img.setPixel(0, 0, kShadow.rgb());
        img.setPixel(0, 1, QColor(Qt::white).rgb());
        return img;
    }
    case 245: return StartPanel();
    case 3040: return ProductPicture();
    case 238: return HandCursor();
    case 1647: case 1648: case 1649: case 1650: case 1651: case 1652: return StartStrip(id, w, h);
    case 1053: case 1054: case 1055: case 1056: case 1057: case 1058: case 1059: case 1060:
    case 1004: case 1005: case 1006: case 1007: case 1008: case 1009: case 1010: case 1011:
    case 1036: case 1037: case 1039: case 1061: case 1062: case 1063: case 1064: case 1065: case 1066:
    case 1067: case 1068: case 1069: case 1070: case 1071:
        return SmallStrip(id, w, h);
    // 1038 is the only small strip with four frames, normal, hover, pressed and disabled, laid out
    // as SmallStrip maps them.
    case 1038: return SmallStrip(id, w, h, 4);
    case 1051: case 1084: case 1085: return PaletteStrip(id, w, h);
    // Any other id in the table becomes a four-frame tool strip. If Glyph has no case for it, the
    // frames show their bevels with no icon.
    default: return ToolStrip(id, w, h);
    }
}
