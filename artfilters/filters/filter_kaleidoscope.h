#pragma once
// Kaleidoscope: the work area seen as an ellipse about its centre, cut into
// 2^n sectors; every pixel takes the source at the same distance but at an
// angle folded into one wedge, mirrored in every second sector, with an
// optional reflection of the corners outside the inscribed diamond. A band
// filter of one row per band in two passes: the first copies the picture.
#include <cstdint>
#include <mutex>
#include <vector>

#include "artfilters/framework/filter_common_buff.h"

// The stored record (16 bytes): id, divisions n (1..10), angle (a float's
// bits, degrees), reflection (0 or 1).
inline constexpr std::int32_t kKaleidoRecordId = 3600;
inline constexpr int kKaleidoRecordFields = 4;
float KaleidoAngle(const std::int32_t* record);
void SetKaleidoAngle(std::int32_t* record, float angle);
void SetKaleidoDefaults(std::int32_t* record);
// A stored record: divisions into 1..10, reflection 0 or 1, an angle that
// is not a finite number (or is huge) becomes 0.
void ClampKaleidoRecord(std::int32_t* record);

class FilterKaleidoscope : public FilterCommonBuff {
public:
    using FilterCommonBuff::FilterCommonBuff;
    const char* ClassName() const override { return "FilterKaleidoscope"; }
    // Every pixel is sampled from a turned and mirrored point: a 128-pixel
    // square pays.
    std::int64_t SplitFloor() const override { return std::int64_t{1} << 13; }
};

class FilterKaleidoscopeWithData : public FilterKaleidoscope {
public:
    static constexpr int kMaxChannels = 32;

    FilterKaleidoscopeWithData();
    ~FilterKaleidoscopeWithData() override;
    const char* ClassName() const override { return "FilterKaleidoscopeWithData"; }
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

    // The rotation of a stored angle: truncated, negatives brought up by
    // 360 (twice at most), 360 or more becomes -360.
    static int RotationOf(float angle);
    // Sets the work size (W, H and the half sizes).
    void SetSize(int w, int h);
    // The source point of the pixel (x, y).
    void SourcePoint(int x, int y, float* px, float* py) const;

    int divisions = 4;
    int rotation = 45;
    int reflection = 0;
    float sector = 22.5f;
    int W = 0, H = 0;
    float A = 1, B = 1;

private:
    void Sample(float px, float py, std::uint16_t* out) const;
    static constexpr int kKaleidoChunkRows = 32;
    int channels_ = 0;
    std::vector<std::uint16_t> picture_;  // W x H pixels of alpha + channels
    // Rows made ahead: from chunkFirst_ on, alpha + channels per pixel.
    std::mutex chunkLock_;
    int chunkFirst_ = -kKaleidoChunkRows;
    std::vector<std::uint16_t> chunk_;
};

// The engine filter of a record: null unless its id is the kaleidoscope's.
FilterKaleidoscopeWithData* MakeKaleidoscopeFilter(const std::int32_t* record);
