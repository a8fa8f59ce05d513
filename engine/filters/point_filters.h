#pragma once
// The built-in per-pixel filters over 16-bit samples.

#include <cstdint>
#include <vector>

#include "engine/filters/filter_dot.h"

namespace VQ {

// Marks that close a filter's parameter record (the extended form carries
// an extension block before its end).
constexpr std::int32_t kFilterRecordEnd = 99999999;
constexpr std::int32_t kFilterRecordEndExtended = 99999998;

// t + (t >> 15) with t = (a * b) >> 16: a product normalised to 0xFFFF.
inline std::uint16_t ScaleSample(std::uint32_t a, std::uint32_t b) {
    const std::uint32_t t = (a * b) >> 16;
    return static_cast<std::uint16_t>(t + (t >> 15));
}
// a / b on the 0..0xFFFF scale: 0xFFFF when b <= a; exact below 0x8000,
// through the reciprocal table above.
inline std::uint16_t DivideSample16(std::uint32_t a, std::uint32_t b) {
    if (b <= a) return 0xFFFF;
    if (b < 0x8000) return static_cast<std::uint16_t>(a * 0xFFFFu / b);
    const std::uint32_t reciprocal = (0xFFFF0000u / b) & 0xFFFFu;
    return static_cast<std::uint16_t>(a + ((a * reciprocal) >> 16));
}
inline std::uint16_t ClampSample(std::int64_t v) {
    return static_cast<std::uint16_t>(v < 0 ? 0 : (v > 0xFFFF ? 0xFFFF : v));
}

// Per-pixel kernels of RGB layers that keep no state between blocks.
class FilterDotRgb : public FilterDot {
public:
    bool BlocksIndependent() override { return true; }
    std::uint32_t SupportedColorModes() override { return 1u << ColorModeRGB; }
};

class FilterNega : public FilterDotRgb {
public:
    bool UsesAlphaAndCoverage() override { return false; }
    bool ReadsPlanesApart() override;
    const char* ClassName() const override { return "FilterNega"; }
    const char* DisplayName() override;
    int ProcessPixels(Pinsel*, int width, int height, int, TmpPoint<int>, int planeCount, std::uint16_t** planes,
                      std::uint16_t*, std::uint16_t*) override;
    int ProcessPixelsFrom(Pinsel*, int width, int height, int, TmpPoint<int>, int planeCount,
                          const std::uint16_t* const* sources, std::uint16_t** planes, std::uint16_t*,
                          std::uint16_t*) override;
};

class FilterMono : public FilterDotRgb {
public:
    bool UsesAlphaAndCoverage() override { return false; }
    bool ReadsPlanesApart() override;
    int ProcessPixelsFrom(Pinsel*, int width, int height, int, TmpPoint<int>, int planeCount,
                          const std::uint16_t* const* sources, std::uint16_t** planes, std::uint16_t*,
                          std::uint16_t*) override;
    const char* ClassName() const override { return "FilterMono"; }
    const char* DisplayName() override;
    void WriteParameters(ARCBase& archive) override;
    void ReadParameters(ARCBase& archive);
    int ProcessPixels(Pinsel*, int width, int height, int, TmpPoint<int>, int planeCount, std::uint16_t** planes,
                      std::uint16_t*, std::uint16_t*) override;
    std::uint16_t red = 0xFFFF, green = 0xFFFF, blue = 0xFFFF, alpha = 0xFFFF;
};

class FilterDigit : public FilterDot {
public:
    bool BlocksIndependent() override { return true; }
    bool UsesAlphaAndCoverage() override { return false; }
    const char* ClassName() const override { return "FilterDigit"; }
    const char* DisplayName() override;
    void WriteParameters(ARCBase& archive) override;
    void ReadParameters(ARCBase& archive);
    int ProcessPixels(Pinsel*, int width, int height, int, TmpPoint<int>, int planeCount, std::uint16_t** planes,
                      std::uint16_t*, std::uint16_t*) override;
    std::int32_t levels = 2;
};

// Per-sample kernels of one signed amount, their record that amount and its
// end.
class FilterDotAmount : public FilterDot {
public:
    bool BlocksIndependent() override { return true; }
    void WriteParameters(ARCBase& archive) override;
    void ReadParameters(ARCBase& archive);
    std::int32_t amount = 0;
};

// Brightness, contrast and both: per-sample kernels.
class FilterBright : public FilterDotAmount {
public:
    const char* ClassName() const override { return "FilterBright"; }
    const char* DisplayName() override;
    int ProcessPixels(Pinsel*, int width, int height, int, TmpPoint<int>, int planeCount, std::uint16_t** planes,
                      std::uint16_t* alpha, std::uint16_t* coverage) override;
};

class FilterContrast : public FilterDotAmount {
public:
    const char* ClassName() const override { return "FilterContrast"; }
    const char* DisplayName() override;
    int ProcessPixels(Pinsel*, int width, int height, int, TmpPoint<int>, int planeCount, std::uint16_t** planes,
                      std::uint16_t* alpha, std::uint16_t* coverage) override;
};

class FilterBrightContrast : public FilterDot {
public:
    bool BlocksIndependent() override { return true; }
    const char* ClassName() const override { return "FilterBrightContrast"; }
    const char* DisplayName() override;
    void WriteParameters(ARCBase& archive) override;
    void ReadParameters(ARCBase& archive);
    int ProcessPixels(Pinsel*, int width, int height, int, TmpPoint<int>, int planeCount, std::uint16_t** planes,
                      std::uint16_t* alpha, std::uint16_t* coverage) override;
    std::int32_t brightness = 0;
    std::int32_t contrast = 0;
};

class FilterWhiteToTrns : public FilterDot {
public:
    bool BlocksIndependent() override { return true; }
    const char* ClassName() const override { return "FilterWhiteToTrns"; }
    const char* DisplayName() override;
    bool NeedsTransparentLayer() override { return true; }
    void WriteParameters(ARCBase& archive) override;
    void ReadParameters(ARCBase& archive);
    int ProcessPixels(Pinsel*, int width, int height, int, TmpPoint<int>, int planeCount, std::uint16_t** planes,
                      std::uint16_t* alpha, std::uint16_t* coverage) override;
};

// Colour balance by tone, vividness and lightness: per-pair, RGB.
class FilterColorBrance : public FilterDotRgb {
public:
    const char* ClassName() const override { return "FilterColorBrance"; }
    const char* DisplayName() override;
    void WriteParameters(ARCBase& archive) override;
    void ReadParameters(ARCBase& archive);
    int ProcessPixels(Pinsel*, int width, int height, int, TmpPoint<int>, int planeCount, std::uint16_t** planes,
                      std::uint16_t* alpha, std::uint16_t* coverage) override;
    std::int32_t tone = 0;
    std::int32_t vividness = 0;
    std::int32_t lightness = 0;
};

// Colour balance by tonal range, one amount per channel: per-pair, RGB.
class FilterColorBrance3 : public FilterDotRgb {
public:
    // Most amounts a record may hold: far more than any colour has channels.
    static constexpr std::int32_t kMaxAmounts = 4096;
    const char* ClassName() const override { return "FilterColorBrance3"; }
    const char* DisplayName() override;
    void WriteParameters(ARCBase& archive) override;
    void ReadParameters(ARCBase& archive);
    int ProcessPixels(Pinsel*, int width, int height, int, TmpPoint<int>, int planeCount, std::uint16_t** planes,
                      std::uint16_t* alpha, std::uint16_t* coverage) override;
    std::int32_t range = 0;
    std::int32_t growStep = 16;
    std::vector<std::int32_t> amounts;
};

// Hue, lightness and saturation: per-pair, RGB; hues in 1/100 degree.
class FilterHLS : public FilterDotRgb {
public:
    const char* ClassName() const override { return "FilterHLS"; }
    const char* DisplayName() override;
    void WriteParameters(ARCBase& archive) override;
    void ReadParameters(ARCBase& archive);
    int ProcessPixels(Pinsel*, int width, int height, int, TmpPoint<int>, int planeCount, std::uint16_t** planes,
                      std::uint16_t* alpha, std::uint16_t* coverage) override;
    std::int32_t hue = 0;
    std::int32_t lightness = 0;
    std::int32_t saturation = 0;
    std::int32_t method = 0;
};

// The hue of a colour in 1/100 degree: 0 for grey, pure red 36000.
std::int32_t RgbToHue(std::uint16_t r, std::uint16_t g, std::uint16_t b);

// Writes the record end a parameter list closes with.
void WriteFilterRecordEnd(ARCBase& archive);

}  // namespace VQ
