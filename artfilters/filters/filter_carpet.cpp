/*
 * Paints the carpet effect over a filter area. ProcessWhole seeds the shared generator, lays out
 * sixteen swirls and blacks out the colour channels. It then throws a fixed number of strokes per
 * row: StrokeEnd follows the swirls' flow to aim each stroke, StrokeColor picks its varied colour
 * and alpha from the source, and DrawStroke paints it centred on its start, fading into what lies
 * below. All random draws come from VQ::MsRand in a fixed order, so any change to that order
 * changes the picture for a given seed.
 */
#include "artfilters/filters/filter_carpet.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "artfilters/artfilters_texts.h"
#include "artfilters/filters/painterly_common.h"
#include "engine/core/msvc_runtime.h"

namespace {

// Radians per degree, in single precision.
constexpr float kCarpetDegrees = 3.14159265f / 180.0f;

}  // namespace

FilterCarpet::FilterCarpet(int sizeValue, int fluctuationValue) : size(sizeValue), fluctuation(fluctuationValue) {
    name = VQ::Texts::CarpetFilterName;
}

void FilterCarpet::LaySwirls(int width, int height) {
    const int c = std::max(width, height);
    for (Swirl& s : swirls) {
        s.x = VQ::MsRand() % width;
        s.y = VQ::MsRand() % height;
        // Width and height are used as divisors, so both must be positive. The radius runs from an
        // eighth of the longer side up to about nine eighths of it; a 200 x 100 area gives
        // 25..224. The twist runs from -360 to 359 degrees.
        s.radius = c / 8 + VQ::MsRand() % c;
        s.twist = VQ::MsRand() % 720 - 360;
    }
}

FilterCarpet::Point FilterCarpet::StrokeEnd(float a, float b) const {
    float sx = 0, sy = 0;
    for (const Swirl& s : swirls) {
        const float cx = static_cast<float>(s.x), cy = static_cast<float>(s.y);
        const float r = static_cast<float>(s.radius), g = static_cast<float>(s.twist);
        const float dx = cx - a, dy = cy - b;
        const float e = std::sqrt(dx * dx + dy * dy);
        // The negated test also skips a NaN distance, so only swirls whose radius covers the point
        // add to the flow.
        if (!(e < r)) continue;
        // The rotation falls from -twist degrees at the swirl's centre to none at its rim. At e =
        // 0, inner is 0 and theta is -g; at e = r, inner is 90, the sine is 1 and theta is 0. Each
        // swirl's pull therefore fades to zero at its edge.
        const float inner = (e + e * std::cos(90.0f * e / r * kCarpetDegrees)) * 90.0f / r;
        const float theta = (g * std::sin(inner * kCarpetDegrees) - g) * kCarpetDegrees;
        const float c = std::cos(theta), sn = std::sin(theta);
        // Adds the point's displacement after turning it about the swirl's centre by theta, summed
        // over every covering swirl.
        sx += cx - (dx * c - dy * sn) - a;
        sy += cy - (dx * sn + dy * c) - b;
    }
    const float S = static_cast<float>(size);
    // When no swirl covers the point, the stroke runs diagonally down and right by size.
    if (sx == 0 && sy == 0) return {a + S, b + S};
    // The larger flow component moves exactly size and the other moves in proportion. For example
    // sx = 4, sy = -2 and size 10 give (a + 10, b - 5).
    if (std::fabs(sx) > std::fabs(sy)) return {sx > 0 ? a + S : a - S, b + sy / std::fabs(sx) * S};
    return {a + sx / std::fabs(sy) * S, sy > 0 ? b + S : b - S};
}

void FilterCarpet::StrokeColor(int a, int b) {
    const VQ::TmpPoint<int> p(origin_.x + a, origin_.y + b);
    VQ::ChannelValues v;
    v.count = 3;
    SamplePixel(p, v, sourceCursor);
    // The area-relative point is shifted by origin_ into layer coordinates. The weight there
    // becomes the alpha of every pixel this stroke paints.
    strokeAlpha_ = WeightAt(p, false);
    VQ::ColorHSV hsv = VQ::ColorHSV::FromRGB(v.values[0], v.values[1], v.values[2]);
    // The fluctuation scales the variation: 50 gives +-30 degrees of hue and
    // +-10 of saturation and value, 0 none, 100 twice as much.
    const float scale = static_cast<float>(fluctuation) / 50.0f;
    hsv.hue += static_cast<float>(VQ::MsRand() % 61 - 30) * scale;
    // fmod keeps the sign, so a negative hue is wrapped back into 0..360 on the next line.
    hsv.hue = std::fmod(hsv.hue, 360.0f);
    if (hsv.hue < 0) hsv.hue += 360.0f;
    hsv.saturation = std::clamp(hsv.saturation + static_cast<float>(VQ::MsRand() % 21 - 10) * scale, 0.0f, 100.0f);
    hsv.value = std::clamp(hsv.value + static_cast<float>(VQ::MsRand() % 21 - 10) * scale, 0.0f, 100.0f);
    PainterlyHsvToRgb(hsv.hue, hsv.saturation, hsv.value, stroke_);
}

