// The layer-mode bar (its seven buttons and the pieces of its painted
// ground) and the arrangement pane's buttons and grid list.
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

#include "platform/cp932.h"
#include "furniture_art/furniture_art.h"
#include "furniture_art/furniture_art_texts.h"

namespace {

// Paints the bitmaps for the layer-mode bar, the arrangement pane and the palette pane's text
// decoration buttons. DrawModeBarBitmap is the entry point: it gets the size from
// FurnitureBitmapSize, picks a painter by id range, and returns a null image for an empty size or
// an unhandled id. The button helpers lay out equal-width cells side by side, one cell per state.
// They share the two inks defined here and ArtText for their captions.
const QColor kModeInk(0x22, 0x33, 0x55);
const QColor kModeGrey(0x80, 0x80, 0x80);

// Captions are kept as CP932 byte strings and go through UTF-8 to reach QString; every caption
// drawn in this file passes through here.
QString ArtText(const char* cp932) { return QString::fromStdString(platform::Cp932ToUtf8(cp932)); }

// The bar's ground: a steel-blue band, light at the top.
void Ground(QPainter& p, const QRect& r, bool well) {
    // The gradient runs top to bottom, so each column gets the same vertical ramp. The well pair
    // is darker and is used for the recessed stretch of the bar.
    QLinearGradient grad(r.topLeft(), r.bottomLeft());
    grad.setColorAt(0, well ? QColor(0x9A, 0xAE, 0xC4) : QColor(0xD6, 0xE0, 0xEC));
    grad.setColorAt(1, well ? QColor(0x6E, 0x86, 0xA2) : QColor(0xA8, 0xBA, 0xCE));
    p.fillRect(r, grad);
}

// The mark of a layer button, in the square g.
void LayerMark(QPainter& p, int id, const QRectF& g, const QColor& c) {
    // Saved and restored so the antialiasing, pen, brush and font set here do not carry into the
    // cell painting that ModeStrip does afterwards.
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(c, 1.5));
    p.setBrush(Qt::NoBrush);
    // Ids 1590 to 1592 have their own marks. Any other id falls to the letter; from ModeStrip that
    // can only be 1593.
    switch (id) {
    case 1590: {  // background: a picture with hills and a sun
        p.drawRect(g);
        QPainterPath hills;
        hills.moveTo(g.left(), g.bottom() - 3);
        hills.lineTo(g.left() + g.width() * 0.4, g.top() + g.height() * 0.45);
        hills.lineTo(g.left() + g.width() * 0.65, g.bottom() - 6);
        hills.lineTo(g.right() - 3, g.top() + g.height() * 0.5);
        hills.lineTo(g.right(), g.bottom() - 3);
        p.drawPath(hills);
        p.setBrush(c);
        // The sun is a filled 4-pixel disc, 8 pixels in from the right edge and 3 down from the
        // top.
        p.drawEllipse(QRectF(g.right() - 8, g.top() + 3, 4, 4));
        break;
    }
    case 1591:  // frame: a double border
        p.drawRect(g);
        // The inner border is inset 4 pixels on every side, so a 20-pixel square gets a 12-pixel
        // inner square.
        p.drawRect(g.adjusted(4, 4, -4, -4));
        break;
    case 1592:  // shapes: a square behind a circle
        p.drawRect(QRectF(g.left(), g.top(), g.width() * 0.6, g.height() * 0.6));
        p.setBrush(c);
        // The circle starts at 40% of the side and the square ends at 60%, so they overlap by 20%.
        // The circle is drawn filled after the square, so it covers that corner.
        p.drawEllipse(QRectF(g.left() + g.width() * 0.4, g.top() + g.height() * 0.4, g.width() * 0.6, g.height() * 0.6));
        break;
    default: {  // text: a letter
        QFont f("DejaVu Serif");
        // The pixel size equals the square's height, so the letter fills the mark.
        f.setPixelSize(static_cast<int>(g.height()));
        f.setBold(true);
        p.setFont(f);
        p.drawText(g, Qt::AlignCenter, QStringLiteral("A"));
        break;
    }
    }
    p.restore();
}

