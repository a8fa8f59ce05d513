/*
 * Computes the 16-bit RGB colour of one pixel under each gradation kind and fills whole XRGB
 * images from it. ColorAt refreshes w1 and h1 from the size and checks the kind and stop count. It
 * then dispatches to a corner blend in RGB, HSV or luma/chroma/hue, a random corner, a two-colour
 * sweep around the centre, or the multi-colour linear ramp; the HSV and luma/chroma/hue blends use
 * the cached conversions of Corners. MultiColorRamp supplies the ramp's size- and angle-dependent
 * values, and RampColour finds a position's segment among the stops. RenderXRGB packs ColorAt's
 * colours pixel by pixel, except kind 10, which RenderMultiColorXRGB works four pixels at a time
 * with the same arithmetic.
 */
#include "generators/tool_gradation.h"

#include <algorithm>
#include <cmath>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "engine/core/color_values.h"
#include "engine/core/msvc_runtime.h"

namespace VQ {

namespace {

std::uint16_t ToChannel(double v) {
    const std::int32_t i = TruncToInt(v);
    return static_cast<std::uint16_t>(std::clamp<std::int32_t>(i, 0, 65535));
}

// Keeps only the stop's colour, dropping its position and reserved fields.
GradColor16 ColorOf(const GradStop& s) { return {s.red, s.green, s.blue}; }

// Start hue and signed sweep of one edge between two corner hues; a grey end
// (no saturation or chroma) takes the other end's hue.
struct EdgeHue {
    float start = 0.0f;
    float sweep = 0.0f;
};

// For two coloured ends the sweep is the signed short difference in [-180, 180); longWay replaces
// it with the complementary arc of the other sign. Example: hueA 300, hueB 60 gives d -240,
// wrapped to 120, and the long way gives 120 - 360 = -240.
EdgeHue EdgeHueOf(float hueA, bool greyA, float hueB, bool greyB, bool longWay) {
    EdgeHue e;
    if (greyA || greyB) {
        e.start = greyA ? hueB : hueA;
        // With a grey end there is no hue difference to follow: the short way holds the hue fixed,
        // the long way turns a full circle.
        e.sweep = longWay ? 360.0f : 0.0f;
        return e;
    }
    e.start = hueA;
    float d = hueB - hueA;  // both in [0, 360)
    // A difference of exactly 180 becomes -180, so opposite hues run downwards the short way.
    if (d >= 180.0f) d -= 360.0f;
    else if (d < -180.0f) d += 360.0f;
    // A zero difference is not above 0, so the long way goes +360.
    if (longWay) d = d > 0.0f ? d - 360.0f : d + 360.0f;
    e.sweep = d;
    return e;
}

}  // namespace

float WrapHueDegrees(float hue) {
    // NaN and infinities map to hue 0.
    if (!std::isfinite(hue)) return 0.0f;
    // fmod keeps the sign of hue, so -30 stays -30 here and becomes 330 on the next line.
    hue = std::fmod(hue, 360.0f);
    if (hue < 0.0f) hue += 360.0f;
    return hue >= 360.0f ? 0.0f : hue;  // -tiny + 360 may round up to 360
}

// Splits the hue into six 60-degree sectors, builds the fully saturated, full-value colour in that
// sector, blends it towards white by the missing saturation, then scales by value. Example: hue
// 30, saturation 100, value 100 gives f 0.5, sector 0 and base (65535, 32767.5, 0); grey is 0 and
// scale 1, so green rounds to 32768.
GradColor16 HsvToRgb16(float hue, float saturation, float value) {
    const float f = hue * 0.016666668f;
    int sector = static_cast<int>(f);
    // Hue 360 gives f 6, clamped to sector 5, where blue is (6 - 6) * 65535 = 0: red, as at hue 0.
    sector = std::clamp(sector, 0, 5);
    float base[3];
    switch (sector) {
    case 0: base[0] = 65535.0f; base[1] = f * 65535.0f; base[2] = 0.0f; break;
    case 1: base[0] = (2.0f - f) * 65535.0f; base[1] = 65535.0f; base[2] = 0.0f; break;
    case 2: base[0] = 0.0f; base[1] = 65535.0f; base[2] = (f - 2.0f) * 65535.0f; break;
    case 3: base[0] = 0.0f; base[1] = (4.0f - f) * 65535.0f; base[2] = 65535.0f; break;
    case 4: base[0] = (f - 4.0f) * 65535.0f; base[1] = 0.0f; base[2] = 65535.0f; break;
    default: base[0] = 65535.0f; base[1] = 0.0f; base[2] = (6.0f - f) * 65535.0f; break;
    }
    // grey is the share of white to add: saturation 100 adds none, and saturation 0 makes every
    // channel 65535 before value scales it.
    const float grey = 1.0f - saturation * 0.01f;
    const float scale = value * 0.01f;
    std::uint16_t out[3];
    // The added 0.5 turns ToChannel's truncation into rounding to nearest.
    for (int i = 0; i < 3; ++i) out[i] = ToChannel((base[i] + (65535.0f - base[i]) * grey) * scale + 0.5f);
    return {out[0], out[1], out[2]};
}

ToolGradation::~ToolGradation() { stops.RemoveAll(); }

void ToolGradation::Set(const GradStopArray& newStops, int newKind, int newParam1, int newParam2, int newWidth,
                        int newHeight) {
    // Comparing addresses lets the object be Set from its own stops without copying them over
    // themselves.
    if (&newStops != &stops) {
        if (stops.Count() == newStops.Count()) {
            // With equal counts the stops are copied into the existing storage, so the array keeps
            // the same buffer.
            std::copy(newStops.begin(), newStops.end(), stops.begin());
        } else if (newStops.IsEmpty()) {
            stops.RemoveAll();  // the array's own assignment would keep them
        } else {
            stops = newStops;
        }
    }
    // corners_ is not reset here, because Corners compares its cached colours with the stops on
    // every use.
    kind = newKind;
    param1 = newParam1;
    param2 = newParam2;
    width = newWidth;
    height = newHeight;
}

GradColor16 ToolGradation::ColorAt(int x, int y) {
    // Stored on every call because the kind functions read w1 and h1, so a SetSize takes effect at
    // the next call.
    w1 = static_cast<float>(width - 1);
    h1 = static_cast<float>(height - 1);
    // Kinds 0-5 need four stops and the others two; an unknown kind or too few stops answers black
    // (all zero).
    const int needed = kind >= KindRGB && kind <= KindNoise ? 4 : 2;
    if (kind < KindRGB || kind > KindMultiColor || stops.Count() < needed) return {};
    switch (kind) {
    case KindRGB: return CornersRGB(x, y);
    case KindHSVShort:
    case KindHSVLong: return CornersHSV(x, y);
    case KindLCHShort:
    case KindLCHLong: return CornersLCH(x, y);
    // The low two bits of MsRand pick one of the four stops; each call draws again, so the same
    // pixel can change between calls.
    case KindNoise: return ColorOf(stops[MsRand() & 3]);
    case KindMultiColor: return MultiColorLinear(x, y);
    // Reached for kinds 6 to 9, the two-colour sweeps.
    default: return TwoColorSweep(x, y);
    }
}

// Bilinear weights summing to 1 for stop 0 top-left, 1 top-right, 2 bottom-left and 3
// bottom-right. Example at the centre of 11 x 11: u = v = 0.5 makes every weight 0.25, so red over
// red, green, blue and white corners is 65535 * 0.5 = 32767.5, truncated to 32767.
GradColor16 ToolGradation::CornersRGB(int x, int y) const {
    // For a width of 1, DenomW gives 1 and u is 0, so only the left corners count.
    const float u = static_cast<float>(x) / DenomW();
    const float v = static_cast<float>(y) / DenomH();
    const float w0 = (1.0f - u) * (1.0f - v);
    const float w1c = u * (1.0f - v);
    const float w2 = v * (1.0f - u);
    const double w3 = static_cast<double>(u) * v;  // kept wider than the other three
    // The pointer to member lets one sum run for each channel in turn.
    auto mix = [&](std::uint16_t GradStop::*c) {
        return ToChannel(stops[0].*c * static_cast<double>(w0) + stops[1].*c * static_cast<double>(w1c) +
                         stops[2].*c * static_cast<double>(w2) + stops[3].*c * w3);
    };
    return {mix(&GradStop::red), mix(&GradStop::green), mix(&GradStop::blue)};
}

// Returns the cache as is while it is valid and all four corners still match the stops; otherwise
// converts every corner again. Needs four stops, which ColorAt checks before any caller gets here.
const ToolGradation::CornerCache& ToolGradation::Corners() const {
    bool same = corners_.valid;
    for (int i = 0; i < 4 && same; ++i)
        same = corners_.rgb[i][0] == stops[i].red && corners_.rgb[i][1] == stops[i].green &&
               corners_.rgb[i][2] == stops[i].blue;
    if (same) return corners_;
    for (int i = 0; i < 4; ++i) {
        const GradStop& s = stops[i];
        corners_.rgb[i][0] = s.red;
        corners_.rgb[i][1] = s.green;
        corners_.rgb[i][2] = s.blue;
        const ColorHSV hsv = ColorHSV::FromRGB(s.red, s.green, s.blue);
        corners_.hue[i] = hsv.hue;
        corners_.saturation[i] = hsv.saturation;
        corners_.value[i] = hsv.value;
        RgbToLumaChromaHue(s.red, s.green, s.blue, corners_.lchHue[i], corners_.luma[i], corners_.chroma[i]);
    }
    corners_.valid = true;
    return corners_;
}

// Interpolates in HSV along the four edges, converts each edge colour to RGB, then averages the
// vertical blend of top and bottom with the horizontal blend of left and right.
GradColor16 ToolGradation::CornersHSV(int x, int y) const {
    const bool longWay = kind == KindHSVLong;
    const CornerCache& cc = Corners();
    ColorHSV c[4];
    for (int i = 0; i < 4; ++i) c[i] = {cc.hue[i], cc.saturation[i], cc.value[i]};
    const float u = static_cast<float>(x) / DenomW();
    const float v = static_cast<float>(y) / DenomH();
    auto edge = [&](int a, int b, float t) {
        const EdgeHue e =
            EdgeHueOf(c[a].hue, c[a].saturation == 0.0f, c[b].hue, c[b].saturation == 0.0f, longWay);
        // start + sweep * t can leave 0..360; 300 + 120 * 0.5 = 360, for instance, wraps to 0.
        const float hue = WrapHueDegrees(e.start + e.sweep * t);
        const float s = ColorHSV::ClampSaturation(c[a].saturation * (1.0f - t) + c[b].saturation * t);
        const float val = ColorHSV::ClampBrightness(c[a].value * (1.0f - t) + c[b].value * t);
        return HsvToRgb16(hue, s, val);
    };
    const GradColor16 top = edge(0, 1, u), left = edge(0, 2, v), right = edge(1, 3, v), bottom = edge(2, 3, u);
    auto mix = [&](std::uint16_t GradColor16::*ch) {
        // The vertical blend is truncated before the averaging, which ToChannel truncates again.
        // Example with red on the left and blue on the right, at (5, 0) of 11 x 11: the top edge
        // is magenta (65535, 0, 65535), the horizontal red is 32767.5, and (65535 + 32767.5) / 2
        // truncates to 49151.
        const float vertical = static_cast<float>(TruncToInt(top.*ch * (1.0f - v) + bottom.*ch * v));
        return ToChannel((vertical + right.*ch * u + left.*ch * (1.0f - u)) * 0.5f);
    };
    return {mix(&GradColor16::red), mix(&GradColor16::green), mix(&GradColor16::blue)};
}

// Interpolates luma, chroma and hue along each edge and blends the four edge colours by inverse
// squared distance to each side. It then keeps the blend's hue and chroma and gives it the
// bilinear mix of the corner lumas.
GradColor16 ToolGradation::CornersLCH(int x, int y) const {
    const bool longWay = kind == KindLCHLong;
    const CornerCache& cc = Corners();
    const int* hue = cc.lchHue;
    const int* luma = cc.luma;
    const int* chroma = cc.chroma;
    const float fx = static_cast<float>(x), fy = static_cast<float>(y);
    const float u = fx / DenomW();
    const float v = fy / DenomH();
    auto edge = [&](int a, int b, float t) {
        // lchHue is held in hundredths of a degree, so 0.01f gives degrees and h * 100 converts
        // back; zero chroma marks a grey end.
        const EdgeHue e = EdgeHueOf(hue[a] * 0.01f, chroma[a] == 0, hue[b] * 0.01f, chroma[b] == 0, longWay);
        float h = e.start + e.sweep * t;
        // Only one turn is undone here, and exactly 360 is left as it is.
        if (h < 0.0f) h += 360.0f;
        else if (h > 360.0f) h -= 360.0f;
        const float l = luma[a] * (1.0f - t) + luma[b] * t;
        const float ch = chroma[a] * (1.0f - t) + chroma[b] * t;
        int r, g, bl;
        LumaChromaHueToRgb(TruncToInt(h * 100.0f), TruncToInt(l), TruncToInt(ch), r, g, bl);
        return GradColor16{static_cast<std::uint16_t>(r), static_cast<std::uint16_t>(g),
                           static_cast<std::uint16_t>(bl)};
    };
    // Edges in the order their distances are tested: top, bottom, left, right.
    const GradColor16 edges[4] = {edge(0, 1, u), edge(2, 3, u), edge(0, 2, v), edge(1, 3, v)};
    // The pixel's distances from the top, bottom, left and right sides, in the order of edges
    // above.
    const float dist[4] = {fy, h1 - fy, fx, w1 - fx};
    GradColor16 blend;
    int onEdge = -1;
    // A pixel on a side takes that edge's colour outright, which also keeps the weights below from
    // dividing by zero; at a corner the first side in top, bottom, left, right order wins.
    for (int i = 0; i < 4 && onEdge < 0; ++i)
        if (dist[i] == 0.0f) onEdge = i;
    if (onEdge >= 0) {
        blend = edges[onEdge];
    } else {
        float sq[4], largest = 0.0f;
        for (int i = 0; i < 4; ++i) largest = std::max(largest, sq[i] = dist[i] * dist[i]);
        float weight[4], total = 0.0f;
        // Each weight is the largest square over its own, proportional to inverse squared
        // distance, with the farthest edge weighing 1. Example: distances 1, 3, 2, 2 give squares
        // 1, 9, 4, 4 and weights 9, 1, 2.25, 2.25.
        for (int i = 0; i < 4; ++i) total += weight[i] = largest / sq[i];
        auto mean = [&](std::uint16_t GradColor16::*ch) {
            float sum = 0.0f;
            for (int i = 0; i < 4; ++i) sum += edges[i].*ch * weight[i];
            return ToChannel(sum / total);
        };
        blend = {mean(&GradColor16::red), mean(&GradColor16::green), mean(&GradColor16::blue)};
    }
    int bh, bl, bc;
    // Only the blend's hue and chroma are used; its luma bl gives way to the bilinear one below.
    RgbToLumaChromaHue(blend.red, blend.green, blend.blue, bh, bl, bc);
    const int l = TruncToInt((luma[0] * (1.0f - u) + luma[1] * u) * (1.0f - v) + (luma[2] * (1.0f - u) + luma[3] * u) * v);
    int r, g, b;
    LumaChromaHueToRgb(bh, l, bc, r, g, b);
    return {static_cast<std::uint16_t>(r), static_cast<std::uint16_t>(g), static_cast<std::uint16_t>(b)};
}

// The angle around the centre, in degrees clockwise from straight up, is shifted by a
// kind-specific function of the radius, and that shift modulo 360 becomes the mix fraction between
// the two stops.
GradColor16 ToolGradation::TwoColorSweep(int x, int y) const {
    const float cx = w1 * 0.5f, cy = h1 * 0.5f;
    const float dx = static_cast<float>(x) - cx, dy = cy - static_cast<float>(y);
    const float r = std::sqrt(dx * dx + dy * dy);
    // The larger half-side normalises the radius, so r / m is 1 at the middle of the longer side.
    float m = std::max(cx, cy);
    if (m == 0.0f) m = 1.0f;  // a 1 x 1 rectangle: r is 0 there as well
    float theta = 0.0f;
    if (dx != 0.0f || dy != 0.0f) {
        // With dy pointing up, atan2(dx, dy) measures from up towards the right: right of the
        // centre gives 90, left gives -90, which becomes 270.
        theta = std::atan2(dx, dy);
        // This is theta * 180 / pi written as a division by pi / theta, and the test keeps that
        // division away from zero.
        if (theta != 0.0f) theta = 180.0f / (3.1415927f / theta);
        if (theta < 0.0f) theta += 360.0f;
    }
    const float a = static_cast<float>(param1);
    const float len = static_cast<float>(param2);
    double diff = 0.0;
    switch (kind) {
    // param1 degrees of twist per unit of r / m.
    case KindSpiral: diff = theta - a * r / m; break;
    case KindReverseSpiral: {
        // s turns by param1 full circles per unit of r / m, and its sign flips whenever s lies in
        // an odd multiple of param2 circles.
        float s = static_cast<float>(param1 * 360) * r / m;
        // A length of 0 gives the processor's answer for a bad conversion
        // (an even number), so the twist is not reversed.
        if (TruncToInt(s / static_cast<float>(param2 * 360)) & 1) s = -s;
        diff = theta - s;
        break;
    }
    case KindCircle: {
        // The ring width is param2 percent of the half-diagonal in whole pixels, at least 1, and
        // each whole ring passed shifts the angle by param1. Example, 11 x 11 with param2 1 and
        // param1 90: hx = hy = 6, diag 8, 8 * 1 / 100 = 0 is raised to 1, so r 5 shifts by 450.
        const std::int64_t hx = width / 2 + 1, hy = height / 2 + 1;
        const std::int64_t diag = static_cast<std::int64_t>(std::sqrt(static_cast<double>(hx * hx + hy * hy)));
        const std::int64_t ring = std::max<std::int64_t>(1, diag * param2 / 100);
        const std::int64_t q = static_cast<std::int64_t>(static_cast<std::uint32_t>(TruncToInt(r))) / ring;
        diff = theta - static_cast<float>(q * param1);
        break;
    }
    default: {  // sine curve
        // The phase runs param1 * 180 degrees per unit of r / m and the constant converts it to
        // radians; the amplitude is 180 * r / m degrees scaled by param2 percent.
        const double wave = std::sin(static_cast<double>(static_cast<float>(param1 * 180) * r / m) * 0.01745329277777778);
        diff = theta - wave * static_cast<double>(180.0f * r / m) * len * static_cast<double>(0.01f);
        break;
    }
    }
    // The factor is 1 / 360, and a negative remainder from fmod gets 1 added. Example: at r 5
    // straight up with rings of 90, diff -450 leaves -90, t -0.25 becomes 0.75, and white to black
    // gives 65535 * 0.75 truncated, 49151.
    double t = std::fmod(diff, 360.0) * 0.002777777777777778;
    if (t < 0.0) t += 1.0;
    const GradStop& c0 = stops[0];
    const GradStop& c1 = stops[1];
    // t 0 answers the second stop and t near 1 the first.
    auto mix = [&](std::uint16_t GradStop::*ch) { return ToChannel((c0.*ch - c1.*ch) * t + c1.*ch); };
    return {mix(&GradStop::red), mix(&GradStop::green), mix(&GradStop::blue)};
}

ToolGradation::LinearRamp ToolGradation::MultiColorRamp() const {
    const float W1 = DenomW(), H1 = DenomH();
    // Stored angles may be 0..359 or -179..179; both name the same direction.
    int angle = param1 % 360;
    if (angle >= 180) angle -= 360;
    else if (angle < -180) angle += 360;
    // A negative angle is the line of angle + 180 run backwards: -90 is 90 reversed, and 270 first
    // becomes -90.
    const int e = angle >= 0 ? angle : angle + 180;
    LinearRamp ramp;
    ramp.reversed = angle < 0;
    if (e == 0) {  // along the rows (angle 0, or 180 run backwards)
        ramp.length = W1;
        return ramp;
    }
    // Each 45-degree sector maps the angle onto the rectangle's shape, so 45 runs corner to corner
    // whatever the aspect: at e 45 both formulas give rs = H1 / W1.
    const int sector = e / 45;
    const float fe = static_cast<float>(e);
    switch (sector) {
    case 0: ramp.rs = H1 * (fe / 45.0f) / W1; break;
    case 1: ramp.rs = H1 / (W1 * (90.0f - fe) / 45.0f); break;
    // At exactly 90 the slope would be infinite, so a steep finite one stands in.
    case 2: ramp.rs = e == 90 ? -100.0f * H1 : -H1 / (W1 * (fe - 90.0f) / 45.0f); break;
    default: ramp.rs = -H1 * ((180.0f - fe) / 45.0f) / W1; break;
    }
    ramp.alongRows = false;
    ramp.t = -1.0f / ramp.rs;
    // The base line, of slope -1 / rs, is perpendicular to the ramp and passes through the
    // top-left corner below 90 and the top-right corner (c0 = -W1 * t) from 90 on; length is the
    // distance to the opposite corner.
    ramp.c0 = sector < 2 ? 0.0f : -W1 * ramp.t;
    ramp.length = sector < 2 ? ramp.Position(W1, H1) : ramp.Position(0.0f, H1);
    return ramp;
}

// The distance from the base line through the ramp's start (or the column
// along the rows), not yet reversed.
float ToolGradation::LinearRamp::Position(float fx, float fy) const {
    if (alongRows) return fx;
    // (bx, by) is where the line of slope rs through the pixel meets the base line y = t x + c0.
    // The distance to it is never negative.
    const float bx = (c0 - (fy - rs * fx)) / (rs - t);
    const float by = t * bx + c0;
    return std::sqrt((fx - bx) * (fx - bx) + (fy - by) * (fy - by));
}

namespace {

// The colour at pos along the stops; threshold(i) is stop i's place along
// the ramp (the first stop beyond pos ends the segment).
template <class Threshold>
GradColor16 RampColour(const GradStopArray& stops, float pos, Threshold threshold) {
    // Before the first threshold or past the last, the end stop's colour holds. Within a segment j
    // falls from 1 at stop i - 1 to 0 at stop i. Example, thresholds 0 and 10 with pos 5: i is 1
    // and j 0.5, so red to blue gives 32767 in red and blue.
    const int count = stops.Count();
    int i = 0;
    while (i < count && !(threshold(i) > pos)) ++i;
    if (i == 0) return ColorOf(stops[0]);
    if (i == count) return ColorOf(stops[count - 1]);
    const float lo = threshold(i - 1);
    float k = threshold(i) - lo;
    // Two stops at one place would make k 0; 1 avoids dividing by zero.
    if (k == 0.0f) k = 1.0f;
    const float j = 1.0f - (pos - lo) / k;
    const GradStop& a = stops[i];
    const GradStop& b = stops[i - 1];
    auto mix = [&](std::uint16_t GradStop::*ch) { return ToChannel(a.*ch + j * static_cast<float>(b.*ch - a.*ch)); };
    return {mix(&GradStop::red), mix(&GradStop::green), mix(&GradStop::blue)};
}

// The high byte of each channel under an opaque alpha byte: 32767 gives 0x7F.
std::uint32_t Packed(const GradColor16& c) {
    return 0xFF000000u | static_cast<std::uint32_t>(c.red >> 8) << 16 | static_cast<std::uint32_t>(c.green >> 8) << 8 |
           static_cast<std::uint32_t>(c.blue >> 8);
}

#if defined(__SSE2__)
// Four pixels' a + j * d per channel, each channel clamped to 0..65535 as
// ToChannel does (max answers its second operand for NaN: 0), packed as
// 0xFFRRGGBB of the high bytes.
struct Channels {
    __m128 v[3];
};

__m128i MixedXRGB(__m128 j, const Channels& a, const Channels& d) {
    __m128i channel[3];
    for (int c = 0; c < 3; ++c) {
        const __m128 v = _mm_add_ps(a.v[c], _mm_mul_ps(j, d.v[c]));
        const __m128 clamped = _mm_min_ps(_mm_max_ps(v, _mm_setzero_ps()), _mm_set1_ps(65535.0f));
        // The truncating conversion and the shift by 8 keep the high byte, as Packed does.
        channel[c] = _mm_srli_epi32(_mm_cvttps_epi32(clamped), 8);
    }
    return _mm_or_si128(_mm_or_si128(_mm_set1_epi32(static_cast<int>(0xFF000000u)), _mm_slli_epi32(channel[0], 16)),
                        _mm_or_si128(_mm_slli_epi32(channel[1], 8), channel[2]));
}

// By the index of the first stop beyond a pixel: the segment's start and
// length, its end colour and the step to its start colour; at 0 and count
// the end stop's colour, packed.
struct RampSegment {
    float lo = 0.0f, k = 1.0f, a[3] = {}, d[3] = {};
    std::uint32_t packed = 0;
};

// Precomputes, for every index the walk can answer, the values RampColour derives per pixel, so
// each lane only looks its segment up; entries 0 and count hold just the packed end colours.
std::vector<RampSegment> RampSegments(const GradStopArray& stops, const std::vector<float>& threshold) {
    const int count = stops.Count();
    std::vector<RampSegment> segments(static_cast<std::size_t>(count) + 1);
    segments[0].packed = Packed(ColorOf(stops[0]));
    segments[count].packed = Packed(ColorOf(stops[count - 1]));
    for (int i = 1; i < count; ++i) {
        RampSegment& g = segments[i];
        g.lo = threshold[i - 1];
        g.k = threshold[i] - g.lo;
        if (g.k == 0.0f) g.k = 1.0f;
        const GradStop& a = stops[i];
        const GradStop& b = stops[i - 1];
        const std::uint16_t GradStop::*channels[3] = {&GradStop::red, &GradStop::green, &GradStop::blue};
        for (int c = 0; c < 3; ++c) {
            g.a[c] = static_cast<float>(a.*channels[c]);
            // The difference is taken in integers before the float conversion, as in RampColour,
            // so both paths agree.
            g.d[c] = static_cast<float>(b.*channels[c] - a.*channels[c]);
        }
    }
    return segments;
}

// Each lane's first stop beyond it (false for NaN, as the walk).
inline __m128i FirstStopBeyond(const std::vector<float>& threshold, __m128 pos) {
    const int count = static_cast<int>(threshold.size());
    __m128i index = _mm_set1_epi32(count);
    // Scanning down from the last threshold, each lane's index is overwritten whenever that
    // threshold lies above it, so the lowest such k remains, or count when there is none.
    for (int k = count - 1; k >= 0; --k) {
        const __m128i beyond = _mm_castps_si128(_mm_cmpgt_ps(_mm_set1_ps(threshold[k]), pos));
        index = _mm_or_si128(_mm_and_si128(beyond, _mm_set1_epi32(k)), _mm_andnot_si128(beyond, index));
    }
    return index;
}

// The four lanes' colours from their segments (index: each lane's first stop
// beyond it, count the stops).
inline __m128i SegmentColours(const std::vector<RampSegment>& segments, __m128i index, __m128 pos, int count) {
    // Lane 0's index; the byte mask is all ones only when every lane has the same index.
    const int first = _mm_cvtsi128_si32(index);
    if (_mm_movemask_epi8(_mm_cmpeq_epi32(index, _mm_set1_epi32(first))) == 0xFFFF) {
        // One segment for the four, as along most of a row.
        const RampSegment& g = segments[first];
        if (first == 0 || first == count) return _mm_set1_epi32(static_cast<int>(g.packed));
        const __m128 j =
            _mm_sub_ps(_mm_set1_ps(1.0f), _mm_div_ps(_mm_sub_ps(pos, _mm_set1_ps(g.lo)), _mm_set1_ps(g.k)));
        return MixedXRGB(j, {{_mm_set1_ps(g.a[0]), _mm_set1_ps(g.a[1]), _mm_set1_ps(g.a[2])}},
                         {{_mm_set1_ps(g.d[0]), _mm_set1_ps(g.d[1]), _mm_set1_ps(g.d[2])}});
    }
    alignas(16) std::int32_t lane[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(lane), index);
    const RampSegment* g[4] = {&segments[lane[0]], &segments[lane[1]], &segments[lane[2]], &segments[lane[3]]};
    auto gather = [&](auto field) { return _mm_setr_ps(field(g[0]), field(g[1]), field(g[2]), field(g[3])); };
    const __m128 lo = gather([](const RampSegment* s) { return s->lo; });
    const __m128 k = gather([](const RampSegment* s) { return s->k; });
    const __m128 j = _mm_sub_ps(_mm_set1_ps(1.0f), _mm_div_ps(_mm_sub_ps(pos, lo), k));
    Channels a, d;
    for (int c = 0; c < 3; ++c) {
        a.v[c] = gather([c](const RampSegment* s) { return s->a[c]; });
        d.v[c] = gather([c](const RampSegment* s) { return s->d[c]; });
    }
    // Lanes at 0 or count take the packed end colour, the rest the mixed one. End entries keep lo
    // 0 and k 1, so their unused mix stays finite.
    const __m128i end =
        _mm_or_si128(_mm_cmpeq_epi32(index, _mm_setzero_si128()), _mm_cmpeq_epi32(index, _mm_set1_epi32(count)));
    const __m128i ends = _mm_setr_epi32(static_cast<int>(g[0]->packed), static_cast<int>(g[1]->packed),
                                        static_cast<int>(g[2]->packed), static_cast<int>(g[3]->packed));
    return _mm_or_si128(_mm_and_si128(end, ends), _mm_andnot_si128(end, MixedXRGB(j, a, d)));
}
#endif

}  // namespace

GradColor16 ToolGradation::MultiColorLinear(int x, int y) const {
    // The ramp is built again for every pixel; RenderMultiColorXRGB builds it once per image.
    const LinearRamp ramp = MultiColorRamp();
    float pos = ramp.Position(static_cast<float>(x), static_cast<float>(y));
    if (ramp.reversed) pos = ramp.length - pos;
    return RampColour(stops, pos,
                      [&](int i) { return ramp.length * static_cast<float>(stops[i].position) * 0.001f; });
}

void ToolGradation::RenderXRGB(std::uint32_t* pixels, std::ptrdiff_t strideBytes) {
    // Set here as well, since the kind 10 path does not go through ColorAt.
    w1 = static_cast<float>(width - 1);
    h1 = static_cast<float>(height - 1);
    // Kind 10 with fewer than two stops goes through ColorAt, which answers black.
    if (kind == KindMultiColor && stops.Count() >= 2) {
        RenderMultiColorXRGB(pixels, strideBytes);
        return;
    }
    auto* row = reinterpret_cast<unsigned char*>(pixels);
    // Rows advance by strideBytes on a byte pointer, so padded rows are allowed.
    for (int y = 0; y < height; ++y, row += strideBytes) {
        auto* out = reinterpret_cast<std::uint32_t*>(row);
        for (int x = 0; x < width; ++x) out[x] = Packed(ColorAt(x, y));
    }
}

// The same arithmetic as MultiColorLinear, in the same order (packed
// division and square root round as the single ones do), so every pixel is
// ColorAt's: four pixels at a time, each with its own segment's values; a
// row's last group overlaps the one before it.
void ToolGradation::RenderMultiColorXRGB(std::uint32_t* pixels, std::ptrdiff_t strideBytes) const {
    const LinearRamp ramp = MultiColorRamp();
    const int count = stops.Count();
    std::vector<float> threshold(static_cast<std::size_t>(count));
    // The thresholds are made once here rather than per pixel.
    for (int i = 0; i < count; ++i) threshold[i] = ramp.length * static_cast<float>(stops[i].position) * 0.001f;
    auto at = [&](int i) { return threshold[i]; };
    auto* row = reinterpret_cast<unsigned char*>(pixels);
#if defined(__SSE2__)
    const std::vector<RampSegment> segments = RampSegments(stops, threshold);
    const __m128 rs = _mm_set1_ps(ramp.rs), t = _mm_set1_ps(ramp.t), c0 = _mm_set1_ps(ramp.c0),
                 den = _mm_set1_ps(ramp.rs - ramp.t), length = _mm_set1_ps(ramp.length);
#endif
    for (int y = 0; y < height; ++y, row += strideBytes) {
        auto* out = reinterpret_cast<std::uint32_t*>(row);
        const float fy = static_cast<float>(y);
        int x = 0;
#if defined(__SSE2__)
        const __m128 vy = _mm_set1_ps(fy);
        // The last group start is pulled back to width - 4 so no store passes the row's end,
        // rewriting a few pixels with the same colours. Width 10 gives groups at 0, 4 and 6.
        for (int next = 0; width >= 4 && next < width; next += 4) {
            x = std::min(next, width - 4);
            const __m128 px = _mm_cvtepi32_ps(_mm_setr_epi32(x, x + 1, x + 2, x + 3));
            __m128 pos = px;
            if (!ramp.alongRows) {
                // The foot-point formula of Position, with den holding the precomputed rs - t.
                const __m128 bx = _mm_div_ps(_mm_sub_ps(c0, _mm_sub_ps(vy, _mm_mul_ps(rs, px))), den);
                const __m128 by = _mm_add_ps(_mm_mul_ps(t, bx), c0);
                const __m128 dx = _mm_sub_ps(px, bx), dy = _mm_sub_ps(vy, by);
                pos = _mm_sqrt_ps(_mm_add_ps(_mm_mul_ps(dx, dx), _mm_mul_ps(dy, dy)));
            }
            if (ramp.reversed) pos = _mm_sub_ps(length, pos);
            const __m128i colour = SegmentColours(segments, FirstStopBeyond(threshold, pos), pos, count);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), colour);
        }
        // Rows of four or more pixels are complete by now; narrower rows keep x 0, so the loop
        // below does all of them.
        x = width >= 4 ? width : 0;
#endif
        // Without SSE2 this loop draws every pixel of every row.
        for (; x < width; ++x) {
            float pos = ramp.Position(static_cast<float>(x), fy);
            if (ramp.reversed) pos = ramp.length - pos;
            out[x] = Packed(RampColour(stops, pos, at));
        }
    }
}

}  // namespace VQ
