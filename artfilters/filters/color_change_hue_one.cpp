/*
 * Turns a single-hue record into the engine's hue filter and gives the dialog's bars their 8-bit
 * colours, all computed by HlsDisplayColour's integer HLS-to-RGB in percent.
 */
#include "artfilters/filters/color_change_hue_one.h"

#include <algorithm>
#include <new>

void ClampHueOneRecord(HueOneRecord& record) {
    record.hue = std::clamp(record.hue, -180, 180);
    record.lightness = std::clamp(record.lightness, -100, 100);
    record.saturation = std::clamp(record.saturation, -100, 100);
    record.preview = record.preview != 0 ? 1 : 0;
}

VQ::FilterHLS* MakeHueOneFilter(const HueOneRecord* record) {
    if (!record) return nullptr;
    auto* filter = new (std::nothrow) VQ::FilterHLS;
    if (!filter) return nullptr;
    // Held to the ranges whatever the record holds.
    const int hue = std::clamp(record->hue, -180, 180);
    const int lightness = std::clamp(record->lightness, -100, 100);
    const int saturation = std::clamp(record->saturation, -100, 100);
    filter->method = 1;
    // Hue goes in hundredths of a degree, and the other two go from percent to a ±65535 scale,
    // truncated: 50 gives 32767.
    filter->hue = hue * 100;
    filter->lightness = lightness * 65535 / 100;
    filter->saturation = saturation * 65535 / 100;
    return filter;
}

namespace {

// MulDiv: a x b / c rounded to the nearest.
int HueMulDiv(int a, int b, int c) {
    const long long p = static_cast<long long>(a) * b;
    const long long half = c / 2;
    // Rounds half away from zero: 3/2 gives 2, and -3/2 gives -2.
    return static_cast<int>(p >= 0 ? (p + half) / c : (p - half) / c);
}

int HueChannel(int m1, int m2, int x) {
    x %= 360;
    if (x < 0) return m1;
    if (x < 60) return m1 + (m2 - m1) * x / 60;
    if (x < 180) return m2;
    if (x < 240) return m1 + (m2 - m1) * (240 - x) / 60;
    return m1;
}

}  // namespace

std::uint32_t HlsDisplayColour(int h, int s, int l) {
    s = std::clamp(s, 0, 100);
    l = std::clamp(l, 0, 100);
    h %= 360;
    if (h < 0) h += 360;
    // m2 and m1 bound the channel ramp in percent: h 0, s 100, l 50 give 100 and 0, so red is 255,
    // green 0 and blue 0.
    const int m2 = l <= 50 ? HueMulDiv(l, 100 + s, 100) : l + s - HueMulDiv(l, s, 100);
    const int m1 = 2 * l - m2;
    const auto byte = [&](int x) {
        return static_cast<std::uint32_t>(std::clamp(HueMulDiv(HueChannel(m1, m2, x), 255, 100), 0, 255));
    };
    return byte(h + 120) << 16 | byte(h) << 8 | byte(h - 120);
}

// Stripe 0 is 180 degrees, stripe 90 wraps to 0, and stripe 179 is 178.
std::uint32_t HueBarColour(int k) { return HlsDisplayColour(2 * (90 + k), 100, 50); }

std::uint32_t ResultBarColour(const HueOneRecord& record, int i) {
    int hue = record.hue;
    if (hue < 0) hue += 360;
    else if (hue > 360) hue -= 360;
    // Stripe i adds i/2 to the offsets, so stripe 100 at offset 0 is 50 percent.
    return HlsDisplayColour(hue, (i + 2 * record.saturation) / 2, (i + 2 * record.lightness) / 2);
}
