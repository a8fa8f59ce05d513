#pragma once
// Stained glass: one random seed in every cell of a square grid; every
// pixel takes the pane colour of its nearest seed, optionally shaded around
// the seed, with dark anti-aliased lead lines along the pane borders (or,
// with an edge ratio of 0, a soft blend of the two panes). A band filter of
// one cell row per band, on RGB layers.
#include <array>
#include <cstdint>
#include <vector>

#include "artfilters/framework/filter_common_buff.h"

// The stored record: id, size (4..300), edge ratio (0..100), fluctuation.
inline constexpr std::int32_t kStainedRecordId = 3470;
inline constexpr int kStainedRecordFields = 4;
inline constexpr std::int32_t kStainedDefaults[kStainedRecordFields] = {kStainedRecordId, 40, 20, 0};
void ClampStainedRecord(std::int32_t* record);

class FilterStainedGlass : public FilterCommonBuff {
public:
    // The clock that seeds each run: seconds. Tests fix it.
    using Clock = std::uint32_t (*)();
    static Clock clock;

    FilterStainedGlass();
    const char* ClassName() const override { return "FilterStainedGlass"; }
    std::uint32_t SupportedColorModes() override { return 4; }
    bool SkipsTransparent() override { return false; }
    void GetMargins(std::int32_t* top, std::int32_t* bottom, std::int32_t* left, std::int32_t* right,
                    std::int32_t* rowStep, std::int32_t* mergeKind) override;
    bool ProcessBand(VQ::Pinsel* engine, const VQ::TmpRect<int>* area, int stride, int width,
                     const VQ::TmpPoint<int>* position, std::uint16_t* mask, int channelCount,
                     std::uint16_t** input, std::uint16_t* inputAlpha, std::uint16_t** output,
                     std::uint16_t* outputAlpha, std::uint8_t* columnFlags) override;

    void Configure(int size, int edgeRatio, int fluctuation);
    // The seeds of a W x H area from the thread's generator.
    void LaySeeds(int w, int h);
    // The nearest and second-nearest seeds of a pixel (indices).
    void Nearest(int x, int y, int* best, int* second) const;
    // 1 inside a pane, less near its border with another, -1 on a solid line.
    float EdgeFactor(int x, int y, int best, int second) const;

    int size = 30;
    int edgeRatio = 25;
    bool fluctuation = true;
    float w = 0.6f;
    struct Seed {
        int x, y;
    };
    std::vector<Seed> seeds;
    int W = 0, H = 0, cellsAcross = 0, cellsDown = 0;
    float far = 0;

private:
    std::array<std::uint16_t, 3> PaneColour(int seed, int x, int y);
    // Pane colours of the seeds, read once each from the band that holds them.
    std::vector<std::array<std::uint16_t, 3>> panes_;
    std::vector<std::uint8_t> paneKnown_;
    std::uint16_t* const* input_ = nullptr;
    int stride_ = 0;
    int bandTop_ = 0;
};

class FilterStainedGlassWithData : public FilterStainedGlass {
public:
    const char* ClassName() const override { return "FilterStainedGlassWithData"; }
};

// The engine filter of a record: null unless its id is the stained glass's.
FilterStainedGlassWithData* MakeStainedGlassFilter(const std::int32_t* record);
