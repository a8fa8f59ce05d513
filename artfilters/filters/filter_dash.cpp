#include "artfilters/filters/filter_dash.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <numbers>

#include "artfilters/artfilters_texts.h"

namespace {

constexpr float kDashDegree = std::numbers::pi_v<float> / 180.0f;

int DashRound(float v) { return static_cast<int>(std::floor(v + 0.5f)); }

}  // namespace

const char* FilterDash::DisplayName() { return VQ::Texts::FilterNameZoom; }

int FilterDash::SampleSteps(int n, int precision) {
    const int e = precision == 0 ? n / 4 : (precision == 1 ? n / 2 : n);
    return std::max(1, e);
}

bool FilterDash::Clear(int x, int y, float& d) const {
    const float dx = static_cast<float>(x - cx_), dy = static_cast<float>(y - cy_);
    d = std::sqrt(dx * dx + dy * dy);
    return d <= clear_;
}

bool FilterDash::ProcessWhole(VQ::Pinsel* engine, const VQ::TmpRect<int>& a, const VQ::TmpRect<int>&) {
    r_ = a.Normalized();
    const int w = r_.Width(), h = r_.Height();
    if (w <= 0 || h <= 0) return true;
    const int m = std::max(w, h);
    clear_ = static_cast<float>(std::clamp(clearRate, 0, 100)) * static_cast<float>(m) * 0.005f;
    streak_ = static_cast<float>(std::clamp(strength, 1, 100)) * static_cast<float>(m) * 0.0033333334f;
    diagonal_ = std::sqrt(static_cast<float>(w) * static_cast<float>(w) + static_cast<float>(h) * static_cast<float>(h));
    cx_ = w / 2;
    cy_ = h / 2;
    const int rings = m / 2 + 1;
    ProgressBegin(engine, rings);
    // Sides of a ring: 0 top, 1 bottom, 2 left, 3 right.
    const auto ring = [&](int j, bool between) {
        for (int side = 0; side < 4; ++side) {
            const bool row = side < 2;
            const int fixed = side == 0 ? cy_ - j : side == 1 ? cy_ + j : side == 2 ? cx_ - j : cx_ + j;
            if (fixed < 0 || fixed >= (row ? h : w)) continue;
            if (j == 0 && side > 0) break;  // the centre is its own ring
            const int from = row ? cx_ - j : cy_ - j + 1, to = row ? cx_ + j : cy_ + j - 1;
            for (int t = std::max(from, 0); t <= to && t < (row ? w : h); ++t) {
                const int x = row ? t : fixed, y = row ? fixed : t;
                if (!between || !Between(x, y, side)) Full(x, y);
            }
        }
    };
    for (int j = 0; j < rings; j += 2) {
        ring(j, false);
        ProgressStep(engine, 1);
    }
    for (int j = 1; j < rings; j += 2) {
        ring(j, true);
        ProgressStep(engine, 1);
    }
    ProgressEnd(engine);
    return true;
}

bool FilterDash::Between(int x, int y, int side) {
    float d;
    if (Clear(x, y, d)) return true;
    // The line from the pixel to the centre, where it crosses the outer and
    // the inner neighbouring row (or column).
    const float px = static_cast<float>(x), py = static_cast<float>(y);
    const float vx = static_cast<float>(cx_ - x), vy = static_cast<float>(cy_ - y);
    const bool row = side < 2;
    const float along = row ? vy : vx;
    if (along == 0) return false;
    const float outer = -1.0f / std::fabs(along), inner = 1.0f / std::fabs(along);
    const float ax = px + outer * vx, ay = py + outer * vy;
    const float bx = px + inner * vx, by = py + inner * vy;
    const float lax = static_cast<float>(r_.x1) + ax, lay = static_cast<float>(r_.y1) + ay;
    if (!(static_cast<float>(r_.x1) < lax && lax < static_cast<float>(r_.x2 - 1) && static_cast<float>(r_.y1) < lay &&
          lay < static_cast<float>(r_.y2 - 1)))
        return false;
    const VQ::TmpPoint<int> pa(r_.x1 + DashRound(ax), r_.y1 + DashRound(ay));
    const VQ::TmpPoint<int> pb(r_.x1 + DashRound(bx), r_.y1 + DashRound(by));
    VQ::ChipCursor done = destinationCursor;
    const int alphaA = SampleChannel(pa, done, -1), alphaB = SampleChannel(pb, done, -1);
    if (alphaA == 0 && alphaB == 0) return true;
    VQ::ChannelValues ca, cb;
    SamplePixel(pa, ca, done);
    SamplePixel(pb, cb, done);
    VQ::ChannelValues out = alphaA == 0 ? cb : ca;
    if (alphaA != 0 && alphaB != 0)
        for (int c = 0; c < out.count; ++c) out.values[c] = static_cast<std::uint16_t>((ca.values[c] + cb.values[c]) / 2);
    const VQ::TmpPoint<int> p(r_.x1 + x, r_.y1 + y);
    WritePixel(p, out);
    WriteAlpha(p, static_cast<std::uint16_t>((alphaA + alphaB) / 2));
    return true;
}

