#pragma once
// Wind: streaks from the bright or opaque edges of the picture in one of
// four directions, each fading from the colour where it starts, on the
// whole-image base (transparent parts included).
#include <cstdint>

#include "engine/filters/filter_direct.h"

// The stored record: id, strength (1..100), direction (0 left, 1 up,
// 2 right, 3 down: the way the streaks run).
inline constexpr std::int32_t kWindRecordId = 3197;
inline constexpr int kWindRecordFields = 3;
inline constexpr std::int32_t kWindDefaults[kWindRecordFields] = {kWindRecordId, 20, 0};
inline constexpr int kWindStrengthMin = 1, kWindStrengthMax = 100;

class FilterWind : public VQ::FilterCommonFunction {
public:
    // Engine directions: the streaks run up, down, left or right.
    enum Direction : std::int32_t { kUp = 0, kDown = 1, kLeft = 2, kRight = 3 };
    const char* ClassName() const override { return "FilterWind"; }
    const char* DisplayName() override;
    // Streaks run over transparent parts too: the whole work rectangle.
    bool SkipsTransparent() override { return false; }
    // Brightness is measured in RGB.
    std::uint32_t SupportedColorModes() override { return 4; }
    bool ProcessWhole(VQ::Pinsel* engine, const VQ::TmpRect<int>& area, const VQ::TmpRect<int>& area2) override;

    // The longest random part of a streak for an area.
    static int StreakLimit(int width, int height, int strength);

    std::int32_t direction = kLeft;
    std::int32_t strength = 20;

private:
    // The pixel rule at (x, y) of the area, stepping (dx, dy); answers how
    // far to go on along the line, at least 1.
    int WindAt(int x, int y, int dx, int dy, int limit);
};

class FilterWindWithData : public FilterWind {
public:
    const char* ClassName() const override { return "FilterWindWithData"; }
};

// A record restored from disk: strength and direction into the dialog's ranges.
void ClampWindRecord(std::int32_t* record);
// The engine filter of a record: null unless its id is the wind's.
FilterWindWithData* MakeWindFilter(const std::int32_t* record);
