#pragma once
// Carpet: the colour channels cleared to black, then many short strokes,
// each centred on a random pixel in its slightly varied colour and fading
// into what lies under it, following a flow field of sixteen random swirls.
// Seeded with the time of day in seconds.
#include <cstdint>

#include "engine/core/color_values.h"
#include "engine/filters/filter_direct.h"

// The stored record: id, size (2..200), fluctuation (0..100).
inline constexpr std::int32_t kCarpetRecordId = 3780;
inline constexpr int kCarpetRecordFields = 3;
inline constexpr std::int32_t kCarpetDefaults[kCarpetRecordFields] = {kCarpetRecordId, 32, 50};
inline constexpr int kCarpetSizeMin = 2, kCarpetSizeMax = 200, kCarpetFluctuationMax = 100;

class FilterCarpet : public VQ::FilterCommonFunction {
public:
    FilterCarpet(int size, int fluctuation);
    const char* ClassName() const override { return "FilterCarpet"; }
    bool VetoDirect() override { return false; }
    bool ProcessWhole(VQ::Pinsel* engine, const VQ::TmpRect<int>& area, const VQ::TmpRect<int>& area2) override;

    struct Swirl {
        std::int32_t x = 0, y = 0, radius = 100, twist = 90;
    };
    struct Point {
        float x, y;
    };
    // The sixteen swirls over an area, from the generator's next draws.
    void LaySwirls(int width, int height);
    // The end of the stroke that starts at (a, b), area-relative.
    Point StrokeEnd(float a, float b) const;
    // The stroke's colour (varied) and alpha from the source at (a, b).
    void StrokeColor(int a, int b);
    void DrawStroke(Point start, Point end);

    int size = 8;
    int fluctuation = 50;
    Swirl swirls[16];

private:
    int W_ = 0, H_ = 0;
    VQ::TmpPoint<int> origin_;
    std::uint16_t stroke_[3] = {0, 0, 0};
    std::uint16_t strokeAlpha_ = 0;
};

class FilterCarpetWithData : public FilterCarpet {
public:
    using FilterCarpet::FilterCarpet;
    const char* ClassName() const override { return "FilterCarpetWithData"; }
};

// A record restored from disk: every field into its dialog's range (a
// stored size of 0 would divide by zero).
void ClampCarpetRecord(std::int32_t* record);
// The engine filter of a record, its fields held to their ranges: null
// unless its id is the carpet's.
FilterCarpetWithData* MakeCarpetFilter(const std::int32_t* record);
