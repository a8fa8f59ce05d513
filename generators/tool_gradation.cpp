#include "generators/tool_gradation.h"

#include <algorithm>
#include <cmath>

#include "engine/core/color_values.h"
#include "engine/core/msvc_runtime.h"

namespace VQ {

namespace {

std::uint16_t ToChannel(double v) {
    const std::int32_t i = TruncToInt(v);
    return static_cast<std::uint16_t>(std::clamp<std::int32_t>(i, 0, 65535));
}

GradColor16 ColorOf(const GradStop& s) { return {s.red, s.green, s.blue}; }

// Start hue and signed sweep of one edge between two corner hues; a grey end
// (no saturation or chroma) takes the other end's hue.
struct EdgeHue {
    float start = 0.0f;
    float sweep = 0.0f;
};

EdgeHue EdgeHueOf(float hueA, bool greyA, float hueB, bool greyB, bool longWay) {
    EdgeHue e;
    if (greyA || greyB) {
        e.start = greyA ? hueB : hueA;
        e.sweep = longWay ? 360.0f : 0.0f;
        return e;
    }
    e.start = hueA;
    float d = hueB - hueA;  // both in [0, 360)
    if (d >= 180.0f) d -= 360.0f;
    else if (d < -180.0f) d += 360.0f;
    if (longWay) d = d > 0.0f ? d - 360.0f : d + 360.0f;
    e.sweep = d;
    return e;
}

}  // namespace

float WrapHueDegrees(float hue) {
    if (!std::isfinite(hue)) return 0.0f;
    hue = std::fmod(hue, 360.0f);
    if (hue < 0.0f) hue += 360.0f;
    return hue >= 360.0f ? 0.0f : hue;  // -tiny + 360 may round up to 360
}

GradColor16 HsvToRgb16(float hue, float saturation, float value) {
    const float f = hue * 0.016666668f;
    int sector = static_cast<int>(f);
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
    const float grey = 1.0f - saturation * 0.01f;
    const float scale = value * 0.01f;
    std::uint16_t out[3];
    for (int i = 0; i < 3; ++i) out[i] = ToChannel((base[i] + (65535.0f - base[i]) * grey) * scale + 0.5f);
    return {out[0], out[1], out[2]};
}

ToolGradation::~ToolGradation() { stops.RemoveAll(); }

void ToolGradation::Set(const GradStopArray& newStops, int newKind, int newParam1, int newParam2, int newWidth,
                        int newHeight) {
    if (&newStops != &stops) {
        if (stops.Count() == newStops.Count()) {
            std::copy(newStops.begin(), newStops.end(), stops.begin());
        } else if (newStops.IsEmpty()) {
            stops.RemoveAll();  // the array's own assignment would keep them
        } else {
            stops = newStops;
        }
    }
    kind = newKind;
    param1 = newParam1;
    param2 = newParam2;
    width = newWidth;
    height = newHeight;
}

GradColor16 ToolGradation::ColorAt(int x, int y) {
    w1 = static_cast<float>(width - 1);
    h1 = static_cast<float>(height - 1);
    const int needed = kind >= KindRGB && kind <= KindNoise ? 4 : 2;
    if (kind < KindRGB || kind > KindMultiColor || stops.Count() < needed) return {};
    switch (kind) {
    case KindRGB: return CornersRGB(x, y);
    case KindHSVShort:
    case KindHSVLong: return CornersHSV(x, y);
    case KindLCHShort:
    case KindLCHLong: return CornersLCH(x, y);
    case KindNoise: return ColorOf(stops[MsRand() & 3]);
    case KindMultiColor: return MultiColorLinear(x, y);
    default: return TwoColorSweep(x, y);
    }
}

GradColor16 ToolGradation::CornersRGB(int x, int y) const {
    const float u = static_cast<float>(x) / DenomW();
    const float v = static_cast<float>(y) / DenomH();
    const float w0 = (1.0f - u) * (1.0f - v);
    const float w1c = u * (1.0f - v);
    const float w2 = v * (1.0f - u);
    const double w3 = static_cast<double>(u) * v;  // kept wider than the other three
    auto mix = [&](std::uint16_t GradStop::*c) {
        return ToChannel(stops[0].*c * static_cast<double>(w0) + stops[1].*c * static_cast<double>(w1c) +
                         stops[2].*c * static_cast<double>(w2) + stops[3].*c * w3);
    };
    return {mix(&GradStop::red), mix(&GradStop::green), mix(&GradStop::blue)};
}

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
        const float hue = WrapHueDegrees(e.start + e.sweep * t);
        const float s = ColorHSV::ClampSaturation(c[a].saturation * (1.0f - t) + c[b].saturation * t);
        const float val = ColorHSV::ClampBrightness(c[a].value * (1.0f - t) + c[b].value * t);
        return HsvToRgb16(hue, s, val);
    };
    const GradColor16 top = edge(0, 1, u), left = edge(0, 2, v), right = edge(1, 3, v), bottom = edge(2, 3, u);
    auto mix = [&](std::uint16_t GradColor16::*ch) {
        const float vertical = static_cast<float>(TruncToInt(top.*ch * (1.0f - v) + bottom.*ch * v));
        return ToChannel((vertical + right.*ch * u + left.*ch * (1.0f - u)) * 0.5f);
    };
    return {mix(&GradColor16::red), mix(&GradColor16::green), mix(&GradColor16::blue)};
}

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
        const EdgeHue e = EdgeHueOf(hue[a] * 0.01f, chroma[a] == 0, hue[b] * 0.01f, chroma[b] == 0, longWay);
        float h = e.start + e.sweep * t;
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
    const float dist[4] = {fy, h1 - fy, fx, w1 - fx};
    GradColor16 blend;
    int onEdge = -1;
    for (int i = 0; i < 4 && onEdge < 0; ++i)
        if (dist[i] == 0.0f) onEdge = i;
    if (onEdge >= 0) {
        blend = edges[onEdge];
    } else {
        float sq[4], largest = 0.0f;
        for (int i = 0; i < 4; ++i) largest = std::max(largest, sq[i] = dist[i] * dist[i]);
        float weight[4], total = 0.0f;
        for (int i = 0; i < 4; ++i) total += weight[i] = largest / sq[i];
        auto mean = [&](std::uint16_t GradColor16::*ch) {
            float sum = 0.0f;
            for (int i = 0; i < 4; ++i) sum += edges[i].*ch * weight[i];
            return ToChannel(sum / total);
        };
        blend = {mean(&GradColor16::red), mean(&GradColor16::green), mean(&GradColor16::blue)};
    }
    int bh, bl, bc;
    RgbToLumaChromaHue(blend.red, blend.green, blend.blue, bh, bl, bc);
    const int l = TruncToInt((luma[0] * (1.0f - u) + luma[1] * u) * (1.0f - v) + (luma[2] * (1.0f - u) + luma[3] * u) * v);
    int r, g, b;
    LumaChromaHueToRgb(bh, l, bc, r, g, b);
    return {static_cast<std::uint16_t>(r), static_cast<std::uint16_t>(g), static_cast<std::uint16_t>(b)};
}

