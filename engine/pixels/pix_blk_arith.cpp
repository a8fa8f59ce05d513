// Coverage and colour arithmetic on whole blocks. Uniform inputs decide the
// result first; sample loops test a 32-bit word (two 16-bit samples, four
// bytes) for all-zero and all-ones before the per-sample formula, and those
// word results are part of the contract.

#include <algorithm>
#include <cstring>

#include "engine/core/vq_global.h"
#include "engine/pixels/block_arith_kernels.h"
#include "engine/pixels/packed_arithmetic.h"
#include "engine/pixels/packed_kernels.h"
#include "engine/pixels/pix_blk.h"

namespace VQ {

using BlockArithKernels::Mul16;
using BlockArithKernels::Union16;

namespace {

// A block is 64 x 64 samples; the lerp kernels take their length in groups of eight samples, 512
// of them.
constexpr uint16_t kFull = 0xFFFF;
constexpr int kSamples = 4096;
constexpr int kGroups = kSamples / 8;

// The merge kernel installed through SetMergeKernelSse; while it is null, MergeBlended uses the
// portable kernels.
PixBlk16::MergeKernel gMergeKernelSse = nullptr;

inline uint16_t Div16(uint32_t a, uint32_t b) { return BlockArithKernels::Ratio16(a, b); }

// Both tables are 256 x 256 and indexed by a * 256 + b, so each operand has to be below 256.
inline uint8_t Mul8(uint32_t a, uint32_t b) { return VQGlobal::multiplyTable[a * 256 + b]; }
inline uint8_t Div8(uint32_t a, uint32_t b) { return VQGlobal::divideTable[a * 256 + b]; }

using PackedArithmetic::Lerp16;

// Reads 32 bits through memcpy, so unaligned or differently typed data is read without aliasing
// trouble. Callers compare the word only with 0 and 0xFFFFFFFF, which makes byte order irrelevant.
inline uint32_t Word(const void* p) {
    uint32_t w;
    std::memcpy(&w, p, 4);
    return w;
}

// Wrapping keeps the low 16 bits; otherwise the sum saturates. For example, 0xF000 + 0x2000 gives
// 0x1000 when wrapping and 0xFFFF otherwise.
inline uint16_t AddSample(uint32_t a, uint32_t b, bool wrap) {
    const uint32_t s = a + b;
    return static_cast<uint16_t>(wrap ? s : std::min<uint32_t>(s, kFull));
}

}  // namespace

void PixBlk16::SetMergeKernelSse(MergeKernel kernel) { gMergeKernelSse = kernel; }
PixBlk16::MergeKernel PixBlk16::GetMergeKernelSse() { return gMergeKernelSse; }

// ---------------------------------------------------------------- multiply

void PixBlk16::MultiplyByValue(uint16_t f) {
    // Zero drops any samples and leaves uniform 0; full is the identity.
    if (f == 0) {
        SetUniform(0);
        return;
    }
    if (f == kFull) return;
    if (!storage_) {
        // A full uniform times f is exactly f, skipping Mul16's rounding.
        uniform_ = uniform_ == kFull ? f : Mul16(uniform_, f);
        return;
    }
    // MakeUnique comes before writing, so storage shared with other blocks is not changed.
    MakeUnique();
    if (VQGlobal::UseMMX())
        BlockArithKernels::Fast::MultiplyValuePacked16(Data(), f, kSamples);
    else
        BlockArithKernels::Portable::MultiplyValueScalar16(Data(), f, kSamples);
}

void PixBlk16::MultiplyByBlock(const PixBlk16& other) {
    // A uniform factor goes through MultiplyByValue and its shortcuts.
    if (!other.HasStorage()) {
        MultiplyByValue(other.Uniform());
        return;
    }
    if (storage_) {
        MakeUnique();
        BlockArithKernels::Fast::MultiplyBlock16(Data(), other.Data(), kSamples);
        return;
    }
    // Uniform 0 times anything stays 0; uniform full takes the other block whole, sharing its
    // storage.
    if (uniform_ == 0) return;
    if (uniform_ == kFull) {
        *this = other;
        return;
    }
    const uint16_t u = uniform_;
    // Fills with u, then handles each pair of the other's samples: an all-full pair leaves u, an
    // all-zero pair gives 0, and any other pair gives the product.
    MakeWritable(true);
    uint16_t* s = Data();
    const uint16_t* o = other.Data();
    for (int i = 0; i < kSamples; i += 2) {
        const uint32_t ow = Word(o + i);
        if (ow == 0xFFFFFFFFu) continue;
        s[i] = ow == 0 ? 0 : Mul16(o[i], u);
        s[i + 1] = ow == 0 ? 0 : Mul16(o[i + 1], u);
    }
    // Marked dirty because the block has just gained samples.
    dirty_ = 1;
}

void PixBlk8::MultiplyByValue(uint16_t f) {
    if (f == 0) {
        SetUniform(0);
        return;
    }
    if (f == kFull) return;
    if (!storage_) {
        // The full 16-bit product is kept; readers take its high byte.
        uniform_ = uniform_ == kFull ? f : Mul16(uniform_, f);
        return;
    }
    MakeUnique();
    // Stored 8-bit samples are multiplied by the factor's high byte, so f = 0x8000 uses 0x80.
    const uint8_t c = static_cast<uint8_t>(f >> 8);
    if (VQGlobal::UseMMX())
        BlockArithKernels::Fast::MultiplyValuePacked8(Data(), c, kSamples);
    else
        BlockArithKernels::Portable::MultiplyValueScalar8(Data(), c, kSamples);
}

void PixBlk8::MultiplyByBlock(const PixBlk8& other) {
    // Zero and full uniform factors are settled here without widening.
    if (!other.HasStorage() && other.Uniform() == 0) {
        SetUniform(0);
        return;
    }
    if (!other.HasStorage() && other.Uniform() == kFull) return;
    // Computed at 16 bits and narrowed back.
    PixBlk16 wide, factor;
    wide.FromPixBlk8(*this);
    factor.FromPixBlk8(other);
    wide.MultiplyByBlock(factor);
    PixBlk8 narrow;
    // The result is narrowed after the 16-bit product: 100 times 200 comes back as 78.
    narrow.FromPixBlk16(wide);
    *this = narrow;
}

// ------------------------------------------------------------------ divide

void PixBlk16::DivideByValue(uint16_t d) {
    // Dividing by zero gives uniform full, whatever the samples were.
    if (d == 0) {
        SetUniform(kFull);
        return;
    }
    if (d == kFull) return;
    if (!storage_) {
        // Div16 on the uniform value; storage is made unique only when samples exist.
        uniform_ = Div16(uniform_, d);
        return;
    }
    MakeUnique();
    uint16_t* s = Data();
    for (int i = 0; i < kSamples; ++i) s[i] = Div16(s[i], d);
}

void PixBlk16::DivideByBlock(const PixBlk16& other) {
    if (!other.HasStorage()) {
        DivideByValue(other.Uniform());
        return;
    }
    // A uniform zero stays zero. Any other dividend gets samples filled with its value and is
    // divided sample by sample.
    if (!storage_ && uniform_ == 0) return;
    MakeWritable(true);
    MakeUnique();
    uint16_t* s = Data();
    const uint16_t* o = other.Data();
    for (int i = 0; i < kSamples; ++i) s[i] = Div16(s[i], o[i]);
}

// --------------------------------------------------------------------- add

void PixBlk16::AddValue(uint16_t v, bool wrap) {
    // There is no shortcut for v = 0: the uniform value or each sample goes through AddSample.
    if (!storage_) {
        uniform_ = AddSample(uniform_, v, wrap);
        return;
    }
    MakeUnique();
    uint16_t* s = Data();
    for (int i = 0; i < kSamples; ++i) s[i] = AddSample(s[i], v, wrap);
}

void PixBlk16::AddBlock(const PixBlk16& other, bool wrap) {
    if (!other.HasStorage()) {
        AddValue(other.Uniform(), wrap);
        return;
    }
    MakeWritable(true);
    MakeUnique();
    uint16_t* s = Data();
    const uint16_t* o = other.Data();
    for (int i = 0; i < kSamples; i += 2) {
        // Adding a zero pair changes nothing, so the pair is skipped.
        if (Word(o + i) == 0) continue;
        s[i] = AddSample(s[i], o[i], wrap);
        s[i + 1] = AddSample(s[i + 1], o[i + 1], wrap);
    }
}

void PixBlk16::MaxWithBlock(const PixBlk16& other) {
    // Two uniforms give the larger value. Otherwise this block gets its own filled samples, and
    // the other's samples are read through Pixels with a stack buffer.
    if (!storage_ && !other.HasStorage()) {
        uniform_ = std::max(uniform_, other.Uniform());
        return;
    }
    MakeUnique();
    MakeWritable(true);
    alignas(32) uint16_t buffer[kSamples];
    const uint16_t* o = other.Pixels(buffer);
    uint16_t* s = Data();
    for (int i = 0; i < kSamples; i += 2) {
        const uint32_t ow = Word(o + i);
        // A zero pair cannot raise anything, and an all-full pair sets both samples to full.
        if (ow == 0) continue;
        if (ow == 0xFFFFFFFFu) {
            s[i] = s[i + 1] = kFull;
            continue;
        }
        s[i] = std::max(s[i], o[i]);
        s[i + 1] = std::max(s[i + 1], o[i + 1]);
    }
}

// ------------------------------------------------------------------- union

void PixBlk16::UnionWithValue(uint16_t v) {
    // Union with 0 changes nothing; union with full gives uniform full without samples.
    if (v == 0) return;
    if (v == kFull) {
        SetUniform(kFull);
        return;
    }
    if (!storage_) {
        uniform_ = Union16(uniform_, v);
        return;
    }
    MakeUnique();
    uint16_t* s = Data();
    for (int i = 0; i < kSamples; i += 2) {
        const uint32_t w = Word(s + i);
        // A full pair stays full, and a zero pair takes v directly without calling Union16.
        if (w == 0xFFFFFFFFu) continue;
        if (w == 0) {
            s[i] = s[i + 1] = v;
            continue;
        }
        s[i] = Union16(s[i], v);
        s[i + 1] = Union16(s[i + 1], v);
    }
}

void PixBlk16::UnionWithBlock(const PixBlk16& other) {
    if (!other.HasStorage()) {
        UnionWithValue(other.Uniform());
        return;
    }
    if (storage_) {
        MakeUnique();
        BlockArithKernels::Fast::UnionBlock16(Data(), other.Data(), kSamples);
        return;
    }
    // Uniform 0 takes the other block whole; uniform full already covers everything.
    if (uniform_ == 0) {
        *this = other;
        return;
    }
    if (uniform_ == kFull) return;
    const uint16_t u = uniform_;
    MakeWritable(true);
    uint16_t* s = Data();
    const uint16_t* o = other.Data();
    // Filled with u first, so a zero pair of the other keeps u and a full pair becomes full; other
    // pairs get Union16 with u.
    for (int i = 0; i < kSamples; i += 2) {
        const uint32_t ow = Word(o + i);
        if (ow == 0) continue;
        s[i] = ow == 0xFFFFFFFFu ? kFull : Union16(o[i], u);
        s[i + 1] = ow == 0xFFFFFFFFu ? kFull : Union16(o[i + 1], u);
    }
    dirty_ = 1;
}

// ---------------------------------------------------------- union coverage

namespace {

// Both depths: the shortcuts that need no samples. True when they settled it.
template <class Blk>
bool UnionCoverageShortcut(Blk& a, const Blk& s, Blk& r) {
    // A zero source leaves the receiver as it is and gives a zero ratio.
    if (!s.HasStorage() && s.Uniform() == 0) {
        r.SetUniform(0);
        return true;
    }
    // A full source, or a full receiver with a stored source, makes the union full, and the ratio
    // is the source itself.
    if ((!s.HasStorage() && s.Uniform() == kFull) ||
        (s.HasStorage() && !a.HasStorage() && a.Uniform() == kFull)) {
        a.SetUniform(kFull);
        r = s;
        return true;
    }
    return false;
}

// Gives r storage of its own; its samples are all written afterwards.
template <class Blk>
typename Blk::Sample* OwnSamples(Blk& b, bool fill) {
    // fill decides whether a uniform block's value is written into its new samples, which callers
    // need when their loop leaves some samples unwritten.
    b.MakeUnique();
    b.MakeWritable(fill);
    return b.Data();
}

}  // namespace

// This block accumulates the union of coverages. ratioOut receives, for each sample, the source's
// share of it: the source divided by the new union.
void PixBlk16::UnionCoverage(const PixBlk16& source, PixBlk16& ratioOut) {
    PixBlk16& r = ratioOut;
    if (UnionCoverageShortcut(*this, source, r)) return;
    if (!source.HasStorage()) {
        const uint16_t v = source.Uniform();
        if (!storage_) {
            // Both uniform: one union and one ratio, with no samples.
            const uint16_t p = Union16(uniform_, v);
            SetUniform(p);
            r.SetUniform(Div16(v, p));
            return;
        }
        MakeUnique();
        uint16_t* a = Data();
        // Every sample of r is written below, so its samples are taken unfilled.
        uint16_t* q = OwnSamples(r, false);
        for (int i = 0; i < kSamples; ++i) {
            const uint16_t n = Union16(a[i], v);
            a[i] = n;
            q[i] = Div16(v, n);
        }
        return;
    }
    // An empty receiver becomes the source; the ratio is full wherever the source has any coverage
    // and 0 elsewhere.
    if (!storage_ && uniform_ == 0) {
        *this = source;
        const uint16_t* s = source.Data();
        uint16_t* q = OwnSamples(r, false);
        for (int i = 0; i < kSamples; ++i) q[i] = s[i] ? kFull : 0;
        return;
    }
    // s stored; a stored or uniform between 0 and full.
    const bool aUniform = !storage_;
    const uint16_t u = uniform_;
    // A uniform receiver gets unfilled samples, because each branch of the loop writes them, from
    // u when the source pair is zero.
    uint16_t* a = aUniform ? OwnSamples(*this, false) : (MakeUnique(), Data());
    uint16_t* q = OwnSamples(r, false);
    const uint16_t* s = source.Data();
    for (int i = 0; i < kSamples; i += 2) {
        const uint32_t sw = Word(s + i);
        if (sw == 0) {
            if (aUniform) a[i] = a[i + 1] = u;
            // Source pair zero: the union is the receiver's value and the ratio is 0.
            q[i] = q[i + 1] = 0;
            continue;
        }
        if (sw == 0xFFFFFFFFu) {
            // Source pair full: union and ratio are both full.
            a[i] = a[i + 1] = kFull;
            q[i] = q[i + 1] = kFull;
            continue;
        }
        if (!aUniform) {
            const uint32_t aw = Word(a + i);
            // Receiver pair zero: the union is the source, and the ratio is full where the source
            // has coverage.
            if (aw == 0) {
                for (int k = i; k < i + 2; ++k) {
                    a[k] = s[k];
                    q[k] = s[k] ? kFull : 0;
                }
                continue;
            }
            if (aw == 0xFFFFFFFFu) {
                // Receiver pair full: the union stays full, and the ratio is the source divided by
                // full, the source itself.
                q[i] = s[i];
                q[i + 1] = s[i + 1];
                continue;
            }
        }
        for (int k = i; k < i + 2; ++k) {
            const uint16_t n = Union16(aUniform ? u : a[k], s[k]);
            a[k] = n;
            // General pair: Union16 of receiver and source, then the ratio of source to union.
            q[k] = Div16(s[k], n);
        }
    }
}

void PixBlk8::UnionCoverage(const PixBlk8& source, PixBlk8& ratioOut) {
    PixBlk8& r = ratioOut;
    if (UnionCoverageShortcut(*this, source, r)) return;
    // The 8-bit union is 255 minus the table product of the two complements.
    auto unite = [](uint8_t a, uint8_t s) { return static_cast<uint8_t>(255 - Mul8(255 - a, 255 - s)); };
    if (!source.HasStorage()) {
        const uint16_t v = source.Uniform();
        if (!storage_) {
            const uint16_t p = Union16(uniform_, v);
            SetUniform(p);
            r.SetUniform(Div16(v, p));
            return;
        }
        // Stored receiver with a uniform source: the source's high byte is the 8-bit source for
        // every sample.
        const uint8_t sb = static_cast<uint8_t>(v >> 8);
        uint8_t* a = OwnSamples(*this, true);
        uint8_t* q = OwnSamples(r, true);
        for (int i = 0; i < kSamples; ++i) {
            const uint8_t n = unite(a[i], sb);
            a[i] = n;
            q[i] = Div8(sb, n);
        }
        return;
    }
    if (!storage_ && uniform_ == 0) {
        *this = source;
        const uint8_t* s = source.Data();
        uint8_t* q = OwnSamples(r, true);
        for (int i = 0; i < kSamples; ++i) q[i] = s[i] ? 0xFF : 0;
        return;
    }
    const bool aUniform = !storage_;
    // Filled here, unlike the 16-bit path, because a zero source word leaves a's bytes unwritten,
    // so a uniform receiver has to hold its value there already.
    uint8_t* a = OwnSamples(*this, true);
    uint8_t* q = OwnSamples(r, true);
    const uint8_t* s = source.Data();
    // Four byte samples per 32-bit word.
    for (int i = 0; i < kSamples; i += 4) {
        const uint32_t sw = Word(s + i);
        if (sw == 0) {
            std::memset(q + i, 0, 4);  // a keeps its bytes (its uniform value when it had none)
            continue;
        }
        if (sw == 0xFFFFFFFFu) {
            std::memset(a + i, 0xFF, 4);
            std::memset(q + i, 0xFF, 4);
            continue;
        }
        if (!aUniform) {
            const uint32_t aw = Word(a + i);
            if (aw == 0) {
                for (int k = i; k < i + 4; ++k) {
                    a[k] = s[k];
                    q[k] = s[k] ? 0xFF : 0;
                }
                continue;
            }
            if (aw == 0xFFFFFFFFu) {
                std::memcpy(q + i, s + i, 4);
                continue;
            }
        }
        for (int k = i; k < i + 4; ++k) {
            const uint8_t n = unite(a[k], s[k]);
            a[k] = n;
            q[k] = Div8(s[k], n);
        }
    }
}

// ------------------------------------------------------------------- lerps

void PixBlk16::BlendMasked(const uint16_t* samples, uint16_t colour, const PixBlk16& mask) {
    // samples is a whole block of target samples, or null to blend toward colour; a stored mask
    // weights each sample separately.
    if (mask.HasStorage()) {
        // mask may be this block: the copy keeps its samples apart from ours.
        const PixBlk16 m(mask);
        const uint16_t* w = m.Data();
        if (storage_ && storage_->refCount > 1) {
            // Shared samples are read where they are and the result written
            // to fresh storage: copying them first would cost a pass more.
            PixBlkStorage* fresh = Pool().Acquire();
            auto* out = static_cast<uint16_t*>(fresh->Samples());
            if (samples)
                LerpToSourceMasked16From(out, Data(), samples, w, kGroups);
            else
                LerpToColorMasked16From(out, Data(), colour, w, kGroups);
            Release();
            storage_ = fresh;
            dirty_ = 1;
            return;
        }
        // Sole owner: the filled samples are blended in place.
        uint16_t* b = OwnSamples(*this, true);
        if (samples)
            LerpToSourceMasked16(b, samples, w, kGroups);
        else
            LerpToColorMasked16(b, colour, w, kGroups);
        return;
    }
    const uint16_t w = mask.Uniform();
    // Zero weight changes nothing; full weight makes the block equal to the target.
    if (w == 0) return;
    if (w == kFull) {
        uniform_ = colour;
        // A null samples pointer means the target is the uniform colour, so the storage is dropped
        // and the block is clean.
        if (!samples) {
            dirty_ = 0;
            Release();
            return;
        }
        if (storage_ && storage_->refCount == 1 && Data() == samples) {
            dirty_ = 1;  // already holds exactly these samples
            return;
        }
        // The samples are copied into fresh storage before Release, since they may lie in the
        // storage this block is letting go.
        PixBlkStorage* fresh = Pool().Acquire();
        std::memcpy(fresh->Samples(), samples, kBytes);
        Release();
        storage_ = fresh;
        dirty_ = 1;
        return;
    }
    if (samples) {
        // Partial weight toward samples: this block's filled samples move toward them.
        uint16_t* b = OwnSamples(*this, true);
        LerpToSource16(b, samples, w, kGroups);
        return;
    }
    if (!storage_) {
        // Both uniform: one lerp of the value, marked dirty.
        uniform_ = Lerp16(uniform_, colour, w);
        dirty_ = 1;
        return;
    }
    MakeUnique();
    LerpToColor16(Data(), colour, w, kGroups);
}

void PixBlk16::BlendBlockMasked(const PixBlk16& target, const PixBlk16& mask) {
    PixBlk16 t(target);  // target may be this block
    // The copy holds its own reference to the target's samples, so they stay valid while
    // BlendMasked replaces this block's storage.
    BlendMasked(t.Data(), t.Uniform(), mask);
}

// Behaves exactly as BlendBlockMasked.
void PixBlk16::LerpTowardBlock(const PixBlk16& target, const PixBlk16& mask) {
    BlendBlockMasked(target, mask);
}

void PixBlk8::LerpToward(const PixBlk8& target, const PixBlk8& weight) {
    const PixBlk8 c(target), w(weight);  // either may be this block
    // A stored weight blends each sample toward c's samples or toward its uniform sample.
    if (w.HasStorage()) {
        uint8_t* b = OwnSamples(*this, true);
        if (c.HasStorage())
            LerpToSourceMasked8(b, c.Data(), w.Data(), kGroups);
        else
            LerpToColorMasked8(b, c.UniformSample(), w.Data(), kGroups);
        return;
    }
    const uint16_t wv = w.Uniform();
    if (wv == 0) return;
    // Full weight makes the block equal to the target, sharing its storage.
    if (wv == kFull) {
        *this = c;
        return;
    }
    // Partial uniform weights use their high byte as the 8-bit weight, so 0x8000 gives 0x80.
    const uint8_t wb = static_cast<uint8_t>(wv >> 8);
    if (c.HasStorage()) {
        LerpToSource8(OwnSamples(*this, true), c.Data(), wb, kGroups);
    } else if (!storage_) {
        // Both uniform: the lerp is done at 16 bits on the uniform values.
        uniform_ = NormalizeUniform(Lerp16(uniform_, c.Uniform(), wv));
    } else {
        MakeUnique();
        LerpToColor8(Data(), c.UniformSample(), wb, kGroups);
    }
    // Every partial-weight branch above reaches this line and marks the block dirty.
    dirty_ = 1;
}

void PixBlk8::LerpTowardBytes(const uint8_t* bytes, uint16_t colour, const PixBlk8& weight) {
    // Wraps the bytes, or the colour when bytes is null, in a block so that LerpToward handles
    // both.
    PixBlk8 temp(colour);
    if (bytes) {
        std::memcpy(OwnSamples(temp, false), bytes, kSamples);
        temp.SetDirty(true);
    }
    LerpToward(temp, weight);
}

// ------------------------------------------------------------------- merge

namespace {

// The value of the all-uniform case, at 16 bits.
inline uint16_t MergeUniform(uint16_t d, uint16_t s, uint16_t b, uint16_t x, uint16_t y) {
    // d and s are the destination and source colours, b the blended colour, and x and y their
    // alphas. Equal alphas give b, and a zero alpha on one side gives the other side's colour.
    // Otherwise the colour of the side with more alpha moves toward b by the smaller alpha over
    // the larger.
    if (x == y) return b;
    if (x == 0) return s;
    if (y == 0) return d;
    if (x < y) return Lerp16(s, b, Div16(x, y));
    return Lerp16(d, b, Div16(y, x));
}

// Both depths: every input uniform gives a uniform result. True when it did.
template <class Blk>
bool MergeAllUniform(Blk& out, const Blk& d, const Blk& s, const Blk& b, const Blk& x, const Blk& y) {
    // Any stored input sends the caller on to the per-sample paths.
    if (d.HasStorage() || s.HasStorage() || b.HasStorage() || x.HasStorage() || y.HasStorage()) return false;
    out.SetUniform(MergeUniform(d.Uniform(), s.Uniform(), b.Uniform(), x.Uniform(), y.Uniform()));
    return true;
}

// Both depths: the per-sample merge through kernel(out, d, s, b, x, y).
// Every sample is read before it is written at the same place, so out may be
// one of the inputs; their pointers are taken after it is made writable.
template <class Blk, class Kernel>
void MergeSamples(Blk& out, const Blk& d, const Blk& s, const Blk& b, const Blk& x, const Blk& y,
                  Kernel kernel) {
    using T = typename Blk::Sample;
    out.MakeWritable(true);
    out.MakeUnique();
    alignas(32) T buffers[5][kSamples];
    // Each input is read through Pixels with its own stack buffer.
    kernel(out.Data(), d.Pixels(buffers[0]), s.Pixels(buffers[1]), b.Pixels(buffers[2]), x.Pixels(buffers[3]),
           y.Pixels(buffers[4]));
    out.CollapseIfUniform();
}

// With uniform alphas: which colour block the result starts from, and the
// weight toward the blended block (0: the start itself, 65535: the blended).
template <class Blk>
const Blk& MergeStart(const Blk& d, const Blk& s, uint16_t x, uint16_t y, uint16_t& weight) {
    // Follows the same rules as MergeUniform, expressed as a start block and a weight.
    if (x == y) {
        weight = kFull;
        return s;
    }
    if (x == 0) {
        weight = 0;
        return s;
    }
    if (y == 0) {
        weight = 0;
        return d;
    }
    // An opaque side's alpha needs no division, since x over full is x itself; the same holds for
    // y below.
    if (y == kFull) {
        weight = x;
        return s;
    }
    if (x == kFull) {
        weight = y;
        return d;
    }
    if (x < y) {
        weight = Div16(x, y);
        return s;
    }
    weight = Div16(y, x);
    return d;
}

}  // namespace

void PixBlk16::MergeBlended(const PixBlk16& dst, const PixBlk16& src, const PixBlk16& blended,
                            const PixBlk16& dstAlpha, const PixBlk16& srcAlpha) {
    if (MergeAllUniform(*this, dst, src, blended, dstAlpha, srcAlpha)) return;
    if (!dstAlpha.HasStorage() && !srcAlpha.HasStorage()) {
        uint16_t weight = 0;
        const PixBlk16& start = MergeStart(dst, src, dstAlpha.Uniform(), srcAlpha.Uniform(), weight);
        // Only equal alphas return the blended block unchanged, sharing its storage.
        if (weight == kFull && dstAlpha.Uniform() == srcAlpha.Uniform()) {
            *this = blended;
            return;
        }
        PixBlk16 result(start);
        // Weight 0 keeps the start colours; otherwise one lerp toward the blended block with a
        // uniform weight.
        if (weight != 0) result.LerpTowardBlock(blended, PixBlk16(weight));
        *this = result;
        return;
    }
    // Only when no installed kernel is used: an opaque side then lets a single lerp per sample
    // replace the full merge.
    if (!(gMergeKernelSse && VQGlobal::UseSSE())) {
        // One side opaque: its colour moves toward the blended sample by the
        // other side's coverage, one lerp a sample (the merge rule's result).
        const PixBlk16* from = nullptr;
        const PixBlk16* weight = nullptr;
        if (!dstAlpha.HasStorage() && dstAlpha.Uniform() == kFull) {
            from = &dst;
            weight = &srcAlpha;
        } else if (!srcAlpha.HasStorage() && srcAlpha.Uniform() == kFull) {
            from = &src;
            weight = &dstAlpha;
        }
        if (from) {
            // As in MergeSamples: every sample is read before it is written
            // at the same place, so this block may be any of the inputs.
            MakeWritable(true);
            MakeUnique();
            alignas(32) uint16_t buffers[3][kSamples];
            BlockArithKernels::BestLerpRun16()(Data(), from->Pixels(buffers[0]), blended.Pixels(buffers[1]),
                                                weight->Pixels(buffers[2]), kSamples);
            CollapseIfUniform();
            return;
        }
    }
    MergeSamples(*this, dst, src, blended, dstAlpha, srcAlpha,
                 [](uint16_t* out, const uint16_t* dp, const uint16_t* sp, const uint16_t* bp, const uint16_t* xp,
                    const uint16_t* yp) {
                     // The installed kernel takes its length in bytes, the portable one in
                     // samples.
                     if (gMergeKernelSse && VQGlobal::UseSSE())
                         gMergeKernelSse(out, dp, sp, bp, xp, yp, kBytes);
                     else
                         BlockArithKernels::BestMerge16()(out, dp, sp, bp, xp, yp, kSamples);
                 });
}

void PixBlk8::MergeBlended(const PixBlk8& dst, const PixBlk8& src, const PixBlk8& blended,
                           const PixBlk8& dstAlpha, const PixBlk8& srcAlpha) {
    if (MergeAllUniform(*this, dst, src, blended, dstAlpha, srcAlpha)) return;
    if (!dstAlpha.HasStorage() && !srcAlpha.HasStorage()) {
        uint16_t weight = 0;
        const PixBlk8& start = MergeStart(dst, src, dstAlpha.Uniform(), srcAlpha.Uniform(), weight);
        // 8-bit weights keep only their high byte; 0xFF counts as full and returns the blended
        // block.
        const uint8_t wb = static_cast<uint8_t>(weight >> 8);
        if (wb == 0xFF) {
            *this = blended;
            return;
        }
        PixBlk8 result(start);
        // wb * 257 rebuilds a 16-bit weight with equal bytes, so 0x80 becomes 0x8080.
        if (wb != 0) result.LerpToward(blended, PixBlk8(static_cast<uint16_t>(wb * 257)));
        *this = result;
        return;
    }
    // Stored alphas go through the per-sample 8-bit merge kernel.
    MergeSamples(*this, dst, src, blended, dstAlpha, srcAlpha,
                 [](uint8_t* out, const uint8_t* dp, const uint8_t* sp, const uint8_t* bp, const uint8_t* xp,
                    const uint8_t* yp) { BlockArithKernels::BestMerge8()(out, dp, sp, bp, xp, yp, kSamples); });
}

}  // namespace VQ
