// The per-plane blend and the coverage merge after it in one pass, for an
// opaque base: sixteen samples are blended in registers and mixed with the
// base by the top coverage at once, so the blended plane never goes through
// memory and no result block is made. The lanes are the ones the stored
// blend runs (blend_lanes_avx2.h), the mix is the compositor kernel's
// full-base step (compose_full_base_avx2.h), so every sample is the one
// BlendPlane16 and then MergeBlended give.

#include <cstdint>

#include "engine/blend/blend_kernels.h"
#include "engine/blend/blend_lanes_avx2.h"
#include "engine/blend/blend_plane.h"
#include "engine/blend/compose_full_base_avx2.h"
#include "engine/blend/sse_blend_kernels.h"
#include "engine/core/vq_global.h"
#include "engine/pixels/block_arith_kernels.h"

namespace VQ {

#if defined(VQ_HAVE_BLOCK_ARITH_AVX2)

#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2")
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"
#endif

namespace {

template <class Lanes>
void FusedFullBaseRun(Lanes lanes, std::uint16_t* out, const std::uint16_t* b, const std::uint16_t* t,
                      const std::uint16_t* m, const ComposeFullBase::Lanes& f) {
    ComposeFullBase::Run(out, t, m, PixBlk16::kSamples, f, [&](int i, __m256i& a, __m256i& r) {
        a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + i));
        r = lanes(a, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(t + i)));
    });
}

// The lanes BlendPlane16 would run: a table's lookup (table not null, with
// its complement flag) or a kernel type's form, under the caller's control
// register as the stored runs (only the groups the merge divides take the
// kernel's).
void FusedRun(int type, bool flag, bool mmx, bool sse, const std::uint8_t* table, bool tableFlag,
              const ComposeFullBase::Lanes& f, std::uint16_t* out, const std::uint16_t* b, const std::uint16_t* t,
              const std::uint16_t* m) {
    auto run = [&](auto lanes) { FusedFullBaseRun(lanes, out, b, t, m, f); };
    if (table)
        BlendRunAvx2Lanes::TableLanes16(table, tableFlag, VQGlobal::GetBlendTable(kBlendTableDodge),
                                        VQGlobal::GetBlendTable(kBlendTablePower), run);
    else
        BlendRunAvx2Lanes::Lanes16(type, flag, mmx, sse, run);
    _mm256_zeroupper();
}

bool FullBaseLanesNow(ComposeFullBase::Lanes& f) {
    ComposeFullBase::PrepareLanes(f);
    return f.usable;
}

bool HasLanes(int type, bool flag, bool mmx, bool sse) {
    return BlendRunAvx2Lanes::Lanes16(type, flag, mmx, sse, [](auto) {});
}

}  // namespace

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC diagnostic pop
#pragma GCC pop_options
#endif

namespace {

// The table BlendPlane16 looks up for a type, and its complement flag.
const std::uint8_t* FusedTableFor(int type, bool flag, bool* tableFlag) {
    *tableFlag = type == kBlendBurn ? !flag : flag;
    switch (type) {
    case kBlendDodge:
    case kBlendBurn: return VQGlobal::GetBlendTable(kBlendTableDodge);
    case kBlendMixByTop: return VQGlobal::GetBlendTable(kBlendTableContrast);
    case kBlendPower: return VQGlobal::GetBlendTable(kBlendTablePower);
    default: return nullptr;
    }
}

}  // namespace

bool BlendMergePlane16(PixBlk16& out, const PixBlk16& base, const PixBlk16& top, const BlendRecord& record,
                       std::uint8_t complement, const PixBlk16& baseCoverage, const PixBlk16& topCoverage) {
    // MergeBlended reaches the compositor kernel only with SSE and a top
    // coverage of samples; this form is that kernel's full-base loop.
    if (!BlockArithKernels::RunsAvx2() || PixBlk16::GetMergeKernelSse() != &ComposeMasksAvx2_16) return false;
    if (!baseCoverage.IsFullUniform() || !topCoverage.HasStorage()) return false;
    // Two uniform operands blend to a uniform result by the per-sample rule.
    if (!base.HasStorage() && !top.HasStorage()) return false;
    const int type = record.blendType;
    const bool flag = complement != 0;
    const bool mmx = VQGlobal::UseMMX(), sse = VQGlobal::UseSSE();
    bool tableFlag = flag;
    const std::uint8_t* table = FusedTableFor(type, flag, &tableFlag);
    if (!table) {
        const bool kernelType = (type >= 2 && type <= 10) || type == 15;
        if (!kernelType || !HasLanes(type, flag, mmx, sse)) return false;
        PixBlk16 settled;
        if (mmx && type != 15 && BlendShortcut16(flag ? DualBlendType(type) : type, settled, base, top))
            return false;
    }
    ComposeFullBase::Lanes f;
    if (!FullBaseLanesNow(f)) return false;
    // As MergeSamples: out made writable first, the operands' samples taken after.
    out.MakeWritable(true);
    out.MakeUnique();
    alignas(32) std::uint16_t buffers[3][PixBlk16::kSamples];
    const std::uint16_t* b = base.Pixels(buffers[0]);
    const std::uint16_t* t = top.Pixels(buffers[1]);
    const std::uint16_t* m = topCoverage.Pixels(buffers[2]);
    FusedRun(type, flag, mmx, sse, table, tableFlag, f, out.Data(), b, t, m);
    out.CollapseIfUniform();
    return true;
}

#else

bool BlendMergePlane16(PixBlk16&, const PixBlk16&, const PixBlk16&, const BlendRecord&, std::uint8_t,
                       const PixBlk16&, const PixBlk16&) {
    return false;
}

#endif

}  // namespace VQ