GradColor16 ToolGradation::TwoColorSweep(int x, int y) const {
    const float cx = w1 * 0.5f, cy = h1 * 0.5f;
    const float dx = static_cast<float>(x) - cx, dy = cy - static_cast<float>(y);
    const float r = std::sqrt(dx * dx + dy * dy);
    float m = std::max(cx, cy);
    if (m == 0.0f) m = 1.0f;  // a 1 x 1 rectangle: r is 0 there as well
    float theta = 0.0f;
    if (dx != 0.0f || dy != 0.0f) {
        theta = std::atan2(dx, dy);
        if (theta != 0.0f) theta = 180.0f / (3.1415927f / theta);
        if (theta < 0.0f) theta += 360.0f;
    }
    const float a = static_cast<float>(param1);
    const float len = static_cast<float>(param2);
    double diff = 0.0;
    switch (kind) {
    case KindSpiral: diff = theta - a * r / m; break;
    case KindReverseSpiral: {
        float s = static_cast<float>(param1 * 360) * r / m;
        // A length of 0 gives the processor's answer for a bad conversion
        // (an even number), so the twist is not reversed.
        if (TruncToInt(s / static_cast<float>(param2 * 360)) & 1) s = -s;
        diff = theta - s;
        break;
    }
    case KindCircle: {
        const std::int64_t hx = width / 2 + 1, hy = height / 2 + 1;
        const std::int64_t diag = static_cast<std::int64_t>(std::sqrt(static_cast<double>(hx * hx + hy * hy)));
        const std::int64_t ring = std::max<std::int64_t>(1, diag * param2 / 100);
        const std::int64_t q = static_cast<std::int64_t>(static_cast<std::uint32_t>(TruncToInt(r))) / ring;
        diff = theta - static_cast<float>(q * param1);
        break;
    }
    default: {  // sine curve
        const double wave = std::sin(static_cast<double>(static_cast<float>(param1 * 180) * r / m) * 0.01745329277777778);
        diff = theta - wave * static_cast<double>(180.0f * r / m) * len * static_cast<double>(0.01f);
        break;
    }
    }
    double t = std::fmod(diff, 360.0) * 0.002777777777777778;
    if (t < 0.0) t += 1.0;
    const GradStop& c0 = stops[0];
    const GradStop& c1 = stops[1];
    auto mix = [&](std::uint16_t GradStop::*ch) { return ToChannel((c0.*ch - c1.*ch) * t + c1.*ch); };
    return {mix(&GradStop::red), mix(&GradStop::green), mix(&GradStop::blue)};
}

