/*
 * Lays out, paints and drives the custom sliders. ComputeLayout, which the colour slider
 * overrides, derives the groove and the hit area from the widget size; ValueToPos and PosToValue
 * map between values and pixels on that layout, and ThumbRect builds on them. The mouse and key
 * handlers change the public value array, repaint through InvalidatePart and report each step
 * through NotifyParent in a fixed order of codes. A press sets the capture and the tracked thumb,
 * which the later moves and the release depend on. Painting composes ticks, groove, owner extras,
 * thumbs and the disabled checker in an offscreen image, then draws it once.
 */
#include "ui/controls/custom_slider.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cstdlib>

#include "engine/core/msvc_runtime.h"
#include "furniture_art/furniture_bitmaps.h"
#include "ui/controls/control_raster.h"

using controls::FillRect;
using controls::PutPixel;

FCustomSimpleSlider::FCustomSimpleSlider(QWidget* parent, bool vertical) : QWidget(parent), vertical_(vertical) {
    setFocusPolicy(Qt::StrongFocus);
    // The parent's background shows through everything outside the strip.
    setAttribute(Qt::WA_NoSystemBackground);
}

// Tracked values 1-3 repaint thumb 0-2 at once. Setting 0 repaints nothing, because
// InvalidatePart(0) returns.
void FCustomSimpleSlider::SetTrackedThumb(int tracked) {
    tracked_ = tracked;
    InvalidatePart(tracked);
}

// ---------------------------------------------------------------- geometry

FCustomSimpleSlider::Layout FCustomSimpleSlider::ComputeLayout() const {
    // Tick marks push everything 6 rows down or right. The hit area runs 9 pixels past the
    // groove's start, so it covers the thumbs. For a 200-wide horizontal slider without ticks:
    // groove x 5 to 195, inner x 6 to 193.
    Layout l;
    const int ticks = tickMarks ? 6 : 0;
    if (!vertical_) {
        l.groove = {5, ticks, width() - 5, ticks + 4};
        l.inner = {l.groove.left + 1, l.groove.top + 1, l.groove.right - 2, l.groove.top + 9};
        l.length = l.inner.Width();
    } else {
        l.groove = {ticks, 5, ticks + 4, height() - 5};
        l.inner = {l.groove.left + 1, l.groove.top + 1, l.groove.left + 9, l.groove.bottom - 2};
        l.length = l.inner.Height();
    }
    return l;
}

// The groove fills the height less 8, and the hit area reaches 8 past the groove's far edge to
// take in the hanging thumbs. At 200 by 30: groove {5, 0, 195, 22}.
FCustomSimpleSlider::Layout FCustomColorSlider::ComputeLayout() const {
    Layout l;
    l.hanging = true;
    const int ticks = tickMarks ? 6 : 0;
    if (!IsVertical()) {
        l.groove = {5, ticks, width() - 5, height() - 8};
        l.inner = {l.groove.left + 1, l.groove.top, l.groove.right - 2, l.groove.bottom + 8};
        l.length = l.inner.Width();
    } else {
        l.groove = {ticks, 5, width() - 8, height() - 5};
        l.inner = {l.groove.left, l.groove.top + 1, l.groove.right + 8, l.groove.bottom - 2};
        l.length = l.inner.Height();
    }
    return l;
}

int FCustomSimpleSlider::ValueToPos(const Layout& l, int v) const {
    // A range or a groove of no length keeps the thumb at the start.
    const int span = maximum - minimum;
    int offset = 0;
    // With the 0..255 range, v = 255 gives an offset of length - 1, the last pixel of the hit
    // area.
    if (span != 0 && l.length > 1) {
        offset = VQ::MulDiv(l.length - 1, v - minimum, span);
        if (offset == -1 && v != minimum) offset = 0;
    }
    // A vertical slider counts up from the bottom, so larger values sit higher.
    return vertical_ ? l.inner.bottom - offset : l.inner.left + offset;
}

int FCustomSimpleSlider::PosToValue(const Layout& l, int x, int y) const {
    // The 1 subtracted makes the pointer at inner.bottom - 1 lie 0 along the slider, mirroring
    // ValueToPos.
    const int along = vertical_ ? l.inner.bottom - y - 1 : x - l.inner.left;
    int v = minimum;
    // A zero range gives minimum. The clamp takes the smaller and the larger end, so a range given
    // high-to-low still bounds the result.
    if (l.length > 1) v = VQ::MulDiv(along, maximum - minimum, l.length - 1) + minimum;
    return std::clamp(v, std::min(minimum, maximum), std::max(minimum, maximum));
}

