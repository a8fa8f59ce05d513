/*
 * Draws cross-shaped light sparkles on each pixel whose brightness score lies within low..high.
 * ProcessWhole seeds the shared generator with the record's variation and walks the area row by
 * row. For each qualifying pixel, Centre sets the light colour and plots the centre, then Plus,
 * Cross, Six or a mix draws rays whose strength falls to zero at the tip. RayLength picks longer
 * rays where the neighbours also qualify. current_ carries Centre's colour into the rays, and
 * StepColor changes it along a ray only in colour mode 4; every plot is clipped to the area and
 * goes through PlotLight.
 */
#include "artfilters/filters/filter_cross_light.h"

#include <algorithm>
#include <new>

#include "artfilters/artfilters_texts.h"
#include "artfilters/filters/filter_params.h"
#include "engine/core/msvc_runtime.h"

namespace {

// Eight colours for modes 3 and 4. Centre picks entries 0..6 in turn, while StepColor blends along
// them up to entry 7 and then back to entry 0.
constexpr LightColor kCrossRainbow[8] = {{{0xFE01, 0x0000, 0x0000}}, {{0xFE01, 0x7F80, 0x0000}},
                                         {{0xFE01, 0xFE01, 0x0000}}, {{0x4FB0, 0xFE01, 0x4FB0}},
                                         {{0x0000, 0xFE01, 0x0000}}, {{0x0000, 0x0000, 0xFE01}},
                                         {{0xFE01, 0x0000, 0xFE01}}, {{0x7F80, 0x0000, 0x7F80}}};

std::int32_t PackPair(std::uint16_t lo, std::uint16_t hi) {
    // lo fills the low 16 bits and hi the high 16, so PackPair(0, 0xFFFF) is 0xFFFF0000 read as a
    // signed value.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(lo) | (static_cast<std::uint32_t>(hi) << 16));
}

}  // namespace

const std::int32_t kCrossDefaults[kCrossRecordFields] = {kCrossRecordId, 30, 1, 0, 0, 0, 90, 100,
                                                         0, PackPair(0, 0xFFFF), 0, PackPair(0, 0xFFFF)};

LightColor CrossRecordColor(const std::int32_t* record, int n) {
    const int f = n == 2 ? kClColor2 : kClColor1;
    // Each colour takes two packed fields: the first holds red (low half) and green (high half),
    // the second blue (low half). The high half of the second, which SetCrossRecordColor writes as
    // alpha, is not read here. Any n other than 2 means colour 1.
    const auto a = static_cast<std::uint32_t>(record[f]), b = static_cast<std::uint32_t>(record[f + 1]);
    return {{static_cast<std::uint16_t>(a & 0xFFFF), static_cast<std::uint16_t>(a >> 16),
             static_cast<std::uint16_t>(b & 0xFFFF)}};
}

void SetCrossRecordColor(std::int32_t* record, int n, std::uint16_t r, std::uint16_t g, std::uint16_t b,
                         std::uint16_t a) {
    const int f = n == 2 ? kClColor2 : kClColor1;
    record[f] = PackPair(r, g);
    record[f + 1] = PackPair(b, a);
}

const char* FilterCrossLight::DisplayName() { return VQ::Texts::FilterNameCrossLight; }

// In double with the single-precision constants: pure white measures 99.
int FilterCrossLight::Measure(std::uint16_t r, std::uint16_t g, std::uint16_t b) {
    const int mx = std::max({r, g, b}), mn = std::min({r, g, b});
    // Scales the largest channel to about 0..100 (65535 gives just under 100) and the saturation
    // to 0..100.
    const double v = mx * static_cast<double>(0.0015259022f);
    const double s = mx == mn ? 0.0 : static_cast<double>(mx - mn) / mx * 100.0;
    const double hundredth = static_cast<double>(0.01f);
    // Saturation at most halves the score: a fully saturated colour scores about half its value
    // and a grey about its value. Truncation gives the 99 of pure white.
    return static_cast<int>((1.0 - s * hundredth * 0.5) * v * hundredth * 100.0);
}

