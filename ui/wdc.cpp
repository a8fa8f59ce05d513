/*
 * Draws the engine's drawing calls onto a QPainter, with colours arriving as 0x00BBGGRR values
 * that ToQColor turns into Qt colours. Each primitive follows the same pattern: it saves the
 * painter state, lets Prepare set the pen or brush and the composition mode, draws, and restores,
 * so nothing outlives the call except clips and the current point. Mode 1 paints normally and any
 * other mode inverts the destination. DrawOutline maps stroke shapes through a scale and an
 * offset, and renders texts into a black-and-white image that is XORed on. Overlays are OverlayDC
 * contexts that paint on a black bitmap; XorOverlay finishes that bitmap and XORs it onto this
 * painter. BlitBands turns bottom-up blue-green-red rows upright into band_ and copies them
 * unblended before the band overlays.
 */
#include "ui/wdc.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QImage>
#include <QPainterPath>
#include <QPolygon>
#include <cmath>

#include "engine/display/cache_view.h"
#include "engine/vector/gstroke.h"
#include "platform/cp932.h"
#include "platform/font_face.h"
#include "ui/ui_texts.h"

namespace VQ {

// The low byte is red: 0x123456 becomes red 0x56, green 0x34, blue 0x12, and QColor's default
// alpha leaves it opaque.
QColor ToQColor(std::uint32_t bgr) { return QColor(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF); }

// This is the inverse of ToQColor; alpha is dropped, so the top byte of the result is always zero.
std::uint32_t FromQColor(const QColor& c) {
    return static_cast<std::uint32_t>(c.red()) | (static_cast<std::uint32_t>(c.green()) << 8) |
           (static_cast<std::uint32_t>(c.blue()) << 16);
}

QFont UiFont() {
    // The static is built on the first call only. If the face is not found or its file yields no
    // family, the default family at 12 pixels is kept.
    static const QFont font = [] {
        QFont f;
        f.setPixelSize(12);
        if (auto face = platform::FontFace::Create(Texts::UiFontFace, 12, false, false)) {
            const int id = QFontDatabase::addApplicationFont(QString::fromStdString(face->File()));
            const QStringList families = QFontDatabase::applicationFontFamilies(id);
            if (!families.isEmpty()) f.setFamily(families.front());
        }
        // NoAntialias asks for hard glyph edges, which suits DrawText's one-bit rendering.
        f.setStyleStrategy(QFont::NoAntialias);
        return f;
    }();
    return font;
}

namespace {

QPoint Floor(TmpPoint<float> p) {
    // std::floor rounds toward minus infinity, so -0.5 gives -1 where an int cast would give 0.
    return QPoint(static_cast<int>(std::floor(p.x)), static_cast<int>(std::floor(p.y)));
}

// A rectangle over two inclusive corners, in either order.
QRect Box(int x1, int y1, int x2, int y2) {
    // Both corners are inclusive and either may come first: Box(10, 5, 2, 1) covers x 2..10 and y
    // 1..5, which is 9 by 5 pixels.
    return QRect(QPoint(std::min(x1, x2), std::min(y1, y2)), QPoint(std::max(x1, x2), std::max(y1, y2)));
}

}  // namespace

// Only mode 1 paints with the colour; Prepare inverts for every other value.
void WDC::SetDrawMode(int mode) { mode_ = mode; }

int WDC::SaveState() {
    painter_.save();
    // The first call returns 1; the returned depth is the token that RestoreState takes.
    return ++depth_;
}

void WDC::RestoreState(int state) {
    // This pops every level at or above state. After three saves, RestoreState(1) pops three
    // levels, a state of 0 or less pops all of them, and a state above the depth pops none.
    while (depth_ >= state && depth_ > 0) {
        painter_.restore();
        --depth_;
    }
}

void WDC::ClipRect(const TmpRect<int>& r) {
    const TmpRect<int> n = r.Normalized();
    const QRect box(QPoint(n.x1, n.y1), QPoint(n.x2, n.y2));
    // When a clip already exists the new one intersects it, so successive calls only narrow. For
    // example, (0..9) and then (5..19) leaves x 5..9. Only a RestoreState to an earlier depth
    // widens the clip again.
    painter_.setClipRect(box, painter_.hasClipping() ? Qt::IntersectClip : Qt::ReplaceClip);
}

void WDC::Prepare(std::uint32_t colour, bool fill) {
    // RasterOp_NotDestination inverts the pixels it covers whatever the source is, so drawing the
    // same shape twice restores the buffer.
    painter_.setCompositionMode(mode_ == 1 ? QPainter::CompositionMode_SourceOver
                                           : QPainter::RasterOp_NotDestination);
    // The inverting pen ignores its colour; any opaque one does.
    const QColor c = ToQColor(colour);
    if (fill) {
        painter_.setPen(Qt::NoPen);
        painter_.setBrush(c);
    } else {
        QPen pen(c);
        // A width of 0 is Qt's cosmetic pen, which stays one pixel wide under any transform.
        pen.setWidth(0);
        painter_.setPen(pen);
        painter_.setBrush(Qt::NoBrush);
    }
}

// The line starts at the point left by MoveTo or by the previous LineTo, and this call's end
// becomes the next start.
void WDC::LineTo(int x, int y, std::uint32_t colour) {
    painter_.save();
    Prepare(colour, false);
    painter_.drawLine(current_, QPoint(x, y));
    painter_.restore();
    current_ = QPoint(x, y);
}

void WDC::SetPixel(int x, int y, std::uint32_t colour) {
    painter_.save();
    Prepare(colour, false);
    painter_.drawPoint(x, y);
    painter_.restore();
}

void WDC::DrawRect(int l, int t, int r, int b, std::uint32_t colour) {
    painter_.save();
    Prepare(colour, false);
    painter_.drawRect(Box(l, t, r, b));
    painter_.restore();
}

void WDC::FillRect(int l, int t, int r, int b, std::uint32_t colour) {
    painter_.save();
    Prepare(colour, true);
    const QRect box = Box(l, t, r, b);
    // In mode 1, fillRect paints the box directly. Otherwise the rectangle is drawn with Prepare's
    // brush and no pen, so the inverting composition mode covers it.
    if (mode_ == 1)
        painter_.fillRect(box, ToQColor(colour));
    else
        painter_.drawRect(box);
    painter_.restore();
}

void WDC::DrawEllipse(int l, int t, int r, int b, std::uint32_t colour) {
    painter_.save();
    Prepare(colour, false);
    painter_.drawEllipse(Box(l, t, r, b));
    painter_.restore();
}

void WDC::FillEllipse(int l, int t, int r, int b, std::uint32_t colour) {
    painter_.save();
    Prepare(colour, true);
    painter_.drawEllipse(Box(l, t, r, b));
    painter_.restore();
}

void WDC::DrawPolyline(const TmpPolygon<float>& points, std::uint32_t colour) {
    QPolygon poly;
    // These points are cast, which rounds toward zero, unlike the Floor used by the other
    // primitives. A nonzero flag repeats the first point so that the outline closes.
    for (const TmpPoint<float>& p : points) poly << QPoint(static_cast<int>(p.x), static_cast<int>(p.y));
    if (points.flag && !poly.isEmpty()) poly << poly.front();
    painter_.save();
    Prepare(colour, false);
    painter_.drawPolyline(poly);
    painter_.restore();
}

void WDC::DrawBezier(const TmpPolygon<float>& points, std::uint32_t colour) {
    // Point 0 starts the path, and each later group of three gives two control points and an end
    // point. Seven points make two curves, while six make one curve with two points unused.
    if (points.Count() < 4) return;
    QPainterPath path(Floor(points[0]));
    for (int i = 1; i + 2 < points.Count(); i += 3)
        path.cubicTo(Floor(points[i]), Floor(points[i + 1]), Floor(points[i + 2]));
    painter_.save();
    Prepare(colour, false);
    painter_.drawPath(path);
    painter_.restore();
}

// The curves are not joined: each group of four points starts its own subpath with moveTo, so
// points must hold 4 * count entries.
void WDC::DrawBezierSegments(const TmpPoint<float>* points, std::uint32_t colour, int count) {
    if (!points || count <= 0) return;
    QPainterPath path;
    for (int i = 0; i < count; ++i) {
        const TmpPoint<float>* p = points + 4 * i;
        path.moveTo(Floor(p[0]));
        path.cubicTo(Floor(p[1]), Floor(p[2]), Floor(p[3]));
    }
    painter_.save();
    Prepare(colour, false);
    painter_.drawPath(path);
    painter_.restore();
}

void WDC::DrawSegments(const TmpPolygon<float>& pairs, std::uint32_t colour) {
    painter_.save();
    Prepare(colour, false);
    // The points are taken pairwise, as 0-1, 2-3 and so on; an odd last point is ignored.
    for (int i = 0; i + 1 < pairs.Count(); i += 2) painter_.drawLine(Floor(pairs[i]), Floor(pairs[i + 1]));
    painter_.restore();
}

// The text is measured with UiFont and drawn white on black into a one-bit image whose top-left
// corner goes at at. XORing that image leaves the black pixels unchanged and flips the bits under
// white glyphs (v ^ 0xFFFFFF), so a second identical call erases the text. A fixed-size text keeps
// its natural pixel size; any other text is stretched by scale.
void WDC::DrawText(const GStrokeString& text, QPointF at, double scale) {
    const QString s = QString::fromStdString(platform::Cp932ToUtf8(text.text.Text()));
    const QFont font = UiFont();
    const QFontMetrics metrics(font);
    const QSize size(metrics.horizontalAdvance(s), metrics.height());
    // An empty string has zero width, so nothing is drawn.
    if (size.isEmpty()) return;
    // White text on black: XOR inverts under the glyphs only.
    QImage mono(size, QImage::Format_Mono);
    // Colour index 0 is black and index 1 is white, and fill(0) clears the image to black before
    // the glyphs go in.
    mono.setColor(0, qRgb(0, 0, 0));
    mono.setColor(1, qRgb(255, 255, 255));
    mono.fill(0);
    {
        QPainter p(&mono);
        p.setFont(font);
        p.setPen(QColor(255, 255, 255));
        p.drawText(QPoint(0, metrics.ascent()), s);
    }
    QSize target = size;
    if (!text.fixedSize)
        target = QSize(static_cast<int>(size.width() * scale), static_cast<int>(size.height() * scale));
    // A scale small enough to truncate the width or height to 0 draws nothing.
    if (target.isEmpty()) return;
    painter_.save();
    // Without smoothing, the stretched image stays nearest-neighbour, so every pixel is pure black
    // or white when it is XORed.
    painter_.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter_.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    painter_.drawImage(QRect(QPoint(static_cast<int>(std::floor(at.x())), static_cast<int>(std::floor(at.y()))), target),
                       mono.convertToFormat(QImage::Format_RGB32));
    painter_.restore();
}

// Each shape is drawn under its own save and restore. Null entries and unknown kinds draw nothing.
void WDC::DrawOutline(const Array<GStroke*>& shapes, TmpPoint<float> offset, double s, std::uint32_t colour) {
    for (const GStroke* shape : shapes) {
        if (!shape) continue;
        auto map = [&](TmpPoint<float> p) {
            // A fixed-size shape places its scaled anchor and keeps its own points in unscaled
            // pixels; other shapes scale every point. For example, at scale 0.5 and offset 0.5, an
            // anchor of (30, 5) with a point of -4 in x gives 15.5 - 4 = 11.5, which floors to 11.
            // A plain point of (10, 0) gives (5.5, 0.5), which floors to (5, 0).
            const double x = shape->fixedSize ? shape->anchor.x * s + p.x : p.x * s;
            const double y = shape->fixedSize ? shape->anchor.y * s + p.y : p.y * s;
            return QPoint(static_cast<int>(std::floor(x + offset.x)), static_cast<int>(std::floor(y + offset.y)));
        };
        auto poly = [&](const TmpPolygon<float>& pts, bool close) {
            QPolygon out;
            for (const TmpPoint<float>& p : pts) out << map(p);
            if (close && !out.isEmpty()) out << out.front();
            return out;
        };
        painter_.save();
        switch (shape->Kind()) {
            case GStrokeKindLine: {
                auto* line = static_cast<const GStrokeLine*>(shape);
                Prepare(colour, false);
                painter_.drawLine(map(line->start), map(line->end));
                break;
            }
            case GStrokeKindOval:
            case GStrokeKindRect: {
                auto* box = static_cast<const GStrokeBox*>(shape);
                const QPoint a = map({box->rect.x1, box->rect.y1}), b = map({box->rect.x2, box->rect.y2});
                // Ovals and rectangles are filled only when filled is nonzero.
                Prepare(colour, box->filled != 0);
                const QRect r = Box(a.x(), a.y(), b.x(), b.y());
                if (shape->Kind() == GStrokeKindOval)
                    painter_.drawEllipse(r);
                else
                    painter_.drawRect(r);
                break;
            }
            case GStrokeKindPolygon: {
                auto* p = static_cast<const GStrokePolygon*>(shape);
                Prepare(colour, p->filled != 0);
                // A filled polygon is drawn closed; a hollow one closes only when its points' flag
                // is set.
                if (p->filled)
                    painter_.drawPolygon(poly(p->points, false));
                else
                    painter_.drawPolyline(poly(p->points, p->points.flag != 0));
                break;
            }
            case GStrokeKindPolyPolygon: {
                auto* pp = static_cast<const GStrokePolyPolygon*>(shape);
                Prepare(colour, false);
                // Closed lists become one path of closed outlines, which is drawn with no brush.
                // Open lists close one by one, according to each list's own flag.
                if (pp->closed) {
                    QPainterPath path;
                    path.setFillRule(Qt::OddEvenFill);
                    for (const TmpPolygon<float>& pts : pp->lists) path.addPolygon(poly(pts, true));
                    painter_.drawPath(path);
                } else {
                    for (const TmpPolygon<float>& pts : pp->lists) painter_.drawPolyline(poly(pts, pts.flag != 0));
                }
                break;
            }
            case GStrokeKindString: {
                auto* text = static_cast<const GStrokeString*>(shape);
                const QPoint at = map(text->position);
                // The scale is passed on, so a text that is not fixed-size grows and shrinks with
                // the view.
                DrawText(*text, QPointF(at), s);
                break;
            }
            case GStrokeKindBezier: {
                auto* bez = static_cast<const GStrokeBezier*>(shape);
                if (bez->points.Count() >= 4) {
                    QPainterPath path(map(bez->points[0]));
                    for (int i = 1; i + 2 < bez->points.Count(); i += 3)
                        path.cubicTo(map(bez->points[i]), map(bez->points[i + 1]), map(bez->points[i + 2]));
                    Prepare(colour, false);
                    painter_.drawPath(path);
                }
                break;
            }
            default:
                break;
        }
        painter_.restore();
    }
}

namespace {

// A black bitmap placed at a device point, and a painter on it that takes
// device coordinates. A base of the overlay context, so that both exist
// before the context's painter reference is taken.
struct OverlayBitmap {
    OverlayBitmap(TmpPoint<int> where, int width, int height)
        : at(where), image(width, height, QImage::Format_RGB32) {
        image.fill(QColor(0, 0, 0));
        painter.begin(&image);
        painter.translate(-at.x, -at.y);
    }
    TmpPoint<int> at;
    QImage image;
    QPainter painter;
};

// The private base makes the bitmap and its painter exist before the WDC base binds its painter
// reference.
class OverlayDC : private OverlayBitmap, public WDC {
public:
    OverlayDC(TmpPoint<int> where, int width, int height)
        : OverlayBitmap(where, width, height), WDC(OverlayBitmap::painter) {}
    // Ends the drawing and answers the finished bitmap.
    const QImage& Finish() {
        // The painter has to end before the image is read. The isActive check lets Finish be
        // called more than once.
        if (painter.isActive()) painter.end();
        return image;
    }
    TmpPoint<int> At() const { return at; }
};

}  // namespace

std::unique_ptr<DCBase> WDC::CreateOverlay(TmpPoint<int> at, int width, int height) {
    if (width <= 0 || height <= 0) return nullptr;
    auto overlay = std::make_unique<OverlayDC>(at, width, height);
    // A painter that failed to begin on the image yields no overlay.
    if (overlay->Painter().isActive()) return overlay;
    return nullptr;
}

void WDC::XorOverlay(DCBase& base) {
    auto* overlay = dynamic_cast<OverlayDC*>(&base);
    // A context that is not an OverlayDC made by CreateOverlay is ignored.
    if (!overlay) return;
    const QImage& image = overlay->Finish();
    painter_.save();
    painter_.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    painter_.drawImage(QPoint(overlay->At().x, overlay->At().y), image);
    painter_.restore();
}

// The rows are 3 bytes per pixel in blue-green-red order, stride bytes apart, and bottom-up. The
// band lands at origin + bandOrigin: with origin (3, 4) and bandOrigin (1, 2) it lands at (4, 6).
// The band is stretched without smoothing to dstWidth by dstHeight. The band overlays are drawn
// whenever view is given, even when the bitmap part is skipped.
void WDC::BlitBands(TmpPoint<int> bandOrigin, TmpPoint<int> origin, int srcWidth, int srcLines, int dstWidth,
                    int dstHeight, const std::uint8_t* bits, int stride, CacheView* view) {
    if (bits && srcWidth > 0 && srcLines > 0 && dstWidth > 0 && dstHeight > 0) {
        // The rows are bottom-up, blue-green-red: turned upright into the
        // screen's own 32-bit form, so the painter copies rows unconverted.
        if (band_.width() != srcWidth || band_.height() != srcLines)
            band_ = QImage(srcWidth, srcLines, QImage::Format_RGB32);
        // band_ is null if the image could not be allocated, and then only the overlays are drawn.
        if (!band_.isNull()) {
            for (int y = 0; y < srcLines; ++y) {
                // The product is widened to ptrdiff_t so that row times stride cannot overflow
                // int. Output row y reads source row srcLines - 1 - y.
                const std::uint8_t* s = bits + static_cast<std::ptrdiff_t>(srcLines - 1 - y) * stride;
                auto* d = reinterpret_cast<std::uint32_t*>(band_.scanLine(y));
                for (int x = 0; x < srcWidth; ++x)
                    d[x] = 0xFF000000u | std::uint32_t{s[3 * x + 2]} << 16 | std::uint32_t{s[3 * x + 1]} << 8 |
                           s[3 * x];
            }
            painter_.save();
            painter_.setRenderHint(QPainter::SmoothPixmapTransform, false);
            // CompositionMode_Source replaces the destination pixels instead of blending over
            // them.
            painter_.setCompositionMode(QPainter::CompositionMode_Source);
            painter_.drawImage(QRect(origin.x + bandOrigin.x, origin.y + bandOrigin.y, dstWidth, dstHeight), band_);
            painter_.restore();
        }
    }
    if (view) DrawBandOverlays(bandOrigin, origin, dstWidth, dstHeight, *view);
}

}  // namespace VQ