WinRect FCustomSimpleSlider::ThumbRect(const Layout& l, int thumb) const {
    // An out-of-range thumb index reads value[0] or value[2] instead of leaving the array.
    const int p = ValueToPos(l, value[std::clamp(thumb, 0, 2)]);
    if (!vertical_) {
        const int top = l.hanging ? l.inner.bottom - 8 : l.inner.top;
        // A horizontal thumb is 14 wide and 8 tall, with its tip column at p (PaintThumb draws
        // from left + 6). A hanging thumb sits in the last 8 rows of the hit area.
        return {p - 6, top, p + 8, top + 8};
    }
    const int left = l.hanging ? l.inner.right - 8 : l.inner.left;
    return {left, p - 7, left + 8, p + 7};
}

void FCustomColorSlider::GetRampRect(WinRect* rect) const {
    if (!rect) return;
    const WinRect g = ComputeLayout().groove;
    *rect = {g.left + 2, g.top + 2, g.right - 2, g.bottom - 2};
}

void FCustomSimpleSlider::SetThumbValue(int thumb, int v) {
    // The old place is queued for a later update while the value still points there; the new place
    // is repainted at once after the write. Swapping the two calls would lose the old place.
    thumb = std::clamp(thumb, 0, 2);
    InvalidatePart(thumb + 5);
    value[thumb] = v;
    InvalidatePart(thumb + 1);
}

void FCustomSimpleSlider::SetRange(int low, int high) {
    minimum = low;
    maximum = high;
    InvalidatePart(9);
}

// ---------------------------------------------------------------- notifying

void FCustomSimpleSlider::InvalidatePart(int part) {
    // Part 0 means nothing to repaint.
    if (part == 0) return;
    const Layout l = ComputeLayout();
    QRect r = rect();
    // (part - 1) % 4 maps both 1-3 and 5-7 onto thumbs 0-2. Part 4, 8 and anything else take the
    // whole control.
    if ((part >= 1 && part <= 3) || (part >= 5 && part <= 7)) r = ThumbRect(l, (part - 1) % 4).ToQRect();
    // Parts 5-8 are queued, so Qt can merge them with later paints; the others are painted
    // synchronously.
    const bool later = part >= 5 && part <= 8;
    if (later) update(r);
    else repaint(r);
}

void FCustomSimpleSlider::NotifyParent(int code, QPainter* extra, const WinRect& rect) {
    if (!handler_) return;
    SliderNotifyRecord n;
    n.window = this;
    n.id = id_;
    n.code = code;
    n.thumbCount = thumbCount;
    // All three values are sent whatever thumbCount is.
    std::copy(std::begin(value), std::end(value), n.value);
    n.minimum = minimum;
    n.maximum = maximum;
    n.lineStep = lineStep;
    n.pageStep = pageStep;
    n.painter = extra;
    n.rect = rect;
    // A copy: the owner may replace the handler while it runs.
    const NotifyHandler handler = handler_;
    handler(n);
}

SliderChange ReadSliderChange(const FCustomSimpleSlider& slider, int code) {
    // A key changes the value without capture, so its lone code 4 counts as finished.
    if (code == kSliderDragEnd) return SliderChange::kFinished;
    if (code == kSliderDragStep) return SliderChange::kMoving;
    if (code != kSliderChanged) return SliderChange::kNone;
    if (!slider.HasCapture()) return SliderChange::kFinished;
    // A drag step sends 4 then 9: only the press's 4 stands alone.
    return slider.TrackedThumb() == 0 ? SliderChange::kMoving : SliderChange::kNone;
}

// ---------------------------------------------------------------- painting

QColor FCustomSimpleSlider::BackgroundColour() const { return palette().color(QPalette::Button); }
// The pane colour 0xE1D3C1 is a Windows colour value: red 0xC1, blue 0xE1.
QColor FCustomSimpleSlider2::BackgroundColour() const { return QColor(0xC1, 0xD3, 0xE1); }

