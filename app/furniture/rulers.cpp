/*
 * Computes ruler marks from a scale (unit, origin, zoom, resolution) and paints them in ruler
 * widgets. ComputeTicks rejects unusable scales, then hands off to the pixel scale (unit 0) or to
 * a millimetre scale worked out in micrometres. Both return marks with a screen position, a length
 * (the full thickness, a third or a fifth) and a label on large marks only. CmeterH stores the
 * scale given to SetScale, repaints only when it changes, and sizes its label font from its
 * thickness; it also moves a black one-pixel marker to the pointer. CGaugeH and CGaugeV each frame
 * a meter inside a strip of the bar colour.
 */
#include "app/furniture/rulers.h"

#include <QPainter>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "ui/controls/furniture_hooks.h"
#include "app/furniture/furniture_texts.h"
#include "ui/qt_text.h"

namespace rulers {

namespace {

// Added before flooring so a value a hair below an integer, such as 9.9999999, lands on 10.
constexpr double kTolerance = 0.00001;

// For positive m the result lies in [0, m), e.g. Mod(-3, 10) = 7, whereas % alone gives -3.
long long Mod(long long x, long long m) { return ((x % m) + m) % m; }

}  // namespace

Spacings PixelSpacings(double zoom) {
    // At zoom 1 or more the zoom is rounded, e.g. 3 gives n = 3 and the {2, 10, 20} set. Below 1,
    // n is 1/zoom + 0.67 truncated, e.g. 0.4 gives 3.17, so n = 3 and {20, 100, 200}.
    if (zoom >= 1) {
        const int n = static_cast<int>(zoom + 0.5);
        if (n <= 1) return {5, 10, 50};
        if (n == 2) return {5, 10, 20};
        if (n <= 4) return {2, 10, 20};
        return {1, 5, 10};
    }
    const int n = static_cast<int>(1 / zoom + 0.67);
    if (n <= 1) return {5, 10, 50};
    if (n == 2) return {10, 50, 100};
    if (n <= 4) return {20, 100, 200};
    if (n == 5) return {50, 100, 200};
    if (n <= 8) return {50, 100, 500};
    return {100, 500, 1000};
}

Spacings MillimetreSpacings(int labelWidth, double zoom, int resolution) {
    // b is the label width in micrometres at this zoom: pixels × 1/zoom × 25400 / resolution. The
    // large step is the first listed step above b, so labels never overlap, and anything past
    // 500000 gets 1000000. Example: width 40, zoom 1, resolution 96 gives b = 10583, so large =
    // 20000.
    const long long b = static_cast<long long>(std::floor(labelWidth * (1 / zoom) * 25400.0 / resolution));
    static constexpr long long kSteps[] = {100, 200, 500, 1000, 2000, 5000, 10000, 20000, 50000, 100000, 200000, 500000};
    long long large = 1000000;
    for (long long step : kSteps)
        if (step > b) {
            large = step;
            break;
        }
    // 1 or 2 times a power of ten: halves and tenths; 5 times: fifths.
    long long lead = large;
    while (lead >= 10) lead /= 10;
    if (lead == 5) return {large / 5, large / 5, large};
    return {large / 10, large / 2, large};
}

// The mark lengths of the three steps.
struct TickLengths {
    int large, medium, small;
};

// The pixel scale: each pixel value the screen positions reach once.
std::vector<Tick> PixelTicks(const ScaleParams& params, int length, int labelWidth, TickLengths lengths) {
    std::vector<Tick> ticks;
    const double zoom = params.zoom;
    const double a = 1 / zoom;
    const int w = labelWidth;
    auto at = [&](int s) { return params.origin + s * a; };
    const Spacings sp = PixelSpacings(zoom);
    if (zoom >= 1) {
        long long previous = 0;
        bool first = true;
        // Starting labelWidth pixels before the ruler lets a large mark just off the start still
        // emit a label that reaches into view. At zoom 1 or more several pixels share one value,
        // and only the first pixel of each value can carry a mark.
        for (int s = -w; s < length; ++s) {
            const long long v = static_cast<long long>(std::floor(at(s) + kTolerance));
            if (!first && v == previous) continue;
            first = false;
            previous = v;
            if (v % sp.large == 0) ticks.push_back({s, lengths.large, QString::number(std::llabs(v))});
            else if (v % sp.medium == 0) ticks.push_back({s, lengths.medium, {}});
            else if (v % sp.small == 0) ticks.push_back({s, lengths.small, {}});
        }
        return ticks;
    }
    for (int s = -w; s < length; ++s) {
        // Offset so that remainders of negative positions stay positive.
        const long long g = std::llround(at(s) + 100000);
        const long long r = Mod(g, sp.large);
        if (r < a) ticks.push_back({s, lengths.large, QString::number(std::llabs(g - r - 100000))});
        else if (Mod(g, sp.medium) < a) ticks.push_back({s, lengths.medium, {}});
        else if (Mod(g, sp.small) < a) ticks.push_back({s, lengths.small, {}});
        else continue;
        // Skipping the next pixel keeps two marks from landing side by side.
        ++s;  // marks never touch
    }
    return ticks;
}

// Whether a multiple of step lies in the micrometre range [u0, u1) of one
// pixel, and which (zero when the range holds zero).
bool StepInRange(long long u0, long long u1, long long step, long long& m) {
    m = 0;
    if (u0 < 0 && u1 > 0) return true;
    if (u0 >= 0) {
        // Finds the smallest multiple of step at or above u0: u0 = 1950, u1 = 2050, step 1000
        // gives m = 2000, which is below u1, so true; u0 = 1200 gives 2000, which is not below
        // 1300, so false.
        m = (u0 + step - 1) / step * step;
        return m < u1;
    }
    // Negative: the same test on magnitudes, mirrored about zero.
    const long long lo = -u1, hi = -u0;
    // Finds the smallest multiple above -u1 and tests it against -u0. [-2050, -1950) mirrors to
    // 1950 and 2050, giving mm = 2000 and m = -2000.
    const long long mm = (lo / step + 1) * step;
    m = -mm;
    return mm <= hi;
}

// The millimetre label of a large mark at m micrometres.
QString MillimetreLabel(long long m, long long largeStep) {
    char text[32];
    // Large steps of a millimetre or more print whole millimetres; smaller ones print one decimal,
    // e.g. 1500 µm gives "1.5". Both print the magnitude, with no sign.
    if (largeStep >= 1000)
        std::snprintf(text, sizeof text, "%lld", std::llabs(m) / 1000);
    else
        std::snprintf(text, sizeof text, "%.1f", std::llabs(m) * 0.001);
    return QString(text);
}

// The millimetre scale: a mark on each pixel whose range holds a step.
std::vector<Tick> MillimetreTicks(const ScaleParams& params, int length, int labelWidth, TickLengths lengths) {
    std::vector<Tick> ticks;
    const double zoom = params.zoom;
    const double a = 1 / zoom;
    const int w = labelWidth;
    auto at = [&](int s) { return params.origin + s * a; };
    const double perPixel = 25400.0 / params.resolution;
    auto micrometres = [&](double pos) { return static_cast<long long>(std::floor(pos * perPixel + kTolerance)); };
    const Spacings sp = MillimetreSpacings(w, zoom, params.resolution);
    const long long spacings[] = {sp.large, sp.medium, sp.small};
    const int markLengths[] = {lengths.large, lengths.medium, lengths.small};
    long long last = 0;
    bool examined = false;
    for (int s = -w; s < length; ++s) {
        const long long u0 = micrometres(at(s)), u1 = micrometres(at(s + 1));
        // A pixel spanning no micrometre, or starting where the last examined pixel started, is
        // skipped, so each range is tested once.
        if (u0 == u1 || (examined && u0 == last)) continue;
        examined = true;
        last = u0;
        // Large, medium and small are tried in that order, so a pixel holding a large multiple
        // gets only the large mark, and only large marks are labelled.
        for (int k = 0; k < 3; ++k) {
            long long m = 0;
            if (!StepInRange(u0, u1, spacings[k], m)) continue;
            ticks.push_back({s, markLengths[k], k == 0 ? MillimetreLabel(m, sp.large) : QString()});
            break;
        }
    }
    return ticks;
}

std::vector<Tick> ComputeTicks(const ScaleParams& params, int length, int thickness, int labelWidth) {
    const double zoom = params.zoom;
    // A scale the view never sets (no zoom, no resolution) draws no marks;
    // nor do zooms and origins whose positions would leave 64-bit integers.
    if (!(zoom >= 1.0 / 4096 && zoom <= 4096) || params.resolution <= 0 || !(std::fabs(params.origin) <= 1e9f) ||
        length <= 0)
        return {};
    // Integer division: thickness 20 gives marks of 20, 6 and 4.
    const TickLengths lengths{thickness, thickness / 3, thickness / 5};
    // Any nonzero unit selects millimetres.
    if (params.unit == 0) return PixelTicks(params, length, labelWidth, lengths);
    return MillimetreTicks(params, length, labelWidth, lengths);
}

}  // namespace rulers

