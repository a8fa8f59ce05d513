/*
 * Screens a light of a given colour and strength onto destination pixels in 16-bit fixed point.
 * PlotLight reads a pixel's alpha and samples, mixes each channel with LightBlendChannel and
 * unites the alphas with LightBlendAlpha, all from the alpha read before any write.
 */
#include "artfilters/filters/light_blend.h"

#include <algorithm>

#include "engine/filters/point_filters.h"

// t = 0.5 gives 32767.5, truncated to 32767; a t below 0 or above 1 clamps to 0 or 65535.
std::uint16_t LightAlpha(float t) {
    const double a = static_cast<double>(t) * 65535.0;
    return static_cast<std::uint16_t>(std::clamp(a, 0.0, 65535.0));
}

std::uint16_t LightBlendChannel(std::uint16_t d, std::uint16_t da, std::uint16_t l, std::uint16_t la, float t) {
    const auto p = static_cast<std::uint32_t>(std::clamp(static_cast<float>(l) * t, 0.0f, 65535.0f));
    const std::uint32_t x = ((65535u - d) * (65535u - p)) >> 16;
    // x + (x >> 15) moves the shift by 65536 toward a division by 65535: d = p = 0 gives x =
    // 65534, corrected to 65535, so s = 0.
    const std::int64_t s = 65535 - static_cast<std::int64_t>(x + (x >> 15));
    // Tested before the zero cases, so two zero alphas give the screen result rather than the raw
    // light.
    if (da == la) return static_cast<std::uint16_t>(s);
    if (da == 0) return l;
    if (la == 0) return d;
    // Between the two alphas: from the light toward the screen result, or
    // from the destination toward it; the shift floors like a division.
    const std::int64_t base = da < la ? l : d;
    const std::uint32_t e = da < la ? VQ::DivideSample16(da, la) : VQ::DivideSample16(la, da);
    const std::int64_t v = base + (((s - base) * static_cast<std::int64_t>(e + (e >> 15))) >> 16);
    return VQ::ClampSample(v);
}

std::uint16_t LightBlendAlpha(std::uint16_t da, std::uint16_t la) {
    const std::uint32_t y = ((65535u - da) * la) >> 16;
    return static_cast<std::uint16_t>(std::min<std::uint32_t>(65535u, da + y + (y >> 15)));
}

void PlotLight(VQ::FilterCommonFunction& filter, VQ::TmpPoint<int> p, const LightColor& light, float t) {
    if (!filter.Inside(p)) return;
    VQ::ChipCursor cursor = filter.destinationCursor;
    cursor.MoveTo(p.x, p.y);
    const std::uint16_t da = cursor.GetAlpha(true);
    const std::uint16_t la = LightAlpha(t);
    VQ::ChannelValues out;
    out.count = 3;
    for (int c = 0; c < 3; ++c) out.values[c] = LightBlendChannel(cursor.GetSample(c, true), da, light.c[c], la, t);
    filter.WritePixel(p, out);
    filter.WriteAlpha(p, LightBlendAlpha(da, la));
}
