/*
 * Computes escape counts of seven fractal formulas at one point of the plane and turns a count
 * into a 16-bit colour. FractalParam holds the current point (cx, cy): Escape picks a formula by
 * kind and counts each call in one process-wide atomic, and Advance steps the point along a row
 * and then down to the next. FractalColoring, filled by SetColors and plain field assignments,
 * maps a count and a pixel position to a colour. It does this through a hue wheel or through
 * blends of its two colours. Count 0 is black in every colouring.
 */
#include "generators/fractal_param.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "engine/core/color_values.h"
#include "engine/core/msvc_runtime.h"

namespace VQ {

namespace {

// The squared escape radius, compared with x² + y² so no square root is needed.
constexpr double kEscapeRadius2 = 4.0;
// Used twice in kind 5: once for the test near the origin and once for the settled-step test.
constexpr double kNewtonSettled = 0.000005;

bool Escaped(double x, double y) { return x * x + y * y > kEscapeRadius2; }

void Square(double& x, double& y) {
    // The new real part is held aside because y's update still needs the old x; (1, 1) becomes (0,
    // 2).
    const double nx = x * x - y * y;
    y = 2.0 * x * y;
    x = nx;
}

// z -> (z^2 + c)^(2^squarings) from z = 0.
int MandelbrotSquared(int n, double cx, double cy, int squarings) {
    // Escape is tested once per outer iteration, after the extra squarings, so the count is the
    // outer i; with squarings 1 each step is (z² + c)².
    double x = 0.0, y = 0.0;
    for (int i = 1; i <= n; ++i) {
        Square(x, y);
        x += cx;
        y += cy;
        for (int k = 0; k < squarings; ++k) Square(x, y);
        if (Escaped(x, y)) return i;
    }
    return 0;
}

std::uint16_t Channel(float v) {
    // Truncates and then clamps, so negative or oversized values pin to 0 or 65535; callers add
    // 0.5 first where they want rounding.
    return static_cast<std::uint16_t>(std::clamp<std::int32_t>(TruncToInt(v), 0, 65535));
}

// The hue wheel with saturation and value in percent, each channel rounded.
GradColor16 Wheel(float hue, float saturation = 100.0f, float value = 100.0f, bool plain = false) {
    saturation = std::clamp(saturation, 0.0f, 100.0f);
    value = std::clamp(value, 0.0f, 100.0f);
    // h is the hue in sixths of the wheel; the clamp below keeps the sector in 0..5 even if h
    // reaches 6. Hue 180 gives h 3, so green = (4 − 3) × 65535 and blue = 65535, which is cyan.
    const float h = WrapHueDegrees(hue) * (1.0f / 60.0f);
    float w[3];
    switch (std::clamp(static_cast<int>(h), 0, 5)) {
    case 0: w[0] = 65535.0f; w[1] = h * 65535.0f; w[2] = 0.0f; break;
    case 1: w[0] = (2.0f - h) * 65535.0f; w[1] = 65535.0f; w[2] = 0.0f; break;
    case 2: w[0] = 0.0f; w[1] = 65535.0f; w[2] = (h - 2.0f) * 65535.0f; break;
    case 3: w[0] = 0.0f; w[1] = (4.0f - h) * 65535.0f; w[2] = 65535.0f; break;
    case 4: w[0] = (h - 4.0f) * 65535.0f; w[1] = 0.0f; w[2] = 65535.0f; break;
    default: w[0] = 65535.0f; w[1] = 0.0f; w[2] = (6.0f - h) * 65535.0f; break;
    }
    std::uint16_t out[3];
    // Saturation pulls each channel toward 65535 by (1 − s/100), and value then scales it; plain
    // skips both. At s 50 a 0 channel becomes 32767.5, which rounds to 32768.
    for (int i = 0; i < 3; ++i)
        out[i] = plain ? Channel(w[i] + 0.5f)
                       : Channel((w[i] + (65535.0f - w[i]) * (1.0f - saturation / 100.0f)) * (value / 100.0f) + 0.5f);
    return {out[0], out[1], out[2]};
}

GradColor16 Blend(const GradColor16& a, const GradColor16& b, float f) {
    // f 0 gives a and f 1 gives b, truncated. Blending blue to red at 0.25 gives red 16383 and
    // blue 49151.
    auto mix = [&](std::uint16_t GradColor16::*ch) { return Channel((1.0f - f) * a.*ch + f * b.*ch); };
    return {mix(&GradColor16::red), mix(&GradColor16::green), mix(&GradColor16::blue)};
}

// The degrees-to-radians factor used by colourings 5 and 6.
constexpr double kDegToRad = 0.01745329277777778;

}  // namespace

int FractalParam::EscapeKind0() const {
    // z² + c from z = 0. For c = (1, 0), z runs 1, 2, 5, and only 25 exceeds 4, so the count is 3.
    double x = 0.0, y = 0.0;
    for (int i = 1; i <= maxCount; ++i) {
        const double nx = x * x - y * y + cx;
        y = 2.0 * x * y + cy;
        x = nx;
        if (Escaped(x, y)) return i;
    }
    return 0;
}

int FractalParam::EscapeKind0Power() const {
    double x = 0.0, y = 0.0;
    // The inner loop multiplies z into itself power times, so it yields z^(power+1) before c is
    // added; power 0 gives z + c.
    for (int i = 1; i <= maxCount; ++i) {
        double px = x, py = y;
        for (int k = 0; k < power; ++k) {
            const double nx = px * x - py * y;
            py = px * y + py * x;
            px = nx;
        }
        x = px + cx;
        y = py + cy;
        if (Escaped(x, y)) return i;
    }
    return 0;
}

// Kinds 1 to 3 differ only in the number of extra squarings after each step.
int FractalParam::EscapeKind1() const { return MandelbrotSquared(maxCount, cx, cy, 1); }
int FractalParam::EscapeKind2() const { return MandelbrotSquared(maxCount, cx, cy, 2); }
int FractalParam::EscapeKind3() const { return MandelbrotSquared(maxCount, cx, cy, 3); }

int FractalParam::EscapeKind4() const {
    // z starts at 0. The constant (a, b) enters as terms linear in x and y, and c is added at each
    // step.
    const double a = constantRe, b = constantIm;
    double x = 0.0, y = 0.0;
    for (int i = 1; i <= maxCount; ++i) {
        const double nx = x * x - y * y - a * x + b * y + cx;
        y = 2.0 * x * y - b * x + a * y + cy;
        x = nx;
        if (Escaped(x, y)) return i;
    }
    return 0;
}

int FractalParam::EscapeKind5() const {
    // At the origin r2 is 0 and f would divide by zero, so the point is given count 0 at once.
    if (std::fabs(cx) < kNewtonSettled && std::fabs(cy) < kNewtonSettled) return 0;
    double x = cx, y = cy, previous = 0.0;
    for (int i = 1; i <= maxCount; ++i) {
        const double r2 = x * x + y * y;
        const double f = 1.0 / (3.0 * r2 * r2);
        const double nx = 0.67 * x + f * (x * x - y * y);
        const double ny = 0.67 * y - 2.0 * f * x * y;
        // Steps are compared from i = 2 on, the first time against 0. The point has settled when
        // the step length stops changing by more than the threshold.
        if (i >= 2) {
            const double step = std::sqrt((nx - x) * (nx - x) + (ny - y) * (ny - y));
            if (std::fabs(step - previous) < kNewtonSettled) return i;
            previous = step;
        }
        x = nx;
        y = ny;
    }
    return 0;
}

int FractalParam::EscapeKind6() const {
    // z starts at the point itself, and the fixed constant takes the place of c.
    double x = cx, y = cy;
    for (int i = 1; i <= maxCount; ++i) {
        const double nx = x * x - y * y + constantRe;
        y = 2.0 * x * y + constantIm;
        x = nx;
        if (Escaped(x, y)) return i;
    }
    return 0;
}

std::atomic<std::uint64_t>& FractalParam::EscapeCalls() {
    // A function-local static, so there is one counter for all FractalParam objects, created on
    // first use.
    static std::atomic<std::uint64_t> calls{0};
    return calls;
}

int FractalParam::Escape() const {
    // Relaxed ordering is enough because the value is only a tally read later; nothing else is
    // ordered by it.
    EscapeCalls().fetch_add(1, std::memory_order_relaxed);
    switch (kind) {
    // Power 1 takes the plain z² + c loop; any other power takes the general product loop.
    case 0: return power == 1 ? EscapeKind0() : EscapeKind0Power();
    case 1: return EscapeKind1();
    case 2: return EscapeKind2();
    case 3: return EscapeKind3();
    case 4: return EscapeKind4();
    case 5: return EscapeKind5();
    case 6: return EscapeKind6();
    default: return 0;
    }
}

void FractalParam::Advance() {
    // columnsLeft counts the steps left in the row. At 0 the point returns to rowStartX one dy
    // lower. rowsLeft is not checked here, so callers must test it before calling Escape.
    cx += dx;
    if (--columnsLeft > 0) return;
    cx = rowStartX;
    cy += dy;
    --rowsLeft;
    columnsLeft = columnsPerRow;
}

void FractalColoring::SetColors(const GradColor16& first, const GradColor16& second) {
    color1 = first;
    color2 = second;
    // The hue of color1 is cached once, so colourings 0 and 1 need no conversion per pixel.
    hue1 = ColorHSV::FromRGB(first.red, first.green, first.blue).hue;
}

GradColor16 FractalColoring::ColorForCount(int x, int y, int count) const {
    if (count == 0) return {};
    // t = count × colorStep / 10, so step 10 makes t equal the count; with count 25 and step 50, t
    // is 125.
    const float t = static_cast<float>(count * colorStep) * 0.1f;
    // M is at least 1, so the fmod calls and divisions below never use 0.
    const int m = std::max(1, maxIterations);
    const float fm = static_cast<float>(m);
    const int cx = pictureWidth / 2, cy = pictureHeight / 2;
    // A 1-pixel picture has no distance to its centre to divide by: 1 stands in.
    const int radius = std::max(1, std::max(pictureWidth, pictureHeight) / 2);
    const float ddx = static_cast<float>(cx - x), ddy = static_cast<float>(cy - y);
    const float distance = std::sqrt(ddy * ddy + ddx * ddx);
    const GradColor16 white{65535, 65535, 65535}, black{};
    switch (coloringType) {
    // The count turns the wheel starting from color1's hue.
    case 0: return Wheel(std::fmod(t + hue1, 360.0f));
    case 1: {
        // Saturation falls linearly from 100 at the centre to 0 at the corner. In an 11 × 11
        // picture the corner is at trunc(√50) = 7, and distance 5 gives s = 100 − 500/7 = 29.
        const int corner = std::max(1, TruncToInt(std::sqrt(static_cast<float>(cy * cy + cx * cx))));
        const int s = 100 - TruncToInt(distance) * 100 / corner;
        return Wheel(std::fmod(t + hue1, 360.0f), static_cast<float>(s));
    }
    case 2: {
        // A triangle wave: it rises from 0 to 1 over half of M and falls back. With M 100 and t
        // 75, 1.5 folds to 0.5.
        float s = std::fmod(t, fm) / fm * 2.0f;
        if (s > 1.0f) s = 2.0f - s;
        return Blend(color2, color1, s);
    }
    case 3: return Blend(color2, color1, std::fmod(t, fm) / fm);
    case 4: {
        // v is the position in degrees on a four-quarter cycle: white→color1→black→color2→white.
        // With M 100 and t 30, v is 108, so the phase is 1 and f is 0.2.
        const float v = std::fmod(t, fm) * 360.0f / fm;
        const int phase = std::clamp(TruncToInt(v * (1.0f / 90.0f)), 0, 3);
        const float f = (v - 90.0f * static_cast<float>(phase)) * (1.0f / 90.0f);
        switch (phase) {
        case 0: return Blend(white, color1, f);
        case 1: return Blend(color1, black, f);
        case 2: return Blend(black, color2, f);
        default: return Blend(color2, white, f);
        }
    }
    // With M 360 and t 30, sin 30° × 360 gives hue 180. Negative hues are left for Wheel to wrap.
    case 5: return Wheel(static_cast<float>(std::sin(t * 360.0f / fm * kDegToRad) * 360.0));
    // t is squared before the mod, which keeps the sine's argument within one turn.
    case 6: return Wheel(static_cast<float>(std::sin(std::fmod(t * t * 360.0f / fm, 360.0f) * kDegToRad) * 360.0));
    case 7: {
        // The larger axis offset gives square rings, and an offset of R is a whole turn. At (5, 2)
        // in 11 × 11 the ring is 3 × 72 = 216, and with t 24 the hue is 240.
        const float ring = std::max(std::fabs(ddy), std::fabs(ddx)) * 360.0f / static_cast<float>(radius);
        return Wheel(std::fmod(t + ring, 360.0f));
    }
    // Euclidean distance gives circular rings; distance R adds 360.
    case 8: return Wheel(std::fmod(t + distance * 360.0f / static_cast<float>(radius), 360.0f));
    case 9: {
        float a = std::atan2(ddy, ddx);
        // Radians are turned into degrees as 180 / (π / a), and the guard avoids dividing by a
        // zero angle. Left of the centre ddx > 0 gives 0, and right of it the angle is 180.
        if (a != 0.0f) a = 180.0f / (3.1415927f / a);
        if (a < 0.0f) a += 360.0f;
        // plain skips saturation and value, so the channels come straight from the wheel.
        return Wheel(std::fmod(t + a, 360.0f), 100.0f, 100.0f, true);
    }
    default: return {};
    }
}

}  // namespace VQ
