/*
 * Paints the miniature of a label sheet. LayoutPaper fits the sheet's paper into box with an
 * 8-pixel margin, and PaperScale turns millimetres into pixels from that fit. PaintPreview fills
 * the face, then dispatches by layout to the free or the grid painter. Each label goes through
 * PaintLabelAt, which stores current, scale and bleed for PaintLabelShape; that method reads them
 * together with highlight, mode and focus to choose the outline, bleed, CD hole and handles.
 * Outline shapes come from shapeCache, filled by PrepareShapeBitmaps, or from the installed
 * LabelOutlineDrawer. LayoutPreview reuses the offsets left by the last LayoutPaper.
 */
#include "sheets/sheet_preview_painter.h"

#include <QPainter>
#include <QRegion>
#include <algorithm>
#include <cmath>
#include <memory>

#include "document/label_form.h"
#include "engine/core/color_values.h"

namespace {

const QColor kOutline(0x1E, 0x1E, 0x1E);
const QColor kPaper(0xFF, 0xFF, 0xFF);
// Fill of a highlighted label when the dialog has focus; kHighlight is the fill without focus.
const QColor kFocusHighlight(0xAA, 0xAA, 0xAA);
const QColor kHighlight(0xDC, 0xDC, 0xDC);
// The system's 3D face colour of the classic scheme.
const QColor kFace(0xF0, 0xF0, 0xF0);
// Outline shapes wider or taller than this many pixels are not drawn or cached.
constexpr int kMaxOutlinePixels = 1000;

// Truncation toward zero that stays defined for values no int holds.
int Trunc(double v) {
    // The negated test also catches NaN, which goes to the negative bound: 1e12 gives 1000000000,
    // NaN gives -1000000000.
    if (!(v > -1e9 && v < 1e9)) return v > 0 ? 1000000000 : -1000000000;
    return static_cast<int>(v);
}

// One-pixel pen with flat caps, so lines stop at their end points, and mitred joins for square
// corners.
QPen SolidPen(const QColor& colour) {
    QPen pen(colour, 1);
    pen.setCapStyle(Qt::FlatCap);
    pen.setJoinStyle(Qt::MiterJoin);
    return pen;
}

// The dash pattern is in pen widths, so a 1-pixel pen alternates one pixel drawn and one skipped.
QPen DotPen(const QColor& colour) {
    QPen pen = SolidPen(colour);
    pen.setDashPattern({1, 1});
    return pen;
}

// GDI rectangle and ellipse: the box (l, t, r, b) covers l..r-1, t..b-1.
QRect Inner(int l, int t, int r, int b) { return QRect(l, t, r - l - 1, b - t - 1); }
// A box under 2 pixels in either direction draws nothing; (5, 5, 6, 9) is skipped.
bool Drawable(int l, int t, int r, int b) { return r - l >= 2 && b - t >= 2; }

void GdiRectangle(QPainter& p, int l, int t, int r, int b) {
    if (Drawable(l, t, r, b)) p.drawRect(Inner(l, t, r, b));
}
void GdiEllipse(QPainter& p, int l, int t, int r, int b) {
    if (Drawable(l, t, r, b)) p.drawEllipse(Inner(l, t, r, b));
}
void GdiRoundRect(QPainter& p, int l, int t, int r, int b, int ew, int eh) {
    // GDI passes the corner ellipse's width and height; Qt wants radii, hence the halving.
    if (Drawable(l, t, r, b)) p.drawRoundedRect(Inner(l, t, r, b), ew / 2.0, eh / 2.0);
}

// Process-wide and empty until SetLabelOutlineDrawer is called; every dialog shares it.
LabelOutlineDrawer& InstalledDrawer() {
    static LabelOutlineDrawer drawer;
    return drawer;
}

// Asks the document's shell for a w x h outline layer and copies it pixel by pixel as grey. When
// no layer comes back, it draws a filled box with a black frame instead.
void DefaultOutlineDrawer(QPainter& painter, const LabelRect& label, int x, int y, int w, int h, bool fill,
                          std::uint32_t fillColour) {
    CLabelForm::OutlineRequest request;
    request.rect = &label;
    request.outWidth = request.extentWidth = w;
    request.outHeight = request.extentHeight = h;
    request.filled = fill;
    request.value = fill ? (fillColour & 0xFFFF) : 0;
    // The unique_ptr deletes the layer when the function returns.
    std::unique_ptr<VQ::FBitmap> layer(GetLabelOutline(request));
    if (!layer) {
        painter.fillRect(QRect(x, y, w, h), fill ? QColor(fillColour & 0xFF, fillColour & 0xFF, fillColour & 0xFF)
                                                 : kPaper);
        painter.setPen(SolidPen(Qt::black));
        painter.setBrush(Qt::NoBrush);
        // With the 1-pixel pen, the frame covers columns x..x+w-1 and rows y..y+h-1.
        painter.drawRect(x, y, w - 1, h - 1);
        return;
    }
    QImage image(w, h, QImage::Format_RGB32);
    for (int j = 0; j < h; ++j) {
        for (int i = 0; i < w; ++i) {
            VQ::ChannelValues values;
            layer->GetPixel({i, j}, values);
            // Channel values are 16-bit; the top byte becomes the grey level.
            const int grey = values.values[0] >> 8;
            image.setPixel(i, j, qRgb(grey, grey, grey));
        }
    }
    painter.drawImage(x, y, image);
}

}  // namespace