void FilterDash::Full(int x, int y) {
    float d;
    if (Clear(x, y, d)) return;
    const int reach = std::max(cx_, cy_);
    // The arc needs room beyond the sharp centre; without it the pixel is
    // left as sharp as the centre.
    if (mode == kCircular && static_cast<float>(reach) - clear_ <= 0) return;
    const float v = (d - clear_) * streak_ / diagonal_;
    const int n = std::max(1, static_cast<int>(v));
    const int e = SampleSteps(n, precision);
    const int twist = precision == 0 ? 4 : (precision == 1 ? 2 : 1);
    const std::int64_t stepX = static_cast<std::int64_t>(v * static_cast<float>(cx_ - x) / d * 65536.0f) / e;
    const std::int64_t stepY = static_cast<std::int64_t>(v * static_cast<float>(cy_ - y) / d * 65536.0f) / e;
    const int left = r_.x1, top = r_.y1;
    const float ccx = static_cast<float>(left + cx_), ccy = static_cast<float>(top + cy_);
    std::int64_t posX = std::int64_t{left + x} * 65536 + 32768, posY = std::int64_t{top + y} * 65536 + 32768;
    const float arc = mode == kCircular
                          ? static_cast<float>(angle) * (d - clear_) / (static_cast<float>(reach) - clear_)
                          : 0.0f;
    std::uint32_t sums[VQ::ChannelValues::kMax] = {};
    std::uint32_t alphaSum = 0;
    int counted = 0;
    VQ::ChannelValues sample;
    VQ::ChipCursor source = sourceCursor;
    for (int k = 0; k <= e; ++k) {
        int sx, sy;
        if (mode == kCircular) {
            const float turn = (-arc / 2.0f + static_cast<float>(k) * arc / static_cast<float>(e)) * kDashDegree;
            const float dx = static_cast<float>(x - cx_), dy = static_cast<float>(y - cy_);
            sx = static_cast<int>(ccx + dx * std::cos(turn) - dy * std::sin(turn));
            sy = static_cast<int>(ccy + dx * std::sin(turn) + dy * std::cos(turn));
        } else if (mode == kTwisted) {
            const float dx = static_cast<float>(posX) / 65536.0f - ccx, dy = static_cast<float>(posY) / 65536.0f - ccy;
            float own = std::atan2(dx, -dy) / kDashDegree;
            if (own < 0) own += 360.0f;
            const float turned =
                (own + static_cast<float>(angle) * static_cast<float>(k * twist) / static_cast<float>(std::max(reach, 1))) *
                kDashDegree;
            const float radius = std::sqrt(dx * dx + dy * dy);
            sx = static_cast<int>(ccx + radius * std::sin(turned));
            sy = static_cast<int>(ccy - radius * std::cos(turned));
            posX += stepX;
            posY += stepY;
        } else {
            sx = static_cast<int>(posX >> 16);
            sy = static_cast<int>(posY >> 16);
            posX += stepX;
            posY += stepY;
        }
        const VQ::TmpPoint<int> s(std::clamp(sx, r_.x1, r_.x2), std::clamp(sy, r_.y1, r_.y2));
        const int alpha = SampleChannel(s, source, -1);
        alphaSum += static_cast<std::uint32_t>(alpha);
        if (alpha == 0) continue;
        SamplePixel(s, sample, source);
        for (int c = 0; c < sample.count; ++c) sums[c] += sample.values[c];
        ++counted;
    }
    const VQ::TmpPoint<int> p(left + x, top + y);
    if (counted > 0) {
        VQ::ChannelValues out = sample;
        for (int c = 0; c < out.count; ++c) out.values[c] = static_cast<std::uint16_t>(sums[c] / static_cast<std::uint32_t>(counted));
        WritePixel(p, out);
    }
    WriteAlpha(p, static_cast<std::uint16_t>(alphaSum / static_cast<std::uint32_t>(e + 1)));
}

void ClampDashRecord(std::int32_t* record) {
    record[1] = std::clamp(record[1], 1, 100);
    record[2] = std::clamp(record[2], 0, 100);
    record[3] = std::clamp(record[3], 0, 2);
    record[4] = std::clamp(record[4], 0, 1);
    record[5] = record[4] == 1 ? std::clamp(record[5], 1, 90) : std::clamp(record[5], -45, 45);
}

FilterDashWithData* MakeDashFilter(const std::int32_t* record) {
    if (!record || record[0] != kDashRecordId) return nullptr;
    auto* filter = new (std::nothrow) FilterDashWithData;
    if (!filter) return nullptr;
    std::int32_t r[kDashRecordFields];
    std::copy(record, record + kDashRecordFields, r);
    ClampDashRecord(r);
    filter->mode = r[4] == 1 ? FilterDash::kCircular : (r[5] != 0 ? FilterDash::kTwisted : FilterDash::kRadial);
    filter->precision = r[3];
    filter->strength = r[1];
    filter->clearRate = r[2];
    filter->angle = r[5];
    return filter;
}