void FCustomSimpleSlider::PaintTicks(QImage& image, const Layout& l) const {
    const bool dotted = !isEnabled() && DottedTicksWhenDisabled();
    const QRgb black = qRgb(0, 0, 0);
    const int start = vertical_ ? l.inner.bottom - 1 : l.inner.left;
    const int end = vertical_ ? l.inner.top : l.inner.right - 1;
    const int edge = vertical_ ? l.inner.left : l.inner.top;
    // The middle tick lies at the integer mean of the two ends.
    int at[3] = {start, end, (start + end) / 2};
    const int count = middleTick ? 3 : 2;
    for (int i = 0; i < count; ++i) {
        for (int k = 0; k < 4; ++k) {
            if (dotted && (k & 1)) continue;
            // The ticks take the 4 rows from 7 before the hit area's edge; with ticks on, the hit
            // area starts at 7, so the rows are 0 to 3. When dotted, only rows 0 and 2 remain.
            const int across = edge - 7 + k;
            if (vertical_) PutPixel(image, across, at[i], black);
            else PutPixel(image, at[i], across, black);
        }
    }
}

void FCustomSimpleSlider::PaintGroove(QImage& image, const WinRect& g) const {
    const QPalette& pal = palette();
    // Layered fills, each inside the last: light over the whole groove, then dark over all but the
    // last row and column, an optional midlight inset by 1, and a black core inset by 1 or 2. For
    // a groove from y 0 to 4 with three steps, the core is the single row y 2.
    FillRect(image, g.left, g.top, g.right, g.bottom, pal.color(QPalette::Light).rgb());
    FillRect(image, g.left, g.top, g.right - 1, g.bottom - 1, pal.color(QPalette::Dark).rgb());
    int inset = 1;
    if (ThreeStepGroove()) {
        FillRect(image, g.left + 1, g.top + 1, g.right - 1, g.bottom - 1, pal.color(QPalette::Midlight).rgb());
        inset = 2;
    }
    FillRect(image, g.left + inset, g.top + inset, g.right - 1, g.bottom - 1, qRgb(0, 0, 0));
}

void FCustomSimpleSlider::PaintThumb(QImage& image, const Layout& l, int thumb) const {
    const QPalette& pal = palette();
    const QRgb face = pal.color(QPalette::Button).rgb();
    const QRgb shadow = pal.color(QPalette::Dark).rgb();
    const QRgb light = pal.color(QPalette::Light).rgb();
    const QRgb black = qRgb(0, 0, 0);
    QRgb body = face;
    // Two thumbs are coloured shadow and light; three are shadow, face and light.
    if (thumbCount == 2) body = thumb == 0 ? shadow : light;
    if (thumbCount == 3) body = thumb == 0 ? shadow : thumb == 2 ? light : face;

    const WinRect r = ThumbRect(l, thumb);
    // The figure is written for a thumb pointing up with its tip at (x, t);
    // a vertical thumb is the same figure turned to point left.
    auto put = [&](int a, int b, QRgb c) {
        // The vertical case swaps the axes, so b runs across the slider and a along it.
        if (!vertical_) PutPixel(image, r.left + 6 + a, r.top + b, c);
        else PutPixel(image, r.left + b, r.top + 6 + a, c);
    };
    put(0, 0, light);
    put(1, 0, black);
    // Row k spans a from -k to k + 1, widening downward from the tip; rows 6 and 7 form the shadow
    // and black base.
    for (int k = 1; k <= 5; ++k) {
        put(-k, k, light);
        for (int a = -k + 1; a <= k - 1; ++a) put(a, k, body);
        put(k, k, shadow);
        put(k + 1, k, black);
    }
    put(-6, 6, light);
    for (int a = -5; a <= 6; ++a) put(a, 6, shadow);
    put(7, 6, black);
    put(-6, 7, light);
    for (int a = -5; a <= 7; ++a) put(a, 7, black);
}

void FCustomSimpleSlider::PaintDisabled(QImage& image, const Layout&) const {
    QRect area = image.rect();
    if (tickMarks) {
        // The tick band is left out, so the dotted ticks drawn earlier stay as they are.
        if (vertical_) area.setLeft(6);
        else area.setTop(6);
    }
    // Where the pattern is white, the background colour covers everything drawn so far; elsewhere
    // the image shows through.
    controls::PatternBlend(image, furniture::Bitmap(177, false), BackgroundColour(), area);
}