// Passing null empties the function, so DrawLabelOutline falls back to the default.
void SetLabelOutlineDrawer(LabelOutlineDrawer drawer) { InstalledDrawer() = std::move(drawer); }

void DrawLabelOutline(QPainter& painter, const LabelRect& label, int x, int y, int w, int h, bool fill,
                      std::uint32_t fillColour) {
    // The drawer is checked on each call, so installing a new one takes effect on the next label.
    if (InstalledDrawer()) InstalledDrawer()(painter, label, x, y, w, h, fill, fillColour);
    else DefaultOutlineDrawer(painter, label, x, y, w, h, fill, fillColour);
}

BaseOfPaperSelectDlg::BaseOfPaperSelectDlg() {
    current.shape = kShapeNone;
    current.shapeCode2 = 1;
    shapeCache.reserve(16);
}

// box is inclusive, so a box (0, 0, 216, 299) is 217 x 300 pixels and leaves 201 x 284 inside the
// margin.
void BaseOfPaperSelectDlg::LayoutPaper() {
    const int w = box.right - box.left + 1, h = box.bottom - box.top + 1;
    paperWidth = w - 16;
    paperHeight = h - 16;
    offsetX = offsetY = 8;
    const float pw = sheet ? sheet->paperWidth : 0, ph = sheet ? sheet->paperHeight : 0;
    // A paper of no size cannot be fitted: nothing is drawn on it.
    if (!(pw > 0 && ph > 0 && std::isfinite(pw) && std::isfinite(ph)) || paperWidth <= 0 || paperHeight <= 0) {
        paperWidth = paperHeight = 0;
        return;
    }
    // Checks whether the box is taller than the paper in proportion. If so, the paper is fitted by
    // width and centred vertically; otherwise it is fitted by height. For a 200 x 200 paper in 217
    // x 300: 300 * 200 > 217 * 200, so paperHeight = trunc(201 * 200 / 200) = 201 and offsetY =
    // (300 - 201) / 2 = 49.
    if (static_cast<double>(h) * pw > static_cast<double>(w) * ph) {
        paperHeight = Trunc(static_cast<double>(w - 16) * ph / pw);
        offsetY = (h - paperHeight) / 2;
    } else {
        paperWidth = Trunc(static_cast<double>(h - 16) * pw / ph);
        offsetX = (w - paperWidth) / 2;
    }
}

// Pixels per millimetre from the fitted width: 201 / 200 = 1.005. A result of 0, from no sheet or
// no paper, makes the callers draw nothing.
float BaseOfPaperSelectDlg::PaperScale() const {
    if (!sheet || !(sheet->paperWidth > 0) || paperWidth <= 0) return 0;
    return static_cast<float>(paperWidth / sheet->paperWidth);
}

// Inset two pixels on every side, so the box's outer frame stays untouched: with box (0, 0, 216,
// 299) the face covers 2..213 by 2..296.
void BaseOfPaperSelectDlg::PaintBackground(QPainter& painter) const {
    painter.fillRect(QRect(box.left + 2, box.top + 2, box.right - box.left - 4, box.bottom - box.top - 4), kFace);
}

void BaseOfPaperSelectDlg::ClipToPreview(QPainter& painter) const {
    painter.setClipRect(QRect(box.left + 2, box.top + 2, box.right - box.left - 4, box.bottom - box.top - 4));
}

