/*
 * Reduces the layer to black and white, one 32-row band at a time. MakeNichiFilter builds the
 * filter from a stored record. ProcessBand then picks, per band, a luminance threshold, error
 * diffusion or one of six 4 x 4 ordered patterns. The error diffusion carries state from row to
 * row: the filter's LineDither member plus its own rows_ buffer, which holds a bit row and then a
 * luminance row. Both are set up again whenever a band starts a new area or has a new width.
 * LineDither takes each line right to left. It can scale the line to another width and diffuses
 * each pixel's error into the next pixels and the next line.
 */
#include "artfilters/filters/filter_nichi.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "artfilters/artfilters_texts.h"
#include "engine/core/err.h"
#include "engine/core/vq_global.h"

const std::uint16_t kNichiPatterns[6][4][4] = {
    {{15, 13, 16, 14}, {7, 5, 8, 6}, {11, 9, 12, 10}, {3, 1, 4, 2}},   // horizontal lines
    {{4, 8, 13, 10}, {12, 1, 5, 15}, {14, 9, 3, 7}, {6, 16, 11, 2}},   // diagonal lines
    {{5, 9, 13, 7}, {16, 1, 3, 11}, {12, 4, 2, 15}, {8, 14, 10, 6}},   // halftone dot
    {{10, 11, 12, 13}, {9, 2, 3, 14}, {8, 1, 4, 15}, {7, 6, 5, 16}},   // spiral
    {{1, 9, 3, 13}, {12, 5, 11, 7}, {4, 10, 2, 14}, {15, 8, 16, 6}},   // dither
    {{6, 15, 8, 3}, {10, 1, 7, 13}, {14, 5, 16, 4}, {9, 12, 2, 11}},   // random
};

// For luminance 0..254 the level is 16 minus luminance / 16; 100 gives 16 - 6 = 10, and negatives
// give 16. With pattern cells of 1..16 and the test level < cell, a level of 16 is always black
// and 255 (level 0) is always white.
std::uint16_t NichiLevel(int luminance) {
    if (luminance >= 255) return 0;
    return static_cast<std::uint16_t>(16 - (std::max(luminance, 0) >> 4));
}

void ClampNichiRecord(std::int32_t* record) {
    // The threshold is clamped to 1..254, so it can never make every pixel one colour.
    record[1] = std::clamp(record[1], 1, 254);
    if (record[2] < 0 || record[2] >= kNichiTypeCount) record[2] = 0;
}

// ---- the line dither ------------------------------------------------------------

int LineDither::DitherBegin(int destinationWidth, int sourceWidth) {
    // Returns before DitherEnd, so a failed call keeps any running dither as it was.
    if (destinationWidth < 1 || sourceWidth < 1) return 0;
    DitherEnd();
    try {
        // Two rows of destination width, zeroed, so the first line diffuses no earlier error.
        rows_.assign(static_cast<std::size_t>(destinationWidth) * 2, 0);
    } catch (const std::bad_alloc&) {
        return 0;
    }
    destination_ = destinationWidth;
    source_ = sourceWidth;
    // The step is the smaller width over the larger in 16-bit fixed point. Source 100 into 200
    // gives 100 * 65536 / 200 = 32768, one source sample for every two outputs. Equal widths give
    // 0, and the equal-width path never reads it.
    const auto s = static_cast<std::uint64_t>(sourceWidth), d = static_cast<std::uint64_t>(destinationWidth);
    if (s < d) step_ = static_cast<std::uint32_t>(s * 65536 / d);
    else if (d < s) step_ = static_cast<std::uint32_t>(d * 65536 / s);
    else step_ = 0;
    mode_ = s == d ? 6 : 5;
    threshold_ = 128;
    limit_ = 255;
    // An identity tone table: each sample adds its own value.
    for (int i = 0; i < 256; ++i) tone_[static_cast<std::size_t>(i)] = static_cast<std::uint16_t>(i);
    return 1;
}

void LineDither::DitherEnd() {
    rows_ = {};
    destination_ = source_ = 0;
    step_ = 0;
    mode_ = 0;
}