// Four cells: normal, hover, selected, disabled.
QImage ModeStrip(int id, int w, int h) {
    QImage img(w, h, QImage::Format_RGB32);
    QPainter p(&img);
    // Each of the four cells is w/4 wide. For example, w = 128 gives 32-pixel cells at x = 0, 32,
    // 64 and 96.
    const int bw = w / 4;
    for (int f = 0; f < 4; ++f) {
        const QRect r(f * bw, 0, bw, h);
        QLinearGradient grad(r.topLeft(), r.bottomLeft());
        // Cell 1 (hover) is warm yellow and cell 2 (selected) is blue. Cell 3 (disabled) ignores
        // these and gets the flat grey on the next lines.
        const QColor top = f == 1 ? QColor(0xFF, 0xF6, 0xD8) : f == 2 ? QColor(0xB8, 0xD0, 0xEC) : QColor(0xF6, 0xF8, 0xFB);
        const QColor bottom = f == 1 ? QColor(0xF2, 0xCE, 0x78) : f == 2 ? QColor(0x7E, 0xA4, 0xD2) : QColor(0xC8, 0xD2, 0xDE);
        grad.setColorAt(0, f == 3 ? QColor(0xE4, 0xE4, 0xE4) : top);
        grad.setColorAt(1, f == 3 ? QColor(0xCC, 0xCC, 0xCC) : bottom);
        p.fillRect(r, grad);
        p.setPen(f == 2 ? QColor(0x30, 0x50, 0x80) : QColor(0x60, 0x70, 0x88));
        p.drawRect(r.adjusted(0, 0, -1, -1));
        // The inner highlight runs along the top and left edges. In the selected cell it is a
        // darker blue instead of white, which makes that cell look sunk.
        p.setPen(f == 2 ? QColor(0x50, 0x70, 0xA0) : Qt::white);
        p.drawLine(r.left() + 1, 1, r.right() - 1, 1);
        p.drawLine(r.left() + 1, 1, r.left() + 1, h - 2);
        const QColor ink = f == 3 ? kModeGrey : f == 2 ? Qt::white : kModeInk;
        // Only the selected cell moves its content 1 pixel right and down, giving a pressed look.
        const int shift = f == 2 ? 1 : 0;
        // Ids up to 1593 are the layer buttons with drawn marks. Ids 1594 to 1596 get captions
        // instead.
        if (id <= 1593) {
            // The mark is a square of side h - 12, placed 6 pixels from the top and centred in the
            // cell. With h = 32 and bw = 32, the mark is 20 pixels wide and sits 6 pixels from the
            // cell's left edge.
            const qreal s = h - 12;
            LayerMark(p, id, QRectF(r.left() + (bw - s) / 2 + shift, 6 + shift, s, s), ink);
            continue;
        }
        // 1594 maps to print and 1595 to start. Every other id reaching this line, which here
        // means 1596, maps to exit.
        const char* text = id == 1594 ? VQ::Texts::ArtPrint : id == 1595 ? VQ::Texts::ArtStart : VQ::Texts::ArtExit;
        QFont font("Noto Sans CJK JP");
        font.setPixelSize(id == 1595 ? 12 : 14);
        font.setBold(true);
        p.setFont(font);
        p.setPen(ink);
        p.drawText(r.translated(shift, shift), Qt::AlignCenter, ArtText(text));
    }
    return img;
}

// Paints the bar's fixed pieces: the left cap, the slanted joins between ground and well, the
// plain fills, and the two small arrows.
QImage Piece(int id, int w, int h) {
    QImage img(w, h, QImage::Format_RGB32);
    QPainter p(&img);
    switch (id) {
    case 1597: {  // the left cap: ground with a grip of dots
        Ground(p, img.rect(), false);
        p.setPen(QColor(0x70, 0x84, 0x9C));
        // The grip is two staggered columns of dots, at x = 6 and x = 10. The second column sits 2
        // pixels lower, and the dots repeat every 4 pixels from y = 8 while y stays below h - 6.
        for (int y = 8; y < h - 6; y += 4) {
            p.drawPoint(6, y);
            p.drawPoint(10, y + 2);
        }
        break;
    }
    case 1598: case 1600: {  // ground to well: a slanted edge
        Ground(p, img.rect(), false);
        QPainterPath well;
        well.moveTo(w, 0);
        // The triangle runs from the top-right corner along the top to 35% of the width, then down
        // to the bottom-right corner. The slant therefore ends flush with the well colour at the
        // right edge.
        well.lineTo(w * 0.35, 0);
        well.lineTo(w, h);
        well.closeSubpath();
        QLinearGradient grad(0, 0, 0, h);
        // These stops repeat Ground's well colours, so the piece joins the plain well piece 1601
        // without a step. Change them together.
        grad.setColorAt(0, QColor(0x9A, 0xAE, 0xC4));
        grad.setColorAt(1, QColor(0x6E, 0x86, 0xA2));
        p.setRenderHint(QPainter::Antialiasing);
        // A solid 2-pixel strip at the right edge keeps the seam in well colour where antialiasing
        // softens the triangle.
        p.fillRect(QRect(w - 2, 0, 2, h), grad);
        p.fillPath(well, grad);
        break;
    }
    case 1599: {  // well to ground
        Ground(p, img.rect(), false);
        QPainterPath well;
        well.moveTo(0, 0);
        // This is the mirror of the piece above: the well triangle hangs from the top-left corner
        // to 65% of the width, so the left edge starts in well colour.
        well.lineTo(w * 0.65, 0);
        well.lineTo(0, h);
        well.closeSubpath();
        QLinearGradient grad(0, 0, 0, h);
        grad.setColorAt(0, QColor(0x9A, 0xAE, 0xC4));
        grad.setColorAt(1, QColor(0x6E, 0x86, 0xA2));
        p.setRenderHint(QPainter::Antialiasing);
        p.fillPath(well, grad);
        break;
    }
    // 1601 is plain well and 1602 is plain ground, the pieces that fill the stretches between the
    // joins.
    case 1601: Ground(p, img.rect(), true); break;
    case 1602: Ground(p, img.rect(), false); break;
    case 1618: {  // between the layer buttons: a small right arrow
        // The arrows sit on a flat colour, not the Ground gradient.
        img.fill(QColor(0x84, 0x9A, 0xB4));
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        // The coordinates are absolute. The arrow spans x 1 to 10 and y 0 to 7 from the image's
        // top-left corner, whatever the image size.
        p.drawPolygon(QPolygonF({QPointF(1, 2), QPointF(6, 2), QPointF(6, 0), QPointF(10, 3.5), QPointF(6, 7),
                                 QPointF(6, 5), QPointF(1, 5)}));
        break;
    }
    case 1619: {  // before the print button: a pointer
        img.fill(QColor(0x84, 0x9A, 0xB4));
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        // The pointer is a triangle 5 pixels wide and 9 tall, anchored at the top-left corner.
        p.drawPolygon(QPolygonF({QPointF(0, 0), QPointF(5, 4.5), QPointF(0, 9)}));
        break;
    }
    // An unhandled id returns a null image rather than an unpainted one.
    default: return {};
    }
    return img;
}

