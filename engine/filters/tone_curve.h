#pragma once
// The tone curve filter, and the neighbourhood tests (edge strength from a
// pixel's 3 x 3 neighbourhood) that band executors use as a pre-mask test.

#include <array>
#include <cstdint>
#include <vector>

#include "engine/filters/filter_dot.h"

namespace VQ {

struct ToneCurveRecord {
    std::int32_t mode = ColorModeRGB;
    std::int32_t channel = -1;
    std::array<std::int32_t, 256> points{};
    std::int32_t pointsEnd = 0xFFFF;
    std::array<std::int32_t, 257> table{};
    std::uint8_t enabled = 1;
    std::vector<char> extension;

    ToneCurveRecord() { BuildTable(nullptr); }
    // Copies the points (null: the identity i * 257) and resamples the table.
    void BuildTable(const std::int32_t* newPoints);
};

class FilterToneCurve : public FilterDot {
public:
    bool BlocksIndependent() override { return true; }
    // Most curves a record may hold.
    static constexpr std::int32_t kMaxCurves = 1024;

    const char* ClassName() const override { return "FilterToneCurve"; }
    const char* DisplayName() override;
    void WriteParameters(ARCBase& archive) override;
    void ReadParameters(ARCBase& archive);
    int ProcessPixels(Pinsel*, int width, int height, int, TmpPoint<int>, int planeCount, std::uint16_t** planes,
                      std::uint16_t* alpha, std::uint16_t* coverage) override;

    // Keeps exactly one curve and sets its channel.
    void SetSingleChannel(std::int32_t channel);
    // Keeps exactly one curve built from 256 points.
    void SetSingleCurve(const std::int32_t* points);

    std::vector<ToneCurveRecord> curves;
    std::int32_t growStep = 16;

private:
    ToneCurveRecord& Single();
};

// Edge strength test of one pixel: planes[i], alpha and mask point at the
// pixel's samples, rows stride samples apart. Kinds 0-4; see the kernel.
std::uint16_t NeighbourhoodTest(const std::uint16_t* const* planes, const std::uint16_t* alpha,
                                const std::uint16_t* mask, int stride, int planeCount, int kind, bool invert,
                                std::uint16_t tolerance);

}  // namespace VQ