// Lays the paper out again on each paint, so changes to box or to the sheet's paper take effect.
void BaseOfPaperSelectDlg::PaintPaper(QPainter& painter) {
    if (!sheet || sheet->layout == kLayoutNone) return;
    LayoutPaper();
    if (paperWidth > 0 && paperHeight > 0)
        painter.fillRect(QRect(box.left + offsetX, box.top + offsetY, paperWidth, paperHeight), kPaper);
}

// Any nonzero bleed shows as at least one pixel: 0.3 mm at 1.005 gives max(0.3015, 1.0) = 1. The
// clamp turns a negative bleed into 0.
void BaseOfPaperSelectDlg::PaintLabelAt(QPainter& painter, const LabelRect& label, float xMm, float yMm) {
    current = label;
    scale = PaperScale();
    if (scale <= 0) return;
    bleed = label.bleed == 0 ? 0 : Trunc(std::max(static_cast<double>(label.bleed) * scale, 1.0));
    bleed = std::clamp(bleed, 0, 10000);
    const float x = (box.left + offsetX) + xMm * scale;
    const float y = (box.top + offsetY) + yMm * scale;
    PaintLabelShape(painter, x, y, label.width * scale, label.height * scale);
}

void BaseOfPaperSelectDlg::PaintFreeLabel(QPainter& painter, const LabelRect& label) {
    PaintLabelAt(painter, label, label.x, label.y);
}

void BaseOfPaperSelectDlg::PaintGridLabel(QPainter& painter, const LabelRect& label, float x, float y) {
    PaintLabelAt(painter, label, x, y);
}

namespace {

// A barrel in the box (l, t, r, b): the circle over the longer side, cut by
// the box, with the two straight sides showing only inside the circle. grow
// widens both clip regions (the bleed outline is one pixel more all round).
void PaintBarrel(QPainter& painter, int l, int t, int r, int b, int grow, bool clipCircleToBox) {
    // The circle's square has the longer side as diameter and is centred across the shorter side.
    // For w = 20 and h = 40: d = 40 and cl = l + 10 - 20 = l - 10, so the circle spans l - 10..l +
    // 30.
    const int w = r - l, h = b - t, d = std::max(w, h);
    const int cl = h >= w ? l + w / 2 - h / 2 : l;
    const int ct = h >= w ? t : t + h / 2 - w / 2;
    // One pixel wider and taller than w x h, because the straight sides are drawn on r and b
    // themselves.
    const QRegion box(l - grow, t - grow, w + 1 + 2 * grow, h + 1 + 2 * grow);
    // Qt rasterizes elliptic regions a little inside GDI's: one pixel more all round.
    const QRegion circle(QRect(cl - 1 - grow, ct - 1 - grow, d + 2 + 2 * grow, d + 2 + 2 * grow), QRegion::Ellipse);
    // The clip is left on the painter; callers restore it with ClipToPreview.
    painter.setClipRegion(clipCircleToBox ? box : box & circle);
    GdiEllipse(painter, cl, ct, cl + d, ct + d);
    painter.setClipRegion(box & circle);
    // A tall box shows its vertical sides and a wide box its horizontal ones, each only where the
    // circle reaches.
    if (h >= w) {
        painter.drawLine(l, t, l, b);
        painter.drawLine(r, t, r, b);
    } else {
        painter.drawLine(l, t, r, t);
        painter.drawLine(l, b, r, b);
    }
}

// One eighth of the shorter side: 60 x 40 gives min(7, 5) = 5.
int CornerSize(int w, int h) { return std::min(w / 8, h / 8); }

}  // namespace

// Forms 1 and 6 get a plain rectangle, 2 a rounded one and 4 a barrel one pixel larger. Every
// other form gets an ellipse.
void BaseOfPaperSelectDlg::PaintBleedOutline(QPainter& painter, int form, int l, int t, int r, int b) {
    switch (form) {
        case 1:
        case 6: GdiRectangle(painter, l, t, r, b); break;
        case 2: GdiRoundRect(painter, l, t, r, b, CornerSize(r - l, b - t), CornerSize(r - l, b - t)); break;
        case 4:
            PaintBarrel(painter, l, t, r, b, 1, true);
            // Undoes the clip PaintBarrel leaves, so later labels are not cut by it.
            ClipToPreview(painter);
            break;
        default: GdiEllipse(painter, l, t, r, b); break;
    }
}