void FCustomSimpleSlider::paintEvent(QPaintEvent*) {
    // A zero size would give an empty image to draw into.
    if (width() <= 0 || height() <= 0) return;
    const Layout l = ComputeLayout();
    // Drawn into a copy first so that a drag never flickers; transparent
    // where the parent's background shows.
    // Premultiplied: drawn onto the window without a conversion.
    QImage image(size(), QImage::Format_ARGB32_Premultiplied);
    // Starting transparent lets the parent show outside the strip, since the widget paints no
    // background of its own.
    image.fill(Qt::transparent);
    const WinRect strip = vertical_ ? WinRect{l.inner.left, 0, l.inner.right, height()}
                                    : WinRect{0, l.inner.top, width(), l.inner.bottom};
    FillRect(image, strip.left, strip.top, strip.right, strip.bottom, BackgroundColour().rgb());
    if (hasFocus()) {
        WinRect f = strip;
        // The focus frame starts 3 pixels into the strip on the tick side.
        if (vertical_) f.left += 3;
        else f.top += 3;
        controls::DottedFrame(image, f.ToQRect(), qRgb(0, 0, 0));
    }
    if (tickMarks) PaintTicks(image, l);
    PaintGroove(image, l.groove);
    {
        // The painter ends here, before the thumbs are written pixel by pixel and the image is
        // drawn.
        QPainter p(&image);
        PaintExtra(p, l);
    }
    // Thumbs are painted from the highest index down, so thumb 0 ends on top where they overlap.
    for (int i = std::clamp(thumbCount, 1, 3) - 1; i >= 0; --i) PaintThumb(image, l, i);
    // The checker comes last and covers the thumbs too.
    if (!isEnabled()) PaintDisabled(image, l);
    QPainter screen(this);
    screen.drawImage(0, 0, image);
}

void FCustomColorSlider::PaintExtra(QPainter& painter, const Layout&) {
    WinRect ramp;
    GetRampRect(&ramp);
    if (ramp.IsEmpty()) return;
    // The owner paints the ramp into the offscreen image through this painter, inside the ramp
    // rectangle. An empty ramp sends nothing.
    NotifyParent(kSliderPaintRamp, &painter, ramp);
}

// ---------------------------------------------------------------- mouse and keys

int FCustomSimpleSlider::ChooseThumb(int v) const {
    // The nearest thumb wins. A tie goes to the higher thumb when v lies above the lower thumb's
    // value. For values 50, 128, 200 and v = 120 the distances are 70, 8 and 80, so thumb 1; for v
    // = 230 they are 180, 102 and 30, so thumb 2.
    if (thumbCount <= 1) return 0;
    const int d0 = std::abs(v - value[0]), d1 = std::abs(v - value[1]);
    auto zeroOrOne = [&] {
        if (d0 != d1) return d1 < d0 ? 1 : 0;
        return v > value[0] ? 1 : 0;
    };
    if (thumbCount == 2) return zeroOrOne();
    const int d2 = std::abs(v - value[2]);
    if (d0 < d2) return zeroOrOne();
    if (d2 < d0) {
        if (d1 != d2) return d1 < d2 ? 1 : 2;
        return v > value[1] ? 2 : 1;
    }
    return v > value[0] ? 2 : 0;
}

int FCustomSimpleSlider::KeepOrder(int thumb, int v) const {
    // With keepOrder on, a thumb is held between its neighbours' values. For thumbs at 50, x, 200,
    // moving thumb 1 to 20 gives 50 and to 250 gives 200.
    if (!keepOrder || thumbCount < 2) return v;
    if (thumb == 0) return std::min(v, value[1]);
    if (thumb == 1) {
        v = std::max(v, value[0]);
        return thumbCount == 3 ? std::min(v, value[2]) : v;
    }
    return thumbCount == 3 ? std::max(v, value[1]) : v;
}