CmeterH::CmeterH(Qt::Orientation orientation, QWidget* parent)
    : QWidget(parent), orientation_(orientation), marker_(new QWidget(this)) {
    marker_->setAutoFillBackground(true);
    QPalette palette = marker_->palette();
    palette.setColor(QPalette::Window, Qt::black);
    marker_->setPalette(palette);
    marker_->setGeometry(orientation == Qt::Horizontal ? QRect(0, 2, 1, 10) : QRect(2, 0, 10, 1));
    // paintEvent fills the whole rectangle, so Qt need not erase the widget first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void CmeterH::SetScale(int unit, float origin, float zoom, int resolution) {
    const rulers::ScaleParams next{unit, origin, zoom, resolution};
    // Skips the repaint when the scale is unchanged.
    if (next == params_) return;
    params_ = next;
    update();
}

int CmeterH::Thickness() const { return orientation_ == Qt::Horizontal ? height() : width(); }
int CmeterH::Length() const { return orientation_ == Qt::Horizontal ? width() : height(); }

QFont CmeterH::LabelFont() const {
    QFont font(UiText(VQ::Texts::FurnFontGothic));
    font.setStyleHint(QFont::Monospace);
    // The pixel size is 80% of the thickness, at least 1, e.g. 16 for a 20-pixel ruler.
    font.setPixelSize(std::max(1, Thickness() * 8 / 10));
    return font;
}