void LineDither::DitherLine(std::uint8_t* bits, const std::uint8_t* source) {
    const int d = destination_;
    if (d < 1 || !bits || !source) return;
    // Only set bits are written below, so the output must start all black.
    std::memset(bits, 0, static_cast<std::size_t>(d + 7) / 8);
    std::int16_t* previous = rows_.data();
    std::int16_t* current = previous + d;
    // The line, reversed, into the current row.
    if (source_ == d) {
        // current[0] takes the last source sample, so the row is handled right to left. The bit
        // position d - 1 - k below undoes the reversal.
        for (int k = 0; k < d; ++k) current[k] = source[d - 1 - k];
    } else if (source_ < d) {
        // Upscaling: each output adds step_ to the accumulator and moves to the next source sample
        // when it passes 0xFFFF. With step 32768 each source sample fills about two outputs. The
        // min keeps j inside the source.
        std::uint32_t accumulator = step_;
        int j = 0;
        for (int k = d - 1; k >= 0; --k) {
            current[k] = source[std::min(j, source_ - 1)];
            accumulator += step_;
            if (accumulator > 0xFFFF) {
                accumulator &= 0xFFFF;
                ++j;
            }
        }
    } else {
        // Downscaling: each source sample from the last one adds step_, and only those that carry
        // past 0xFFFF are kept. With step 32768 every second sample is kept. Positions left over
        // take source[0].
        std::uint32_t accumulator = step_;
        int i = 0;
        for (int j = source_ - 1; j >= 0 && i < d; --j) {
            accumulator += step_;
            if (accumulator > 0xFFFF) {
                accumulator &= 0xFFFF;
                current[i++] = source[j];
            }
        }
        for (; i < d; ++i) current[i] = source[0];
    }
    // Reads the previous line's stored errors; past its end it reads 0.
    const auto P = [&](int i) -> int { return i < d ? previous[i] : 0; };
    // Each value is built from the error stored in the previous line and the errors already left
    // in this row's earlier entries, which the loop overwrites as it goes. The first two and the
    // last column drop the neighbours they lack.
    for (int k = 0; k < d; ++k) {
        int v;
        if (k == 0) v = (P(0) + P(1)) >> 2;
        else if (k == 1) v = (P(2) + (P(0) >> 1) + P(1) + current[0]) >> 2;
        else if (k <= d - 2) v = (current[k - 1] + ((P(k - 1) + current[k - 2]) >> 1) + P(k) + P(k + 1)) >> 2;
        else v = (current[k - 1] + ((P(k - 1) + current[k - 2]) >> 1) + P(k)) >> 2;
        // current[k] still holds the sample here, because its error is only written at the end of
        // this iteration.
        v += tone_[static_cast<std::size_t>(std::clamp<int>(current[k], 0, 255))];
        // The value is truncated to 16 bits before it is compared.
        v = static_cast<std::int16_t>(v);  // 16-bit arithmetic
        if (v > threshold_) {
            const int position = d - 1 - k;
            bits[position >> 3] |= static_cast<std::uint8_t>(0x80 >> (position & 7));
            // A white pixel leaves v - 255, between -126 and 0, as error, or 0 if v passed 255. A
            // black pixel keeps its value as error, floored at -255.
            current[k] = static_cast<std::int16_t>(v > limit_ ? 0 : v - limit_);
        } else {
            current[k] = static_cast<std::int16_t>(v < -limit_ ? -limit_ : v);
        }
    }
    // The finished errors become the previous line for the next call.
    std::memcpy(previous, current, static_cast<std::size_t>(d) * sizeof(std::int16_t));
}

// ---- the filter ------------------------------------------------------------------

FilterNichiWithData::FilterNichiWithData() : FilterNichi(VQ::Texts::FilterNameNichi) {}

// The dither and its rows are this filter's own: nothing another run uses.
FilterNichiWithData::~FilterNichiWithData() = default;

void FilterNichiWithData::GetMargins(std::int32_t* top, std::int32_t* bottom, std::int32_t* left,
                                     std::int32_t* right, std::int32_t* rowStep, std::int32_t* kind) {
    // Bands are always 32 rows, and the band size is also kept on the filter.
    bandRows = kBandRows;
    *top = *left = *right = 0;
    *bottom = kBandRows;
    *rowStep = kBandRows;
    *kind = 1;
}

namespace {

int NichiLuminance8(std::uint16_t r, std::uint16_t g, std::uint16_t b) {
    // Uses the high bytes with weights adding up to 256, so the result is 0..255; white gives 255
    // * 256 >> 8 = 255.
    return (77 * (r >> 8) + 150 * (g >> 8) + 29 * (b >> 8)) >> 8;
}

// The band's input and output rows never overlap: told so, the compiler
// takes many pixels a step.
void NichiThresholdRow(int width, std::uint32_t t, const std::uint16_t* __restrict r, const std::uint16_t* __restrict g,
                       const std::uint16_t* __restrict b, std::uint16_t* __restrict outR,
                       std::uint16_t* __restrict outG, std::uint16_t* __restrict outB) {
    for (int x = 0; x < width; ++x) {
        const std::uint32_t l = (76u * r[x] + 151u * g[x] + 29u * b[x]) >> 8;
        // Strictly above the threshold is white. With the default 128 * 257 = 32896, a grey of
        // exactly 32896 goes black.
        const std::uint16_t v = l > t ? 0xFFFF : 0;
        outR[x] = v;
        outG[x] = v;
        outB[x] = v;
    }
}

}  // namespace

