// Portable power-of-two reduction kernels; the reference for the packed forms.
#include "engine/blend/reduce_kernels.h"

#include "engine/core/vq_global.h"

namespace VQ {

namespace {

// The tile side. Output rows are also this far apart, whatever the factor.
constexpr int kSide = 64;

// Both inputs are at most 4 x 255, so the division by 3 stays exact.
inline std::uint8_t MaskedMean(unsigned sum, unsigned count) {
    // A count of 0 means no covered sample, which gives 0. Sums are at most 4 × 255, so each
    // quotient fits a byte.
    switch (count) {
    case 1: return static_cast<std::uint8_t>(sum);
    case 2: return static_cast<std::uint8_t>(sum >> 1);
    case 3: return static_cast<std::uint8_t>(sum / 3);
    case 4: return static_cast<std::uint8_t>(sum >> 2);
    default: return 0;
    }
}

template <int N>
void Plain(std::uint8_t* dst, const std::uint8_t* src) {
    // Only the top-left (64 / N) square of dst is written; the rest of each 64-byte row is left
    // alone.
    constexpr int kOut = kSide / N;
    constexpr int kHalf = N / 2;
    for (int y = 0; y < kOut; ++y) {
        const std::uint8_t* s = src + y * N * kSide;
        std::uint8_t* d = dst + y * kSide;
        for (int x = 0; x < kOut; ++x, s += N) {
            // Taps sit at offsets 0, N/2, N/2 rows down, and both together. At N = 4, cell (1, 0)
            // reads src[4], src[6], src[132] and src[134].
            const unsigned sum = s[0] + s[kHalf] + s[kHalf * kSide] + s[kHalf * kSide + kHalf];
            d[x] = static_cast<std::uint8_t>(sum >> 2);
        }
    }
}

template <int N>
void Masked(std::uint8_t* dst, const std::uint8_t* src, const std::uint8_t* mask) {
    constexpr int kOut = kSide / N;
    constexpr int kHalf = N / 2;
    constexpr int kTaps[4] = {0, kHalf, kHalf * kSide, kHalf * kSide + kHalf};
    for (int y = 0; y < kOut; ++y) {
        const int row = y * N * kSide;
        std::uint8_t* d = dst + y * kSide;
        for (int x = 0; x < kOut; ++x) {
            const int at = row + x * N;
            unsigned sum = 0;
            unsigned count = 0;
            for (const int tap : kTaps) {
                // A zero mask byte drops the sample from both the sum and the count, so covered
                // samples are not diluted.
                if (!mask[at + tap]) continue;
                sum += src[at + tap];
                ++count;
            }
            d[x] = MaskedMean(sum, count);
        }
    }
}

}  // namespace

void ReduceKernel2(std::uint8_t* dst, const std::uint8_t* src) { Plain<2>(dst, src); }
void ReduceKernel4(std::uint8_t* dst, const std::uint8_t* src) { Plain<4>(dst, src); }
void ReduceKernel8(std::uint8_t* dst, const std::uint8_t* src) { Plain<8>(dst, src); }
void ReduceKernel16(std::uint8_t* dst, const std::uint8_t* src) { Plain<16>(dst, src); }
void ReduceKernel32(std::uint8_t* dst, const std::uint8_t* src) { Plain<32>(dst, src); }

void ReduceKernel2Masked(std::uint8_t* dst, const std::uint8_t* src, const std::uint8_t* mask) {
    Masked<2>(dst, src, mask);
}
void ReduceKernel4Masked(std::uint8_t* dst, const std::uint8_t* src, const std::uint8_t* mask) {
    Masked<4>(dst, src, mask);
}
void ReduceKernel8Masked(std::uint8_t* dst, const std::uint8_t* src, const std::uint8_t* mask) {
    Masked<8>(dst, src, mask);
}
void ReduceKernel16Masked(std::uint8_t* dst, const std::uint8_t* src, const std::uint8_t* mask) {
    Masked<16>(dst, src, mask);
}
void ReduceKernel32Masked(std::uint8_t* dst, const std::uint8_t* src, const std::uint8_t* mask) {
    Masked<32>(dst, src, mask);
}

// The MMX flag is read on each call, and only factor 2 has a packed form. Any factor other than 2,
// 4, 8, 16 or 32 gives null, so callers must check for it.
ReduceKernel PlainReduceKernel(int n) {
    switch (n) {
    case 2: return VQGlobal::UseMMX() ? &ReduceKernel2Mmx : &ReduceKernel2;
    case 4: return &ReduceKernel4;
    case 8: return &ReduceKernel8;
    case 16: return &ReduceKernel16;
    case 32: return &ReduceKernel32;
    default: return nullptr;
    }
}

ReduceKernelMasked MaskedReduceKernel(int n) {
    switch (n) {
    case 2: return VQGlobal::UseMMX() ? &ReduceKernel2MaskedMmx : &ReduceKernel2Masked;
    case 4: return &ReduceKernel4Masked;
    case 8: return &ReduceKernel8Masked;
    case 16: return &ReduceKernel16Masked;
    case 32: return &ReduceKernel32Masked;
    default: return nullptr;
    }
}

}  // namespace VQ