void BaseOfPaperSelectDlg::PaintLabelShape(QPainter& painter, float x, float y, float width, float height) {
    // Beyond any preview: the shape would only cost time.
    for (float v : {x, y, width, height})
        if (!std::isfinite(v) || std::fabs(v) > 100000) return;
    // Positions round up for positive values. The extra pixel in the size is there because GDI
    // boxes exclude their right and bottom edges. For 60 mm at 1.005, 60.3 gives trunc(61.29) + 1
    // = 62, so the outline spans left..left+61.
    const int left = Trunc(x + 0.99), top = Trunc(y + 0.99);
    const int w = Trunc(width + 0.99) + 1, h = Trunc(height + 0.99) + 1;
    // The low byte picks the form; higher bits such as kShapeCdBit are flags. Form 262 is form 6
    // with a flag set.
    const int form = current.shape & 0xFF;
    // Forms above 6 draw nothing at all, not even a hole or handles.
    if (form > 6) return;
    const int b = bleed;
    const int bl = left - b, bt = top - b, br = left + w + b, bb = top + h + b;
    const bool cd = (current.shape & kShapeCdBit) != 0;

    // Shapes are filled with paper white, so the label covers its own bleed outline drawn before
    // it.
    painter.setBrush(kPaper);
    painter.setPen(DotPen(kOutline));
    // The dotted bleed outline is drawn first so the label's outline and fill lie on top of its
    // inner part.
    if (b != 0 && mode == kModeEditor) PaintBleedOutline(painter, form, bl, bt, br, bb);

    if (Highlighted()) painter.setBrush(focus ? kFocusHighlight : kHighlight);
    painter.setPen(SolidPen(kOutline));
    switch (form) {
        case 1: GdiRectangle(painter, left, top, left + w, top + h); break;
        case 2: GdiRoundRect(painter, left, top, left + w, top + h, CornerSize(w, h), CornerSize(w, h)); break;
        case 4:
            PaintBarrel(painter, left, top, left + w, top + h, 0, false);
            // The CD hole of a barrel is clipped to the label's box before the preview clip is
            // restored.
            if (cd) {
                painter.setClipRegion(QRegion(left, top, w + 1, h + 1));
                PaintCdHole(painter, left, top, w, h);
            }
            ClipToPreview(painter);
            break;
        case 6: PaintOutlineShape(painter, left, top, w, h); break;
        default: GdiEllipse(painter, left, top, left + w, top + h); break;
    }
    // Barrels already drew their hole, and outline shapes (form 6) draw none here.
    if (form != 4 && form != 6 && cd) PaintCdHole(painter, left, top, w, h);
    // Handles surround the bleed box. highlight is above 0 only for the selected free label; the
    // grid uses -1 to highlight without handles.
    if (highlight > 0 && mode == kModeEditor) PaintSelectionHandles(painter, bl, bt, br, bb);
    // The painter is left with no pen or brush for the next caller.
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::NoBrush);
}

void BaseOfPaperSelectDlg::PaintCdHole(QPainter& painter, int left, int top, int w, int h) {
    // The hole diameter in pixels passes through float, as scale does. With a 20 mm hole at 1.005,
    // d = 20.1 and r = 10.05; a 62-pixel label at L gets hl = trunc(L + 31 - 10.05) = L + 20.
    const double d = static_cast<double>(static_cast<float>(current.hole * scale));
    const double r = d * 0.5;
    const int hl = Trunc(left + w / 2 - r), ht = Trunc(top + h / 2 - r);
    painter.setPen(SolidPen(kOutline));
    painter.setBrush(kPaper);
    GdiEllipse(painter, hl, ht, Trunc(hl + d + 1), Trunc(ht + d + 1));
    // In the editor, a second circle inset by the bleed follows. It is dotted when there is bleed;
    // with no bleed it redraws the same circle solid.
    if (mode != kModeEditor) return;
    const int b = bleed;
    const int il = Trunc(left + w / 2 - r + b), it = Trunc(top + h / 2 - r + b);
    painter.setPen(b == 0 ? SolidPen(kOutline) : DotPen(kOutline));
    GdiEllipse(painter, il, it, Trunc(il + d + 1 - 2 * b), Trunc(it + d + 1 - 2 * b));
}

