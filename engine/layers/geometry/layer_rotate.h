#pragma once
// Turning a tiled layer by any angle: the mapping of destination pixels back
// into the source and the resampling kernels that work on a window of 3 x 3
// source tiles. FBitmap::Rotate, CreateRotatedCanvas and RotateRows (in
// fbitmap.h) drive them tile by tile.

#include <cstdint>

#include "engine/core/geometry.h"

namespace VQ {

// Destination pixel to source position for a turn by the angle of (sine,
// cosine) about the two centres (each the integer half of its size).
struct RotateMapping {
    float sine = 0.0f;
    float cosine = 1.0f;
    float sourceCentreX = 0.0f;
    float sourceCentreY = 0.0f;
    float destCentreX = 0.0f;
    float destCentreY = 0.0f;

    RotateMapping() = default;
    RotateMapping(float s, float c, int sourceWidth, int sourceHeight, int destWidth, int destHeight);
};

// Single precision throughout, so that preview and result agree.
TmpPoint<float> RotateMapToSource(const RotateMapping& m, int x, int y);

// A sine and cosine pair made usable: unit length (a pair off the unit circle
// is scaled onto it, since the source window is sized for a pure turn).
// False for a pair that names no direction (zero or not finite).
bool RotateDirection(float& sine, float& cosine);

// 4096-step weights (top-left, top-right, bottom-left, bottom-right) summing
// to 4096.
void RotateWeights4096(float fx, float fy, std::uint32_t w[4]);
// (sum of w * s) >> 12.
std::uint16_t WeightedSum4(const std::uint32_t w[4], const std::uint16_t s[4]);
// (sum of w * s) / (sum of w); 0 when the weights sum to 0.
std::uint16_t WeightedAverage4(const std::uint32_t w[4], const std::uint16_t s[4]);

// The source window of one destination tile: alpha plane, then the channel
// planes, each 192 x 192 samples.
struct RotateWindow {
    static constexpr int kSide = 192;
    static constexpr int kPlane = kSide * kSide;
    const std::uint16_t* samples = nullptr;
    int channels = 0;

    std::uint16_t At(int plane, int x, int y) const { return samples[plane * kPlane + y * kSide + x]; }
};

// Resampling at window position (x, y) with fractions fx, fy in [0, 1].
// out holds the alpha then the channels and comes in zeroed; samples that
// stay transparent are left at 0. withAlpha weighs colour by the window's
// alpha plane and resamples the alpha into out[0].
void RotateSampleBilinear(const RotateWindow& window, int x, int y, float fx, float fy, bool withAlpha,
                          std::uint16_t* out);
void RotateSampleCubic(const RotateWindow& window, int x, int y, float fx, float fy, bool withAlpha,
                       std::uint16_t* out);

}  // namespace VQ