// The arrangement pane's buttons: normal and selected (1128, 1130), with a
// disabled cell for the grid icon 1129.
QImage ArrangeStrip(int id, int w, int h) {
    QImage img(w, h, QImage::Format_RGB32);
    QPainter p(&img);
    // Id 1129 gets three cells and the others get two. For 1129, no cell is drawn pressed and no
    // bevel is drawn, and its third cell uses the grey ink.
    const int cells = id == 1129 ? 3 : 2;
    const int bw = w / cells;
    for (int f = 0; f < cells; ++f) {
        const QRect r(f * bw, 0, bw, h);
        const bool down = f == 1 && id != 1129;
        // The pressed cell is filled lighter and its bevel colours are swapped (grey top and left,
        // white bottom and right), so it reads as sunk.
        p.fillRect(r, down ? QColor(0xE8, 0xE8, 0xE8) : QColor(0xC0, 0xC0, 0xC0));
        if (id != 1129) {
            p.setPen(down ? QColor(0x80, 0x80, 0x80) : Qt::white);
            p.drawLine(r.left(), 0, r.right(), 0);
            p.drawLine(r.left(), 0, r.left(), h - 1);
            p.setPen(down ? Qt::white : QColor(0x80, 0x80, 0x80));
            p.drawLine(r.left(), h - 1, r.right(), h - 1);
            p.drawLine(r.right(), 0, r.right(), h - 1);
        }
        p.save();
        p.setRenderHint(QPainter::Antialiasing);
        const QColor ink = f == 2 ? kModeGrey : kModeInk;
        p.setPen(QPen(ink, 1.2));
        p.setBrush(Qt::NoBrush);
        // The icon centre is the cell centre, moved 1 pixel right and down when pressed.
        const QPointF m = QRectF(r).center() + (down ? QPointF(1, 1) : QPointF(0, 0));
        if (id == 1128) {  // concentric circles with a snapping dot
            p.drawEllipse(m, 7.5, 7.5);
            p.drawEllipse(m, 4.0, 4.0);
            p.setBrush(ink);
            // The dot is centred on the top point of the outer circle, 7.5 pixels above the
            // centre.
            p.drawEllipse(m + QPointF(0, -7.5), 1.8, 1.8);
        } else if (id == 1129) {  // a disc divided into sectors
            p.drawEllipse(m, 8.5, 8.5);
            for (int k = 0; k < 4; ++k) {
                // The angles step by a quarter of pi (0, 45, 90 and 135 degrees). Four full
                // diameters cut the disc into eight sectors.
                const qreal a = k * 3.14159265 / 4;
                p.drawLine(m + QPointF(8.5 * std::cos(a), 8.5 * std::sin(a)),
                           m - QPointF(8.5 * std::cos(a), 8.5 * std::sin(a)));
            }
        } else {  // an object turning along a circle
            // Qt measures arc angles in sixteenths of a degree. This arc starts at 30 degrees and
            // sweeps 300, leaving a 60-degree gap centred on the right side.
            p.drawArc(QRectF(m.x() - 7, m.y() - 7, 14, 14), 30 * 16, 300 * 16);
            p.setBrush(ink);
            p.drawPolygon(QPolygonF({m + QPointF(6, -7), m + QPointF(8, -2), m + QPointF(3, -3)}));
            p.setBrush(Qt::NoBrush);
            p.drawRect(QRectF(m.x() - 2.5, m.y() - 2.5, 5, 5));
        }
        p.restore();
    }
    return img;
}

