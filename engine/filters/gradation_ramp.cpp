/*
 * Builds one-pixel-high 16-bit gradation strips. SubBandWidths lays out the sub-band widths, then
 * Build walks the bands and fills each sub-band with weights from EaseWeights, turning each weight
 * into a colour through BandColors. BandColors either mixes the channels straight or uses
 * GradationHLS or GradationHSV. Those models convert both end colours once in Set and then answer
 * ColorAt for each weight, with HueAt choosing the path the hue takes. Every width and total is
 * capped by kMaxRampWidth, with ErrNoMemory thrown past it, and Build hands back an owned raw
 * pointer or null.
 */
#include "engine/filters/gradation_ramp.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "engine/core/err.h"
#include "engine/layers/tree/fbitmap.h"
#include "engine/layers/tree/fbitmap_multi_plane.h"

namespace VQ {

namespace {

// Hues are in hundredths of a degree, so a full turn is 36000 and half a turn is 18000.
constexpr int kFullTurn = 36000;

float Mix(float a, float b, float t) { return (1.0f - t) * a + t * b; }

// Mixes over from.count channels and truncates, e.g. 0 to 65535 at t 0.5 gives 32767; any channels
// past count keep from's values.
ChannelValues Straight(const ChannelValues& from, const ChannelValues& to, float t) {
    ChannelValues out = from;
    for (int c = 0; c < out.count; ++c)
        out.values[c] = static_cast<std::uint16_t>(Mix(from.values[c], to.values[c], t));
    return out;
}

// The hue models read values[0], values[1] and values[2], so fewer channels fall back to a
// straight mix.
bool HasHueChannels(const ChannelValues& v) { return v.count >= 3; }

}  // namespace

namespace GradationRamp {

// Short way from 30000 to 6000: diff 24000 is at least 18000 and hueA is at least hueB, so delta
// is 12000 and the hue runs up through 36000; at t 0.5, h is 36000, returned as is because only
// values above 36000 wrap.
int HueAt(int hueA, bool greyA, int hueB, bool greyB, bool longWay, float t) {
    int base = hueA;
    int delta = 0;
    if (greyA || greyB) {
        // A grey end has no hue of its own: the other end's hue holds, or
        // turns a full circle when the long way is asked.
        base = greyA ? hueB : hueA;
        // With both ends grey, base is hueB; the long way sweeps one full turn from base,
        // otherwise the hue stays put.
        delta = longWay ? kFullTurn : 0;
    } else {
        const int diff = std::abs(hueB - hueA);
        if (diff >= kFullTurn / 2)
            delta = hueA >= hueB ? kFullTurn - diff : -(kFullTurn - diff);
        else
            delta = hueA <= hueB ? diff : -diff;
        // The long way takes the other arc: a delta of 12000 becomes -24000, and equal hues (delta
        // 0) become a full turn of 36000.
        if (longWay) delta = delta > 0 ? delta - kFullTurn : delta + kFullTurn;
    }
    // Truncated toward zero; with t in 0..1 and hues within one turn the sum lies in
    // -36000..72000, so a single wrap brings it back.
    int h = static_cast<int>(static_cast<float>(base) + t * static_cast<float>(delta));
    if (h < 0)
        h += kFullTurn;
    else if (h > kFullTurn)
        h -= kFullTurn;
    return h;
}

// Samples four times per entry a cubic Bezier whose inner x controls are at midpoint and inner y
// controls at 0.5, storing y at entry floor(x*(width-1)), with later samples overwriting earlier
// ones in the same entry; at midpoint 0.5 x equals y, so each entry gets about its own position.
void EaseWeights(float midpoint, float* weights, int width, bool reverse) {
    if (width <= 0) return;
    // Outside 0..1 the curve would leave entries unvisited or overshoot.
    if (!(midpoint >= 0.0f)) midpoint = 0.0f;
    // Together with the negated test above, which also turns NaN into 0, this keeps midpoint
    // within 0..1.
    if (midpoint > 1.0f) midpoint = 1.0f;
    const int samples = 4 * width;
    const float last = static_cast<float>(samples - 1);
    for (int i = 0; i < samples; ++i) {
        const float t = static_cast<float>(i) / last;
        const float u = 1.0f - t;
        const float b = 3.0f * t * u * u + 3.0f * t * t * u;
        const float cube = t * t * t;
        const float x = cube + midpoint * b;
        const float y = cube + 0.5f * b;
        int k = static_cast<int>(x * static_cast<float>(width - 1));
        k = std::clamp(k, 0, width - 1);
        // A backward half mirrors the index, so its weights fall from 1 at entry 0 toward 0 at the
        // end.
        if (reverse) k = width - 1 - k;
        weights[k] = y;
    }
}

// The width starts at baseWidth (0 when not positive) and is multiplied by ratio after each step;
// the kind picks the slots for step j. E.g. count 4, base 10, ratio 2, FromBothEnds: centre is 2,
// step 0 puts 10 in slots 0 and 3, step 1 puts 20 in slots 1 and 2, and the total is 60.
std::int64_t SubBandWidths(int* widths, int count, float ratio, int widthKind, int baseWidth) {
    if (count <= 0) return 0;
    // A zero, negative, NaN or infinite ratio becomes 1, which gives equal widths.
    if (!(ratio > 0.0f) || !std::isfinite(ratio)) ratio = 1.0f;
    // Rounds up: 5 sub-bands give a centre of 3, and the middle slot is written twice with the
    // same width.
    const int centre = (count + 1) / 2;
    double g = baseWidth > 0 ? baseWidth : 0;
    auto width = [&]() -> int {
        // Checked at every step, so a width growing past the cap throws even at a step the kind
        // does not place.
        if (g > static_cast<double>(kMaxRampWidth)) throw ErrNoMemory;
        return static_cast<int>(g);
    };
    for (int j = 0; j < count; ++j) widths[j] = 0;
    for (int j = 0; j < count; ++j) {
        const int w = width();
        switch (widthKind) {
        // Step 0 writes the last slot, so with a ratio above 1 the widths shrink toward the end.
        case WidthShrinkingToEnd: widths[count - 1 - j] = w; break;
        case WidthGrowingFromStart: widths[j] = w; break;
        case WidthFromBothEnds:
            if (j < centre) widths[j] = widths[count - 1 - j] = w;
            break;
        case WidthFromCentre:
            // Spreads outward: with count 4, step 0 fills slots 1 and 2 and step 1 fills 0 and 3,
            // so the base width sits in the middle.
            if (j < centre) widths[centre - 1 - j] = widths[count - centre + j] = w;
            break;
        // An unknown kind ignores ratio and gives every slot the base width.
        default: widths[j] = baseWidth > 0 ? baseWidth : 0; break;
        }
        g *= ratio;
    }
    std::int64_t total = 0;
    for (int j = 0; j < count; ++j) total += widths[j];
    // Checked again because widths that are each within the cap can still add up past it.
    if (total > kMaxRampWidth) throw ErrNoMemory;
    return total;
}

// Builds a model just for this call, whereas Build keeps one per band in BandColors.
ChannelValues ColorAt(const ChannelValues& from, const ChannelValues& to, int model, float t) {
    if (!HasHueChannels(from) || !HasHueChannels(to)) return Straight(from, to, t);
    switch (model) {
    case ModelHLSShort: case ModelHLSLong: {
        GradationHLS hls;
        hls.Set(from, to, model == ModelHLSLong);
        return hls.ColorAt(t);
    }
    case ModelHSVShort: case ModelHSVLong: {
        GradationHSV hsv;
        hsv.Set(from, to, model == ModelHSVLong);
        return hsv.ColorAt(t);
    }
    default: return Straight(from, to, t);
    }
}

namespace {

// A null result from CreateNBit is turned into ErrNoMemory.
std::unique_ptr<FBitmap> NewSixteenBitPlane(int width) {
    std::unique_ptr<FBitmap> plane(FBitmap::CreateNBit(width, 1, 0, 16, nullptr));
    if (!plane) throw ErrNoMemory;
    return plane;
}

// One channel gives a single plane, three give an RGB layer, and any other count gives a
// multi-plane layer with one 16-bit plane per channel.
std::unique_ptr<FBitmap> NewRampLayer(int width, int channels) {
    if (channels == 1) return NewSixteenBitPlane(width);
    if (channels == 3) return std::make_unique<FBitmapRGB>(width, 1, 0, 16, true);
    auto layer = std::make_unique<FBitmapMLT>(width, 1, 0);
    for (int c = 0; c < channels; ++c) {
        std::unique_ptr<FBitmap> plane = NewSixteenBitPlane(width);
        const int slot = layer->AddPlane();
        layer->ReplacePlane(slot, plane.release(), false);
    }
    return layer;
}

// The colour source of one band: the hue models keep their endpoint records
// for the band's life.
class BandColors {
public:
    // The end colours are held by reference, so a BandColors must not outlive them; in Build they
    // are Build's own parameters.
    BandColors(const ChannelValues& from, const ChannelValues& to, int model) : from_(from), to_(to) {
        const bool hue = HasHueChannels(from) && HasHueChannels(to);
        if (hue && (model == ModelHLSShort || model == ModelHLSLong)) {
            hls_ = std::make_unique<GradationHLS>();
            hls_->Set(from, to, model == ModelHLSLong);
        } else if (hue && (model == ModelHSVShort || model == ModelHSVLong)) {
            hsv_ = std::make_unique<GradationHSV>();
            hsv_->Set(from, to, model == ModelHSVLong);
        }
    }
    // An HLS model is tried first, then HSV, otherwise the held ends are mixed straight.
    ChannelValues At(float t) const {
        if (hls_) return hls_->ColorAt(t);
        if (hsv_) return hsv_->ColorAt(t);
        return Straight(from_, to_, t);
    }

private:
    const ChannelValues& from_;
    const ChannelValues& to_;
    std::unique_ptr<GradationHLS> hls_;
    std::unique_ptr<GradationHSV> hsv_;
};

}  // namespace

// With mirror, each band has a forward half and a backward half. E.g. bands 2, mirror, base 8,
// ratio 1, kind 2 gives four widths of 8 and a total of 32: pixels 0-7 run from fromColor toward
// toColor, 8-15 run back, and the pattern repeats.
FBitmap* Build(const ChannelValues& toColor, const ChannelValues& fromColor, bool mirror, float midpoint,
               float ratio, int bands, int widthKind, int model, int baseWidth) {
    if (toColor.count != fromColor.count || toColor.count <= 0) return nullptr;
    if (bands < 1) bands = 1;
    // Beyond this many sub-bands every further one is empty or the strip too wide.
    const std::int64_t subBands = std::int64_t{bands} * (mirror ? 2 : 1);
    if (subBands > kMaxRampWidth) throw ErrNoMemory;
    const int count = static_cast<int>(subBands);
    std::vector<int> widths(static_cast<std::size_t>(count));
    const std::int64_t total = SubBandWidths(widths.data(), count, ratio, widthKind, baseWidth);
    // A zero total, as when baseWidth is not positive, gives null rather than an empty layer.
    if (total <= 0) return nullptr;

    std::unique_ptr<FBitmap> ramp = NewRampLayer(static_cast<int>(total), toColor.count);
    std::vector<float> weights;
    int x = 0;
    int next = 0;
    for (int band = 0; band < bands; ++band) {
        // Rebuilt for each band even though every band has the same end colours.
        const BandColors colors(fromColor, toColor, model);
        for (int half = 0; half < (mirror ? 2 : 1); ++half) {
            const int w = widths[static_cast<std::size_t>(next++)];
            // A zero-width sub-band draws nothing but still uses up its slot, so next stays in
            // step with the band order.
            if (w <= 0) continue;
            // Zeroed each time, so an entry that no sample reaches reads as weight 0.
            weights.assign(static_cast<std::size_t>(w), 0.0f);
            EaseWeights(midpoint, weights.data(), w, half == 1);
            // x runs across the whole strip and ends at total, because the widths add up to total.
            for (int k = 0; k < w; ++k) ramp->SetPixel({x++, 0}, colors.At(weights[static_cast<std::size_t>(k)]), false);
        }
    }
    return ramp.release();
}

}  // namespace GradationRamp

// ---- hue models -------------------------------------------------------------------

void GradationHLS::Set(const ChannelValues& start, const ChannelValues& end, bool isLongWay) {
    // Set keeps the end colours and converts them once, so ColorAt only interpolates; both colours
    // need at least three channels.
    startColor = start;
    endColor = end;
    auto fill = [](const ChannelValues& c, dataOfHLS& d) {
        int hue = 0, luma = 0, chroma = 0;
        RgbToLumaChromaHue(c.values[0], c.values[1], c.values[2], hue, luma, chroma);
        d.hue = static_cast<std::uint16_t>(hue);
        d.luma = static_cast<std::uint16_t>(luma);
        d.chroma = static_cast<std::uint16_t>(chroma);
    };
    fill(start, startData);
    fill(end, endData);
    longWay = isLongWay ? 1 : 0;
}

ChannelValues GradationHLS::ColorAt(float t) const {
    // An end with chroma 0 counts as grey, so HueAt ignores its hue.
    const int h = GradationRamp::HueAt(startData.hue, startData.chroma == 0, endData.hue, endData.chroma == 0,
                                       longWay != 0, t);
    const int luma = static_cast<int>(Mix(startData.luma, endData.luma, t));
    const int chroma = static_cast<int>(Mix(startData.chroma, endData.chroma, t));
    int r = 0, g = 0, b = 0;
    LumaChromaHueToRgb(h, luma, chroma, r, g, b);
    // Channels past the third are copied from startColor and not mixed.
    ChannelValues out = startColor;
    out.values[0] = static_cast<std::uint16_t>(r);
    out.values[1] = static_cast<std::uint16_t>(g);
    out.values[2] = static_cast<std::uint16_t>(b);
    return out;
}

void GradationHSV::Set(const ChannelValues& start, const ChannelValues& end, bool isLongWay) {
    startColor = start;
    endColor = end;
    startData = ColorHSV::FromRGB(start.values[0], start.values[1], start.values[2]);
    endData = ColorHSV::FromRGB(end.values[0], end.values[1], end.values[2]);
    longWay = isLongWay ? 1 : 0;
}

ChannelValues GradationHSV::ColorAt(float t) const {
    // Hue is stored in degrees and scaled by 100 to the hundredths HueAt works in; a saturation
    // that truncates to 0 marks that end as grey.
    const int h = GradationRamp::HueAt(static_cast<int>(startData.hue * 100.0f),
                                       static_cast<int>(startData.saturation) == 0,
                                       static_cast<int>(endData.hue * 100.0f),
                                       static_cast<int>(endData.saturation) == 0, longWay != 0, t);
    const float s = ColorHSV::ClampSaturation(Mix(startData.saturation, endData.saturation, t));
    const float v = ColorHSV::ClampBrightness(Mix(startData.value, endData.value, t));
    // Back to degrees and wrapped into 0..360, so HueAt's 36000 becomes 0.
    float hue = static_cast<float>(h) * 0.01f;
    while (hue < 0.0f) hue += 360.0f;
    while (hue >= 360.0f) hue -= 360.0f;
    // Six 60-degree sectors, each raising or lowering one channel of the fully saturated colour;
    // e.g. 90 degrees gives f 1.5, sector 1, red (2 - 1.5)*65535 = 32767.5 and green 65535.
    const float f = hue / 60.0f;
    const int sector = std::clamp(static_cast<int>(f), 0, 5);
    constexpr float F = 65535.0f;
    float pure[3] = {0.0f, 0.0f, 0.0f};
    switch (sector) {
    case 0: pure[0] = F; pure[1] = f * F; break;
    case 1: pure[0] = (2.0f - f) * F; pure[1] = F; break;
    case 2: pure[1] = F; pure[2] = (f - 2.0f) * F; break;
    case 3: pure[1] = (4.0f - f) * F; pure[2] = F; break;
    case 4: pure[0] = (f - 4.0f) * F; pure[2] = F; break;
    default: pure[0] = F; pure[2] = (6.0f - f) * F; break;
    }
    ChannelValues out = startColor;
    for (int c = 0; c < 3; ++c) {
        // Saturation and value are percentages: the pure colour is pulled toward white by 1 -
        // s/100, scaled by v/100 and rounded by the added 0.5; s 0 and v 100 give 65535.5, which
        // is clamped to 65535.
        const float mixed = (pure[c] + (F - pure[c]) * (1.0f - s / 100.0f)) * v / 100.0f + 0.5f;
        out.values[c] = static_cast<std::uint16_t>(std::clamp(mixed, 0.0f, F));
    }
    return out;
}

}  // namespace VQ
