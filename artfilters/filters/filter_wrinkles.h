#pragma once
// Wrinkles: the picture as a sheet crumpled by subdividing two triangles
// again and again with pseudo-random displacement of every new midpoint
// (reseeded from the vertex itself, so a run repeats), each final triangle
// shaded by a fixed light, projected in perspective and filled with the
// picture mapped onto it.
#include <cstdint>
#include <functional>

#include "engine/filters/filter_buff.h"

// The stored record: id, strength (1..200), level (1..9), type (1..100),
// smooth (0, 1).
inline constexpr std::int32_t kWrinklesRecordId = 3176;
inline constexpr int kWrinklesRecordFields = 5;
inline constexpr std::int32_t kWrinklesDefaults[kWrinklesRecordFields] = {kWrinklesRecordId, 30, 6, 1, 0};
inline constexpr int kWrinklesStrengthMax = 200, kWrinklesLevelMax = 9, kWrinklesTypeMax = 100;

// A vertex: position (x right, y out of the sheet, z up) and the source
// pixel (u, v) it shows.
struct WrinklesVertex {
    float x, y, z, u, v;
};

// The depth of the subdivision over an area P x Q at a level.
int WrinklesDepth(int width, int height, int level);
// The brightness offset of a triangle under the fixed light.
int WrinklesBrightness(const WrinklesVertex& e, const WrinklesVertex& f, const WrinklesVertex& g);
// Screen position of a vertex on an area P x Q. The perspective divides by
// y + 1020, held to a small positive minimum so that a sheet pushed far
// towards the eye still gives finite coordinates.
void WrinklesProject(const WrinklesVertex& vertex, int width, int height, std::int32_t& sx, std::int32_t& sy);

class FilterWrinkles : public VQ::FilterBuffAll {
public:
    FilterWrinkles(int level, int strength, bool smooth, int seedOffset);
    const char* ClassName() const override { return "FilterWrinkles"; }
    // One pixel around the area for the smoothing's right and lower samples.
    void GetMargins(std::int32_t* top, std::int32_t* bottom, std::int32_t* left, std::int32_t* right,
                    std::int32_t* rowStep, std::int32_t* mergeKind) override;
    bool ProcessBand(VQ::Pinsel* engine, const VQ::TmpRect<int>* area, int stride, int width,
                     const VQ::TmpPoint<int>* position, std::uint16_t* mask, int channelCount, std::uint16_t** input,
                     std::uint16_t* inputAlpha, std::uint16_t** output, std::uint16_t* outputAlpha,
                     std::uint8_t* columnFlags) override;

    void Subdivide(const WrinklesVertex& e, const WrinklesVertex& f, const WrinklesVertex& g, int level);
    void DrawTriangle(const WrinklesVertex& e, const WrinklesVertex& f, const WrinklesVertex& g);
    // Screen points (x, y, u, v), filled with the picture plus the offset.
    void FillTriangle(const float (*points)[4], int offset);

    int level, strength;
    bool smooth;
    int seedOffset;  // T = type - 1
    float k;         // displacement scale
    // Seen by tests: every drawn triangle.
    std::function<void(const WrinklesVertex&, const WrinklesVertex&, const WrinklesVertex&)> triangleProbe;

private:
    void FillPixel(int i, int j, float u, float v, int offset);
    class PainterlyProgress* progress_ = nullptr;
    int depth_ = 0, granularity_ = 1;
    std::int64_t drawn_ = 0;
    int P_ = 0, Q_ = 0, stride_ = 0, channels_ = 0;
    std::uint16_t** input_ = nullptr;
    std::uint16_t* inputAlpha_ = nullptr;
    std::uint16_t** output_ = nullptr;
    std::uint16_t* outputAlpha_ = nullptr;
};

class FilterWrinklesWithData : public FilterWrinkles {
public:
    using FilterWrinkles::FilterWrinkles;
    const char* ClassName() const override { return "FilterWrinklesWithData"; }
};

// A record restored from disk: every field into its range.
void ClampWrinklesRecord(std::int32_t* record);
// The engine filter of a record: null unless its id is the wrinkles'.
FilterWrinklesWithData* MakeWrinklesFilter(const std::int32_t* record);