std::uint16_t FilterCrossLight::Whiten(std::uint16_t k, int brightness) {
    // Brightness 0 leaves k as it is. Brightness 100 gives g = 0.9, which turns 0 into 58981 and
    // puts every channel within a tenth of white.
    const double g = brightness * 0.9 * 0.01;
    return static_cast<std::uint16_t>(std::clamp(65535 * g + k * (1 - g), 0.0, 65535.0));
}

int FilterCrossLight::MeasureAt(int x, int y) {
    // -1 means no pixel, either outside the area or where the weight is zero; Qualifies counts it
    // as failing.
    if (x < 0 || x >= w_ || y < 0 || y >= h_) return -1;
    const VQ::TmpPoint<int> p(origin_.x + x, origin_.y + y);
    if (WeightAt(p, false) == 0) return -1;
    VQ::ChannelValues v;
    v.count = 3;
    SamplePixel(p, v, sourceCursor);
    return Measure(v.values[0], v.values[1], v.values[2]);
}

bool FilterCrossLight::Qualifies(int x, int y) {
    const int m = MeasureAt(x, y);
    return m >= 0 && low <= m && m <= high;
}

void FilterCrossLight::Plot(int x, int y, float t) {
    if (x < 0 || x >= w_ || y < 0 || y >= h_) return;
    PlotLight(*this, {origin_.x + x, origin_.y + y}, current_, t);
}

// The rainbow along a ray (colour mode 4): red to purple over about two
// thirds of the ray.
void FilterCrossLight::StepColor(int i, int n) {
    if (mode != 4) return;
    // Over a ray z runs from 10.8/n up to 10.8. For example n = 10 and i = 3 give z = 3.24, which
    // is 76% of entry 3 and 24% of entry 4. Once d passes 6 (from about i = 0.65 n), the blend
    // runs between entry 6 and entry 0.
    const float z = static_cast<float>(i) * 6.0f / static_cast<float>(n) * 1.8f;
    const int d = static_cast<int>(z);
    const float f = z - static_cast<float>(d);
    const LightColor& p = kCrossRainbow[std::min(d, 6)];
    const LightColor& q = d <= 6 ? kCrossRainbow[d + 1] : kCrossRainbow[0];
    for (int c = 0; c < 3; ++c)
        current_.c[c] = Whiten(static_cast<std::uint16_t>(p.c[c] * (1 - f) + q.c[c] * f), brightness);
}

int FilterCrossLight::RayLength(int x, int y) {
    // Counts the four edge neighbours that qualify; neighbours outside the area count as failing.
    const int nb = Qualifies(x - 1, y) + Qualifies(x + 1, y) + Qualifies(x, y - 1) + Qualifies(x, y + 1);
    // Short rays come with no qualifying neighbour, or on 15 of 16 draws, and run 1..size/3 (at
    // least 1); size 30 gives 1..10. The low-bits draw happens only when nb is non-zero.
    if (nb == 0 || (VQ::MsRand() & 15) != 0) return VQ::MsRand() % std::max(1, size / 3) + 1;
    // Medium rays of 1..size come unless all four neighbours qualify, or on 7 of 8 draws. size
    // must be non-zero here, which ProcessWhole ensures.
    if (nb != 4 || (VQ::MsRand() & 7) != 0) return VQ::MsRand() % size + 1;
    // Long rays occur only inside a qualifying patch: size 30 gives (30 + 0..74) * 3 / 2, that is
    // 45..156.
    return ((size + VQ::MsRand() % std::max(1, size * 5 / 2)) * 3) / 2;
}

