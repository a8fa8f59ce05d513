// Per-sample definitions of the SSE kernels, in portable code.

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/blend/sse_blend_kernels.h"

namespace VQ::SseBlendReference {

namespace {
// Green's weights on the red and blue differences when Rebuild turns a luminance and two
// differences back into three channels.
constexpr float kChroma1 = 0.5084746479988098f;
constexpr float kChroma2 = 0.18644069135189056f;

// Round to nearest, ties to even, after clamping to the sample range.
std::uint16_t ToSample(float v) {
    // The clamps run before the integer conversion, so the converted value always lies in
    // 0..65535. std::nearbyint follows the current floating-point rounding mode, so ties go to
    // even only under the default mode.
    v = std::max(v, 0.0f);
    v = std::min(v, 65535.0f);
    return static_cast<std::uint16_t>(std::nearbyint(v));
}
}  // namespace

// Scaled product of two samples: the high half of x*y, plus one when x + y reaches 65535.
// Product(32768, 32768) is 16384 + 1 = 16385, and Product(65535, 0) is 0 + 1 = 1, so a full sample
// times zero still gives 1.
std::uint16_t Product(std::uint32_t x, std::uint32_t y) {
    return static_cast<std::uint16_t>(((x * y) >> 16) + (x + y >= 65535u ? 1u : 0u));
}

// Each channel is scaled by its weight over 65536 and truncated, and each sum is capped at 65535;
// white gives 19659 + 38665 + 7209 = 65533.
std::uint16_t Luma(std::uint32_t r, std::uint32_t g, std::uint32_t b) {
    const std::uint32_t rg = std::min(((r * 19660u) >> 16) + ((g * 38666u) >> 16), 65535u);
    return static_cast<std::uint16_t>(std::min(rg + ((b * 7210u) >> 16), 65535u));
}

// When m1 repeats as (p, q, p, q), the whole group is copied: b if m1 is all zero, else a if m2 is
// all zero, else r if m2 equals m1. The copy goes through tmp so that out may be the picked array.
// Otherwise each sample mixes r by q, the ratio of the smaller halved coverage to the larger,
// against b when m2's half is larger and against a otherwise.
void ComposeGroup(std::uint16_t* out, const std::uint16_t* a, const std::uint16_t* b,
                  const std::uint16_t* r, const std::uint16_t* m1, const std::uint16_t* m2) {
    const bool m1Halves = m1[0] == m1[2] && m1[1] == m1[3];
    const bool m2Halves = m2[0] == m2[2] && m2[1] == m2[3];
    if (m1Halves) {
        const std::uint16_t* pick = nullptr;
        if (m1[0] == 0 && m1[1] == 0) pick = b;
        else if (m2Halves && m2[0] == 0 && m2[1] == 0) pick = a;
        else if (m2Halves && m2[0] == m1[0] && m2[1] == m1[1]) pick = r;
        if (pick) {
            std::uint16_t tmp[4];
            std::memcpy(tmp, pick, sizeof tmp);
            std::memcpy(out, tmp, sizeof tmp);
            return;
        }
    }
    std::uint16_t result[4];
    for (int i = 0; i < 4; ++i) {
        const int h1 = m1[i] >> 1, h2 = m2[i] >> 1;
        const float mn = static_cast<float>(std::min(h1, h2));
        // The floor of 1 keeps two zero halves from dividing by zero; they give ratio 0 and q 0,
        // and the base side is chosen.
        const float mx = std::max(static_cast<float>(std::max(h1, h2)), 1.0f);
        const float ratio = mn / mx;
        const std::uint32_t q = static_cast<std::uint32_t>(std::nearbyint(ratio * 65535.0f));
        const std::uint32_t qc = 65535u - q;
        const std::uint32_t mixed = Product(r[i], q);
        const std::uint32_t towardTop = std::min<std::uint32_t>(Product(b[i], qc) + mixed, 65535u);
        const std::uint32_t towardBase = std::min<std::uint32_t>(Product(a[i], qc) + mixed, 65535u);
        result[i] = static_cast<std::uint16_t>(h2 > h1 ? towardTop : towardBase);
    }
    std::memcpy(out, result, sizeof result);
}

void ComposeMasks(std::uint16_t* out, const std::uint16_t* a, const std::uint16_t* b,
                  const std::uint16_t* r, const std::uint16_t* m1, const std::uint16_t* m2, int bytes) {
    // bytes counts 2-byte samples, and only whole 8-byte groups are run: 8190 bytes make 1023
    // groups, and the last sample is left unwritten.
    const int n = bytes / 8 * 4;
    for (int i = 0; i < n; i += 4) ComposeGroup(out + i, a + i, b + i, r + i, m1 + i, m2 + i);
}

void CappedAdd(std::uint16_t* base3[3], const std::uint16_t* top3[3], int i) {
    // m is the largest halved base channel, and each channel gains at most that much of its top.
    // Base (65535, 0, 0) under a green top of 65535 gives green 32767, doubled to 65534; the or
    // with r >> 15 sets the low bit, giving 65535.
    const std::uint32_t m = std::max({base3[0][i] >> 1, base3[1][i] >> 1, base3[2][i] >> 1});
    for (int c = 0; c < 3; ++c) {
        const std::uint32_t s = (base3[c][i] >> 1) + std::min<std::uint32_t>(top3[c][i] >> 1, m);
        const std::uint32_t r = std::min(2 * s, 65535u);
        base3[c][i] = static_cast<std::uint16_t>(r | (r >> 15));
    }
}

void MultiplyScreen(std::uint16_t* base3[3], const std::uint16_t* top3[3], int i) {
    // The top's luminance weights the screen against the multiply, so dark tops lean to the
    // multiply and bright tops to the screen.
    const std::uint32_t l = Luma(top3[0][i], top3[1][i], top3[2][i]);
    for (int c = 0; c < 3; ++c) {
        const std::uint32_t t = top3[c][i], b = base3[c][i];
        const std::uint32_t m = Product(t, b);
        const std::uint32_t s = 65535u - Product(65535u - t, 65535u - b);
        base3[c][i] = static_cast<std::uint16_t>(std::min<std::uint32_t>(Product(m, 65535u - l) + Product(s, l), 65535u));
    }
}

namespace {
void Rebuild(std::uint16_t* base3[3], int i, std::int32_t y, std::int32_t cr, std::int32_t cb) {
    // Red and blue add their difference to the luminance, green subtracts weighted shares of both,
    // and ToSample clamps and rounds each result.
    const float fy = static_cast<float>(y), fr = static_cast<float>(cr), fb = static_cast<float>(cb);
    const float red = fy + fr;
    const float green = fy - fr * kChroma1 - fb * kChroma2;
    const float blue = fy + fb;
    base3[0][i] = ToSample(red);
    base3[1][i] = ToSample(green);
    base3[2][i] = ToSample(blue);
}
}  // namespace

void Color(std::uint16_t* base3[3], const std::uint16_t* top3[3], int i) {
    // The base keeps its luminance and takes the top's red and blue differences; a gray top gives
    // differences of 0, so every channel becomes the base luminance.
    const std::int32_t yt = Luma(top3[0][i], top3[1][i], top3[2][i]);
    const std::int32_t yb = Luma(base3[0][i], base3[1][i], base3[2][i]);
    Rebuild(base3, i, yb, top3[0][i] - yt, top3[2][i] - yt);
}

void Luminosity(std::uint16_t* base3[3], const std::uint16_t* top3[3], int i) {
    // The reverse of Color: the top's luminance with the base's differences.
    const std::int32_t yt = Luma(top3[0][i], top3[1][i], top3[2][i]);
    const std::int32_t yb = Luma(base3[0][i], base3[1][i], base3[2][i]);
    Rebuild(base3, i, yt, base3[0][i] - yb, base3[2][i] - yb);
}

}  // namespace VQ::SseBlendReference
