#pragma once
// The bilinear sample of four neighbours whose colours are weighted by
// their alphas, so transparent neighbours lend no colour. Pixels are k
// samples, the alpha first.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>

// n: the neighbours (x0, y0), (x0 + 1, y0), (x0, y0 + 1), (x0 + 1, y0 + 1);
// fx, fy: the fractions. All four transparent gives all zero.
inline void AlphaBilinear(const std::uint16_t* const n[4], double fx, double fy, int k, std::uint16_t* out) {
    if ((n[0][0] | n[1][0] | n[2][0] | n[3][0]) == 0) {
        std::fill(out, out + k, std::uint16_t{0});
        return;
    }
    const double w[4] = {(1 - fx) * (1 - fy), fx * (1 - fy), (1 - fx) * fy, fx * fy};
    double wa[4], sumA = 0, alpha = 0;
    for (int i = 0; i < 4; ++i) {
        wa[i] = w[i] * (n[i][0] / 65535.0);
        sumA += wa[i];
        alpha += w[i] * n[i][0];
    }
    out[0] = static_cast<std::uint16_t>(std::clamp(std::trunc(alpha), 0.0, 65535.0));
    for (int c = 1; c < k; ++c) {
        double v = 0;
        for (int i = 0; i < 4; ++i) v += wa[i] * n[i][c];
        v = sumA > 0 ? v / sumA : 0;
        out[c] = static_cast<std::uint16_t>(std::clamp(std::trunc(v), 0.0, 65535.0));
    }
}

// Keeps one row of a band (alpha first, then the colour channels, k samples
// a pixel) in the whole picture the second pass samples; a row outside the
// picture or wider than it is left out.
inline void KeepPictureRow(std::uint16_t* picture, int W, int H, int k, int row, int width,
                           std::uint16_t* const* input, const std::uint16_t* inputAlpha, int channelCount) {
    if (row < 0 || row >= H || width > W) return;
    std::uint16_t* to = picture + static_cast<std::size_t>(row) * W * k;
    for (int x = 0; x < width; ++x) {
        to[x * k] = inputAlpha[x];
        for (int c = 0; c < channelCount; ++c) to[x * k + 1 + c] = input[c][x];
    }
}
