/*
 * Maps client points to label points and recomputes the layout for a label of a given size. Under
 * zoom-to-fit it centres the label inside a 20-pixel margin and hides the bars. With a fixed zoom
 * it sets bar ranges that let either edge of the label reach the client centre, and it keeps the
 * label point under the centre in place. SetZoom switches between the two modes, and
 * RememberRelative and RestoreRelative carry a fractional bar position across a relayout. Scroll
 * and Wheel move a bar by line, page, thumb or end, and both clamp the result.
 */
#include "app/frame/label_view_layout.h"

#include <algorithm>

// A zero or negative applied zoom counts as 1, so the division never divides by zero. For example,
// origin 10, zoom 2 and client x 30 give label x 10.
void LabelViewLayout::ClientToLabel(float& x, float& y) const {
    const double z = appliedZoom > 0.0 ? appliedZoom : 1.0;
    x = static_cast<float>((x - OriginX()) / z);
    y = static_cast<float>((y - OriginY()) / z);
}

// Answers 0 when the cached view's zoom should stay, or when the label is empty.
double LabelViewLayout::Update(int W, int H, int clientW, int clientH, bool hasView) {
    // An empty label leaves every member untouched.
    if (W <= 0 || H <= 0) return 0.0;
    // The client centre is converted with the old origin and zoom before any member changes, so
    // the same label point can be put back under the centre below.
    float cx = static_cast<float>(clientW / 2);
    float cy = static_cast<float>(clientH / 2);
    ClientToLabel(cx, cy);
    clientWidth = clientW;
    clientHeight = clientH;
    double newZoom = 0.0;
    if (zoomToFit) {
        scrollBarsShown = false;
        // Without a cached view, or with a client narrower or lower than the margin, the answer is
        // 0 and the previous origin and applied zoom remain.
        if (hasView && clientW >= kFitMargin && clientH >= kFitMargin) {
            // The smaller ratio fits both ways. A 400 x 200 label in a 220 x 220 client gives
            // min(200/400, 200/200) = 0.5, which makes the origin ((220 - 200)/2, (220 - 100)/2) =
            // (10, 60).
            const double z = std::min(static_cast<double>(clientW - kFitMargin) / W,
                                      static_cast<double>(clientH - kFitMargin) / H);
            if (z > 0.0) {
                newZoom = z;
                appliedZoom = z;
                originX = static_cast<int>((clientW - W * z) * 0.5);
                originY = static_cast<int>((clientH - H * z) * 0.5);
            }
        }
        return newZoom;
    }
    scrollBarsShown = true;
    // The ranges run from minus half the client to the scaled size minus half the client, so each
    // edge of the label can scroll to the client centre.
    const int hw = clientW / 2;
    const int hh = clientH / 2;
    horizontal.minimum = -hw;
    horizontal.maximum = static_cast<int>(W * static_cast<double>(zoom) - hw);
    vertical.minimum = -hh;
    vertical.maximum = static_cast<int>(H * static_cast<double>(zoom) - hh);
    originX = hw;
    originY = hh;
    appliedZoom = zoom;
    // The position puts the remembered centre point back at the centre. With an 800-wide client,
    // label x 100 at the centre and zoom 2, the position is 200 - 400 = -200 and OriginX is 200,
    // so client x 400 maps back to label x 100.
    horizontal.position = horizontal.Clamp(static_cast<int>(cx * static_cast<double>(zoom) - originX));
    vertical.position = vertical.Clamp(static_cast<int>(cy * static_cast<double>(zoom) - originY));
    return zoom;
}

bool LabelViewLayout::SetZoom(float value) {
    // A request to fit is reported as a change only when fit was off.
    if (value == -1.0f) {
        if (zoomToFit) return false;
        zoomToFit = true;
        return true;
    }
    // The same fixed zoom again is no change. The current zoom value asked for while fitting still
    // switches fit off.
    if (!zoomToFit && zoom == value) return false;
    if (zoomToFit) {
        // The fitted origin, as the positions give it once the bars show:
        // the label point at the centre stays there.
        horizontal.position = -originX;
        vertical.position = -originY;
    }
    zoomToFit = false;
    zoom = value;
    return true;
}

