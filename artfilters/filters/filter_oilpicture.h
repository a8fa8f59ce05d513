#pragma once
// Oil painting: many small brush dabs, each copying a randomly chosen
// source pixel to a nearby spot with a lit side in its colour and a shadow
// side slightly darker. Random numbers come from the worker's fresh
// generator, so a run repeats.
#include <cstdint>
#include <functional>

#include "engine/filters/filter_direct.h"

// The stored record: id, touch (1..10), reserved (0..2).
inline constexpr std::int32_t kOilRecordId = 3167;
inline constexpr int kOilRecordFields = 3;
inline constexpr std::int32_t kOilDefaults[kOilRecordFields] = {kOilRecordId, 5, 0};
inline constexpr int kOilTouchMin = 1, kOilTouchMax = 10;

class FilterOilpicture : public VQ::FilterDirect {
public:
    // dabs: dabs per stroke (touch + 2).
    FilterOilpicture(int dabs, int reserved);
    const char* ClassName() const override { return "FilterOilpicture"; }
    bool ProcessChips(VQ::Pinsel* engine, const VQ::TmpRect<int>& area, int poolWidth, int areaWidth,
                      VQ::TmpPoint<int> origin, VQ::ChipCursor mask, int channelCount, VQ::ChipCursor* sources,
                      VQ::ChipCursor sourceMask, VQ::ChipCursor* destinations, VQ::ChipCursor destinationMask,
                      int channelCount2) override;
    bool VetoDirect() override { return false; }
    // Whole-area filter: one row per band, no margins (kept for callers
    // that ask; the direct execution never does).
    void GetBandMargins(std::int32_t* top, std::int32_t* bottom, std::int32_t* left, std::int32_t* right,
                        std::int32_t* rowStep, std::int32_t* flag) const;

    int dabs;
    int reserved;
    // Seen by tests: every dab as (source x, source y, point x, point y),
    // relative to the area.
    std::function<void(int, int, int, int)> dabProbe;
};

class FilterOilpictureWithData : public FilterOilpicture {
public:
    using FilterOilpicture::FilterOilpicture;
    const char* ClassName() const override { return "FilterOilpictureWithData"; }
};

// A record restored from disk: every field into its range.
void ClampOilRecord(std::int32_t* record);
// The engine filter of a record: null unless its id is the oil painting's.
FilterOilpictureWithData* MakeOilFilter(const std::int32_t* record);
