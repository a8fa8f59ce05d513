// Colour-replace kernels.

#include "engine/filters/color_replace.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "engine/filters/point_filters.h"

namespace VQ {

namespace {

// Caps n so the four-slot A and B arrays in each kernel always hold every channel; each kernel
// clamps n to 0..4 before its loop.
constexpr int kMaxChannels = 4;

// False when x lies below the key; else x rescaled above it.
bool KeyRescale(std::uint16_t& x, std::uint16_t key) {
    // A key of 0xFFFF leaves x as it is and always passes.
    if (key == 0xFFFF) return true;
    // The cut-off: with key 0xC000 the floor is 0x3FFF, so x = 0x3000 fails and the calling kernel
    // skips the pixel (FillFromRegion instead treats it as 0).
    const std::uint32_t floor = 0xFFFFu - key;
    if (x < floor) return false;
    // The offset above the floor lies in 0..key and is divided by key, stretching what remains
    // above the floor back over the sample range.
    x = DivideSample16(static_cast<std::uint16_t>(x - floor), key);
    return true;
}

// tolerance * 65536, truncated and taken modulo 65536; a stored value that
// is no number counts as 0.
std::uint32_t ToleranceLevel(float tolerance) {
    // Examples: 0.25 gives 16384, -0.25 gives -16384 and wraps to 49152, and 1.0 gives 65536,
    // which wraps to 0, so that every positive match passes the `g <= level` test.
    const double t = static_cast<double>(tolerance) * 65536.0;
    // Non-finite or huge products return before the cast to int64, where an out-of-range value
    // would be undefined.
    if (!std::isfinite(t) || std::fabs(t) >= 9.0e15) return 0;
    const auto whole = static_cast<std::int64_t>(t);
    // Adding 65536 before the second modulo turns a negative remainder into its positive
    // equivalent.
    return static_cast<std::uint32_t>(((whole % 65536) + 65536) % 65536);
}

// Exact channel equality; with n = 0 it is true.
bool SameChannels(const std::uint16_t* a, const std::uint16_t* b, int n) {
    for (int c = 0; c < n; ++c)
        if (a[c] != b[c]) return false;
    return true;
}

// Two bytes per 16-bit sample, clamped to one 4096-sample plane: 8192 and 9000 both give 4096, 7
// gives 3, and a negative size gives 0.
int Samples(int bytesPerPlane) { return std::clamp(bytesPerPlane / 2, 0, 4096); }

}  // namespace

std::uint16_t PixelSimilarity(const std::uint16_t* a, const std::uint16_t* b, int n) {
    // No channels count as identical.
    if (n <= 0) return 0xFFFF;
    std::int32_t minA = 0xFFFF, maxA = 0, minB = 0xFFFF, maxB = 0;
    for (int c = 0; c < n; ++c) {
        minA = std::min<std::int32_t>(minA, a[c]);
        maxA = std::max<std::int32_t>(maxA, a[c]);
        minB = std::min<std::int32_t>(minB, b[c]);
        maxB = std::max<std::int32_t>(maxB, b[c]);
    }
    std::int32_t worst = 0;
    // Each pixel is measured against its own minimum, so a shift shared by all channels does not
    // count: {100, 200} against {300, 400} gives worst 0.
    for (int c = 0; c < n; ++c) worst = std::max(worst, std::abs((a[c] - minA) - (b[c] - minB)));
    const auto m = static_cast<std::uint32_t>(0xFFFF - worst);
    // Three factors, each 0xFFFF less a difference, are multiplied: channel shape, then the gap
    // between the maxima, then the gap between the minima. All stay within 16 bits, so the
    // products fit in 32 bits.
    const std::uint16_t s1 = MulSample(m, static_cast<std::uint32_t>(0xFFFF - std::abs(maxA - maxB)));
    return MulSample(s1, static_cast<std::uint32_t>(0xFFFF - std::abs(minA - minB)));
}

void ReplaceByKey(int bytesPerPlane, int n, std::uint16_t** planes, std::uint16_t* alpha,
                  const std::uint16_t* const* key, const std::uint16_t* keyAlpha, const std::uint16_t* const* repl,
                  const std::uint16_t* replAlpha, const std::uint16_t* selection, std::uint16_t keyValue,
                  float tolerance) {
    n = std::clamp(n, 0, kMaxChannels);
    const int count = Samples(bytesPerPlane);
    const std::uint32_t level = ToleranceLevel(tolerance);
    std::uint16_t A[kMaxChannels], B[kMaxChannels];
    for (int i = 0; i < count; ++i) {
        // A null selection weights every sample fully; an unselected sample is left untouched.
        const std::uint32_t P = selection ? selection[i] : 0xFFFF;
        if (P == 0) continue;
        // Pixel and key are copied out because the planes are overwritten below while the old
        // values are still needed.
        for (int c = 0; c < n; ++c) A[c] = planes[c][i], B[c] = key[c][i];
        const std::uint32_t S = alpha[i], U = keyAlpha[i];
        std::uint16_t g;
        if (S == U && SameChannels(A, B, n)) {
            g = 0xFFFF;
        } else if (U == 0) {
            g = 0;
        } else {
            const std::uint32_t o = MulSample(PixelSimilarity(A, B, n), S);
            // Rescales U by 0xFFFF/65536 and rounds up above 32768: 0xFFFF stays 0xFFFF and 0x8000
            // becomes 0x7FFF.
            const std::uint32_t V = ((U * 0xFFFFu) >> 16) + (U >= 32769 ? 1 : 0);
            g = o < V ? DivideSample16(o, V) : 0xFFFF;
        }
        // Pixels under the key floor or not above the tolerance level stay unchanged.
        if (!KeyRescale(g, keyValue) || g <= level) continue;
        const std::uint32_t V = MulSample(g, P);
        const std::uint32_t W = MulSample(U, V);
        if (repl) {
            const std::uint32_t Ra = replAlpha ? replAlpha[i] : 0xFFFF;
            const std::uint32_t h = MulSample(V, Ra);
            std::int64_t f;
            // Otherwise the replacement alpha h is pulled down when the pixel's alpha S is below
            // W, or raised when it is above, and clamped to 0..0xFFFF.
            if (W == 0xFFFF) f = h;
            else if (S < W)
                f = std::max<std::int64_t>(0, std::int64_t{h} - DivideSample16(MulSample(0xFFFF - h, W - S), 0xFFFF - W));
            else
                f = std::min<std::int64_t>(0xFFFF, std::int64_t{h} +
                                                       DivideSample16(MulSample(S - W, 0xFFFF - h), 0xFFFF - W));
            alpha[i] = static_cast<std::uint16_t>(f);
            // hr is the share of the new alpha coming from the replacement; zero alpha is guarded.
            const std::uint32_t hr = f == 0 ? 0 : DivideSample16(h, static_cast<std::uint32_t>(f));
            const std::uint32_t wk = W < S ? DivideSample16(W, S) : 0xFFFF;
            const std::uint32_t s = (wk < 0xFFFF && wk < hr) ? DivideSample16(0xFFFF - hr, 0xFFFF - wk) : 0xFFFF;
            for (int c = 0; c < n; ++c) {
                const std::int64_t a = A[c], b = MulSample(B[c], wk), z = MulSample(repl[c][i], hr);
                // Branching on the sign keeps the unsigned cast of the difference non-negative.
                planes[c][i] = a < b ? ClampSample(z - MulSample(s, static_cast<std::uint32_t>(b - a)))
                                     : ClampSample(z + MulSample(s, static_cast<std::uint32_t>(a - b)));
            }
        } else {
            alpha[i] = MulSample(S, 0xFFFF - W);
            for (int c = 0; c < n; ++c) {
                // At full W the key colour is copied, which also avoids dividing by 0xFFFF - W =
                // 0.
                if (W == 0xFFFF) {
                    planes[c][i] = B[c];
                    continue;
                }
                const std::int32_t diff = std::abs(std::int32_t{A[c]} - MulSample(W, B[c]));
                planes[c][i] = DivideSample16(static_cast<std::uint32_t>(diff), 0xFFFF - W);
            }
        }
    }
}

void ReplaceByKeyOpaque(int bytesPerPlane, int n, std::uint16_t** planes, std::uint16_t* alpha,
                        const std::uint16_t* const* key, const std::uint16_t* const* repl,
                        const std::uint16_t* selection, std::uint16_t keyValue, float tolerance) {
    n = std::clamp(n, 0, kMaxChannels);
    const int count = Samples(bytesPerPlane);
    const std::uint32_t level = ToleranceLevel(tolerance);
    std::uint16_t A[kMaxChannels], B[kMaxChannels];
    for (int i = 0; i < count; ++i) {
        const std::uint32_t P = selection ? selection[i] : 0xFFFF;
        const std::uint32_t S = alpha[i];
        // Fully transparent pixels are skipped as well as unselected ones.
        if (P == 0 || S == 0) continue;
        for (int c = 0; c < n; ++c) A[c] = planes[c][i], B[c] = key[c][i];
        std::uint16_t t = SameChannels(A, B, n) ? 0xFFFF : PixelSimilarity(A, B, n);
        if (!KeyRescale(t, keyValue) || t <= level) continue;
        const std::uint32_t u = MulSample(P, t);
        if (repl) {
            for (int c = 0; c < n; ++c) {
                const std::int64_t a = A[c], b = B[c], r = repl[c][i];
                // Shifts the pixel by the key-to-replacement difference times u: a = 0x4000, b =
                // 0x2000, r = 0x3000, u = 0xFFFF adds 0x0FFF, giving 0x4FFF.
                planes[c][i] = r >= b ? ClampSample(a + MulSample(u, static_cast<std::uint32_t>(r - b)))
                                      : ClampSample(a - MulSample(u, static_cast<std::uint32_t>(b - r)));
            }
        } else {
            alpha[i] = MulSample(S, 0xFFFF - u);
            for (int c = 0; c < n; ++c) {
                // At full u the key colour is copied, avoiding a zero divisor at the division
                // below.
                if (u == 0xFFFF) {
                    planes[c][i] = B[c];
                    continue;
                }
                const std::int32_t diff = std::abs(std::int32_t{A[c]} - MulSample(u, B[c]));
                planes[c][i] = DivideSample16(static_cast<std::uint32_t>(diff), 0xFFFF - u);
            }
        }
    }
}

void FillFromRegion(int bytesPerPlane, int n, std::uint16_t** planes, std::uint16_t* alpha,
                    const std::uint16_t* const* repl, const std::uint16_t* replAlpha, const std::uint16_t* selection,
                    std::uint16_t keyValue) {
    n = std::clamp(n, 0, kMaxChannels);
    const int count = Samples(bytesPerPlane);
    for (int i = 0; i < count; ++i) {
        const std::uint32_t P = selection ? selection[i] : 0xFFFF;
        std::uint16_t d = alpha[i];
        // Opaque and unselected samples are left as they are.
        if (P == 0 || d == 0xFFFF) continue;
        if (!KeyRescale(d, keyValue)) d = 0;
        const std::uint32_t Ra = replAlpha ? replAlpha[i] : 0xFFFF;
        // g is the replacement's coverage of the part d leaves uncovered, P * (1 - d) * Ra, and h
        // adds it to d, capped at 0xFFFF.
        const std::uint32_t g = MulSample(MulSample(P, 0xFFFFu - d), Ra);
        const std::uint32_t h = std::min<std::uint32_t>(0xFFFF, g + d);
        alpha[i] = static_cast<std::uint16_t>(h);
        std::int64_t l = h == 0 ? 0 : DivideSample16(g, h);
        // Raising l from 0x8000 up lets 0xFFFF become 0x10000, so a fully new sample moves the
        // whole distance to the replacement value.
        if (l >= 0x8000) ++l;
        for (int c = 0; c < n; ++c) {
            const std::int64_t a = planes[c][i];
            // Adding 0xFFFF before the shift rounds the moved amount up.
            const std::int64_t moved = (l * (a - repl[c][i]) + 0xFFFF) >> 16;
            planes[c][i] = ClampSample(a - moved);
        }
    }
}

}  // namespace VQ
