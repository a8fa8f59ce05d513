#pragma once
// Two-tone: the target layer reduced to black and white by a threshold on
// the luminance, by error diffusion, or by one of six ordered 4 x 4
// patterns. A band filter of 32 rows per band; the error diffusion uses the
// one-line greyscale-to-1-bit dither below, which can also scale a line.
#include <array>
#include <cstdint>
#include <vector>

#include "artfilters/framework/filter_common_buff.h"

// The stored record: id, threshold (8-bit scale, 1..254), type (0..7).
inline constexpr std::int32_t kNichiRecordId = 3570;
inline constexpr int kNichiRecordFields = 3;
inline constexpr int kNichiTypeCount = 8;
// The record's defaults.
inline constexpr std::int32_t kNichiDefaults[kNichiRecordFields] = {kNichiRecordId, 128, 0};
// Brings a record restored from disk into the dialog's ranges (a type
// outside 0..7 becomes 0). The id is left as it is.
void ClampNichiRecord(std::int32_t* record);

// The ordered patterns of types 2..7 (4 x 4 thresholds 1..16, row = y) and
// the level of an 8-bit luminance (16 - l / 16; 0 for 255).
extern const std::uint16_t kNichiPatterns[6][4][4];
std::uint16_t NichiLevel(int luminance);

// Greyscale to 1 bit, one line at a time, with error diffusion from right
// to left; the state belongs to the object (one dither per object).
class LineDither {
public:
    LineDither() = default;
    LineDither(const LineDither&) = delete;
    LineDither& operator=(const LineDither&) = delete;
    ~LineDither() { DitherEnd(); }

    // 0 (and nothing changed) unless both widths are at least 1; else 1.
    int DitherBegin(int destinationWidth, int sourceWidth);
    // bits: (destination width + 7) / 8 bytes, most significant bit first;
    // source: source-width 8-bit samples.
    void DitherLine(std::uint8_t* bits, const std::uint8_t* source);
    void DitherEnd();
    bool Active() const { return destination_ > 0; }
    int DestinationWidth() const { return destination_; }

private:
    int destination_ = 0;
    int source_ = 0;
    std::uint32_t step_ = 0;  // 16-bit fixed point
    int mode_ = 0;            // 5 scaling, 6 same width
    int threshold_ = 128;
    int limit_ = 255;
    std::array<std::uint16_t, 256> tone_{};
    std::vector<std::int16_t> rows_;  // previous row, then current row
};

class FilterNichi : public FilterCommonBuff {
public:
    using FilterCommonBuff::FilterCommonBuff;
    const char* ClassName() const override { return "FilterNichi"; }
};

class FilterNichiWithData : public FilterNichi {
public:
    static constexpr int kBandRows = 32;

    FilterNichiWithData();
    ~FilterNichiWithData() override;
    const char* ClassName() const override { return "FilterNichiWithData"; }
    std::uint32_t SupportedColorModes() override { return 4; }
    // Only the error diffusion carries its state from row to row.
    bool RowsIndependent() override { return type != 1; }
    // A row is a compare or a pattern lookup per pixel, light beside the
    // band's loads, copies and undo coding: on more threads the band
    // finishes no sooner, and later where it passes between the cores.
    bool BandWorthSplitting() override { return false; }
    // Every kind reads and writes the colour channels alone: the band lays
    // no alphas, and masks and alphas of one value stay values.
    bool UsesChannelsOnly() override { return true; }
    void GetMargins(std::int32_t* top, std::int32_t* bottom, std::int32_t* left, std::int32_t* right,
                    std::int32_t* rowStep, std::int32_t* mergeKind) override;
    // Thirty-two rows from the row pointers on.
    bool ProcessBand(VQ::Pinsel* engine, const VQ::TmpRect<int>* area, int stride, int width,
                     const VQ::TmpPoint<int>* position, std::uint16_t* mask, int channelCount,
                     std::uint16_t** input, std::uint16_t* inputAlpha, std::uint16_t** output,
                     std::uint16_t* outputAlpha, std::uint8_t* columnFlags) override;

    int type = 6;
    int threshold = 32896;  // 16-bit
    int bandRows = 0;

    const LineDither& Dither() const { return dither_; }

private:
    void DiffuseRow(int width, const std::uint16_t* const* in, std::uint16_t* const* out);

    // The error diffusion's rows: the bit row, then the luminance row.
    std::vector<std::uint8_t> rows_;
    LineDither dither_;
};

// The engine filter of a record: null unless its id is the two-tone's.
FilterNichiWithData* MakeNichiFilter(const std::int32_t* record);
