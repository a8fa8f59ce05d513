/*
 * Wires the blending library's kernels into the pixel-block and plane-set layers at start-up, and
 * decides whether the AVX-512 blend-and-merge forms run. The adapters in the anonymous namespace
 * turn the bridge's int ink flag into the 0/1 byte the blend functions take, and for the color
 * blends unpack the transfer parameters. InstallBlendKernels reads the current plane kernel set,
 * replaces only its blend and module-query entries, and stores it back. BlendRunsAvx512 needs a
 * runtime switch, a cached processor probe and the AVX2 check to all hold.
 */
#include "engine/blend/blend_install.h"

#include "engine/blend/blend_module.h"
#include "engine/blend/display_compositor.h"
#include "engine/blend/blend_plane.h"
#include "engine/blend/sse_blend_kernels.h"
#include "engine/blend/whole_color_cmyk.h"
#include "engine/blend/whole_color_rgb.h"
#include "engine/layers/tree/fbitmap.h"
#include "engine/pixels/block_arith_kernels.h"
#include "engine/pixels/plane_bridge.h"

#include <atomic>

namespace VQ {

namespace {

// A lone flag with no other data ordered by it, so relaxed loads are enough; AllowBlendAvx512
// swaps it.
std::atomic<bool> gAvx512Allowed{true};

// Without AVX2 support in the build, or off x86, this is always false, so BlendRunsAvx512 is too.
bool CpuHasAvx512Blend() {
#if defined(VQ_HAVE_BLOCK_ARITH_AVX2) && (defined(__x86_64__) || defined(__i386__))
    // The compiler's check includes the system saving the 512-bit registers.
    static const bool has = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw");
    return has;
#else
    return false;
#endif
}

void BlendPlaneForBridge(PixBlk16& result, const PixBlk16& dst, const PixBlk16& src,
                         const TransferParams& params, int inkFlag) {
    // Any nonzero flag becomes 1; for example, inkFlag 2 selects the complemented (ink) form just
    // as 1 does.
    BlendPlane16(result, dst, src, params, static_cast<std::uint8_t>(inkFlag != 0));
}

int BlendMergePlanesForBridge(PixBlk16* const out[], const PixBlk16* const dst[], const PixBlk16* const src[], int n,
                              const TransferParams& params, int inkFlag, const PixBlk16& dstAlpha,
                              const PixBlk16& srcAlpha) {
    return BlendMergePlanes16(out, dst, src, n, params, static_cast<std::uint8_t>(inkFlag != 0), dstAlpha, srcAlpha);
}

void BlendColorForBridge(PixBlk16& rr, PixBlk16& rg, PixBlk16& rb, const PixBlk16& dr,
                         const PixBlk16& dg, const PixBlk16& db, const PixBlk16& sr,
                         const PixBlk16& sg, const PixBlk16& sb, const TransferParams& params) {
    // Only the blend type, module index, module data and second module parameter reach the color
    // blend; the other transfer fields are not passed.
    BlendColorRGB16(rr, rg, rb, dr, dg, db, sr, sg, sb, params.blendType, params.moduleIndex,
                    ModuleData(params), params.moduleParam2);
}

void BlendCmykForBridge(PixBlk16& rc, PixBlk16& rm, PixBlk16& ry, PixBlk16& rk, const PixBlk16& dc,
                        const PixBlk16& dm, const PixBlk16& dy, const PixBlk16& dk, const PixBlk16& sc,
                        const PixBlk16& sm, const PixBlk16& sy, const PixBlk16& sk,
                        const TransferParams& params) {
    BlendColorCMYK16(rc, rm, ry, rk, dc, dm, dy, dk, sc, sm, sy, sk, params.blendType, params.moduleIndex,
                     ModuleData(params), params.moduleParam2);
}

}  // namespace

bool BlendRunsAvx512() {
    // The cheap atomic load is tested first; all three must hold, so switching the flag off forces
    // the AVX2 forms on any processor.
    return gAvx512Allowed.load(std::memory_order_relaxed) && CpuHasAvx512Blend() && BlockArithKernels::RunsAvx2();
}

// Returns the setting in force before this call, so a caller can restore it afterwards.
bool AllowBlendAvx512(bool allowed) { return gAvx512Allowed.exchange(allowed); }

void InstallBlendKernels() {
    PixBlk16::SetMergeKernelSse(ComposeMasksFast16());
    // Reading the current set first keeps every entry this function does not assign; the copy
    // takes effect only at SetPlaneBlendKernels.
    PlaneBlendKernels kernels = GetPlaneBlendKernels();
    kernels.plane = &BlendPlaneForBridge;
    kernels.planesMerged = &BlendMergePlanesForBridge;
    kernels.colorRGB = &BlendColorForBridge;
    kernels.colorCMYK = &BlendCmykForBridge;
    kernels.moduleIsSeparable = &BlendModuleIsSeparable;
    kernels.moduleCmykFlag1 = &BlendModuleCmykFlag1;
    kernels.moduleCmykFlag2 = &BlendModuleCmykFlag2;
    SetPlaneBlendKernels(kernels);
    FBitmap::SetDisplayTile8Compositor(&CompositeDisplayTile8AtPixel);
}

}  // namespace VQ
