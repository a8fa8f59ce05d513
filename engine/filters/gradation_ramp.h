#pragma once
// Gradation ramps: a one-pixel-high strip holding a two-colour transition
// repeated over bands whose widths follow a geometric rule, eased by a
// midpoint curve, mixed straight or through one of two hue models. The
// gradation layer samples such a strip.

#include <cstdint>

#include "engine/core/color_values.h"

namespace VQ {

class FBitmap;

// Base of the hue interpolators; made afresh for each band of a build.
class GradationBase {
public:
    virtual ~GradationBase() = default;
};

// Hue, luma and chroma: the hue turns between the two colours while luma and
// chroma mix straight.
class GradationHLS : public GradationBase {
public:
    class dataOfHLS {
    public:
        virtual ~dataOfHLS() = default;
        std::uint16_t hue = 0;  // hundredths of a degree, 0..35999
        std::uint16_t luma = 0;
        std::uint16_t chroma = 0;
    };

    void Set(const ChannelValues& start, const ChannelValues& end, bool longWay);
    ChannelValues ColorAt(float t) const;

    ChannelValues startColor;
    ChannelValues endColor;
    dataOfHLS startData;
    dataOfHLS endData;
    std::int32_t longWay = 0;
};

// Hue, saturation and value.
class GradationHSV : public GradationBase {
public:
    void Set(const ChannelValues& start, const ChannelValues& end, bool longWay);
    ChannelValues ColorAt(float t) const;

    ChannelValues startColor;
    ChannelValues endColor;
    ColorHSV startData;
    ColorHSV endData;
    std::int32_t longWay = 0;
};

namespace GradationRamp {

// Width rules of the sub-bands.
enum WidthKind : int {
    WidthShrinkingToEnd = 1,  // the last sub-band has the base width
    WidthGrowingFromStart = 2,
    WidthFromBothEnds = 3,
    WidthFromCentre = 4,
};

// Colour models.
enum Model : int {
    ModelHLSShort = 1,
    ModelHLSLong = 2,
    ModelHSVShort = 3,
    ModelHSVLong = 4,
};

// A strip is never wider than this; wider requests throw ErrNoMemory.
inline constexpr std::int64_t kMaxRampWidth = std::int64_t{1} << 20;

// The hue at weight t between hues a and b (hundredths of a degree) when
// either end may be grey; 0..36000 (36000 means 0 degrees).
int HueAt(int hueA, bool greyA, int hueB, bool greyB, bool longWay, float t);

// The easing weights of one sub-band of `width` entries (reverse: a
// backward half, running from 1 down).
void EaseWeights(float midpoint, float* weights, int width, bool reverse);

// Sub-band widths: fills widths[0..count-1] for count sub-bands and answers
// their total. Throws ErrNoMemory beyond kMaxRampWidth.
std::int64_t SubBandWidths(int* widths, int count, float ratio, int widthKind, int baseWidth);

// The colour at weight t of the model (straight mixing for other models and
// for colours of fewer than three channels).
ChannelValues ColorAt(const ChannelValues& fromColor, const ChannelValues& toColor, int model, float t);

// A new ramp layer of height 1 with 16-bit planes (the caller owns it), or
// null when the colours differ in channel count or have none.
FBitmap* Build(const ChannelValues& toColor, const ChannelValues& fromColor, bool mirror, float midpoint,
               float ratio, int bands, int widthKind, int model, int baseWidth);

}  // namespace GradationRamp

}  // namespace VQ
