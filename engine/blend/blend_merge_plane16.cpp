// The per-plane blend and the coverage merge after it in one pass over the
// planes of a tile, for an opaque base: sixteen samples of each plane are
// blended in registers and mixed with the base by the top coverage at once,
// so the blended planes never go through memory and no result block is made,
// and what the coverage alone decides is worked out once for all planes. The
// lanes are the ones the stored blend runs (blend_lanes_avx2.h), the mix is
// the compositor kernel's full-base step (compose_full_base_avx2.h), so every
// sample is the one BlendPlane16 and then MergeBlended give. Hard light has
// runs of its own that read its table by byte loads a stretch ahead
// (blend_kernels_power_merge.h).

#include <cstdint>

#include "engine/core/avx2_region.h"
#include "engine/blend/blend_install.h"
#include "engine/blend/blend_kernels.h"
#include "engine/blend/blend_kernels_power_merge.h"
#include "engine/blend/blend_lanes_avx2.h"
#include "engine/blend/blend_plane.h"
#include "engine/blend/compose_full_base_avx2.h"
#include "engine/blend/sse_blend_kernels.h"
#include "engine/core/vq_global.h"
#include "engine/pixels/block_arith_kernels.h"

namespace VQ {

#if defined(VQ_HAVE_BLOCK_ARITH_AVX2)

VQ_AVX2_REGION_BEGIN

namespace {

// The planes' samples as the runs read them.
struct FusedPlanes {
    std::uint16_t* out[PixBlk16Planes::kMaxPlanes];
    const std::uint16_t* base[PixBlk16Planes::kMaxPlanes];
    const std::uint16_t* top[PixBlk16Planes::kMaxPlanes];
    const std::uint16_t* coverage;
    int count;
};

template <int kPlanes, class Lanes>
void FusedFullBaseRun(Lanes lanes, const FusedPlanes& planes, const ComposeFullBase::Lanes& f) {
    auto load = [&](int p, int i, __m256i& a, __m256i& r) {
        a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(planes.base[p] + i));
        r = lanes(a, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(planes.top[p] + i)));
    };
    ComposeFullBase::RunPlanes<kPlanes>(planes.out, planes.top, planes.coverage, PixBlk16::kSamples, f, load);
}

// The lanes BlendPlane16 would run: a table's lookup (table not null, with
// its complement flag) or a kernel type's form, under the caller's control
// register as the stored runs (only the groups the merge divides take the
// kernel's).
void FusedRun(int type, bool flag, bool mmx, bool sse, const std::uint8_t* table, bool tableFlag,
              const ComposeFullBase::Lanes& f, const FusedPlanes& planes) {
    auto run = [&](auto lanes) {
        switch (planes.count) {
        case 1: FusedFullBaseRun<1>(lanes, planes, f); break;
        case 2: FusedFullBaseRun<2>(lanes, planes, f); break;
        case 3: FusedFullBaseRun<3>(lanes, planes, f); break;
        default: FusedFullBaseRun<4>(lanes, planes, f); break;
        }
    };
    const std::uint8_t* power = VQGlobal::GetBlendTable(kBlendTablePower);
    if (table == power) {
        auto* const powerRun = BlendRunsAvx512() ? &PowerMergePlanesAvx512 : &PowerMergePlanesAvx2;
        powerRun(tableFlag, planes.out, planes.base, planes.top, planes.coverage, planes.count, f);
        return;
    }
    if (table)
        BlendRunAvx2Lanes::TableLanes16(table, tableFlag, VQGlobal::GetBlendTable(kBlendTableDodge), run);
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

VQ_AVX2_REGION_END

int BlendMergePlanes16(PixBlk16* const out[], const PixBlk16* const base[], const PixBlk16* const top[], int n,
                       const BlendRecord& record, std::uint8_t complement, const PixBlk16& baseCoverage,
                       const PixBlk16& topCoverage) {
    // MergeBlended reaches the compositor kernel only with SSE and a top
    // coverage of samples; this form is that kernel's full-base loop.
    if (n <= 0 || n > PixBlk16Planes::kMaxPlanes) return 0;
    if (!BlockArithKernels::RunsAvx2() || PixBlk16::GetMergeKernelSse() != &ComposeMasksAvx2_16) return 0;
    if (!baseCoverage.IsFullUniform() || !topCoverage.HasStorage()) return 0;
    const int type = record.blendType;
    const bool flag = complement != 0;
    const bool mmx = VQGlobal::UseMMX(), sse = VQGlobal::UseSSE();
    bool invert = false;
    const std::uint8_t* table = BlendTable16(type, mmx, &invert);
    const bool tableFlag = invert ? !flag : flag;
    const bool kernelType = (type >= 2 && type <= 10) || type == 15;
    if (!table && (!kernelType || !HasLanes(type, flag, mmx, sse))) return 0;
    int mask = 0;
    for (int p = 0; p < n; ++p) {
        // Two uniform operands blend to a uniform result by the per-sample
        // rule; a blend that settles without samples keeps its two steps.
        if (!base[p]->HasStorage() && !top[p]->HasStorage()) continue;
        PixBlk16 settled;
        const int shortcutType = flag ? DualBlendType(type) : type;
        if (!table && mmx && type != 15 && BlendShortcut16(shortcutType, settled, *base[p], *top[p])) continue;
        mask |= 1 << p;
    }
    ComposeFullBase::Lanes f;
    if (mask == 0 || !FullBaseLanesNow(f)) return 0;
    // As MergeSamples: every out made writable first, the operands' samples taken after.
    for (int p = 0; p < n; ++p) {
        if (!(mask >> p & 1)) continue;
        out[p]->MakeWritable(true);
        out[p]->MakeUnique();
    }
    alignas(32) std::uint16_t buffers[PixBlk16Planes::kMaxPlanes][2][PixBlk16::kSamples];
    FusedPlanes planes{};
    for (int p = 0; p < n; ++p) {
        if (!(mask >> p & 1)) continue;
        const int k = planes.count++;
        planes.out[k] = out[p]->Data();
        planes.base[k] = base[p]->Pixels(buffers[k][0]);
        planes.top[k] = top[p]->Pixels(buffers[k][1]);
    }
    planes.coverage = topCoverage.Data();
    FusedRun(type, flag, mmx, sse, table, tableFlag, f, planes);
    for (int p = 0; p < n; ++p)
        if (mask >> p & 1) out[p]->CollapseIfUniform();
    return mask;
}

bool BlendMergePlane16(PixBlk16& out, const PixBlk16& base, const PixBlk16& top, const BlendRecord& record,
                       std::uint8_t complement, const PixBlk16& baseCoverage, const PixBlk16& topCoverage) {
    PixBlk16* const outs[1] = {&out};
    const PixBlk16* const bases[1] = {&base};
    const PixBlk16* const tops[1] = {&top};
    return BlendMergePlanes16(outs, bases, tops, 1, record, complement, baseCoverage, topCoverage) == 1;
}

#else

int BlendMergePlanes16(PixBlk16* const[], const PixBlk16* const[], const PixBlk16* const[], int, const BlendRecord&,
                       std::uint8_t, const PixBlk16&, const PixBlk16&) {
    return 0;
}

bool BlendMergePlane16(PixBlk16&, const PixBlk16&, const PixBlk16&, const BlendRecord&, std::uint8_t,
                       const PixBlk16&, const PixBlk16&) {
    return false;
}

#endif

}  // namespace VQ
