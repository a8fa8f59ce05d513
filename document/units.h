#pragma once
// Millimetres and engine pixels (180 dots per inch), with the factors the
// stored sheets and label sizes were made with.

inline constexpr float kDotsPerMm180 = 7.086614f;
inline constexpr float kMmPerDot180 = 0.1411111f;

inline float MmToDots180(float mm) { return mm * kDotsPerMm180; }
inline float DotsToMm180(float pixels) { return pixels * kMmPerDot180; }