GradColor16 ToolGradation::MultiColorLinear(int x, int y) const {
    const float fx = static_cast<float>(x), fy = static_cast<float>(y);
    const float W1 = DenomW(), H1 = DenomH();
    // Stored angles may be 0..359 or -179..179; both name the same direction.
    int angle = param1 % 360;
    if (angle >= 180) angle -= 360;
    else if (angle < -180) angle += 360;
    const int e = angle >= 0 ? angle : angle + 180;
    float pos, length;
    if (e == 0) {  // along the rows (angle 0, or 180 run backwards)
        pos = fx;
        length = W1;
    } else {
        const int sector = e / 45;
        const float fe = static_cast<float>(e);
        float rs;
        switch (sector) {
        case 0: rs = H1 * (fe / 45.0f) / W1; break;
        case 1: rs = H1 / (W1 * (90.0f - fe) / 45.0f); break;
        case 2: rs = e == 90 ? -100.0f * H1 : -H1 / (W1 * (fe - 90.0f) / 45.0f); break;
        default: rs = -H1 * ((180.0f - fe) / 45.0f) / W1; break;
        }
        const float t = -1.0f / rs;
        const float c0 = sector < 2 ? 0.0f : -W1 * t;
        auto distanceToBase = [&](float px, float py) {
            const float bx = (c0 - (py - rs * px)) / (rs - t);
            const float by = t * bx + c0;
            return std::sqrt((px - bx) * (px - bx) + (py - by) * (py - by));
        };
        pos = distanceToBase(fx, fy);
        length = sector < 2 ? distanceToBase(W1, H1) : distanceToBase(0.0f, H1);
    }
    if (angle < 0) pos = length - pos;

    const int count = stops.Count();
    int i = 0;
    while (i < count && !(length * static_cast<float>(stops[i].position) * 0.001f > pos)) ++i;
    if (i == 0) return ColorOf(stops[0]);
    if (i == count) return ColorOf(stops[count - 1]);
    const float lo = length * static_cast<float>(stops[i - 1].position) * 0.001f;
    float k = length * static_cast<float>(stops[i].position) * 0.001f - lo;
    if (k == 0.0f) k = 1.0f;
    const float j = 1.0f - (pos - lo) / k;
    const GradStop& a = stops[i];
    const GradStop& b = stops[i - 1];
    auto mix = [&](std::uint16_t GradStop::*ch) { return ToChannel(a.*ch + j * static_cast<float>(b.*ch - a.*ch)); };
    return {mix(&GradStop::red), mix(&GradStop::green), mix(&GradStop::blue)};
}

}  // namespace VQ