void FCustomSimpleSlider::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    // Capture is taken even when the press lands outside the hit area. The move handler then does
    // nothing while the tracked thumb is 0, and the release only clears the capture.
    captured_ = true;
    const Layout l = ComputeLayout();
    const QPoint pos = event->position().toPoint();
    if (!l.inner.Contains(pos.x(), pos.y())) return;
    const int v = PosToValue(l, pos.x(), pos.y());
    const int thumb = ChooseThumb(v);
    // Order sent: value code (5 + thumb), 4, then the tracked thumb is set and drawn, then pressed
    // (11 + thumb) and 8. The old place is queued before the value changes.
    InvalidatePart(thumb + 5);
    value[thumb] = v;
    NotifyParent(kSliderValue0 + thumb);
    NotifyParent(kSliderChanged);
    SetTrackedThumb(thumb + 1);
    NotifyParent(kSliderPressed0 + thumb);
    NotifyParent(kSliderDragBegin);
    // The snap crossing is measured from the pressed value and position.
    stuck = 0;
    lastValue = value[thumb];
    lastX = pos.x();
    lastY = pos.y();
}

// A double click is a second press, as on the original control.
void FCustomSimpleSlider::mouseDoubleClickEvent(QMouseEvent* event) { mousePressEvent(event); }

void FCustomSimpleSlider::mouseMoveEvent(QMouseEvent* event) {
    if (!captured_ || tracked_ == 0) return;
    const int thumb = tracked_ - 1;
    const Layout l = ComputeLayout();
    const QPoint pos = event->position().toPoint();
    // KeepOrder clamps the value before the snap is tried.
    int v = KeepOrder(thumb, PosToValue(l, pos.x(), pos.y()));
    const int along = vertical_ ? pos.y() : pos.x();
    if (stuck) {
        // While stuck, a move within 5 pixels of the stick point along the axis is dropped
        // entirely: no value, no notification, and lastX and lastY keep the stick point.
        if (std::abs(along - (vertical_ ? lastY : lastX)) <= 5) return;
        stuck = 0;
    } else if (snap) {
        const bool crosses = (lastValue < snapValue && v >= snapValue) || (lastValue > snapValue && v <= snapValue);
        // The value has to reach or pass snapValue from one side and the pointer has to be within
        // 5 pixels of its position. From -50, a pointer 3 pixels past the middle of a -180..180
        // slider sticks at 0.
        if (crosses && std::abs(along - ValueToPos(l, snapValue)) <= 5) {
            v = snapValue;
            stuck = 1;
        }
    }
    lastX = pos.x();
    lastY = pos.y();
    InvalidatePart(thumb + 5);
    value[thumb] = v;
    lastValue = v;
    InvalidatePart(thumb + 1);
    // Each drag step sends 5 + thumb, 14 + thumb, 4 and 9, in that order.
    NotifyParent(kSliderValue0 + thumb);
    NotifyParent(kSliderDragged0 + thumb);
    NotifyParent(kSliderChanged);
    NotifyParent(kSliderDragStep);
}

void FCustomSimpleSlider::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !captured_) return;
    captured_ = false;
    if (tracked_ == 0) return;
    const int thumb = tracked_ - 1;
    // The tracked thumb is cleared before 17 + thumb and 10 are sent, so the owner sees no tracked
    // thumb during them.
    SetTrackedThumb(0);
    NotifyParent(kSliderReleased0 + thumb);
    NotifyParent(kSliderDragEnd);
    stuck = 0;
}

void FCustomSimpleSlider::keyPressEvent(QKeyEvent* event) {
    // Multi-thumb sliders leave keys to the parent.
    if (thumbCount != 1) {
        event->ignore();
        return;
    }
    int v = value[0];
    switch (event->key()) {
    case Qt::Key_PageUp: v += pageStep; break;
    case Qt::Key_PageDown: v -= pageStep; break;
    case Qt::Key_End: v = maximum; break;
    case Qt::Key_Home: v = minimum; break;
    case Qt::Key_Left: case Qt::Key_Down: v -= lineStep; break;
    case Qt::Key_Up: case Qt::Key_Right: v += lineStep; break;
    default: event->ignore(); return;
    }
    // PageUp from 250 gives 260, which clamps to 255.
    v = std::clamp(v, std::min(minimum, maximum), std::max(minimum, maximum));
    // An unchanged value sends nothing, so Home pressed again at the minimum is silent.
    if (v == value[0]) return;
    InvalidatePart(5);
    value[0] = v;
    InvalidatePart(1);
    // A key sends only 5 and 4, with no drag codes.
    NotifyParent(kSliderValue0);
    NotifyParent(kSliderChanged);
}
