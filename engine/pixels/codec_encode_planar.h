#pragma once
// The planar family's analysis (archives of version 3 and above): the
// residuals of a region in planar order and how many of them each code width
// cannot hold, which is all the choice of width needs.
//
// Residuals: the rest of the top row from the left neighbour, the rest of the
// left column from the sample above, the interior from left + up - up-left;
// w * h - 1 of them. 8-bit residuals fit 16 bits. Full 16-bit ones need 32;
// only the portable 16-bit forms below keep them, as the reference for the
// encoder's saturated 16-bit residuals (PlanarAnalysis16Narrow).

#include <cstdint>

namespace VQ::codec_encode {

// The residuals of w x h samples (row by row, w wide; w * h >= 2) into r.
void PlanarResiduals8(int w, int h, const std::uint8_t* samples, std::int16_t* r);
void PlanarResiduals16(int w, int h, const std::uint16_t* samples, std::int32_t* r);

// escapes[b] := the residuals among count that width b cannot code
// (|r| >= 2^(b-1)), for b = 2 to the widest width (7 for 8-bit samples, 15
// for 16-bit ones). Other entries are left as they are.
void CountPlanarEscapes8(int count, const std::int16_t* r, int escapes[16]);
void CountPlanarEscapes16(int count, const std::int32_t* r, int escapes[16]);

// The same with AVX2, sixteen samples a step, for processors that have it
// (BlockArithKernels::CpuHasAvx2). Same results.
void PlanarResiduals8Avx2(int w, int h, const std::uint8_t* samples, std::int16_t* r);
void CountPlanarEscapes8Avx2(int count, const std::int16_t* r, int escapes[16]);

// Residuals and escape counts in the form the processor flags allow.
void PlanarAnalysis(int w, int h, const std::uint8_t* samples, std::int16_t* r, int escapes[16]);

// ---- 16-bit regions through 16-bit residuals

// Every width codes a residual beyond +-16383 as an escape, so residuals
// saturated to the int16 range choose and code exactly as the full ones.
// PlanarAnalysis16Narrow fills r with the n - 1 saturated residuals and
// counts the escapes of each width as CountPlanarEscapes16 does.
void PlanarAnalysis16Narrow(int w, int h, const std::uint16_t* samples, std::int16_t* r, int escapes[16]);
// The AVX2 form, for rows of 17 to kNarrowAvx2MaxWidth samples: the same
// residuals and counts.
inline constexpr int kNarrowAvx2MaxWidth = 256;
void PlanarAnalysis16NarrowAvx2(int w, int h, const std::uint16_t* samples, std::int16_t* r, int escapes[16]);
// Its count on its own: the escapes of count saturated residuals at every
// width, as CountPlanarEscapes16 counts them.
void CountPlanarEscapes16NarrowAvx2(int count, const std::int16_t* r, int escapes[16]);

// A region of w x h 16-bit samples, row by row.
struct PlanarRegion {
    int w;
    int h;
    const std::uint16_t* samples;
};

// The sample each residual of a region stands for, by its place in coding
// order, without a branch or a division: the interior row of a place comes
// from a multiply by the reciprocal of w - 1, exact for places below 2^12.
class SamplesInOrder {
public:
    explicit SamplesInOrder(const PlanarRegion& region)
        : samples_(region.samples), w_(region.w), interior_(region.w - 1 + region.h - 1),
          reciprocal_(region.w > 1 ? ((std::uint64_t{1} << 32) + static_cast<std::uint64_t>(region.w) - 2) /
                                         static_cast<std::uint64_t>(region.w - 1)
                                   : 0) {}

    // Place i below w * h - 1 (and kMaxCodecSamples).
    std::uint16_t operator()(int i) const {
        const int j = i - interior_;
        const auto place = static_cast<std::uint64_t>(static_cast<std::uint32_t>(j));
        // Worked out for every place, edges too (then unused and wrapping,
        // as unsigned values may).
        const auto row = static_cast<std::uint32_t>((place * reciprocal_) >> 32);
        const auto inside = static_cast<int>(static_cast<std::uint32_t>(w_ + 1 + j) + row);
        const int edge = i < w_ - 1 ? i + 1 : (i - w_ + 2) * w_;
        return samples_[i < interior_ ? edge : inside];
    }

private:
    const std::uint16_t* samples_;
    int w_;
    int interior_;
    std::uint64_t reciprocal_;
};

// The planar payload of a region after its width byte and first sample: the
// residuals' codes of width b (2 to 15) packed, then the samples of the
// escaped codes (little-endian), escapes of them. Answers the bytes written,
// exactly CodeBytes + 2 * escapes; writes nothing past them. At most
// kMaxCodecSamples samples.
int PlanarPayload16Narrow(const std::int16_t* r, const PlanarRegion& region, int b, int escapes, std::uint8_t* out);
int PlanarPayload16NarrowAvx2(const std::int16_t* r, const PlanarRegion& region, int b, int escapes,
                              std::uint8_t* out);

// The forms the processor flags and the region allow.
void PlanarAnalysis(int w, int h, const std::uint16_t* samples, std::int16_t* r, int escapes[16]);
int PlanarPayload(const std::int16_t* r, const PlanarRegion& region, int b, int escapes, std::uint8_t* out);

}  // namespace VQ::codec_encode
