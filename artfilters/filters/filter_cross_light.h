#pragma once
// Cross light: star glints on the bright points of the layer, in a plus,
// an X, six or eight directions or a random choice of these, coloured by
// the pixel, a given colour or a rainbow, screened onto the layer.
#include <cstdint>

#include "artfilters/filters/light_blend.h"
#include "engine/filters/filter_direct.h"

// The stored record (48 bytes): id, size 1..500 (0 centres only),
// variation 1..100, brightness 1..100, ray pattern 0..4, colour mode 0..4,
// threshold low and high 0..100, then colour 1 and colour 2 as four 16-bit
// values each (R, G, B, alpha), two to a field.
inline constexpr std::int32_t kCrossRecordId = 3253;
inline constexpr int kCrossRecordFields = 12;
enum CrossField { kClId, kClSize, kClVariation, kClBrightness, kClPattern, kClMode, kClLow, kClHigh, kClColor1,
                  kClColor2 = 10 };
extern const std::int32_t kCrossDefaults[kCrossRecordFields];
// Colour n (1 or 2) of a record, and storing one.
LightColor CrossRecordColor(const std::int32_t* record, int n);
void SetCrossRecordColor(std::int32_t* record, int n, std::uint16_t r, std::uint16_t g, std::uint16_t b,
                         std::uint16_t a);

class FilterCrossLight : public VQ::FilterCommonFunction {
public:
    const char* ClassName() const override { return "FilterCrossLight"; }
    const char* DisplayName() override;
    bool VetoDirect() override { return true; }
    std::uint32_t SupportedColorModes() override { return 4; }
    bool ProcessWhole(VQ::Pinsel* engine, const VQ::TmpRect<int>& area, const VQ::TmpRect<int>& area2) override;

    // The measure of 16-bit RGB: per cent of white, less for saturated colours.
    static int Measure(std::uint16_t r, std::uint16_t g, std::uint16_t b);
    // A channel mixed toward white by the brightness.
    static std::uint16_t Whiten(std::uint16_t k, int brightness);

    std::int32_t pattern = 0, brightness = 0, size = 30, low = 90, high = 100, mode = 0;
    std::uint32_t seed = 1;
    LightColor color{};

private:
    int MeasureAt(int x, int y);
    bool Qualifies(int x, int y);
    void Plot(int x, int y, float t);
    void StepColor(int i, int n);
    int RayLength(int x, int y);
    void Centre(int x, int y);
    void Plus(int x, int y, int length);
    void Cross(int x, int y, int length);
    void Six(int x, int y, int length);

    int w_ = 0, h_ = 0;
    VQ::TmpPoint<int> origin_;
    LightColor current_{};
    int rainbow_ = 0;
};

class FilterCrossLightWithData : public FilterCrossLight {
public:
    const char* ClassName() const override { return "FilterCrossLightWithData"; }
};

// A record restored from disk: pattern and colour mode to 0..4, size to
// 0..500, brightness and thresholds to 0..100.
void ClampCrossRecord(std::int32_t* record);
// The engine filter of a record: null unless its id is the cross light's.
FilterCrossLightWithData* MakeCrossLightFilter(const std::int32_t* record);