void FilterNichiWithData::DiffuseRow(int width, const std::uint16_t* const* in, std::uint16_t* const* out) {
    const std::size_t bitBytes = static_cast<std::size_t>(width + 7) / 8;
    // rows_ must have been sized by ProcessBand: the bit bytes come first and the luminance
    // samples right after.
    std::uint8_t* bits = rows_.data();
    std::uint8_t* luminance = bits + bitBytes;
    for (int x = 0; x < width; ++x) luminance[x] = static_cast<std::uint8_t>(NichiLuminance8(in[0][x], in[1][x], in[2][x]));
    // The dither was begun with equal widths, so the line is not scaled.
    dither_.DitherLine(bits, luminance);
    for (int x = 0; x < width; ++x) {
        const std::uint16_t v = (bits[x >> 3] & (0x80 >> (x & 7))) ? 0xFFFF : 0;
        out[0][x] = out[1][x] = out[2][x] = v;
    }
}

bool FilterNichiWithData::ProcessBand(VQ::Pinsel*, const VQ::TmpRect<int>* area, int stride, int width,
                                      const VQ::TmpPoint<int>* position, std::uint16_t*, int channelCount,
                                      std::uint16_t** input, std::uint16_t*, std::uint16_t** output, std::uint16_t*,
                                      std::uint8_t*) {
    // Bad arguments end the band as done, with the output left untouched.
    if (width < 1 || !input || !output) return true;
    const int kind = type >= 0 && type < kNichiTypeCount ? type : 0;
    const auto t = static_cast<std::uint32_t>(threshold);
    if (channelCount == 1) {
        // One channel is handled by the threshold kind alone; the other kinds leave that band's
        // output unwritten.
        if (kind != 0) return true;
        for (int r = 0; r < kBandRows; ++r) {
            const std::uint16_t* in = input[0] + static_cast<std::ptrdiff_t>(r) * stride;
            std::uint16_t* out = output[0] + static_cast<std::ptrdiff_t>(r) * stride;
            for (int x = 0; x < width; ++x) out[x] = in[x] > t ? 0xFFFF : 0;
        }
        return true;
    }
    if (channelCount != 3) return true;
    if (kind == 1) {
        // A new area (or a layer of another width) starts a new dither.
        const bool first = !dither_.Active() || dither_.DestinationWidth() != width ||
                           (area && position && position->y == std::min(area->y1, area->y2));
        if (first) {
            // A failed start leaves the band unwritten.
            if (!dither_.DitherBegin(width, width)) return true;
            try {
                const std::size_t bitBytes = static_cast<std::size_t>(width + 7) / 8;
                // The luminance row is rounded up to a multiple of 8 bytes.
                const std::size_t lumBytes = (static_cast<std::size_t>(width) + 7) / 8 * 8;
                rows_.assign(bitBytes + lumBytes, 0);
            } catch (const std::bad_alloc&) {
                // Ends the dither before throwing, so the next band sees it inactive and starts
                // over.
                dither_.DitherEnd();
                VQ::VQGlobal::Throw(VQ::ErrNoMemory);
            }
        }
    }
    for (int r = 0; r < kBandRows; ++r) {
        const std::ptrdiff_t offset = static_cast<std::ptrdiff_t>(r) * stride;
        const std::uint16_t* in[3] = {input[0] + offset, input[1] + offset, input[2] + offset};
        std::uint16_t* out[3] = {output[0] + offset, output[1] + offset, output[2] + offset};
        if (kind == 0) {
            NichiThresholdRow(width, t, in[0], in[1], in[2], out[0], out[1], out[2]);
        } else if (kind == 1) {
            DiffuseRow(width, in, out);
        } else {
            // Kinds 2..7 index patterns 0..5.
            const std::uint16_t(&pattern)[4][4] = kNichiPatterns[kind - 2];
            // Uses the band's image position, so the 4 x 4 tiling stays aligned across bands and
            // strips.
            const int y = position ? position->y + r : r;
            const int x0 = position ? position->x : 0;
            for (int x = 0; x < width; ++x) {
                const int l = NichiLuminance8(in[0][x], in[1][x], in[2][x]);
                const std::uint16_t cell = pattern[y & 3][(x0 + x) & 3];
                out[0][x] = out[1][x] = out[2][x] = NichiLevel(l) < cell ? 0xFFFF : 0;
            }
        }
    }
    return true;
}

FilterNichiWithData* MakeNichiFilter(const std::int32_t* record) {
    if (!record || record[0] != kNichiRecordId) return nullptr;
    auto* filter = new (std::nothrow) FilterNichiWithData;
    if (!filter) return nullptr;
    filter->type = record[2] >= 0 && record[2] < kNichiTypeCount ? record[2] : 0;
    // Scales the 8-bit threshold to 16 bits: 128 gives 32896 and 254 gives 65278. The id must
    // match, and a type out of range becomes 0, as in ClampNichiRecord.
    filter->threshold = std::clamp(record[1], 1, 254) * 257;
    return filter;
}
