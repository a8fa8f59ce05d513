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

constexpr double kTolerance = 0.00001;

long long Mod(long long x, long long m) { return ((x % m) + m) % m; }

}  // namespace

Spacings PixelSpacings(double zoom) {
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

std::vector<Tick> ComputeTicks(const ScaleParams& params, int length, int thickness, int labelWidth) {
    std::vector<Tick> ticks;
    const double zoom = params.zoom;
    // A scale the view never sets (no zoom, no resolution) draws no marks;
    // nor do zooms and origins whose positions would leave 64-bit integers.
    if (!(zoom >= 1.0 / 4096 && zoom <= 4096) || params.resolution <= 0 || !(std::fabs(params.origin) <= 1e9f) ||
        length <= 0)
        return ticks;
    const double a = 1 / zoom;
    const int w = labelWidth;
    const double origin = params.origin;
    auto at = [&](int s) { return origin + s * a; };
    const int large = thickness, medium = thickness / 3, small = thickness / 5;

    if (params.unit == 0) {
        const Spacings sp = PixelSpacings(zoom);
        if (zoom >= 1) {
            long long previous = 0;
            bool first = true;
            for (int s = -w; s < length; ++s) {
                const long long v = static_cast<long long>(std::floor(at(s) + kTolerance));
                if (!first && v == previous) continue;
                first = false;
                previous = v;
                if (v % sp.large == 0) ticks.push_back({s, large, QString::number(std::llabs(v))});
                else if (v % sp.medium == 0) ticks.push_back({s, medium, {}});
                else if (v % sp.small == 0) ticks.push_back({s, small, {}});
            }
            return ticks;
        }
        for (int s = -w; s < length; ++s) {
            // Offset so that remainders of negative positions stay positive.
            const long long g = std::llround(at(s) + 100000);
            const long long r = Mod(g, sp.large);
            if (r < a) ticks.push_back({s, large, QString::number(std::llabs(g - r - 100000))});
            else if (Mod(g, sp.medium) < a) ticks.push_back({s, medium, {}});
            else if (Mod(g, sp.small) < a) ticks.push_back({s, small, {}});
            else continue;
            ++s;  // marks never touch
        }
        return ticks;
    }

    const double perPixel = 25400.0 / params.resolution;
    auto micrometres = [&](double pos) { return static_cast<long long>(std::floor(pos * perPixel + kTolerance)); };
    const Spacings sp = MillimetreSpacings(w, zoom, params.resolution);
    const long long spacings[] = {sp.large, sp.medium, sp.small};
    const int lengths[] = {large, medium, small};
    long long last = 0;
    bool examined = false;
    for (int s = -w; s < length; ++s) {
        const long long u0 = micrometres(at(s)), u1 = micrometres(at(s + 1));
        if (u0 == u1 || (examined && u0 == last)) continue;
        examined = true;
        last = u0;
        for (int k = 0; k < 3; ++k) {
            const long long step = spacings[k];
            long long m = 0;
            bool hit = false;
            if (u0 < 0 && u1 > 0) {
                hit = true;  // the range holds zero
            } else if (u0 >= 0) {
                m = (u0 + step - 1) / step * step;
                hit = m < u1;
            } else {
                // Negative: the same test on magnitudes, mirrored about zero.
                const long long lo = -u1, hi = -u0;
                const long long mm = (lo / step + 1) * step;
                hit = mm <= hi;
                m = -mm;
            }
            if (!hit) continue;
            QString label;
            if (k == 0) {
                char text[32];
                if (sp.large >= 1000)
                    std::snprintf(text, sizeof text, "%lld", std::llabs(m) / 1000);
                else
                    std::snprintf(text, sizeof text, "%.1f", std::llabs(m) * 0.001);
                label = text;
            }
            ticks.push_back({s, lengths[k], label});
            break;
        }
    }
    return ticks;
}

}  // namespace rulers

CmeterH::CmeterH(Qt::Orientation orientation, QWidget* parent)
    : QWidget(parent), orientation_(orientation), marker_(new QWidget(this)) {
    marker_->setAutoFillBackground(true);
    QPalette palette = marker_->palette();
    palette.setColor(QPalette::Window, Qt::black);
    marker_->setPalette(palette);
    marker_->setGeometry(orientation == Qt::Horizontal ? QRect(0, 2, 1, 10) : QRect(2, 0, 10, 1));
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void CmeterH::SetScale(int unit, float origin, float zoom, int resolution) {
    const rulers::ScaleParams next{unit, origin, zoom, resolution};
    if (next == params_) return;
    params_ = next;
    update();
}

int CmeterH::Thickness() const { return orientation_ == Qt::Horizontal ? height() : width(); }
int CmeterH::Length() const { return orientation_ == Qt::Horizontal ? width() : height(); }

QFont CmeterH::LabelFont() const {
    QFont font(UiText(VQ::Texts::FurnFontGothic));
    font.setStyleHint(QFont::Monospace);
    font.setPixelSize(std::max(1, Thickness() * 8 / 10));
    return font;
}

int CmeterH::LabelWidth() const { return QFontMetrics(LabelFont()).horizontalAdvance("-99999"); }

void CmeterH::MoveMarker(QPoint globalPointer) {
    const QPoint p = mapFromGlobal(globalPointer);
    if (orientation_ == Qt::Horizontal)
        marker_->setGeometry(p.x(), 2, 1, 10);
    else
        marker_->setGeometry(2, p.y(), 10, 1);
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
    setFixedHeight(24);
}

void CGaugeH::MoveMarker() { meter_->MoveMarker(furniture::CursorPos()); }

void CGaugeH::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    meter_->setGeometry(0, 2, width(), height() - 4);
}

void CGaugeH::paintEvent(QPaintEvent*) { QPainter(this).fillRect(rect(), QColor(193, 211, 225)); }

CGaugeV::CGaugeV(QWidget* parent) : QWidget(parent), meter_(new CmeterV(Qt::Vertical, this)) { setFixedWidth(22); }

void CGaugeV::MoveMarker() { meter_->MoveMarker(furniture::CursorPos()); }

void CGaugeV::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    meter_->setGeometry(2, 20, width() - 4, height() - 18);
}

void CGaugeV::paintEvent(QPaintEvent*) { QPainter(this).fillRect(rect(), QColor(193, 211, 225)); }
