#pragma once
// Motion blur: a first-order recursive smoothing along one direction, line
// after line, with sub-pixel shear and alpha weighting, on the whole-image
// base.
#include <cstdint>
#include <vector>

#include "engine/filters/filter_direct.h"

// The stored record: id, strength (1..100), direction (0..359 degrees).
inline constexpr std::int32_t kMotionBlurRecordId = 3233;
inline constexpr int kMotionBlurRecordFields = 3;
inline constexpr std::int32_t kMotionBlurDefaults[kMotionBlurRecordFields] = {kMotionBlurRecordId, 13, 0};
inline constexpr int kMotionBlurStrengthMin = 1, kMotionBlurStrengthMax = 100;

// How the lines of a sweep angle are walked.
struct MotionSweep {
    bool rows;       // lines are rows (else columns)
    bool highFirst;  // the first line is the bottom row or the right column
    int step;        // -1 positions high to low, +1 low to high
    float slope;     // shear in positions per line
};

class FilterMotionBlur : public VQ::FilterCommonFunction {
public:
    const char* ClassName() const override { return "FilterMotionBlur"; }
    const char* DisplayName() override;
    bool ProcessWhole(VQ::Pinsel* engine, const VQ::TmpRect<int>& area, const VQ::TmpRect<int>& area2) override;
    // Every pixel sums a line of neighbours: a 128-pixel square pays.
    std::int64_t SplitFloor() const override { return std::int64_t{1} << 13; }

    // The walk of a sweep angle in [0, 360).
    static MotionSweep SweepFor(float degrees);
    // The 14-bit smoothing weight of a strength.
    static int K14For(std::int32_t strength);

    float sweepAngle = 90.0f;
    int k14 = 327;

private:
    // Positions a thread takes of a line at the least.
    static constexpr int kMotionMinPiece = 16;
    // Pixels of the largest area swept over threads.
    static constexpr std::int64_t kMotionSplitMaxPixels = std::int64_t{1} << 25;
    // Lines the pieces sweep between two meetings.
    static constexpr int kMotionGroupLines = 16;
    // The sweep over `pieces` threads: the area read once, each line cut
    // into pieces of positions, groups of lines at a time, written back
    // line by line.
    bool SweepSplit(VQ::Pinsel* engine, const VQ::TmpRect<int>& r, const MotionSweep& sweep, int channels,
                    int pieces);
};

class FilterMotionBlurWithData : public FilterMotionBlur {
public:
    const char* ClassName() const override { return "FilterMotionBlurWithData"; }
};

// A record restored from disk: strength and direction into the dialog's ranges.
void ClampMotionBlurRecord(std::int32_t* record);
// The engine filter of a record: null unless its id is the motion blur's.
FilterMotionBlurWithData* MakeMotionBlurFilter(const std::int32_t* record);