void FilterCrossLight::Centre(int x, int y) {
    LightColor c = color;
    // Mode 0 takes the pixel's own colour, mode 3 the next rainbow entry and mode 4 starts from
    // white; modes 1 and 2 keep the stored colour. The result is whitened and stays in current_
    // for the rays.
    if (mode == 0) {
        VQ::ChannelValues v;
        v.count = 3;
        SamplePixel({origin_.x + x, origin_.y + y}, v, sourceCursor);
        c = {{v.values[0], v.values[1], v.values[2]}};
    } else if (mode == 3) {
        c = kCrossRainbow[rainbow_];
    } else if (mode == 4) {
        c = {{0xFFFF, 0xFFFF, 0xFFFF}};
    }
    for (int k = 0; k < 3; ++k) current_.c[k] = Whiten(c.c[k], brightness);
    Plot(x, y, 1.0f);
}

void FilterCrossLight::Plus(int x, int y, int length) {
    for (int i = 1; i <= length; ++i) {
        StepColor(i, length);
        // Strength falls linearly to 0 at the tip: length 4 gives 0.75, 0.5, 0.25 and 0.
        const float s = 1.0f - static_cast<float>(i) / static_cast<float>(length);
        Plot(x - i, y, s);
        Plot(x + i, y, s);
        Plot(x, y - i, s);
        Plot(x, y + i, s);
    }
}

void FilterCrossLight::Cross(int x, int y, int length) {
    const auto fl = static_cast<float>(length);
    for (int l = 1; l <= length; ++l) {
        StepColor(l, length);
        const float m = 1.0f - static_cast<float>(l) / fl;
        // The eight pixels hugging the diagonals get about 2/7 of this step's and the previous
        // step's strengths together. For example length 4 and l = 1 give m = 0.75 and u = (0.75 +
        // 1) * 0.2857 = 0.5.
        const float u = (m + (1.0f - static_cast<float>(l - 1) / fl)) * 0.2857143f;
        Plot(x - l, y - l, m);
        Plot(x + l, y - l, m);
        Plot(x - l, y + l, m);
        Plot(x + l, y + l, m);
        Plot(x - l + 1, y - l, u);
        Plot(x - l, y - l + 1, u);
        Plot(x + l - 1, y - l, u);
        Plot(x + l, y - l + 1, u);
        Plot(x - l + 1, y + l, u);
        Plot(x - l, y + l - 1, u);
        Plot(x + l - 1, y + l, u);
        Plot(x + l, y + l - 1, u);
    }
}

// Vertical arms, then four oblique arms rising one pixel for two across.
void FilterCrossLight::Six(int x, int y, int length) {
    const auto fl = static_cast<float>(length);
    for (int j = 1; j <= length; ++j) {
        StepColor(j, length);
        const float s = 1.0f - static_cast<float>(j) / fl;
        Plot(x, y - j, s);
        Plot(x, y + j, s);
    }
    if (length < 2) return;
    for (int k = 0; k < 4; ++k) {
        // dx goes left for k 0 and 1 and dy goes up for k 0 and 2, so the four arms fill the four
        // diagonal quarters. e places the first soft pixel on the side opposite the arm's climb.
        const int dx = k < 2 ? -1 : 1, dy = (k == 0 || k == 2) ? -1 : 1, e = -dy;
        int px = x, py = y;
        // Each pass plots two columns, then moves two across and one row, so the arm climbs one
        // pixel for every two across. The first pass starts on the centre pixel itself.
        for (int i = 1; i < length; i += 2) {
            StepColor(i, length);
            const float d = 1.0f - static_cast<float>(i) / fl;
            Plot(px, py, d);
            Plot(px, py + e, (d + (1.0f - static_cast<float>(i - 1) / fl)) * 0.33333334f);
            const float m = 1.0f - static_cast<float>(i + 1) / fl;
            Plot(px + dx, py, m);
            Plot(px + dx, py - e, (m + m) * 0.33333334f);
            px += 2 * dx;
            py += dy;
        }
    }
}

