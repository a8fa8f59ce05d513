/*
 * Converts whole blocks of kN samples per channel, in 16-bit and 8-bit forms, by dispatching to
 * uniform, packed-table or per-sample helpers kept in the anonymous namespace. Inputs are read
 * through InputRun, so uniform blocks need no storage. Outputs are prepared with FreshSamples,
 * which drops their contents, or FreshSamplesKeep, which keeps them for in-place work. The packed
 * helpers split each sample into a cell index and a 4-bit fraction, turn the indices into byte
 * offsets into a GetColorTables() cell table, and interpolate with the bilinear weights. Their
 * results go to local arrays first and are then copied out. Each converter calls EnsureColorTables
 * before any table is read.
 */
#include "engine/pixels/block_color_convert.h"

#include <algorithm>
#include <cstddef>
#include <initializer_list>

#include "engine/core/vq_global.h"

namespace VQ {

namespace {

// Sample count of one block; the 8-bit paths loop over the same count.
constexpr int kN = PixBlk16::kSamples;

// Read by Precise; SetConversionPrecision stores any int unchecked.
thread_local int gConversionPrecision = 8;

constexpr std::array<WeightQuad, 16> MakeLinearWeights() {
    std::array<WeightQuad, 16> t{};
    for (int i = 0; i < 16; ++i) {
        const auto v = static_cast<std::uint16_t>(i);
        t[i] = {v, v, v, v};
    }
    return t;
}

// A value of 16 makes the 16-bit entry points delegate to their Precise variants; 8 or any lower
// value, including 0 or a negative, keeps the table forms.
bool Precise() { return gConversionPrecision > 8; }

// ---- Sample access -----------------------------------------------------

// Samples of an input block; uniform blocks read as constant runs.
template <class Blk>
struct InputRun {
    // Scratch space handed to Pixels; p is whatever Pixels returns for it, so the run must outlive
    // every read through p.
    alignas(32) typename Blk::Sample buffer[kN];
    const typename Blk::Sample* p;
    explicit InputRun(const Blk& b) : p(b.Pixels(buffer)) {}
};

// The output's samples, unique and writable; the old contents are dropped.
template <class Blk>
typename Blk::Sample* FreshSamples(Blk& out) {
    // Callers overwrite all kN samples, so the false flag lets the old contents go, and the block
    // is marked dirty for that rewrite.
    out.MakeUnique();
    out.MakeWritable(false);
    out.SetDirty(true);
    return out.Data();
}

// The block's own samples, unique and writable, contents kept.
template <class Blk>
typename Blk::Sample* FreshSamplesKeep(Blk& b) {
    // Unlike FreshSamples, this leaves the dirty flag as it was.
    b.MakeUnique();
    b.MakeWritable(true);
    return b.Data();
}

// ---- Packed table paths ------------------------------------------------
// Portable forms of the packed-integer kernels: nibble arrays in one pass,
// cell offsets in a second, then four corners of a channel per multiply-add.

template <class T>
void SplitNibblesT(const T* src, std::uint8_t* hi, std::uint8_t* frac, int n) {
    // The cell index is the top four bits and the fraction the next four. For example, 16-bit
    // 43981 gives hi 10 and frac 11, and its low eight bits are dropped; 8-bit 200 gives hi 12 and
    // frac 8.
    for (int i = 0; i < n; ++i) {
        const unsigned s = src[i];
        if constexpr (sizeof(T) == 2) {
            hi[i] = static_cast<std::uint8_t>(s >> 12);
            frac[i] = static_cast<std::uint8_t>((s >> 8) & 15);
        } else {
            hi[i] = static_cast<std::uint8_t>(s >> 4);
            frac[i] = static_cast<std::uint8_t>(s & 15);
        }
    }
}

template <class T>
void SplitNibblePairT(const T* a, const T* b, std::uint8_t* hiA, std::uint8_t* hiB,
                      std::uint8_t* pair, int n) {
    alignas(32) std::uint8_t fb[kN];
    // fb holds b's fractions for one chunk, so n is walked in chunks of at most kN. pair first
    // receives a's fraction and then adds 16 times b's: fractions 11 and 3 give 59, an index
    // 0..255 into the bilinear weights.
    for (int done = 0; done < n; done += kN) {
        const int m = n - done < kN ? n - done : kN;
        SplitNibblesT(a + done, hiA + done, pair + done, m);
        SplitNibblesT(b + done, hiB + done, fb, m);
        for (int i = 0; i < m; ++i) pair[done + i] = static_cast<std::uint8_t>(pair[done + i] + 16 * fb[i]);
    }
}

// Widens an 8-bit table result to the block's sample type.
template <class T>
T FromLevel(std::uint32_t v) {
    // 255 * 257 = 65535, so the 8-bit range 0..255 maps onto the full 16-bit range, with the level
    // repeated in both bytes; 8-bit blocks keep the value as it is.
    if constexpr (sizeof(T) == 2) return static_cast<T>(v * 257);
    return static_cast<T>(v);
}

// RGB inputs: channels outputs of `cellBytes`-byte cells.
template <class T>
void PackedRgbCells(const T* r, const T* g, const T* b, const std::uint8_t* table,
                    std::size_t cellBytes, int channels, T* const* out) {
    alignas(32) std::uint8_t hiR[kN], hiG[kN], hiB[kN], fR[kN], pair[kN];
    alignas(32) std::uint32_t offset[kN];
    SplitNibblesT(r, hiR, fR, kN);
    SplitNibblePairT(g, b, hiG, hiB, pair, kN);
    // Cells form a 16 x 16 x 16 grid with red varying fastest; hi (2, 1, 0) with 32-byte cells is
    // offset 32 * 18 = 576. Each cell must hold at least 8 bytes for every requested channel.
    for (int i = 0; i < kN; ++i)
        offset[i] = static_cast<std::uint32_t>(cellBytes * (hiR[i] + 16u * hiG[i] + 256u * hiB[i]));
    for (int i = 0; i < kN; ++i) {
        const std::uint8_t* cell = table + offset[i];
        const int f = fR[i];
        // The four weights of one entry sum to 256: a = 4 and b = 8 give 96 + 96 + 32 + 32.
        const WeightQuad& w = BilinearWeightTable[pair[i]];
        for (int j = 0; j < channels; ++j) {
            const std::uint8_t* c = cell + 8 * j;
            std::uint32_t v = 0;
            for (int k = 0; k < 4; ++k) {
                // Interpolates bytes k and 4 + k of the channel's eight by the red fraction, at
                // 16x scale; 100 and 120 with f = 4 give 1600 + 80 = 1680.
                const int x = 16 * c[k] + f * (c[4 + k] - c[k]);  // 0..4080
                v += static_cast<std::uint32_t>(x) * w[k];
            }
            // v is at most 4080 * 256, and dividing by 16 * 256 = 4096 brings it back to 0..255,
            // truncating, before widening.
            out[j][i] = FromLevel<T>(v >> 12);
        }
    }
}

// CMYK inputs: each record and the next (cyan level + 1). The corner values
// are halved before the full weights apply, which keeps the products within
// signed 16-bit lanes.
template <class T>
void PackedCmykCells(const T* c, const T* m, const T* y, const T* k, T* const* out) {
    alignas(32) std::uint8_t hiC[kN], hiM[kN], hiY[kN], hiK[kN], fC[kN], fM[kN], pair[kN];
    alignas(32) std::uint32_t offset[kN];
    SplitNibblesT(c, hiC, fC, kN);
    SplitNibblesT(m, hiM, fM, kN);
    SplitNibblePairT(y, k, hiY, hiK, pair, kN);
    for (int i = 0; i < kN; ++i)
        offset[i] = static_cast<std::uint32_t>(
            kRgbCellBytes * ((hiM[i] + 16u * hiY[i] + 256u * hiK[i]) * 17u + hiC[i]));
    const std::uint8_t* table = GetColorTables().cmykToRgb.data();
    for (int i = 0; i < kN; ++i) {
        const std::uint8_t* c0 = table + offset[i];
        const std::uint8_t* c1 = c0 + kRgbCellBytes;
        const int fc = fC[i], fm = fM[i];
        const WeightQuad& w = BilinearWeightTable[pair[i]];
        for (int j = 0; j < 3; ++j) {
            const std::uint8_t* a = c0 + 8 * j;
            const std::uint8_t* b = c1 + 8 * j;
            std::uint32_t v = 0;
            for (int q = 0; q < 4; ++q) {
                const int lo = 16 * a[q] + fc * (b[q] - a[q]);
                const int hi = 16 * a[4 + q] + fc * (b[4 + q] - a[4 + q]);
                // Cyan is interpolated first for the lower and upper magenta corner (bytes q and 4
                // + q), then magenta between them, which gives 256x scale; 255 at every corner
                // yields 65280.
                const int x = 16 * lo + fm * (hi - lo);  // 0..65280
                v += static_cast<std::uint32_t>(x >> 1) * w[q];
            }
            // The two fractions give a scale of 256, halved to 128, and the weights sum to 256;
            // 128 * 256 = 32768 = 2^15, so the shift returns 0..255.
            out[j][i] = FromLevel<T>(v >> 15);
        }
    }
}

// ---- Forms shared by the converters --------------------------------------

template <class Blk>
bool AllUniform(std::initializer_list<const Blk*> blocks) {
    // A block without storage counts as uniform; an empty list returns true.
    for (const Blk* b : blocks)
        if (b->HasStorage()) return false;
    return true;
}

// Converts three inputs to N outputs through a 16-bit per-colour routine,
// once when all inputs are uniform.
using Rgb3To4 = void (*)(std::uint16_t, std::uint16_t, std::uint16_t, std::uint16_t&,
                         std::uint16_t&, std::uint16_t&, std::uint16_t&);
using Cmyk4To3 = void (*)(std::uint16_t, std::uint16_t, std::uint16_t, std::uint16_t,
                          std::uint16_t&, std::uint16_t&, std::uint16_t&);

template <class Blk>
void UniformRgbToCmyk(Rgb3To4 f, const Blk& r, const Blk& g, const Blk& b, Blk* const out[4]) {
    std::uint16_t v[4];
    // Uniform values are on the 16-bit scale for both depths (the 8-bit Invert reads Uniform() >>
    // 8), so the 16-bit routine runs once even for 8-bit blocks.
    f(r.Uniform(), g.Uniform(), b.Uniform(), v[0], v[1], v[2], v[3]);
    for (int i = 0; i < 4; ++i) out[i]->SetUniform(v[i]);
}

template <class Blk>
void UniformCmykToRgb(Cmyk4To3 f, const Blk& c, const Blk& m, const Blk& y, const Blk& k,
                      Blk* const out[3]) {
    std::uint16_t v[3];
    f(c.Uniform(), m.Uniform(), y.Uniform(), k.Uniform(), v[0], v[1], v[2]);
    for (int i = 0; i < 3; ++i) out[i]->SetUniform(v[i]);
}

template <class Blk, class F>
void PerSampleRgbToCmyk(F f, const Blk& r, const Blk& g, const Blk& b, Blk* const out[4]) {
    // The input runs are taken before FreshSamples touches the outputs, which may share storage
    // with them.
    InputRun<Blk> ir(r), ig(g), ib(b);
    typename Blk::Sample* o[4];
    for (int i = 0; i < 4; ++i) o[i] = FreshSamples(*out[i]);
    for (int i = 0; i < kN; ++i) f(ir.p[i], ig.p[i], ib.p[i], o[0][i], o[1][i], o[2][i], o[3][i]);
}

template <class Blk, class F>
void PerSampleCmykToRgb(F f, const Blk& c, const Blk& m, const Blk& y, const Blk& k,
                        Blk* const out[3]) {
    InputRun<Blk> ic(c), im(m), iy(y), ik(k);
    typename Blk::Sample* o[3];
    for (int i = 0; i < 3; ++i) o[i] = FreshSamples(*out[i]);
    for (int i = 0; i < kN; ++i)
        f(ic.p[i], im.p[i], iy.p[i], ik.p[i], o[0][i], o[1][i], o[2][i]);
}

template <class Blk>
void PackedRgbToCmyk(const Blk& r, const Blk& g, const Blk& b, Blk* const out[4]) {
    using T = typename Blk::Sample;
    InputRun<Blk> ir(r), ig(g), ib(b);
    // The inputs are fully read into the nibble arrays before any output is
    // written, so the outputs may share storage with them.
    T* o[4];
    alignas(32) T result[4][kN];
    for (int i = 0; i < 4; ++i) o[i] = result[i];
    // Four channels are read from kCmykCellBytes-byte cells of the RGB-to-CMYK table. For 8-bit
    // blocks T is uint8_t, so the nibbles come from s >> 4 and FromLevel keeps the level as it is.
    PackedRgbCells<T>(ir.p, ig.p, ib.p, GetColorTables().rgbToCmyk.data(), kCmykCellBytes, 4, o);
    for (int i = 0; i < 4; ++i) {
        T* d = FreshSamples(*out[i]);
        std::copy(result[i], result[i] + kN, d);
    }
}

template <class Blk>
void PackedCmykToRgb(const Blk& c, const Blk& m, const Blk& y, const Blk& k, Blk* const out[3]) {
    using T = typename Blk::Sample;
    InputRun<Blk> ic(c), im(m), iy(y), ik(k);
    alignas(32) T result[3][kN];
    T* o[3] = {result[0], result[1], result[2]};
    // Staged the same way as PackedRgbToCmyk: all three results exist before any output is made
    // fresh.
    PackedCmykCells<T>(ic.p, im.p, iy.p, ik.p, o);
    for (int i = 0; i < 3; ++i) {
        T* d = FreshSamples(*out[i]);
        std::copy(result[i], result[i] + kN, d);
    }
}

// In-place mapping of three blocks through a table.
template <class Blk>
void PackedMapRgb(const std::uint8_t* table, Blk& r, Blk& g, Blk& b) {
    using T = typename Blk::Sample;
    // The three blocks are both source and destination. The results are staged in result and
    // copied over all kN samples, and no dirty flag is set.
    T* d[3] = {FreshSamplesKeep(r), FreshSamplesKeep(g), FreshSamplesKeep(b)};
    alignas(32) T result[3][kN];
    T* o[3] = {result[0], result[1], result[2]};
    PackedRgbCells<T>(d[0], d[1], d[2], table, kRgbCellBytes, 3, o);
    for (int i = 0; i < 3; ++i) std::copy(result[i], result[i] + kN, d[i]);
}

template <class Blk, class Mapper>
void PerSampleMapRgb(Mapper f, Blk& r, Blk& g, Blk& b) {
    typename Blk::Sample* d[3] = {FreshSamplesKeep(r), FreshSamplesKeep(g), FreshSamplesKeep(b)};
    // The mapper rewrites each triple where it lies; for 8-bit blocks Mapper is the RgbMapper8
    // passed down.
    for (int i = 0; i < kN; ++i) f(d[0][i], d[1][i], d[2][i]);
}

template <class Blk>
void UniformMapRgb(RgbMapper16 mapper, Blk& r, Blk& g, Blk& b) {
    // The uniforms are copied so the mapper can replace them; SetUniform then gives each block its
    // new constant.
    std::uint16_t v[3] = {r.Uniform(), g.Uniform(), b.Uniform()};
    mapper(v[0], v[1], v[2]);
    r.SetUniform(v[0]);
    g.SetUniform(v[1]);
    b.SetUniform(v[2]);
}

// Every sample s of the block becomes its negative; a uniform value too.
void Invert(PixBlk16& b) {
    // A uniform block is inverted by value, and the dirty flag read before SetUniform is restored
    // after it, so inverting leaves the flag as it was.
    if (!b.HasStorage()) {
        const bool dirty = b.IsDirty();
        b.SetUniform(static_cast<std::uint16_t>(65535 - b.Uniform()));
        b.SetDirty(dirty);
        return;
    }
    // For example, 1000 becomes 64535.
    std::uint16_t* s = b.UniqueData();
    for (int i = 0; i < kN; ++i) s[i] = static_cast<std::uint16_t>(65535 - s[i]);
}

void Invert(PixBlk8& b) {
    if (!b.HasStorage()) {
        const bool dirty = b.IsDirty();
        // The uniform is on the 16-bit scale: its high byte is inverted and widened by 257, so
        // 12850 (level 50) becomes 205 * 257 = 52685. The low byte is dropped, so the result is
        // always a multiple of 257.
        b.SetUniform(static_cast<std::uint16_t>((255 - (b.Uniform() >> 8)) * 257));
        b.SetDirty(dirty);
        return;
    }
    std::uint8_t* s = b.UniqueData();
    for (int i = 0; i < kN; ++i) s[i] = static_cast<std::uint8_t>(255 - s[i]);
}

// Steps shared by the three separation previews. Convert, Back and Map are
// the RGB-to-CMYK, CMYK-to-RGB and table-1 operations of the depth.
template <class Blk, class Convert, class Back, class Map>
void SeparationSteps(Blk& r, Blk& g, Blk& b, int type, Convert convert, Back back, Map map) {
    // -1 counts as none; the blocks are left untouched.
    if (type == SeparationNone || type == -1) return;
    if (type == SeparationPrint) {
        map(r, g, b);
        return;
    }
    // Local blocks that convert fills in C, M, Y, K order.
    Blk ink[4];
    convert(r, g, b, ink[0], ink[1], ink[2], ink[3]);
    if (type == SeparationWithoutBlack) {
        // Black is forced to zero before the round trip back into r, g and b.
        ink[3].SetUniform(0);
        back(ink[0], ink[1], ink[2], ink[3], r, g, b);
        return;
    }
    // Types 3..6 pick one ink, so SeparationYellow (5) gives ink[2]. The chosen ink is inverted,
    // so that full ink shows dark, then copied into g and b for a gray image.
    if (type >= SeparationCyan && type <= SeparationBlack) r = ink[type - SeparationCyan];
    Invert(r);
    g = r;
    b = r;
}

}  // namespace

// ---- Public operations ---------------------------------------------------

const std::array<WeightQuad, 16> LinearWeightTable = MakeLinearWeights();
// A reference to kWeightTableA, not a copy, so both names read the same entries.
const WeightTable& BilinearWeightTable = kWeightTableA;

// Returns the new value, not the previous one; ConversionPrecisionScope reads the old value
// through GetConversionPrecision beforehand.
int SetConversionPrecision(int bits) { return gConversionPrecision = bits; }
int GetConversionPrecision() { return gConversionPrecision; }

void SplitNibbles16(const std::uint16_t* src, std::uint8_t* hi, std::uint8_t* frac, int n) {
    SplitNibblesT(src, hi, frac, n);
}
void SplitNibbles8(const std::uint8_t* src, std::uint8_t* hi, std::uint8_t* frac, int n) {
    SplitNibblesT(src, hi, frac, n);
}
void SplitNibblePair16(const std::uint16_t* a, const std::uint16_t* b, std::uint8_t* hiA,
                       std::uint8_t* hiB, std::uint8_t* pair, int n) {
    SplitNibblePairT(a, b, hiA, hiB, pair, n);
}
void SplitNibblePair8(const std::uint8_t* a, const std::uint8_t* b, std::uint8_t* hiA,
                      std::uint8_t* hiB, std::uint8_t* pair, int n) {
    SplitNibblePairT(a, b, hiA, hiB, pair, n);
}

// ---- 16-bit ----

void RgbToCmykBlocksPrecise(const PixBlk16& r, const PixBlk16& g, const PixBlk16& b, PixBlk16& c,
                            PixBlk16& m, PixBlk16& y, PixBlk16& k) {
    // Ensures the tables itself because this entry can be called directly as well as through
    // RgbToCmykBlocks.
    EnsureColorTables();
    PixBlk16* const out[4] = {&c, &m, &y, &k};
    if (AllUniform({&r, &g, &b}))
        UniformRgbToCmyk(RgbToCmykPrecise, r, g, b, out);
    else
        PerSampleRgbToCmyk(RgbToCmykPrecise, r, g, b, out);
}

void RgbToCmykBlocks(const PixBlk16& r, const PixBlk16& g, const PixBlk16& b, PixBlk16& c,
                     PixBlk16& m, PixBlk16& y, PixBlk16& k) {
    // Checked before anything else, so the precise routines handle uniform inputs as well.
    if (Precise()) return RgbToCmykBlocksPrecise(r, g, b, c, m, y, k);
    EnsureColorTables();
    PixBlk16* const out[4] = {&c, &m, &y, &k};
    if (AllUniform({&r, &g, &b}))
        UniformRgbToCmyk(RgbToCmyk, r, g, b, out);
    else if (VQGlobal::UseMMX())
        PackedRgbToCmyk(r, g, b, out);
    else
        PerSampleRgbToCmyk(RgbToCmyk, r, g, b, out);
}

void CmykToRgbBlocksPrecise(const PixBlk16& c, const PixBlk16& m, const PixBlk16& y,
                            const PixBlk16& k, PixBlk16& r, PixBlk16& g, PixBlk16& b) {
    EnsureColorTables();
    PixBlk16* const out[3] = {&r, &g, &b};
    if (AllUniform({&c, &m, &y, &k}))
        UniformCmykToRgb(CmykToRgbPrecise, c, m, y, k, out);
    else
        PerSampleCmykToRgb(CmykToRgbPrecise, c, m, y, k, out);
}

void CmykToRgbBlocks(const PixBlk16& c, const PixBlk16& m, const PixBlk16& y, const PixBlk16& k,
                     PixBlk16& r, PixBlk16& g, PixBlk16& b) {
    if (Precise()) return CmykToRgbBlocksPrecise(c, m, y, k, r, g, b);
    EnsureColorTables();
    PixBlk16* const out[3] = {&r, &g, &b};
    if (AllUniform({&c, &m, &y, &k}))
        UniformCmykToRgb(CmykToRgb, c, m, y, k, out);
    else if (VQGlobal::UseMMX())
        PackedCmykToRgb(c, m, y, k, out);
    else
        PerSampleCmykToRgb(CmykToRgb, c, m, y, k, out);
}

// The table argument only matches MapRgbBlocks' signature and is never read.
void MapRgbBlocksPrecise(const std::uint8_t*, RgbMapper16 mapper, PixBlk16& r, PixBlk16& g,
                         PixBlk16& b) {
    EnsureColorTables();
    if (AllUniform({&r, &g, &b}))
        UniformMapRgb(mapper, r, g, b);
    else
        PerSampleMapRgb(mapper, r, g, b);
}

void MapRgbBlocks(const std::uint8_t* table, RgbMapper16 mapper, PixBlk16& r, PixBlk16& g,
                  PixBlk16& b) {
    if (Precise()) return MapRgbBlocksPrecise(table, mapper, r, g, b);
    EnsureColorTables();
    if (AllUniform({&r, &g, &b}))
        UniformMapRgb(mapper, r, g, b);
    else if (VQGlobal::UseMMX())
        PackedMapRgb(table, r, g, b);
    else
        PerSampleMapRgb(mapper, r, g, b);
}

void MapRgbBlocksTable2(PixBlk16& r, PixBlk16& g, PixBlk16& b) {
    EnsureColorTables();
    // Table n sits at index n - 1: table 2 is rgbToRgb[1], table 4 is rgbToRgb[3] and table 1 is
    // rgbToRgb[0].
    MapRgbBlocks(GetColorTables().rgbToRgb[1].data(), MapRGBTable2, r, g, b);
}

void MapRgbBlocksTable4(PixBlk16& r, PixBlk16& g, PixBlk16& b) {
    EnsureColorTables();
    MapRgbBlocks(GetColorTables().rgbToRgb[3].data(), MapRGBTable4, r, g, b);
}

void MapRgbBlocksPreciseTable4(PixBlk16& r, PixBlk16& g, PixBlk16& b) {
    EnsureColorTables();
    // The precise mapper runs even when the thread's precision is 8, since MapRgbBlocksPrecise
    // does not check the precision.
    MapRgbBlocksPrecise(GetColorTables().rgbToRgb[3].data(), MapRGBTable4Precise, r, g, b);
}

void SeparationPreviewPrecise(PixBlk16& r, PixBlk16& g, PixBlk16& b, int type) {
    EnsureColorTables();
    // The convert and back steps are the dispatching entries, chosen by the thread's precision at
    // each call, while the print map always takes the precise form.
    SeparationSteps(r, g, b, type, RgbToCmykBlocks, CmykToRgbBlocks,
                    [](PixBlk16& r, PixBlk16& g, PixBlk16& b) {
                        MapRgbBlocksPrecise(GetColorTables().rgbToRgb[0].data(), MapRGBTable1, r,
                                            g, b);
                    });
}

void SeparationPreview(PixBlk16& r, PixBlk16& g, PixBlk16& b, int type) {
    if (Precise()) return SeparationPreviewPrecise(r, g, b, type);
    EnsureColorTables();
    SeparationSteps(r, g, b, type, RgbToCmykBlocks, CmykToRgbBlocks,
                    [](PixBlk16& r, PixBlk16& g, PixBlk16& b) {
                        MapRgbBlocks(GetColorTables().rgbToRgb[0].data(), MapRGBTable1, r, g, b);
                    });
}

void GamutMaskBlock(const PixBlk16& r, const PixBlk16& g, const PixBlk16& b, PixBlk16& mask) {
    EnsureColorTables();
    if (AllUniform({&r, &g, &b})) {
        // For uniform inputs the mask becomes a single constant and no storage is written.
        mask.SetUniform(IsBelowLevelThreshold(r.Uniform(), g.Uniform(), b.Uniform()) ? 65535 : 0);
        return;
    }
    InputRun<PixBlk16> ir(r), ig(g), ib(b);
    // Every sample is overwritten; CollapseIfUniform then may turn an all-equal mask back into a
    // uniform block.
    std::uint16_t* o = FreshSamplesKeep(mask);
    for (int i = 0; i < kN; ++i) o[i] = IsBelowLevelThreshold(ir.p[i], ig.p[i], ib.p[i]) ? 65535 : 0;
    mask.CollapseIfUniform();
}

// ---- 8-bit ----

void RgbToCmykBlocks8(const PixBlk8& r, const PixBlk8& g, const PixBlk8& b, PixBlk8& c,
                      PixBlk8& m, PixBlk8& y, PixBlk8& k) {
    EnsureColorTables();
    PixBlk8* const out[4] = {&c, &m, &y, &k};
    // Uniform inputs use the 16-bit RgbToCmyk on 16-bit uniform values; samples use RgbToCmyk8, or
    // the packed path with 8-bit nibble splits.
    if (AllUniform({&r, &g, &b}))
        UniformRgbToCmyk(RgbToCmyk, r, g, b, out);
    else if (VQGlobal::UseMMX())
        PackedRgbToCmyk(r, g, b, out);
    else
        PerSampleRgbToCmyk(RgbToCmyk8, r, g, b, out);
}

void CmykToRgbBlocks8(const PixBlk8& c, const PixBlk8& m, const PixBlk8& y, const PixBlk8& k,
                      PixBlk8& r, PixBlk8& g, PixBlk8& b) {
    EnsureColorTables();
    PixBlk8* const out[3] = {&r, &g, &b};
    if (AllUniform({&c, &m, &y, &k}))
        UniformCmykToRgb(CmykToRgb, c, m, y, k, out);
    else if (VQGlobal::UseMMX())
        PackedCmykToRgb(c, m, y, k, out);
    else
        PerSampleCmykToRgb(CmykToRgb8, c, m, y, k, out);
}

void MapRgbBlocks8(const std::uint8_t* table, RgbMapper16 mapper16, RgbMapper8 mapper8,
                   PixBlk8& r, PixBlk8& g, PixBlk8& b) {
    EnsureColorTables();
    // mapper16 handles the uniform case because uniform values stay on the 16-bit scale, and
    // mapper8 handles each sample.
    if (AllUniform({&r, &g, &b}))
        UniformMapRgb(mapper16, r, g, b);
    else if (VQGlobal::UseMMX())
        PackedMapRgb(table, r, g, b);
    else
        PerSampleMapRgb(mapper8, r, g, b);
}

void MapRgbBlocks8Table2(PixBlk8& r, PixBlk8& g, PixBlk8& b) {
    EnsureColorTables();
    MapRgbBlocks8(GetColorTables().rgbToRgb[1].data(), MapRGBTable2, MapRGBTable2_8, r, g, b);
}

void SeparationPreview8(PixBlk8& r, PixBlk8& g, PixBlk8& b, int type) {
    // No precision check: the 8-bit preview always uses the 8-bit dispatchers and the table 1 map.
    EnsureColorTables();
    SeparationSteps(r, g, b, type, RgbToCmykBlocks8, CmykToRgbBlocks8,
                    [](PixBlk8& r, PixBlk8& g, PixBlk8& b) {
                        MapRgbBlocks8(GetColorTables().rgbToRgb[0].data(), MapRGBTable1,
                                      MapRGBTable1_8, r, g, b);
                    });
}

void GamutMaskBlock8(const PixBlk8& r, const PixBlk8& g, const PixBlk8& b, PixBlk8& mask) {
    EnsureColorTables();
    if (AllUniform({&r, &g, &b})) {
        // The uniform test runs IsBelowLevelThreshold on 16-bit values and answers 65535, while
        // samples use IsBelowLevelThreshold8 and answer 255, matching the two scales of an 8-bit
        // block.
        mask.SetUniform(IsBelowLevelThreshold(r.Uniform(), g.Uniform(), b.Uniform()) ? 65535 : 0);
        return;
    }
    InputRun<PixBlk8> ir(r), ig(g), ib(b);
    std::uint8_t* o = FreshSamplesKeep(mask);
    for (int i = 0; i < kN; ++i) o[i] = IsBelowLevelThreshold8(ir.p[i], ig.p[i], ib.p[i]) ? 255 : 0;
    mask.CollapseIfUniform();
}

}  // namespace VQ