// "-99999" serves as the widest label; the same width sets the start offset and the millimetre
// step.
int CmeterH::LabelWidth() const { return QFontMetrics(LabelFont()).horizontalAdvance("-99999"); }

void CmeterH::MoveMarker(QPoint globalPointer) {
    const QPoint p = mapFromGlobal(globalPointer);
    if (orientation_ == Qt::Horizontal)
        marker_->setGeometry(p.x(), 2, 1, 10);
    else
        marker_->setGeometry(2, p.y(), 10, 1);
    // repaint() paints at once rather than waiting for the event loop, so the ruler keeps up with
    // the pointer.
    repaint();
}

void CmeterH::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), QColor(230, 230, 230));
    const QFont font = LabelFont();
    p.setFont(font);
    p.setPen(Qt::black);
    const QFontMetrics fm(font);
    const int thickness = Thickness();
    for (const rulers::Tick& t : rulers::ComputeTicks(params_, Length(), thickness, LabelWidth())) {
        if (orientation_ == Qt::Horizontal) {
            // Marks grow from the inner edge (bottom or right) by their length; horizontal labels
            // sit 3 pixels right of the mark, their baseline one ascent down.
            p.drawLine(t.pos, thickness - t.length, t.pos, thickness - 1);
            if (!t.label.isEmpty()) p.drawText(t.pos + 3, fm.ascent(), t.label);
        } else {
            p.drawLine(thickness - t.length, t.pos, thickness - 1, t.pos);
            if (!t.label.isEmpty()) {
                // Rotated so that the label runs upwards and ends just past the mark.
                p.save();
                p.translate(0, t.pos + fm.horizontalAdvance(t.label) + 1);
                p.rotate(-90);
                p.drawText(0, fm.ascent(), t.label);
                p.restore();
            }
        }
    }
}

CGaugeH::CGaugeH(QWidget* parent) : QWidget(parent), meter_(new CmeterH(Qt::Horizontal, this)) {
    // A fixed 24-pixel height, with the meter inset 2 pixels at the top and bottom, leaves the
    // meter 20 pixels tall.
    setFixedHeight(24);
}

void CGaugeH::MoveMarker() { meter_->MoveMarker(furniture::CursorPos()); }

void CGaugeH::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    meter_->setGeometry(0, 2, width(), height() - 4);
}

// Only the 2-pixel border around the meter shows this fill.
void CGaugeH::paintEvent(QPaintEvent*) { QPainter(this).fillRect(rect(), QColor(193, 211, 225)); }

CGaugeV::CGaugeV(QWidget* parent) : QWidget(parent), meter_(new CmeterV(Qt::Vertical, this)) { setFixedWidth(22); }

void CGaugeV::MoveMarker() { meter_->MoveMarker(furniture::CursorPos()); }

void CGaugeV::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The meter sits 2 pixels in from the sides and 20 pixels down from the top.
    meter_->setGeometry(2, 20, width() - 4, height() - 18);
}

void CGaugeV::paintEvent(QPaintEvent*) { QPainter(this).fillRect(rect(), QColor(193, 211, 225)); }
