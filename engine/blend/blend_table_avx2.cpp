// The table lookup of the table blend types sixteen samples a step
// (lanes in blend_lanes_avx2.h): gathered as the aligned 32-bit word holding
// each byte, computed for the dodge table, read from a packed copy for the
// power table (the blend-and-merge runs read it by byte loads).

#include <cstdint>

#include "engine/core/avx2_region.h"
#include "engine/blend/blend_kernels.h"
#include "engine/blend/blend_lanes_avx2.h"
#include "engine/pixels/block_arith_kernels.h"
#include "engine/blend/blend_plane.h"
#include "engine/core/vq_global.h"

#if defined(VQ_HAVE_BLOCK_ARITH_AVX2)
#include <immintrin.h>

VQ_AVX2_REGION_BEGIN

namespace VQ {

namespace {

// Whole groups of sixteen by the lanes, the rest sample by sample.
template <class Lanes>
void TableLanesRun(Lanes lanes, const std::uint8_t* table, bool complement, std::uint16_t* r,
                   const std::uint16_t* b, const std::uint16_t* t, int n) {
    int k = 0;
    for (; k + 16 <= n; k += 16) {
        const __m256i bb = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + k));
        const __m256i tt = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(t + k));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(r + k), lanes(bb, tt));
    }
    if (k < n) BlendReference::TableRun16(table, complement, r + k, b + k, t + k, n - k);
}

}  // namespace

// The power table packed eight entries to a 32-bit word: its rows rise with
// the column by 0 or 1 a step, so eight neighbouring entries are the first
// one (top byte) and the rise of each over it in 3 bits (entry k's at bit
// 3k; entry 0's is 0). The 32 KB of words stay in L1 beside the samples a
// plane's blend reads, where the 64 KB table does not. Null where a row
// breaks that shape (none does: the test reads every entry back).
struct PackedPowerTable {
    std::uint32_t words[256 * 32];
    bool fits = true;
    explicit PackedPowerTable(const std::uint8_t* table) {
        for (int w = 0; w < 256 * 32; ++w) {
            const std::uint8_t* entries = table + w * 8;
            std::uint32_t word = static_cast<std::uint32_t>(entries[0]) << 24;
            for (int k = 1; k < 8; ++k) {
                const int rise = entries[k] - entries[0];
                if (rise < 0 || rise > 7) fits = false;
                word |= static_cast<std::uint32_t>(rise & 7) << (3 * k);
            }
            words[w] = word;
        }
    }
};

const std::uint32_t* PackedPower() {
    static const PackedPowerTable packed(VQGlobal::GetBlendTable(kBlendTablePower));
    return packed.fits ? packed.words : nullptr;
}

void TableRun16Avx2(const std::uint8_t* table, bool complement, std::uint16_t* r, const std::uint16_t* b,
                    const std::uint16_t* t, int n) {
    TableLanesRun(BlendRunAvx2Lanes::GatherTableLanes{table, complement}, table, complement, r, b, t, n);
}

template <bool kComplement>
void PowerRun(const std::uint32_t* words, std::uint16_t* r, const std::uint16_t* b, const std::uint16_t* t, int n) {
    TableLanesRun(BlendRunAvx2Lanes::PowerLanes<kComplement>{words}, VQGlobal::GetBlendTable(kBlendTablePower),
                  kComplement, r, b, t, n);
}

void PowerRun16Avx2(bool complement, std::uint16_t* r, const std::uint16_t* b, const std::uint16_t* t, int n) {
    const std::uint32_t* words = PackedPower();
    if (!words) TableRun16Avx2(VQGlobal::GetBlendTable(kBlendTablePower), complement, r, b, t, n);
    else if (complement) PowerRun<true>(words, r, b, t, n);
    else PowerRun<false>(words, r, b, t, n);
}

void DodgeRun16Avx2(bool complement, std::uint16_t* r, const std::uint16_t* b, const std::uint16_t* t, int n) {
    const std::uint8_t* table = VQGlobal::GetBlendTable(kBlendTableDodge);
    if (complement) TableLanesRun(BlendRunAvx2Lanes::DodgeLanes<true>{}, table, true, r, b, t, n);
    else TableLanesRun(BlendRunAvx2Lanes::DodgeLanes<false>{}, table, false, r, b, t, n);
}

}  // namespace VQ

VQ_AVX2_REGION_END

#else

namespace VQ {
void TableRun16Avx2(const std::uint8_t* table, bool complement, std::uint16_t* r, const std::uint16_t* b,
                    const std::uint16_t* t, int n) {
    BlendReference::TableRun16(table, complement, r, b, t, n);
}
void DodgeRun16Avx2(bool complement, std::uint16_t* r, const std::uint16_t* b, const std::uint16_t* t, int n) {
    BlendReference::TableRun16(VQGlobal::GetBlendTable(kBlendTableDodge), complement, r, b, t, n);
}
void PowerRun16Avx2(bool complement, std::uint16_t* r, const std::uint16_t* b, const std::uint16_t* t, int n) {
    BlendReference::TableRun16(VQGlobal::GetBlendTable(kBlendTablePower), complement, r, b, t, n);
}
}  // namespace VQ

#endif
