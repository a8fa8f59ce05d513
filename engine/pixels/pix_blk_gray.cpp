// Gray from red, green and blue blocks with the engine's integer weights
// 76, 151 and 29 (sum 256).

#include "engine/pixels/pix_blk.h"

namespace VQ {

namespace {

constexpr int kGraySamples = PixBlk16::kSamples;

inline uint32_t Gray(uint32_t r, uint32_t g, uint32_t b) { return (76 * r + 151 * g + 29 * b) >> 8; }

template <class Blk>
bool AllUniform(const Blk& r, const Blk& g, const Blk& b) {
    return !r.HasStorage() && !g.HasStorage() && !b.HasStorage();
}

// The receiver may be one of the inputs: the copies keep their samples
// alive while the receiver takes fresh storage.
template <class Blk>
void GrayRun(Blk& out, const Blk& red, const Blk& green, const Blk& blue) {
    using T = typename Blk::Sample;
    const Blk r(red), g(green), b(blue);
    alignas(32) T br[kGraySamples], bg[kGraySamples], bb[kGraySamples];
    const T* pr = r.Pixels(br);
    const T* pg = g.Pixels(bg);
    const T* pb = b.Pixels(bb);
    out.Release();
    T* d = out.WritableData(false);
    for (int i = 0; i < kGraySamples; ++i) d[i] = static_cast<T>(Gray(pr[i], pg[i], pb[i]));
}

}  // namespace

void PixBlk16::SetLuma(const PixBlk16& red, const PixBlk16& green, const PixBlk16& blue) {
    if (AllUniform(red, green, blue)) {
        SetUniform(static_cast<uint16_t>(Gray(red.Uniform(), green.Uniform(), blue.Uniform())));
        return;
    }
    GrayRun(*this, red, green, blue);
}

void PixBlk8::SetGrayFromTriple(const PixBlk8& red, const PixBlk8& green, const PixBlk8& blue) {
    if (AllUniform(red, green, blue)) {
        SetUniform(static_cast<uint16_t>(Gray(red.Uniform(), green.Uniform(), blue.Uniform())));
        return;
    }
    GrayRun(*this, red, green, blue);
}

}  // namespace VQ
