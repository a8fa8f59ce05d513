// The block merge over thousands of random cases at both depths, folded into
// one checksum. The sums were taken from the first, per-sample form of the
// merge; any later form must give the same blocks. On a mismatch, set
// VQ_MERGE_TRACE=1 to print the running sum after every case and compare it
// with a run of the old code to find the first differing case.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>

#include "engine/core/vq_global.h"
#include "engine/pixels/pix_blk.h"

namespace VQ {
namespace pix_blk_merge_test {

// Fowler-Noll-Vo, 64-bit.
class Checksum {
public:
    void Add(std::uint64_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) {
            sum_ ^= (v >> (8 * i)) & 0xFF;
            sum_ *= 0x100000001B3ull;
        }
    }
    std::uint64_t Value() const { return sum_; }

private:
    std::uint64_t sum_ = 0xCBF29CE484222325ull;
};

// What a block of coverage or colour looks like: uniform (0, full or any),
// or stored with samples drawn from a mix of 0, full, a random value and a
// partner block's sample (so that equal pairs are common).
enum class Kind { kUniform0, kUniformFull, kUniformAny, kStored0, kStoredFull, kStoredRandom, kStoredMixed };

template <class Blk>
struct Maker {
    using T = typename Blk::Sample;
    static constexpr std::uint32_t kMax = sizeof(T) == 2 ? 0xFFFF : 0xFF;

    std::mt19937& rng;

    T Random() { return static_cast<T>(rng() & kMax); }

    Blk Make(Kind kind, const Blk* partner) {
        switch (kind) {
            case Kind::kUniform0: return Blk(std::uint16_t{0});
            case Kind::kUniformFull: return Blk(std::uint16_t{0xFFFF});
            case Kind::kUniformAny: return Blk(static_cast<std::uint16_t>(rng()));
            default: break;
        }
        Blk b(std::uint16_t{0});
        T* p = b.WritableData(false);
        const T* q = partner ? partner->Data() : nullptr;
        const std::uint32_t pick = rng();
        for (int i = 0; i < Blk::kSamples; ++i) {
            switch (kind) {
                case Kind::kStored0: p[i] = 0; break;
                case Kind::kStoredFull: p[i] = static_cast<T>(kMax); break;
                case Kind::kStoredRandom: p[i] = Random(); break;
                default: {
                    // Runs of one choice, so that whole pairs and groups agree.
                    const std::uint32_t r = rng();
                    const int choice = (i % 8 == 0 || (r & 0x300) == 0) ? int(r & 7) : int((pick >> (i % 24)) & 7);
                    if (choice < 2) p[i] = 0;
                    else if (choice < 4) p[i] = static_cast<T>(kMax);
                    else if (choice < 6 && q) p[i] = q[i];
                    else p[i] = static_cast<T>(r >> 16);
                }
            }
        }
        if ((rng() & 3) == 0) b.CollapseIfUniform();  // sometimes stored only in name
        return b;
    }

    Kind RandomKind() { return static_cast<Kind>(rng() % 7); }
};

template <class Blk>
void AddBlock(Checksum& sum, const Blk& b) {
    sum.Add(b.Uniform(), 2);
    sum.Add(b.HasStorage() ? 1 : 0, 1);
    if (!b.HasStorage()) return;
    const auto* p = b.Data();
    for (int i = 0; i < Blk::kSamples; ++i) sum.Add(p[i], sizeof(p[0]));
}

template <class Blk>
std::uint64_t MergeChecksum(unsigned seed, int cases) {
    std::mt19937 rng(seed);
    Maker<Blk> make{rng};
    Checksum sum;
    const bool trace = std::getenv("VQ_MERGE_TRACE") != nullptr;
    for (int c = 0; c < cases; ++c) {
        const Blk d = make.Make(make.RandomKind(), nullptr);
        const Blk s = make.Make(make.RandomKind(), nullptr);
        const Blk b = make.Make(make.RandomKind(), nullptr);
        const Blk x = make.Make(make.RandomKind(), nullptr);
        // Coverage pairs: often one made from the other's samples.
        const Kind yKind = (rng() & 1) ? Kind::kStoredMixed : make.RandomKind();
        const Blk y = make.Make(yKind, x.HasStorage() ? &x : nullptr);
        Blk r;
        if (rng() & 1) {
            r = d;  // the receiver is the destination itself
            r.MergeBlended(r, s, b, x, y);
        } else {
            r.MergeBlended(d, s, b, x, y);
        }
        AddBlock(sum, r);
        if (trace) std::printf("case %d: %016llx\n", c, static_cast<unsigned long long>(sum.Value()));
    }
    return sum.Value();
}

// Selects the kernel forms for one test and restores the flags afterwards.
class Forms {
public:
    Forms(bool mmx, bool sse) : mmx_(VQGlobal::UseMMX()), sse_(VQGlobal::UseSSE()) {
        VQGlobal::SetProcessorFlags(mmx, sse);
    }
    ~Forms() { VQGlobal::SetProcessorFlags(mmx_, sse_); }

private:
    bool mmx_, sse_;
};

// Frozen from the per-sample merge. The SSE flag stays clear (its kernel
// belongs to the blending code); the MMX flag changes the whole-block lerps
// of the uniform-coverage shortcut.
TEST(PixBlkMerge, SixteenBitChecksumIsFrozen) {
    {
        Forms forms(false, false);
        EXPECT_EQ(MergeChecksum<PixBlk16>(1, 2000), 0x5127DB3F9416E634ull);
    }
    Forms forms(true, false);
    EXPECT_EQ(MergeChecksum<PixBlk16>(3, 2000), 0x8F72CEBE87EA86C9ull);
}

TEST(PixBlkMerge, EightBitChecksumIsFrozen) {
    {
        Forms forms(false, false);
        EXPECT_EQ(MergeChecksum<PixBlk8>(2, 2000), 0xFCF06F0AB9F2EF6Eull);
    }
    Forms forms(true, false);
    EXPECT_EQ(MergeChecksum<PixBlk8>(4, 2000), 0xF0A9DF0392AEFF85ull);
}

}  // namespace pix_blk_merge_test
}  // namespace VQ
