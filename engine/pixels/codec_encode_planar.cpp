#include "engine/pixels/codec_encode_planar.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <utility>

#include "engine/pixels/block_arith_kernels.h"

namespace VQ::codec_encode {

namespace {

template <class T, class R>
void PlanarResidualsOf(int w, int h, const T* s, R* r) {
    for (int x = 1; x < w; ++x) *r++ = static_cast<R>(s[x] - s[x - 1]);
    for (int y = 1; y < h; ++y) *r++ = static_cast<R>(s[y * w] - s[(y - 1) * w]);
    for (int y = 1; y < h; ++y, r += w - 1) {
        const T* row = s + y * w;
        const T* up = row - w;
        for (int x = 1; x < w; ++x) r[x - 1] = static_cast<R>(row[x] - row[x - 1] - up[x] + up[x - 1]);
    }
}

template <int W>
int PlanarCodesPacked16Of(const std::int32_t* r, int count, std::uint16_t* codes, std::uint8_t* out) {
    constexpr int kHalf = 1 << (W - 1);
    constexpr auto kEscape = static_cast<std::uint16_t>((1u << W) - 1);
    for (int i = 0; i < count; ++i) {
        const std::int32_t v = r[i];
        codes[i] = v > -kHalf && v < kHalf ? static_cast<std::uint16_t>(v + kHalf - 1) : kEscape;
    }
    const int total = 2 * ((count * W + 15) / 16);
    const int groups = count / 8;
    int g = 0;
    if constexpr (std::endian::native == std::endian::little) {
        // Sixteen bytes stored for the W of each eight, while they stay
        // within the packed codes; the next eight overwrite the rest.
        for (; g < groups && g * W + 16 <= total; ++g) {
            const std::uint16_t* c = codes + 8 * g;
            const std::uint64_t low = std::uint64_t{c[0]} | std::uint64_t{c[1]} << W | std::uint64_t{c[2]} << (2 * W) |
                                      std::uint64_t{c[3]} << (3 * W);
            const std::uint64_t high = std::uint64_t{c[4]} | std::uint64_t{c[5]} << W |
                                       std::uint64_t{c[6]} << (2 * W) | std::uint64_t{c[7]} << (3 * W);
            const unsigned __int128 v = low | static_cast<unsigned __int128>(high) << (4 * W);
            std::memcpy(out + g * W, &v, 16);
        }
    }
    std::uint8_t* o = out + g * W;
    std::uint64_t acc = 0;
    int fill = 0;
    for (int i = 8 * g; i < count; ++i) {
        acc |= std::uint64_t{codes[i]} << fill;
        for (fill += W; fill >= 8; fill -= 8, acc >>= 8) *o++ = static_cast<std::uint8_t>(acc);
    }
    if (fill > 0) *o++ = static_cast<std::uint8_t>(acc);
    while (o < out + total) *o++ = 0;
    return total;
}

template <int... W>
int PlanarCodesPacked16OfWidth(int b, const std::int32_t* r, int count, std::uint16_t* codes, std::uint8_t* out,
                               std::integer_sequence<int, W...>) {
    int written = 0;
    ((b == W + 2 ? (written = PlanarCodesPacked16Of<W + 2>(r, count, codes, out), 0) : 0), ...);
    return written;
}

}  // namespace

int PlanarCodesPacked16(const std::int32_t* r, int count, int b, std::uint16_t* codes, std::uint8_t* out) {
    return PlanarCodesPacked16OfWidth(b, r, count, codes, out, std::make_integer_sequence<int, 14>{});
}

void PlanarResiduals8(int w, int h, const std::uint8_t* samples, std::int16_t* r) {
    PlanarResidualsOf(w, h, samples, r);
}

void PlanarResiduals16(int w, int h, const std::uint16_t* samples, std::int32_t* r) {
    PlanarResidualsOf(w, h, samples, r);
}

// 8-bit residuals are counted against each threshold, which vectorizes.
void CountPlanarEscapes8(int count, const std::int16_t* r, int escapes[16]) {
    int at[8] = {};
    for (int i = 0; i < count; ++i) {
        const int a = r[i] < 0 ? -r[i] : r[i];
        for (int b = 2; b <= 7; ++b) at[b] += a >= (1 << (b - 1));
    }
    for (int b = 2; b <= 7; ++b) escapes[b] = at[b];
}

// 16-bit ones by bit length of |r| (capped at the widest width) in four
// interleaved histograms that keep increments of one class apart.
void CountPlanarEscapes16(int count, const std::int32_t* r, int escapes[16]) {
    int classes[4][16] = {};
    auto classOf = [](std::int32_t v) {
        const unsigned magnitude = static_cast<unsigned>(v < 0 ? -v : v);
        return std::min(static_cast<int>(std::bit_width(magnitude)), 15);
    };
    int i = 0;
    for (; i + 4 <= count; i += 4)
        for (int j = 0; j < 4; ++j) ++classes[j][classOf(r[i + j])];
    for (; i < count; ++i) ++classes[0][classOf(r[i])];
    int above = 0;
    for (int b = 15; b >= 2; --b) {
        above += classes[0][b] + classes[1][b] + classes[2][b] + classes[3][b];
        escapes[b] = above;
    }
}

// Picked without a branch per code: in noise escapes come at random.
std::uint8_t* PickEscaped16(const std::uint16_t* run, const std::uint16_t* codes, int count, std::uint16_t escape,
                            std::uint8_t* out) {
    for (int k = 0; k < count; ++k) {
        out[0] = static_cast<std::uint8_t>(run[k]);
        out[1] = static_cast<std::uint8_t>(run[k] >> 8);
        out += codes[k] == escape ? 2 : 0;
    }
    return out;
}

int PlanarCodesPacked(const std::int32_t* r, int count, int b, std::uint16_t* codes, std::uint8_t* out) {
#if defined(VQ_HAVE_BLOCK_ARITH_AVX2)
    if (std::endian::native == std::endian::little && BlockArithKernels::RunsAvx2())
        return PlanarCodesPacked16Avx2(r, count, b, codes, out);
#endif
    return PlanarCodesPacked16(r, count, b, codes, out);
}

void PlanarAnalysis(int w, int h, const std::uint8_t* samples, std::int16_t* r, int escapes[16]) {
#if defined(VQ_HAVE_BLOCK_ARITH_AVX2)
    if (BlockArithKernels::RunsAvx2()) {
        PlanarResiduals8Avx2(w, h, samples, r);
        CountPlanarEscapes8Avx2(w * h - 1, r, escapes);
        return;
    }
#endif
    PlanarResiduals8(w, h, samples, r);
    CountPlanarEscapes8(w * h - 1, r, escapes);
}

void PlanarAnalysis(int w, int h, const std::uint16_t* samples, std::int32_t* r, int escapes[16]) {
#if defined(VQ_HAVE_BLOCK_ARITH_AVX2)
    if (BlockArithKernels::RunsAvx2()) {
        PlanarResiduals16Avx2(w, h, samples, r);
        CountPlanarEscapes16Avx2(w * h - 1, r, escapes);
        return;
    }
#endif
    PlanarResiduals16(w, h, samples, r);
    CountPlanarEscapes16(w * h - 1, r, escapes);
}

}  // namespace VQ::codec_encode