// The grid list's entries, one above the other.
QImage GridList(int w, int h) {
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    const char* texts[] = {VQ::Texts::ArtGridNone, VQ::Texts::ArtGrid5, VQ::Texts::ArtGrid10, VQ::Texts::ArtGrid30,
                           VQ::Texts::ArtGrid45};
    // The list has five equal rows, h/5 high; for example, h = 60 gives 12-pixel rows. Any
    // leftover pixels at the bottom stay white.
    const int rows = 5, rh = h / rows;
    QFont font("Noto Sans CJK JP");
    font.setPixelSize(9);
    p.setFont(font);
    p.setPen(Qt::black);
    // Row i draws texts[i] with a 1-pixel margin on each side, so the array order is the on-screen
    // order.
    for (int i = 0; i < rows; ++i) p.drawText(QRect(1, i * rh, w - 2, rh), Qt::AlignLeft | Qt::AlignVCenter, ArtText(texts[i]));
    return img;
}

}  // namespace

namespace {

// A text decoration button of the palette pane: normal, pressed, disabled;
// its name with a small triangle that says a menu or popup opens below.
QImage DecorationStrip(int id, int w, int h) {
    QImage img(w, h, QImage::Format_RGB32);
    QPainter p(&img);
    // There are three cells: normal, pressed and disabled.
    const int bw = w / 3;
    const char* texts[] = {VQ::Texts::ArtTextColour, VQ::Texts::ArtShadow, VQ::Texts::ArtEdging,
                           VQ::Texts::ArtUnderline};
    for (int f = 0; f < 3; ++f) {
        const QRect r(f * bw, 0, bw, h);
        const bool down = f == 1;
        p.fillRect(r, QColor(0xC0, 0xC0, 0xC0));
        p.setPen(down ? QColor(0x80, 0x80, 0x80) : Qt::white);
        p.drawLine(r.left(), 0, r.right(), 0);
        p.drawLine(r.left(), 0, r.left(), h - 1);
        p.setPen(down ? Qt::white : QColor(0x80, 0x80, 0x80));
        p.drawLine(r.left(), h - 1, r.right(), h - 1);
        p.drawLine(r.right(), 0, r.right(), h - 1);
        const QColor ink = f == 2 ? kModeGrey : QColor(Qt::black);
        const int shift = down ? 1 : 0;
        QFont font("Noto Sans CJK JP");
        font.setPixelSize(11);
        p.setFont(font);
        p.setPen(ink);
        // The caption is picked by id - 1074, so ids 1074 to 1077 map to text colour, shadow,
        // edging and underline. The text box is 11 pixels narrower than the cell, which keeps the
        // triangle clear.
        p.drawText(QRect(r.left() + 2 + shift, shift, bw - 11, h), Qt::AlignCenter, ArtText(texts[id - 1074]));
        p.setRenderHint(QPainter::Antialiasing, false);
        p.setBrush(ink);
        p.setPen(Qt::NoPen);
        // The triangle is 5 pixels wide and 3 tall. Its left corner is 8 pixels in from the cell's
        // right edge, just above the middle, and it moves with the pressed shift.
        const int tx = r.right() - 8 + shift, ty = h / 2 - 1 + shift;
        p.drawPolygon(QPolygon({QPoint(tx, ty), QPoint(tx + 5, ty), QPoint(tx + 2, ty + 3)}));
        p.setBrush(Qt::NoBrush);
    }
    return img;
}

}  // namespace

QImage DrawModeBarBitmap(int id) {
    // An empty size from FurnitureBitmapSize stops here with a null image, before any range is
    // tried.
    const QSize size = FurnitureBitmapSize(id);
    if (size.isEmpty()) return {};
    // The ranges are tested in this order and do not overlap. An id outside all of them returns a
    // null image.
    if (id >= 1590 && id <= 1596) return ModeStrip(id, size.width(), size.height());
    if ((id >= 1597 && id <= 1602) || id == 1618 || id == 1619) return Piece(id, size.width(), size.height());
    if (id >= 1128 && id <= 1130) return ArrangeStrip(id, size.width(), size.height());
    if (id == 1152) return GridList(size.width(), size.height());
    if (id >= 1074 && id <= 1077) return DecorationStrip(id, size.width(), size.height());
    return {};
}
