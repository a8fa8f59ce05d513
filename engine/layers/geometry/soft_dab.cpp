#include "engine/layers/geometry/soft_dab.h"

#include <algorithm>
#include <cmath>

#include "engine/layers/tiles/tiled_bitmap.h"

namespace VQ {

namespace {

constexpr int kFullOpacity = 0xFFFF;
// Degrees to radians for the dab's turn, as brushes have always been turned.
constexpr double kDabDegreesToRadians = 0.01745329277777778;

void Put(FBitmap& dab, int x, int y, int v) {
    dab.SetValue(TmpPoint<int>(x, y), static_cast<std::uint16_t>(v), true);
}

// Circular dab: the quarter is computed once and mirrored about the centre;
// an odd size has a centre pixel, whose row and column count half a pixel
// nearer.
void DrawCircular(FBitmap& dab, int n, float r, int H) {
    const int half = n / 2;
    if (n % 2 == 0) {
        for (int q = 0; q < half; ++q)
            for (int i = 0; i < half; ++i) {
                const int v = BrushFalloff(std::sqrt(double(i * i + q * q)) + 0.1, r, H, kFullOpacity);
                Put(dab, half + i, half + q, v);
                Put(dab, half + i, half - 1 - q, v);
                Put(dab, half - 1 - i, half + q, v);
                Put(dab, half - 1 - i, half - 1 - q, v);
            }
        return;
    }
    for (int q = 0; q <= half; ++q)
        for (int i = 0; i <= half; ++i) {
            const double dx = std::max(0.0, i - 0.5);
            const double dy = std::max(0.0, q - 0.5);
            const int v = BrushFalloff(std::sqrt(dx * dx + dy * dy) + 0.1, r, H, kFullOpacity);
            Put(dab, half + i, half + q, v);
            Put(dab, half + i, half - q, v);
            Put(dab, half - i, half + q, v);
            Put(dab, half - i, half - q, v);
        }
}

// Flattened and turned dab: every pixel maps back into the unturned ellipse.
// The loop runs a little past the square; those points fall outside the
// layer and are not written.
void DrawTurned(FBitmap& dab, float r, int H, float flatness, float angle) {
    const int k = static_cast<int>(2.0 * r) / 2;
    const double t = -double(angle) * kDabDegreesToRadians;
    const double sinT = std::sin(t);
    const double cosT = std::cos(t);
    for (int Y = -k; Y <= k + 1; ++Y)
        for (int X = -k; X <= k + 1; ++X) {
            const double u = X * cosT + Y * sinT;
            const double w = (Y * cosT - X * sinT) * 100.0 / flatness;
            const int v = BrushFalloff(std::sqrt(w * w + u * u), r + 0.2, H, kFullOpacity);
            Put(dab, static_cast<int>(X + r + 0.5), static_cast<int>(Y + r + 0.5), v);
        }
}

}  // namespace

int BrushFalloff(double d, double R, int H, int maximum) {
    // Written so that a distance that is not a number counts as outside.
    if (!(d <= R)) return 0;
    const double core = H * R * 0.01;
    if (d <= core) return maximum;
    const double e = (d - core) * (d - core) / ((R - core) * (R - core));
    return static_cast<int>(std::exp(-4.5 * e) * (maximum - 1) + 0.001) + 1;
}

FBitmap16Bit* MakeSoftDab(float radius, float hardness, float flatness, float angle) {
    // Not-a-number radii take the one-pixel dab, huge ones the largest.
    if (!(radius > 0.5f)) {
        auto* dab = new FBitmap16Bit(1, 1, 1);
        Put(*dab, 0, 0, kFullOpacity);
        return dab;
    }
    const float r = std::min(radius, kMaxDabRadius);
    const int n = static_cast<int>(2.0 * r + 0.99);
    auto* dab = new FBitmap16Bit(n, n, 1);
    const int H = std::isfinite(hardness) ? static_cast<int>(std::clamp(hardness, 0.0f, 100.0f)) : 100;
    if (flatness == 100.0f)
        DrawCircular(*dab, n, r, H);
    else
        DrawTurned(*dab, r, H, flatness, angle);
    return dab;
}

}  // namespace VQ
