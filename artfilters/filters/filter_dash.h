#pragma once
// Zoom blur: every pixel outside a sharp central disc becomes the average
// of samples along the line toward the centre (radial), along it while
// turning (twisted), or along an arc around the centre (circular), on the
// whole-image base.
#include <cstdint>
#include <vector>

#include "engine/filters/filter_direct.h"

// The stored record: id, strength (1..100), clear rate (0..100), precision
// (0..2), kind (0 radial, 1 circular), angle (radial -45..45, circular 1..90).
inline constexpr std::int32_t kDashRecordId = 3237;
inline constexpr int kDashRecordFields = 6;
inline constexpr std::int32_t kDashDefaults[kDashRecordFields] = {kDashRecordId, 50, 50, 1, 0, 0};

class FilterDash : public VQ::FilterCommonFunction {
public:
    enum Mode : int { kRadial = 0, kCircular = 1, kTwisted = 2 };
    const char* ClassName() const override { return "FilterDash"; }
    const char* DisplayName() override;
    bool ProcessWhole(VQ::Pinsel* engine, const VQ::TmpRect<int>& area, const VQ::TmpRect<int>& area2) override;
    // Rings of samples along every pixel's ray: a 512-pixel square pays.
    std::int64_t SplitFloor() const override { return std::int64_t{1} << 17; }

    // The number of samples' worth beyond the first of a precision for a
    // length N (at least 1 for every precision).
    static int SampleSteps(int n, int precision);

    int mode = kRadial;
    int precision = 1;
    int strength = 100;
    int clearRate = 35;
    int angle = 20;

private:
    // The source and destination of the base's area s into the planes.
    void ReadPlanes(const VQ::TmpRect<int>& s);
    // Rows [0, whole) of the planes go back whole; below them, when
    // evenOnly, only the pixels of the even rings.
    void WriteBack(int whole, bool evenOnly);
    // Rows [y0, y1) of the area: their pixels of the rings of one parity.
    void MakeRingRows(int y0, int y1, int parity);
    // Full computation of the pixel at (x, y) of the area.
    void Full(int x, int y);
    // Interpolation of an odd ring's pixel from the rings either side;
    // false when the crossing lies too near the edge.
    bool Between(int x, int y, int side);
    bool Clear(int x, int y, float& d) const;

    // The run's copies of the area: alpha, then the channels, row by row.
    std::uint16_t* DoneAt(int channel, int px, int py);
    const std::uint16_t* SourceAt(int channel, int px, int py) const;
    bool InsideCopy(int px, int py) const;

    VQ::TmpRect<int> r_;
    int cx_ = 0, cy_ = 0;
    float clear_ = 0, streak_ = 0, diagonal_ = 0;
    int sx1_ = 0, sy1_ = 0, sw_ = 0, sh_ = 0, channels_ = 0;
    std::size_t plane_ = 0;
    std::vector<std::uint16_t> source_, done_;
};

class FilterDashWithData : public FilterDash {
public:
    const char* ClassName() const override { return "FilterDashWithData"; }
};

// A record restored from disk: every field into the dialog's ranges.
void ClampDashRecord(std::int32_t* record);
// The engine filter of a record: null unless its id is the zoom's.
FilterDashWithData* MakeDashFilter(const std::int32_t* record);
