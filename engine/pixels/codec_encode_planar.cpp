/*
 * Computes the planar residuals of 8- and 16-bit sample regions and counts, for each code width,
 * how many residuals it cannot hold. A shared template writes the residuals in coding order, the
 * escape counters read them back, and PlanarAnalysis chains the two for 8-bit samples, taking the
 * AVX2 forms when the processor runs them.
 */
#include "engine/pixels/codec_encode_planar.h"

#include <algorithm>
#include <bit>

#include "engine/pixels/block_arith_kernels.h"

namespace VQ::codec_encode {

namespace {

template <class T, class R>
void PlanarResidualsOf(int w, int h, const T* s, R* r) {
    for (int x = 1; x < w; ++x) *r++ = static_cast<R>(s[x] - s[x - 1]);
    for (int y = 1; y < h; ++y) *r++ = static_cast<R>(s[y * w] - s[(y - 1) * w]);
    // Interior residuals follow the left column, one row of w - 1 at a time, each the sample minus
    // left + up - up-left; r advances a whole row per y.
    for (int y = 1; y < h; ++y, r += w - 1) {
        const T* row = s + y * w;
        const T* up = row - w;
        for (int x = 1; x < w; ++x) r[x - 1] = static_cast<R>(row[x] - row[x - 1] - up[x] + up[x - 1]);
    }
}

}  // namespace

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
        // Magnitudes of 2^14 and up all land in class 15, still counted by every width.
        return std::min(static_cast<int>(std::bit_width(magnitude)), 15);
    };
    int i = 0;
    for (; i + 4 <= count; i += 4)
        for (int j = 0; j < 4; ++j) ++classes[j][classOf(r[i + j])];
    for (; i < count; ++i) ++classes[0][classOf(r[i])];
    int above = 0;
    // Suffix sums: escapes[b] counts bit lengths b and up, that is |r| >= 2^(b-1); r = -5 has bit
    // length 3 and counts for widths 2 and 3.
    for (int b = 15; b >= 2; --b) {
        above += classes[0][b] + classes[1][b] + classes[2][b] + classes[3][b];
        escapes[b] = above;
    }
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

}  // namespace VQ::codec_encode
