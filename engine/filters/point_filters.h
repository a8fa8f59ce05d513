#pragma once
// The built-in per-pixel filters over 16-bit samples.

#include <cstdint>

#include "engine/filters/filter_dot.h"

namespace VQ {

// t + (t >> 15) with t = (a * b) >> 16: a product normalised to 0xFFFF.
inline std::uint16_t ScaleSample(std::uint32_t a, std::uint32_t b) {
    const std::uint32_t t = (a * b) >> 16;
    return static_cast<std::uint16_t>(t + (t >> 15));
}
// a / b on the 0..0xFFFF scale, saturated; 0xFFFF for b = 0.
inline std::uint16_t DivideSample16(std::uint32_t a, std::uint32_t b) {
    if (b == 0) return 0xFFFF;
    const std::uint64_t q = std::uint64_t{a} * 0xFFFF / b;
    return static_cast<std::uint16_t>(q > 0xFFFF ? 0xFFFF : q);
}
inline std::uint16_t ClampSample(std::int64_t v) {
    return static_cast<std::uint16_t>(v < 0 ? 0 : (v > 0xFFFF ? 0xFFFF : v));
}

class FilterNega : public FilterDot {
public:
    const char* ClassName() const override { return "FilterNega"; }
    const char* DisplayName() override;
    std::uint32_t SupportedColorModes() override { return 1u << ColorModeRGB; }
    int ProcessPixels(Pinsel*, int width, int height, int, TmpPoint<int>, int planeCount, std::uint16_t** planes,
                      std::uint16_t*, std::uint16_t*) override;
};

class FilterMono : public FilterDot {
public:
    const char* ClassName() const override { return "FilterMono"; }
    const char* DisplayName() override;
    std::uint32_t SupportedColorModes() override { return 1u << ColorModeRGB; }
    void WriteParameters(ARCBase& archive) override;
    void ReadParameters(ARCBase& archive);
    int ProcessPixels(Pinsel*, int width, int height, int, TmpPoint<int>, int planeCount, std::uint16_t** planes,
                      std::uint16_t*, std::uint16_t*) override;
    std::uint16_t red = 0xFFFF, green = 0xFFFF, blue = 0xFFFF, alpha = 0xFFFF;
};

class FilterDigit : public FilterDot {
public:
    const char* ClassName() const override { return "FilterDigit"; }
    const char* DisplayName() override;
    void WriteParameters(ARCBase& archive) override;
    void ReadParameters(ARCBase& archive);
    int ProcessPixels(Pinsel*, int width, int height, int, TmpPoint<int>, int planeCount, std::uint16_t** planes,
                      std::uint16_t*, std::uint16_t*) override;
    std::int32_t levels = 2;
};

// Brightness, contrast and both: per-sample kernels.
class FilterBright : public FilterDot {
public:
    const char* ClassName() const override { return "FilterBright"; }
    const char* DisplayName() override;
    void WriteParameters(ARCBase& archive) override;
    void ReadParameters(ARCBase& archive);
    int ProcessPixels(Pinsel*, int width, int height, int, TmpPoint<int>, int planeCount, std::uint16_t** planes,
                      std::uint16_t* alpha, std::uint16_t* coverage) override;
    std::int32_t amount = 0;
};

class FilterContrast : public FilterDot {
public:
    const char* ClassName() const override { return "FilterContrast"; }
    const char* DisplayName() override;
    void WriteParameters(ARCBase& archive) override;
    void ReadParameters(ARCBase& archive);
    int ProcessPixels(Pinsel*, int width, int height, int, TmpPoint<int>, int planeCount, std::uint16_t** planes,
                      std::uint16_t* alpha, std::uint16_t* coverage) override;
    std::int32_t amount = 0;
};

class FilterBrightContrast : public FilterDot {
public:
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
    const char* ClassName() const override { return "FilterWhiteToTrns"; }
    const char* DisplayName() override;
    bool NeedsTransparentLayer() override { return true; }
    void WriteParameters(ARCBase& archive) override;
    void ReadParameters(ARCBase& archive);
    int ProcessPixels(Pinsel*, int width, int height, int, TmpPoint<int>, int planeCount, std::uint16_t** planes,
                      std::uint16_t* alpha, std::uint16_t* coverage) override;
};

// Writes the record end a parameter list closes with.
void WriteFilterRecordEnd(ARCBase& archive);

}  // namespace VQ
