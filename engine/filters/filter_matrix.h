#pragma once
// Convolution with one fixed kernel of 16-bit weights, the emboss filter
// that carries per-channel offsets, and the soft-focus box filter that only
// lightens.

#include <cstdint>
#include <vector>

#include "engine/filters/filter_buff.h"

namespace VQ {

class FilterMatrix : public FilterBuff {
public:
    FilterMatrix() = default;
    const char* ClassName() const override { return "FilterMatrix"; }

    // Replaces the kernel: extents around the pixel, rows x columns weights
    // row by row from the top left, normalisation 1 (by the weights used),
    // 2 (by divisor) or none.
    void SetKernel(std::int32_t top, std::int32_t bottom, std::int32_t left, std::int32_t right, std::int32_t mergeKind,
                   const std::int16_t* weights, std::int32_t normMode, std::int32_t divisor);
    bool HasKernel() const { return !weights.empty(); }

    void GetMargins(std::int32_t* top, std::int32_t* bottom, std::int32_t* left, std::int32_t* right,
                    std::int32_t* rowStep, std::int32_t* mergeKind) override;
    bool ProcessBand(Pinsel* engine, const TmpRect<int>* area, int stride, int width, const TmpPoint<int>* position,
                     std::uint16_t* mask, int channelCount, std::uint16_t** input, std::uint16_t* inputAlpha,
                     std::uint16_t** output, std::uint16_t* outputAlpha, std::uint8_t* columnFlags) override;

    // The normaliser's division, rounding down: by 0 or 1 nothing.
    static std::int64_t Normalise(std::int64_t value, std::int64_t n);
    // Clamp to 0..0xFFFF and copy bit 15 into bit 0.
    static std::uint16_t Finish(std::int64_t value);
    // Each output row is the kernel over the input rows around it.
    bool RowsIndependent() override { return true; }

    std::uint8_t withData = 0;
    std::vector<std::int32_t> offsets;
    std::int32_t alphaOffset = 0;
    std::int32_t divisor = 0;
    std::uint8_t invert = 0;
    std::int32_t top = 0, bottom = 0, left = 0, right = 0;
    std::int32_t mergeKind = 1;
    std::int32_t normMode = 1;
    std::int32_t columns = 0, rows = 0, size = 0;
    std::int64_t weightSum = 0;
    std::vector<std::int16_t> weights;
    std::vector<std::int16_t> paddedWeights;
    std::int32_t paddedColumns = 0;

protected:
    // True when runs of whole columns may be summed in 32 bits: no overflow
    // and Normalise's rounding.
    bool RunsWhole(std::int64_t n, bool negate) const;
    // The colours of output columns from to to (every tap of each selected
    // and not transparent) as a run.
    void ProcessRunWhole(int stride, int from, int to, std::int64_t n, bool negate, int channelCount,
                         std::uint16_t** input, std::uint16_t** output) const;
    // taken[x] := 1 for the output columns whose every tap is selected and
    // not transparent, and their colours written as runs.
    void ProcessWholeColumns(int stride, int width, std::int64_t n, bool negate, const std::uint16_t* mask,
                             int channelCount, std::uint16_t** input, const std::uint16_t* inputAlpha,
                             std::uint16_t** output, const std::uint8_t* columnFlags,
                             std::vector<std::uint8_t>& taken) const;
    // The offsets that apply to this run: the run record's explicit list,
    // else the filter's own when withData is set; null for none.
    const std::vector<std::int32_t>* ActiveOffsets() const;
    bool ActiveInvert() const;
};

class FilterEmbossWithData : public FilterMatrix {
public:
    const char* ClassName() const override { return "FilterEmbossWithData"; }
    // A few taps a pixel beside the band's serial copies: two threads take
    // off a tenth at most below a 1024-pixel square, for half again the
    // processor time.
    std::int64_t SplitFloor() const override { return std::int64_t{1} << 19; }
    void SetOffsets(const std::vector<std::int32_t>& list, std::int32_t alpha);
};

class FilterSoft : public FilterBuff {
public:
    const char* ClassName() const override { return "FilterSoft"; }
};

class FilterSoftWithData : public FilterSoft {
public:
    explicit FilterSoftWithData(std::int32_t r = 1) : radius(r) {}
    const char* ClassName() const override { return "FilterSoftWithData"; }
    const char* DisplayName() override;
    std::uint32_t SupportedColorModes() override { return 4; }
    bool RowsIndependent() override { return true; }
    void GetMargins(std::int32_t* top, std::int32_t* bottom, std::int32_t* left, std::int32_t* right,
                    std::int32_t* rowStep, std::int32_t* mergeKind) override;
    bool ProcessBand(Pinsel* engine, const TmpRect<int>* area, int stride, int width, const TmpPoint<int>* position,
                     std::uint16_t* mask, int channelCount, std::uint16_t** input, std::uint16_t* inputAlpha,
                     std::uint16_t** output, std::uint16_t* outputAlpha, std::uint8_t* columnFlags) override;

    std::int32_t radius = 1;
};

}  // namespace VQ
