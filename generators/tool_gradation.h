#pragma once
// The colour of any pixel of a rectangle filled with one of eleven gradation
// rules: bilinear corners in RGB, HSV and luma/chroma/hue (kinds 0-4), random
// corner colours (5), four two-colour sweeps around the centre (6-9) and a
// multi-colour linear ramp at an angle (10).
//
// A side of 1 pixel would make the rules divide by width - 1 or height - 1
// (and by the half-diagonal measure of kinds 6-9): each such denominator is
// taken as 1, so the single row or column reads as the rectangle's first.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/core/array.h"

namespace VQ {

class ARCBase;
struct GradDefinition;

struct GradStop {
    std::uint16_t red = 0;
    std::uint16_t green = 0;
    std::uint16_t blue = 0;
    std::int32_t position = 0;  // thousandths of the gradient length (kind 10)
    std::uint16_t reserved = 0;  // carried, stored and compared; never drawn

    // The stored form: position, reserved, red, green, blue (12 bytes).
    void Read(ARCBase& archive);
    void Write(ARCBase& archive) const;
    bool operator==(const GradStop&) const = default;
};

class GradStopArray : public Array<GradStop> {
public:
    using Array<GradStop>::Array;
    // The same count and every stop the same in all five fields.
    bool Equals(const GradStopArray& other) const;
};

struct GradColor16 {
    std::uint16_t red = 0;
    std::uint16_t green = 0;
    std::uint16_t blue = 0;
    bool operator==(const GradColor16&) const = default;
};

class ToolGradation {
public:
    enum Kind : std::int32_t {
        KindRGB = 0,
        KindHSVShort = 1,
        KindHSVLong = 2,
        KindLCHShort = 3,
        KindLCHLong = 4,
        KindNoise = 5,
        KindSpiral = 6,
        KindReverseSpiral = 7,
        KindCircle = 8,
        KindSineCurve = 9,
        KindMultiColor = 10,
    };

    ToolGradation() : stops(0, 16) {}
    virtual ~ToolGradation();

    // Copies the stops (the storage is reused when the counts match).
    void Set(const GradStopArray& newStops, int newKind, int newParam1, int newParam2, int newWidth,
             int newHeight);
    void SetSize(int newWidth, int newHeight) {
        width = newWidth;
        height = newHeight;
    }
    // Column x, row y (0 <= x < width, 0 <= y < height). Kind 5 draws one
    // number of the calling thread's runtime generator per call.
    GradColor16 ColorAt(int x, int y);

    // The definition along a 256 x 1 strip (both parameters 0), the high
    // byte of each channel: red ramp, green ramp, blue ramp. Answers the
    // definition's angle, which the ramps do not apply.
    static std::int32_t MakeRamp(const GradDefinition& definition, std::uint8_t ramp[768]);
    // The definition over w x h as 8-bit blue, green, red rows, top row
    // first, each padded to four bytes; nothing for a side under 1.
    static std::vector<std::uint8_t> RenderBGR(const GradDefinition& definition, int w, int h);
    // Every pixel of the width x height rectangle as 0xFFRRGGBB (the high
    // byte of each channel), rows strideBytes apart from the top: ColorAt's
    // colours, kind 10 worked four pixels at a time with its per-size values
    // made once.
    void RenderXRGB(std::uint32_t* pixels, std::ptrdiff_t strideBytes);

    std::int32_t kind = 0;
    GradStopArray stops;
    std::int32_t param1 = 0;  // two-colour kinds: turn angle; kind 10: direction in degrees
    std::int32_t param2 = 0;  // two-colour kinds: length
    std::int32_t width = 0;
    std::int32_t height = 0;
    float w1 = 0.0f;  // width - 1 and height - 1 as the last ColorAt saw them
    float h1 = 0.0f;

private:
    // The corner conversions of kinds 1-4, made again only when a corner's
    // colour changed (the stops are public and may be edited in place).
    struct CornerCache {
        bool valid = false;
        std::uint16_t rgb[4][3] = {};
        float hue[4] = {}, saturation[4] = {}, value[4] = {};  // HSV
        int lchHue[4] = {}, luma[4] = {}, chroma[4] = {};     // luma/chroma/hue
    };
    const CornerCache& Corners() const;

    mutable CornerCache corners_;

    GradColor16 CornersRGB(int x, int y) const;
    GradColor16 CornersHSV(int x, int y) const;
    GradColor16 CornersLCH(int x, int y) const;
    GradColor16 TwoColorSweep(int x, int y) const;
    GradColor16 MultiColorLinear(int x, int y) const;

    // Kind 10's values that depend on the size and angle only, and a pixel's
    // place along the ramp from them.
    struct LinearRamp {
        bool alongRows = true;
        bool reversed = false;
        float rs = 0.0f, t = 0.0f, c0 = 0.0f, length = 0.0f;
        float Position(float fx, float fy) const;
    };
    LinearRamp MultiColorRamp() const;
    void RenderMultiColorXRGB(std::uint32_t* pixels, std::ptrdiff_t strideBytes) const;
    float DenomW() const { return w1 == 0.0f ? 1.0f : w1; }
    float DenomH() const { return h1 == 0.0f ? 1.0f : h1; }
};

// The hue (degrees) wrapped into 0 to under 360.
float WrapHueDegrees(float hue);

// The HSV colour (hue in degrees, saturation and value 0..100) as 16-bit RGB,
// each channel rounded; the arithmetic of the colour dialogs.
GradColor16 HsvToRgb16(float hue, float saturation, float value);

}  // namespace VQ
