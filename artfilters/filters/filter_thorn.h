#pragma once
// Thorn: the picture in square cells, each turned into a four-sided
// pyramid whose tip is pulled outwards, inwards or in a random direction;
// the faces take the cell's mean colour lit from the upper left, with
// anti-aliased edges.
#include <cstdint>
#include <utility>
#include <vector>

#include "engine/core/color_values.h"
#include "engine/filters/filter_direct.h"

// The stored record: id, size (8..200), strength (0..100), direction (0
// outwards, 1 inwards, 2 random).
inline constexpr std::int32_t kThornRecordId = 3183;
inline constexpr int kThornRecordFields = 4;
inline constexpr std::int32_t kThornDefaults[kThornRecordFields] = {kThornRecordId, 8, 15, 2};
inline constexpr int kThornSizeMin = 8, kThornSizeMax = 200;
inline constexpr int kThornStrengthMax = 100;

// The cells over an area W x H: the first cell's corner (ox, oy) and the
// counts of columns and rows.
struct ThornGrid {
    int ox, oy, nx, ny;
};
ThornGrid ThornGridFor(int width, int height, int size);
// The cells (column, row) in the order a direction visits them; later
// cells paint over earlier ones.
std::vector<std::pair<int, int>> ThornVisitOrder(int nx, int ny, int direction);

class FilterThorn : public VQ::FilterDirect {
public:
    FilterThorn(int size, int strength, int direction);
    const char* ClassName() const override { return "FilterThorn"; }
    bool ProcessChips(VQ::Pinsel* engine, const VQ::TmpRect<int>& area, int poolWidth, int areaWidth,
                      VQ::TmpPoint<int> origin, VQ::ChipCursor mask, int channelCount, VQ::ChipCursor* sources,
                      VQ::ChipCursor sourceMask, VQ::ChipCursor* destinations, VQ::ChipCursor destinationMask,
                      int channelCount2) override;
    bool VetoDirect() override { return false; }
    // Transparent parts are cells too: the whole work rectangle is processed.
    bool SkipsTransparent() override { return false; }
    void GetBandMargins(std::int32_t* top, std::int32_t* bottom, std::int32_t* left, std::int32_t* right,
                        std::int32_t* rowStep, std::int32_t* flag) const;

    int size;
    int strength;
    int direction;

private:
    // One thorn over the cell at (x, y), relative to the area.
    void DrawThorn(int x, int y, int dx, int dy, const std::uint16_t* colour, std::uint16_t alpha);
    // A face (three points) in the colour, anti-aliased at its edges.
    void FillFace(const float (*points)[2], const std::uint16_t* colour, std::uint16_t alpha);
    std::uint16_t Read(int x, int y, int channel);
    void Write(int x, int y, int channel, std::uint16_t value);
    // old x (1 - w) + colour x w in every channel of the pixel.
    void Blend(int x, int y, const std::uint16_t* colour, float w);

    int W_ = 0, H_ = 0, channels_ = 0;
    VQ::TmpPoint<int> origin_;
    VQ::ChipCursor* destinations_ = nullptr;
    VQ::ChipCursor* destinationMask_ = nullptr;
};

class FilterThornWithData : public FilterThorn {
public:
    using FilterThorn::FilterThorn;
    const char* ClassName() const override { return "FilterThornWithData"; }
};

// A record restored from disk: every field into its range.
void ClampThornRecord(std::int32_t* record);
// The engine filter of a record: null unless its id is the thorn's.
FilterThornWithData* MakeThornFilter(const std::int32_t* record);