void LabelViewLayout::RememberRelative(bool boundView) {
    // Only a fixed zoom remembers anything. Under zoom-to-fit the next RestoreRelative does
    // nothing.
    remembered_ = !zoomToFit;
    if (!remembered_) return;
    // This is the fraction of the range that the position covers, and a range of zero width counts
    // as the middle. For example, the range -100..300 with position 100 gives 0.5.
    const auto rel = [](const ScrollRange& r) {
        return r.maximum > r.minimum ? static_cast<double>(r.position - r.minimum) / (r.maximum - r.minimum) : 0.5;
    };
    relX_ = boundView ? rel(horizontal) : 0.5;
    relY_ = boundView ? rel(vertical) : 0.5;
}

void LabelViewLayout::RestoreRelative() {
    if (!remembered_ || zoomToFit) return;
    // The position goes back to the same fraction of the new range, truncated and clamped. For
    // example, fraction 0.5 of -200..600 gives 200.
    const auto place = [](ScrollRange& r, double rel) {
        r.position = r.Clamp(static_cast<int>((r.maximum - r.minimum) * rel + r.minimum));
    };
    place(horizontal, relX_);
    place(vertical, relY_);
    // One restore is allowed per remember. Later calls leave the bars alone until RememberRelative
    // runs again.
    remembered_ = false;
}

int LabelViewLayout::Scroll(bool horizontalBar, ScrollCode code, int thumb) {
    ScrollRange& bar = horizontalBar ? horizontal : vertical;
    // A line is a fortieth, and a page a quarter, of the client's extent along the bar. A
    // 400-pixel-high client therefore scrolls 10 per line and 100 per page.
    const int size = horizontalBar ? clientWidth : clientHeight;
    const int line = size / 40;
    const int page = size / 4;
    int p = bar.position;
    switch (code) {
        case ScrollCode::LineUp: p -= line; break;
        case ScrollCode::LineDown: p += line; break;
        case ScrollCode::PageUp: p -= page; break;
        case ScrollCode::PageDown: p += page; break;
        case ScrollCode::Thumb: p = thumb; break;
        case ScrollCode::Top: p = bar.minimum; break;
        case ScrollCode::Bottom: p = bar.maximum; break;
        case ScrollCode::Other: break;
    }
    // The answer is the movement after clamping, so a request at an end of the range answers 0.
    p = bar.Clamp(p);
    const int change = p - bar.position;
    bar.position = p;
    return change;
}

bool LabelViewLayout::Wheel(int delta, int wheelLines, bool shiftOrCtrl) {
    if (shiftOrCtrl || !scrollBarsShown) return false;
    // MulDiv(-delta, lines, 120), rounded to nearest.
    const long long product = -static_cast<long long>(delta) * wheelLines;
    // Rounds half away from zero. Delta 120 with 3 lines gives product -360 and n = -3. Delta -40
    // with 1 line gives (40 + 60) / 120 = 0, which returns false.
    const long long n = product >= 0 ? (product + 60) / 120 : -((-product + 60) / 120);
    bool down = false;
    // When n is -1, or wheelLines is -1, the sign of delta alone decides the direction. Otherwise
    // the sign of n decides, and n is negative for a positive delta. Either way the bar moves by
    // one page, however large n is.
    if (n == -1 || wheelLines == -1) {
        down = delta <= 0;
    } else if (n > 0) {
        down = true;
    } else if (n < 0) {
        down = false;
    } else {
        return false;
    }
    Scroll(false, down ? ScrollCode::PageDown : ScrollCode::PageUp, 0);
    return true;
}
