// The program's own colour model: the grids of its shipped colour-management
// file, computed here as well so that the engine has sound tables when the
// file is missing or unreadable.
//
// tools/make_default_cmm.py writes the file from the same formulas, in the
// same order of double-precision operations, so both give the same bytes;
// only +, -, *, /, min and square roots are used, all exactly rounded, so
// no platform's maths library can shift a byte.

#include <algorithm>
#include <cmath>

#include "engine/core/color_management.h"

namespace VQ {

namespace {

// Grid point i of an axis as a fraction: 16-bit input i * 4096, the last
// point standing for the top of the range.
double GridValue(int i) { return std::min(16 * i, 255) / 255.0; }

std::uint8_t Quantize(double x) {
    const double v = std::floor(x * 255.0 + 0.5);
    return static_cast<std::uint8_t>(std::clamp(v, 0.0, 255.0));
}

// Full grey-component replacement: K = min(C', M', Y'), the rest of each
// ink scaled to what black leaves over.
void RgbToCmykModel(double r, double g, double b, std::uint8_t* out) {
    const double c0 = 1.0 - r, m0 = 1.0 - g, y0 = 1.0 - b;
    const double k = std::min(c0, std::min(m0, y0));
    double c = 0.0, m = 0.0, y = 0.0;
    if (k < 1.0) {
        c = (c0 - k) / (1.0 - k);
        m = (m0 - k) / (1.0 - k);
        y = (y0 - k) / (1.0 - k);
    }
    out[0] = Quantize(c), out[1] = Quantize(m), out[2] = Quantize(y), out[3] = Quantize(k);
}

// Subtractive inverse with a mild ink-impurity matrix: each ink also
// absorbs a little of the other two primaries.
void CmykToRgbModel(double c, double m, double y, double k, std::uint8_t* out) {
    const double ce = std::min(1.0, c + 0.03 * m + 0.01 * y);
    const double me = std::min(1.0, 0.05 * c + m + 0.02 * y);
    const double ye = std::min(1.0, 0.01 * c + 0.06 * m + y);
    out[0] = Quantize((1.0 - ce) * (1.0 - k));
    out[1] = Quantize((1.0 - me) * (1.0 - k));
    out[2] = Quantize((1.0 - ye) * (1.0 - k));
}

std::uint8_t LevelModel(double r, double g, double b) {
    return Quantize(0.299 * r + 0.587 * g + 0.114 * b);
}

// Display gamma correction x^(7/8) = x^(1/2) * x^(1/4) * x^(1/8).
double Gamma78(double x) {
    const double s2 = std::sqrt(x);
    const double s4 = std::sqrt(s2);
    const double s8 = std::sqrt(s4);
    return s2 * s4 * s8;
}

}  // namespace

void CMMData::SetFallbackGrids() {
    ResizeBuffers();
    for (int b = 0; b < 17; ++b) {
        for (int g = 0; g < 17; ++g) {
            for (int r = 0; r < 17; ++r) {
                const std::size_t p = (std::size_t(b) * 17 + g) * 17 + r;
                const double rv = GridValue(r), gv = GridValue(g), bv = GridValue(b);
                RgbToCmykModel(rv, gv, bv, &buffers[RgbToCmykGrid][p * 4]);
                buffers[RgbToLevelGrid][p] = LevelModel(rv, gv, bv);
                const double v[3] = {rv, gv, bv};
                for (int ch = 0; ch < 3; ++ch) {
                    const std::uint8_t same = Quantize(v[ch]);
                    const std::uint8_t gamma = Quantize(Gamma78(v[ch]));
                    buffers[RgbToRgbGrid1][p * 3 + ch] = same;
                    buffers[RgbToRgbGrid2][p * 3 + ch] = gamma;
                    buffers[RgbToRgbGrid3][p * 3 + ch] = same;
                    buffers[RgbToRgbGrid4][p * 3 + ch] = gamma;
                }
            }
        }
    }
    for (int k = 0; k < 17; ++k)
        for (int y = 0; y < 17; ++y)
            for (int m = 0; m < 17; ++m)
                for (int c = 0; c < 17; ++c) {
                    const std::size_t p = ((std::size_t(k) * 17 + y) * 17 + m) * 17 + c;
                    CmykToRgbModel(GridValue(c), GridValue(m), GridValue(y), GridValue(k),
                                   &buffers[CmykToRgbGrid][p * 3]);
                }
}

}  // namespace VQ
