// Kernels of the built-in per-pixel filters. Stored amounts may be any
// int32, so products run in 64 bits before they are clamped.

#include "engine/filters/point_filters.h"

#include <algorithm>

#include "engine/filters/filter_texts.h"

namespace VQ {

namespace {

constexpr std::int32_t kEndMark = 99999999;
constexpr std::int32_t kEndMarkExtended = 99999998;

// Applies f to every sample of every plane.
template <class F>
void EachSample(int n, int planeCount, std::uint16_t** planes, F f) {
    for (int c = 0; c < planeCount; ++c)
        for (int i = 0; i < n; ++i) planes[c][i] = f(planes[c][i]);
}

// Applies f where both the selection and the alpha sample are not 0.
template <class F>
void EachCoveredSample(int n, int planeCount, std::uint16_t** planes, const std::uint16_t* alpha,
                       const std::uint16_t* coverage, F f) {
    for (int i = 0; i < n; ++i) {
        if (coverage[i] == 0 || alpha[i] == 0) continue;
        for (int c = 0; c < planeCount; ++c) planes[c][i] = f(planes[c][i]);
    }
}

std::int64_t BrightOffset(std::int32_t amount, int planeCount) {
    const std::int64_t d = std::int64_t{amount} * 0xFFFF / 256;
    return planeCount == 4 ? -d : d;
}

void ReadInt32(ARCBase& archive, std::int32_t& value) { archive.ReadInt(value); }

}  // namespace

void WriteFilterRecordEnd(ARCBase& archive) {
    if (archive.Version() == 1) {
        archive.WriteInt(kEndMarkExtended);
        archive.WriteInt(0);
    } else {
        archive.WriteInt(kEndMark);
    }
}

const char* FilterNega::DisplayName() { return Texts::FilterNameNega; }

int FilterNega::ProcessPixels(Pinsel*, int width, int height, int, TmpPoint<int>, int planeCount,
                              std::uint16_t** planes, std::uint16_t*, std::uint16_t*) {
    EachSample(width * height, planeCount, planes, [](std::uint16_t v) { return std::uint16_t(0xFFFF - v); });
    return kMergeColour;
}

const char* FilterMono::DisplayName() { return Texts::FilterNameMono; }

void FilterMono::WriteParameters(ARCBase& archive) {
    archive.WriteShort(static_cast<std::int16_t>(red));
    archive.WriteShort(static_cast<std::int16_t>(green));
    archive.WriteShort(static_cast<std::int16_t>(blue));
    archive.WriteShort(static_cast<std::int16_t>(alpha));
    WriteFilterRecordEnd(archive);
}

void FilterMono::ReadParameters(ARCBase& archive) {
    std::int16_t v[4];
    for (auto& x : v) archive.ReadShort(x);
    red = static_cast<std::uint16_t>(v[0]);
    green = static_cast<std::uint16_t>(v[1]);
    blue = static_cast<std::uint16_t>(v[2]);
    alpha = static_cast<std::uint16_t>(v[3]);
    archive.ReadRecordEnd();
}

int FilterMono::ProcessPixels(Pinsel*, int width, int height, int, TmpPoint<int>, int planeCount,
                              std::uint16_t** planes, std::uint16_t*, std::uint16_t*) {
    if (planeCount != 3) return kMergeNone;
    const bool grey = red == green && green == blue;
    for (int i = 0; i < width * height; ++i) {
        const std::uint32_t r = planes[0][i], g = planes[1][i], b = planes[2][i];
        if (grey && r == g && g == b) continue;
        const std::uint32_t f = (29 * b + 151 * g + 76 * r) >> 8;
        planes[0][i] = ScaleSample(red, f);
        planes[1][i] = ScaleSample(green, f);
        planes[2][i] = ScaleSample(blue, f);
    }
    return kMergeColour;
}

const char* FilterDigit::DisplayName() {
    if (levels == 2) return Texts::FilterNameDigit2;
    if (levels == 4) return Texts::FilterNameDigit4;
    return nullptr;
}

void FilterDigit::WriteParameters(ARCBase& archive) {
    archive.WriteInt(levels);
    WriteFilterRecordEnd(archive);
}

void FilterDigit::ReadParameters(ARCBase& archive) {
    ReadInt32(archive, levels);
    archive.ReadRecordEnd();
}

int FilterDigit::ProcessPixels(Pinsel*, int width, int height, int, TmpPoint<int>, int planeCount,
                               std::uint16_t** planes, std::uint16_t*, std::uint16_t*) {
    if (levels == 2) {
        EachSample(width * height, planeCount, planes,
                   [](std::uint16_t v) { return std::uint16_t(v < 0x8000 ? 0 : 0xFFFF); });
    } else if (levels == 4) {
        EachSample(width * height, planeCount, planes, [](std::uint16_t v) {
            static constexpr std::uint16_t kSteps[4] = {0, 0x5555, 0xAAAA, 0xFFFF};
            return kSteps[v >> 14];
        });
    }
    return kMergeColour;
}

const char* FilterBright::DisplayName() { return Texts::FilterNameBright; }

void FilterBright::WriteParameters(ARCBase& archive) {
    archive.WriteInt(amount);
    WriteFilterRecordEnd(archive);
}

void FilterBright::ReadParameters(ARCBase& archive) {
    ReadInt32(archive, amount);
    archive.ReadRecordEnd();
}

int FilterBright::ProcessPixels(Pinsel*, int width, int height, int, TmpPoint<int>, int planeCount,
                                std::uint16_t** planes, std::uint16_t* alpha, std::uint16_t* coverage) {
    const std::int64_t d = BrightOffset(amount, planeCount);
    EachCoveredSample(width * height, planeCount, planes, alpha, coverage,
                      [d](std::uint16_t v) { return ClampSample(std::int64_t{v} + d); });
    return kMergeColour;
}

const char* FilterContrast::DisplayName() { return Texts::FilterNameContrast; }

void FilterContrast::WriteParameters(ARCBase& archive) {
    archive.WriteInt(amount);
    WriteFilterRecordEnd(archive);
}

void FilterContrast::ReadParameters(ARCBase& archive) {
    ReadInt32(archive, amount);
    archive.ReadRecordEnd();
}

int FilterContrast::ProcessPixels(Pinsel*, int width, int height, int, TmpPoint<int>, int planeCount,
                                  std::uint16_t** planes, std::uint16_t* alpha, std::uint16_t* coverage) {
    const std::int64_t k = std::int64_t{amount} + 256;
    EachCoveredSample(width * height, planeCount, planes, alpha, coverage, [k](std::uint16_t v) {
        const std::int64_t b = k * (std::int64_t{v} - 0x8000) / 256;
        if (b >= 0x7FFF) return std::uint16_t{0xFFFF};
        if (b <= -0x8000) return std::uint16_t{0};
        return static_cast<std::uint16_t>(b + 0x8000);
    });
    return kMergeColour;
}

const char* FilterBrightContrast::DisplayName() { return Texts::FilterNameBrightContrast; }

void FilterBrightContrast::WriteParameters(ARCBase& archive) {
    archive.WriteInt(brightness);
    archive.WriteInt(contrast);
    WriteFilterRecordEnd(archive);
}

void FilterBrightContrast::ReadParameters(ARCBase& archive) {
    ReadInt32(archive, brightness);
    ReadInt32(archive, contrast);
    archive.ReadRecordEnd();
}

int FilterBrightContrast::ProcessPixels(Pinsel*, int width, int height, int, TmpPoint<int>, int planeCount,
                                        std::uint16_t** planes, std::uint16_t* alpha, std::uint16_t* coverage) {
    const std::int64_t d = BrightOffset(brightness, planeCount);
    const std::int64_t k = std::int64_t{contrast} + 256;
    EachCoveredSample(width * height, planeCount, planes, alpha, coverage, [d, k](std::uint16_t v) {
        return ClampSample(k * (std::int64_t{v} - 0x8000) / 256 + d + 0x8000);
    });
    return kMergeColour;
}

const char* FilterWhiteToTrns::DisplayName() { return Texts::FilterNameWhiteToTrns; }

void FilterWhiteToTrns::WriteParameters(ARCBase& archive) { WriteFilterRecordEnd(archive); }

void FilterWhiteToTrns::ReadParameters(ARCBase& archive) { archive.ReadRecordEnd(); }

int FilterWhiteToTrns::ProcessPixels(Pinsel*, int width, int height, int, TmpPoint<int>, int planeCount,
                                     std::uint16_t** planes, std::uint16_t* alpha, std::uint16_t*) {
    const int n = width * height;
    for (int i = 0; i < n; ++i) {
        if (planeCount == 3) {
            const std::uint16_t w = std::min({planes[0][i], planes[1][i], planes[2][i]});
            const std::uint32_t e = 0xFFFFu - w;
            alpha[i] = ScaleSample(alpha[i], e);
            for (int c = 0; c < 3; ++c) {
                const std::uint16_t x = planes[c][i];
                planes[c][i] = x == w ? 0 : static_cast<std::uint16_t>(0xFFFF - DivideSample16(0xFFFFu - x, e));
            }
        } else if (planeCount == 1) {
            alpha[i] = ScaleSample(alpha[i], 0xFFFFu - planes[0][i]);
        } else {
            std::uint16_t m = 0;
            for (int c = 0; c < planeCount; ++c) m = std::max(m, planes[c][i]);
            alpha[i] = ScaleSample(alpha[i], m);
            for (int c = 0; c < planeCount; ++c)
                planes[c][i] = static_cast<std::uint16_t>(planes[c][i] + 0xFFFFu - m);
        }
    }
    return kMergeAlphaAndColour;
}

}  // namespace VQ
