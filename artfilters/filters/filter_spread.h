#pragma once
// Picture tiling: the picture reduced to a tile of a percentage of its size
// and repeated without gaps over the work area, in a grid centred on the
// area and turned to any direction; tiles are sampled bilinearly and wrap
// at their edges. A band filter of one row per band in two passes: the
// first copies the picture, the second lays the tiles.
#include <cstdint>
#include <mutex>
#include <vector>

#include "artfilters/framework/filter_common_buff.h"

// The stored record: id, ratio (1..100), direction (degrees, -90..269).
inline constexpr std::int32_t kSpreadRecordId = 3560;
inline constexpr int kSpreadRecordFields = 3;
inline constexpr std::int32_t kSpreadDefaults[kSpreadRecordFields] = {kSpreadRecordId, 75, 0};
// A stored record: the ratio into 1..100, the direction into -90..269 by
// whole turns (the same grid).
void ClampSpreadRecord(std::int32_t* record);

class FilterSpread : public FilterCommonBuff {
public:
    using FilterCommonBuff::FilterCommonBuff;
    const char* ClassName() const override { return "FilterSpread"; }
};

class FilterSpreadWithData : public FilterSpread {
public:
    static constexpr int kMaxChannels = 32;

    FilterSpreadWithData();
    ~FilterSpreadWithData() override;
    const char* ClassName() const override { return "FilterSpreadWithData"; }
    int PassCount() override { return 2; }
    // The whole work rectangle, transparent parts included: its size sets the
    // grid (or the ellipse).
    bool SkipsTransparent() override { return false; }
    void GetMargins(std::int32_t* top, std::int32_t* bottom, std::int32_t* left, std::int32_t* right,
                    std::int32_t* rowStep, std::int32_t* mergeKind) override;
    bool ProcessBand(VQ::Pinsel* engine, const VQ::TmpRect<int>* area, int stride, int width,
                     const VQ::TmpPoint<int>* position, std::uint16_t* mask, int channelCount,
                     std::uint16_t** input, std::uint16_t* inputAlpha, std::uint16_t** output,
                     std::uint16_t* outputAlpha, std::uint8_t* columnFlags) override;

    // The working angle of a direction: (360 - direction mod 360) mod 360.
    static int WorkingAngle(int direction);

    int ratio = 1;
    int direction = 5;

    // Set up by the first rows of the passes (readable by tests).
    int W = 0, H = 0, m = 0, n = 0;
    int tileWidth = 0, tileHeight = 0;
    float scale = 1.0f;
    // 0 the picture itself at scale 1, 1 the picture at a step, 2 a tile of
    // single samples, 3 a tile of averages of four.
    int tileKind = 0;
    // The reduced tile (m x n pixels of alpha + channels), when one is made.
    const std::vector<std::uint16_t>& Tile() const { return tile_; }

private:
    // The tile's sample at (px, py): alpha and channels into out.
    void SampleTile(const std::uint16_t* tile, int tw, int th, double px, double py, std::uint16_t* out) const;
    void MakeTile();
    // The first pass: row of the area a kept in the picture (the first row
    // sizes it).
    void KeepRow(const VQ::TmpRect<int>& a, int row, int width, int channelCount, std::uint16_t** input,
                 std::uint16_t* inputAlpha);
    // The second pass's start: the tile, its size and the steps along a row.
    void StartLaying(double cosPhi, double sinPhi);
    // Row r of the result, width pixels of alpha + channels into out.
    void MakeRow(int r, int width, double cosPhi, double sinPhi, std::uint16_t* out) const;

    int channels_ = 0;
    std::vector<std::uint16_t> picture_;  // W x H pixels of alpha + channels
    std::vector<std::uint16_t> tile_;     // m x n pixels, when reduced
    double stepX_ = 1, stepY_ = 0;
    // Rows made ahead: from chunkFirst_ on, alpha + channels per pixel.
    static constexpr int kSpreadChunkRows = 32;
    std::mutex chunkLock_;
    int chunkFirst_ = 0, chunkWidth_ = 0;
    std::vector<std::uint16_t> chunk_;
};

// The engine filter of a record: null unless its id is the tiling's.
FilterSpreadWithData* MakeSpreadFilter(const std::int32_t* record);