// Eight 7 x 7 squares on the corners and side midpoints, each covering p-3..p+3 with a white
// frame.
void BaseOfPaperSelectDlg::PaintSelectionHandles(QPainter& painter, int l, int t, int r, int b) const {
    const int mx = l + (r - l) / 2, my = t + (b - t) / 2;
    painter.setPen(SolidPen(kPaper));
    painter.setBrush(focus ? kOutline : kFocusHighlight);
    const int points[8][2] = {{l, t}, {r, t}, {r, b}, {l, b}, {mx, b}, {mx, t}, {l, my}, {r, my}};
    for (const auto& p : points) GdiRectangle(painter, p[0] - 3, p[1] - 3, p[0] + 4, p[1] + 4);
}

// Linear search on shape, turn code and pixel size, so the same label at another scale misses.
const BaseOfPaperSelectDlg::ShapeBitmapEntry* BaseOfPaperSelectDlg::FindShape(const LabelRect& label, int w,
                                                                             int h) const {
    for (const ShapeBitmapEntry& e : shapeCache)
        if (e.shapeIndex == label.shapeIndex && e.shapeCode2 == label.shapeCode2 && e.width == w && e.height == h)
            return &e;
    return nullptr;
}

void BaseOfPaperSelectDlg::PaintOutlineShape(QPainter& painter, int left, int top, int w, int h) {
    // The strip's column: 0 plain, 1 highlighted, 2 highlighted with focus, in the order
    // PrepareShapeBitmaps renders them.
    const int variant = !Highlighted() ? 0 : focus ? 2 : 1;
    // Only a shape equal to kShapeOther uses the cache; form 6 with flag bits is drawn anew on
    // each paint.
    if (current.shape == kShapeOther) {
        if (const ShapeBitmapEntry* e = FindShape(current, w, h)) {
            painter.drawImage(QPoint(left, top), e->bitmap, QRect(variant * w, 0, w, h));
            return;
        }
    }
    if (w < 0 || h < 0 || w > kMaxOutlinePixels || h > kMaxOutlinePixels) return;
    // The fill colours match kFocusHighlight and kHighlight, so outline shapes highlight like the
    // others.
    DrawLabelOutline(painter, current, left, top, w, h, variant != 0, focus ? 0xAAAAAA : 0xDCDCDC);
}

// The selected label is painted last, with highlight 1, so it lies on top and gets handles. A
// selected index out of range highlights nothing.
void BaseOfPaperSelectDlg::PaintFreeLabels(QPainter& painter) {
    const auto* free = dynamic_cast<const LFCDData*>(sheet);
    if (!free || sheet->layout != kLayoutFree) return;
    ClipToPreview(painter);
    PaintPaper(painter);
    highlight = 0;
    for (std::int32_t i = 0; i < free->rects.Count(); ++i)
        if (i != selected) PaintFreeLabel(painter, *free->rects[i]);
    if (selected >= 0 && selected < free->rects.Count()) {
        highlight = 1;
        PaintFreeLabel(painter, *free->rects[selected]);
        highlight = 0;
    }
}

void BaseOfPaperSelectDlg::PaintGridLabels(QPainter& painter) {
    const auto* grid = dynamic_cast<const LFChainData*>(sheet);
    if (!grid || sheet->layout != kLayoutGrid) return;
    ClipToPreview(painter);
    PaintPaper(painter);
    const float s = PaperScale();
    if (s <= 0) return;
    // -1 highlights every cell when anything is selected, but draws no handles.
    highlight = selected != -1 ? -1 : 0;
    float y = grid->top;
    const std::int32_t rows = std::min(grid->rows, kMaxGridSide), columns = std::min(grid->columns, kMaxGridSide);
    for (std::int32_t r = 0; r < rows; ++r) {
        // Stops at the first row whose start, truncated to whole millimetres and then to pixels,
        // reaches box.bottom; the column test does the same against box.right.
        if (!(offsetY + Trunc(s * Trunc(y)) < box.bottom)) break;
        float x = grid->left;
        for (std::int32_t c = 0; c < columns; ++c) {
            if (!(offsetX + Trunc(s * Trunc(x)) < box.right)) break;
            PaintGridLabel(painter, grid->rect, x, y);
            x += grid->rect.width + grid->columnGap;
        }
        y += grid->rect.height + grid->rowGap;
    }
    highlight = 0;
}