bool FilterCrossLight::ProcessWhole(VQ::Pinsel* engine, const VQ::TmpRect<int>& a, const VQ::TmpRect<int>&) {
    // Seeded: a run depends only on the settings and the layer.
    VQ::MsSrand(seed);
    // Thirteen draws are thrown away, so the first draw used is the fourteenth of the seed's
    // sequence; changing this count changes every picture.
    for (int i = 0; i < 13; ++i) VQ::MsRand();
    current_ = color;
    // Layers without three channels report failure, after the generator and current_ have been
    // reset.
    if (channelCountValue != 3) return false;
    const VQ::TmpRect<int> r = a.Normalized();
    w_ = r.Width();
    h_ = r.Height();
    if (w_ <= 0 || h_ <= 0) return true;
    origin_ = {r.x1, r.y1};
    rainbow_ = 0;
    ProgressBegin(engine, h_);
    for (int y = 0; y < h_; ++y) {
        for (int x = 0; x < w_; ++x) {
            int p = std::clamp(pattern, 0, 4);
            // Pattern 4 draws for every pixel, qualifying or not, so each pixel of the area uses
            // one draw of the sequence.
            if (p == 4) p = VQ::MsRand() % 4;
            if (!Qualifies(x, y)) continue;
            Centre(x, y);
            // Size 0 draws only the centres, since RayLength divides by size.
            if (size != 0) {
                int length = RayLength(x, y);
                if (p == 0) {
                    Plus(x, y, length);
                } else if (p == 1) {
                    Cross(x, y, length);
                } else if (p == 2) {
                    Six(x, y, length);
                } else {
                    Plus(x, y, length);
                    // The diagonals end at the same distance.
                    length = static_cast<int>(static_cast<float>(length) * 0.7071f);
                    if (length > 0) Cross(x, y, length);
                }
            }
            // Advances for each qualifying pixel, even with size 0, cycling through entries 0..6.
            rainbow_ = (rainbow_ + 1) % 7;
        }
        ProgressStep(engine, 1);
    }
    ProgressEnd(engine);
    return true;
}

void ClampCrossRecord(std::int32_t* record) {
    // Only these six fields are clamped; the id, variation and colour fields pass through as they
    // are.
    record[kClSize] = std::clamp(record[kClSize], 0, 500);
    record[kClBrightness] = std::clamp(record[kClBrightness], 0, 100);
    record[kClPattern] = std::clamp(record[kClPattern], 0, 4);
    record[kClMode] = std::clamp(record[kClMode], 0, 4);
    record[kClLow] = std::clamp(record[kClLow], 0, 100);
    record[kClHigh] = std::clamp(record[kClHigh], 0, 100);
}

FilterCrossLightWithData* MakeCrossLightFilter(const std::int32_t* record) {
    if (!record || record[kClId] != kCrossRecordId) return nullptr;
    auto* filter = new (std::nothrow) FilterCrossLightWithData;
    if (!filter) return nullptr;
    // Works on a copy, so the caller's record is left unclamped.
    std::int32_t r[kCrossRecordFields];
    std::copy(record, record + kCrossRecordFields, r);
    ClampCrossRecord(r);
    const auto p = ParamsOfRecord<FilterCrossLightParams>(r);
    filter->pattern = p.rayPattern;
    filter->brightness = p.brightness;
    filter->size = p.size;
    // A reversed threshold pair is put in order, so low 80 with high 20 accepts 20..80.
    filter->low = std::min(p.thresholdLow, p.thresholdHigh);
    filter->high = std::max(p.thresholdLow, p.thresholdHigh);
    filter->mode = p.colorMode;
    filter->seed = static_cast<std::uint32_t>(p.variation);
    const std::uint16_t* colour = p.colorMode == 2 ? p.color2 : p.color1;
    // Only modes 1 and 2 use a stored colour, mode 2 the second one. Other modes store black,
    // which Centre replaces for modes 0, 3 and 4.
    filter->color = p.colorMode == 1 || p.colorMode == 2 ? LightColor{{colour[0], colour[1], colour[2]}}
                                                         : LightColor{{0, 0, 0}};
    return filter;
}