void FilterCarpet::DrawStroke(Point start, Point end) {
    const int dx = VQ::TruncToInt(end.x - start.x), dy = VQ::TruncToInt(end.y - start.y);
    const int sgx = dx > 0 ? 1 : -1, sgy = dy > 0 ? 1 : -1;
    // k runs from 0 to n-1 in both directions from the start, so the stroke is centred on the
    // start and spans about its own length. Strokes shorter than two pixels draw nothing. For
    // example dx = 10 and dy = 4 give n = 5 and a step of (1, 0.4).
    const int n = std::max(std::abs(dx), std::abs(dy)) / 2;
    if (n == 0) return;
    Point step;
    if (std::abs(dx) > std::abs(dy))
        step = {static_cast<float>(sgx), static_cast<float>(dy) / static_cast<float>(dx) * static_cast<float>(sgy)};
    else
        step = {static_cast<float>(dx) / static_cast<float>(dy) * static_cast<float>(sgx), static_cast<float>(sgy)};
    // A local copy of the cursor is moved about, so the member cursor stays where it was.
    VQ::ChipCursor cursor = destinationCursor;
    const auto paint = [&](float fx, float fy, float t) {
        const VQ::TmpPoint<int> p(origin_.x + VQ::TruncToInt(fx), origin_.y + VQ::TruncToInt(fy));
        if (!Inside(p)) return;
        cursor.MoveTo(p.x, p.y);
        for (int c = 0; c < 3; ++c) {
            const float under = cursor.GetSample(c, true);
            // At t = 0 the pure stroke colour is painted, and near t = 1 mostly what is under is
            // kept, so the stroke fades toward both tips.
            cursor.SetSample(static_cast<std::uint16_t>(static_cast<float>(stroke_[c]) * (1.0f - t) + t * under), c,
                             true);
        }
        // The alpha is replaced, not blended.
        cursor.SetAlpha(strokeAlpha_, true);
    };
    for (int k = 0; k < n; ++k) {
        const float t = static_cast<float>(k) / static_cast<float>(n);
        const float fk = static_cast<float>(k);
        paint(start.x + fk * step.x, start.y + fk * step.y, t);
        paint(start.x - fk * step.x, start.y - fk * step.y, t);
    }
}

bool FilterCarpet::ProcessWhole(VQ::Pinsel* engine, const VQ::TmpRect<int>& a, const VQ::TmpRect<int>&) {
    // Colour layers of three channels only.
    if (channelCountValue != 3 || size < 1) return true;
    const VQ::TmpRect<int> r = a.Normalized();
    W_ = r.Width();
    H_ = r.Height();
    origin_ = {r.x1, r.y1};
    // Seeded with the time in seconds: runs in the same second give the same strokes, and runs in
    // different seconds differ.
    VQ::MsSrand(PainterlySeedSeconds());
    LaySwirls(W_, H_);
    // The colour channels start black; the alpha stays.
    VQ::ChipCursor cursor = destinationCursor;
    for (int y = r.y1; y <= r.y2; ++y)
        for (int x = r.x1; x <= r.x2; ++x) {
            cursor.MoveTo(x, y);
            for (int ch = 0; ch < 3; ++ch) cursor.SetSample(0, ch, true);
        }
    PainterlyProgress progress(*this, engine, H_);
    // Strokes per row scale with width over size: W 200 and size 32 give trunc(15.6) = 15. A very
    // narrow area can give 0 strokes.
    const int strokes = VQ::TruncToInt(static_cast<float>(W_) * 2.5f / static_cast<float>(size));
    for (int y = 0; y < H_; ++y) {
        for (int i = 0; i < strokes; ++i) {
            const int x = VQ::MsRand() % W_;
            const Point start{static_cast<float>(x), static_cast<float>(y)};
            const Point end = StrokeEnd(start.x, start.y);
            StrokeColor(x, y);
            DrawStroke(start, end);
        }
        // One progress step per row, H_ steps in all.
        progress.Step();
    }
    MarkTilesIn(r, true);
    return true;
}

void ClampCarpetRecord(std::int32_t* record) {
    // The id in field 0 is left as it is.
    record[1] = std::clamp(record[1], kCarpetSizeMin, kCarpetSizeMax);
    record[2] = std::clamp(record[2], 0, kCarpetFluctuationMax);
}

FilterCarpetWithData* MakeCarpetFilter(const std::int32_t* record) {
    // Returns null for a missing record, a foreign id or a failed allocation. The record is only
    // read; the clamping applies to the values passed on.
    if (!record || record[0] != kCarpetRecordId) return nullptr;
    return new (std::nothrow) FilterCarpetWithData(std::clamp(record[1], kCarpetSizeMin, kCarpetSizeMax),
                                                   std::clamp(record[2], 0, kCarpetFluctuationMax));
}