void BaseOfPaperSelectDlg::PaintPreview(QPainter& painter) {
    PaintBackground(painter);
    if (!sheet) return;
    if (sheet->layout == kLayoutFree) PaintFreeLabels(painter);
    else if (sheet->layout == kLayoutGrid) PaintGridLabels(painter);
}

// Each entry stores three renderings side by side. Its size is computed exactly as PaintLabelShape
// computes w and h, so FindShape hits at paint time. Nothing in this code removes entries, so
// sizes and turn codes accumulate.
void BaseOfPaperSelectDlg::PrepareShapeBitmaps() {
    if (!sheet) return;
    LayoutPaper();
    const float s = PaperScale();
    if (s <= 0) return;
    std::vector<const LabelRect*> labels;
    // A grid has one rect shared by all its cells, so it needs at most one entry.
    if (const auto* free = dynamic_cast<const LFCDData*>(sheet))
        for (const LabelRect* r : free->rects) labels.push_back(r);
    else if (const auto* grid = dynamic_cast<const LFChainData*>(sheet))
        labels.push_back(&grid->rect);
    for (const LabelRect* label : labels) {
        if (label->shape != kShapeOther) continue;
        const double fw = static_cast<double>(label->width) * s, fh = static_cast<double>(label->height) * s;
        // Checked before Trunc; the comparisons also reject NaN.
        if (!(fw >= 0 && fh >= 0 && fw < kMaxOutlinePixels && fh < kMaxOutlinePixels)) continue;
        const int w = Trunc(fw + 0.99) + 1, h = Trunc(fh + 0.99) + 1;
        if (w > kMaxOutlinePixels || h > kMaxOutlinePixels || FindShape(*label, w, h)) continue;
        ShapeBitmapEntry entry;
        entry.shapeIndex = label->shapeIndex;
        entry.shapeCode2 = label->shapeCode2;
        entry.width = w;
        entry.height = h;
        entry.bitmap = QImage(3 * w, h, QImage::Format_RGB32);
        entry.bitmap.fill(Qt::white);
        QPainter painter(&entry.bitmap);
        DrawLabelOutline(painter, *label, 0, 0, w, h, false, 0xDCDCDC);
        DrawLabelOutline(painter, *label, w, 0, w, h, true, 0xDCDCDC);
        DrawLabelOutline(painter, *label, 2 * w, 0, w, h, true, 0xAAAAAA);
        // Ended before the image is moved into the cache, so it is no longer being painted.
        painter.end();
        shapeCache.push_back(std::move(entry));
    }
}

// Uses the offsets from the last LayoutPaper, so paint or prepare first. Without a valid selection
// in a free sheet, selection keeps its previous value.
void BaseOfPaperSelectDlg::LayoutPreview() {
    if (!sheet) return;
    const float s = PaperScale();
    const LabelRect* area = nullptr;
    int l = 0, t = 0, r = 0, b = 0;
    if (const auto* free = dynamic_cast<const LFCDData*>(sheet)) {
        if (selected < 0 || selected >= free->rects.Count()) return;
        area = free->rects[selected];
        l = box.left + offsetX + Trunc(s * area->x);
        t = box.top + offsetY + Trunc(s * area->y);
        r = l + Trunc(s * area->width);
        b = t + Trunc(s * area->height);
    } else if (const auto* grid = dynamic_cast<const LFChainData*>(sheet)) {
        area = &grid->rect;
        l = box.left + offsetX + Trunc(s * (area->x + grid->left));
        t = box.top + offsetY + Trunc(s * (area->y + grid->top));
        // The grid's extent is columns times (width + gap) minus the last gap: 3 columns of 40 mm
        // with 5 mm gaps give 130 mm, trunc(130.65) = 130 pixels.
        r = l + Trunc(s * ((area->width + grid->columnGap) * grid->columns - grid->columnGap));
        b = t + Trunc(s * ((area->height + grid->rowGap) * grid->rows - grid->rowGap));
    } else {
        return;
    }
    // Unlike PaintLabelAt, bleed here has no one-pixel minimum: 0.3 mm grows the rectangle by
    // nothing, while 2 mm grows it by trunc(2.01) = 2.
    const int grow = Trunc(s * area->bleed);
    selection = {l - grow, t - grow, r + grow, b + grow};
}
