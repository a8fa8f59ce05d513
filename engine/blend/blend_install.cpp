#include "engine/blend/blend_install.h"

#include "engine/blend/blend_module.h"
#include "engine/blend/blend_plane.h"
#include "engine/blend/sse_blend_kernels.h"
#include "engine/pixels/plane_bridge.h"

namespace VQ {

namespace {

void BlendPlaneForBridge(PixBlk16& result, const PixBlk16& dst, const PixBlk16& src,
                         const TransferParams& params, int inkFlag) {
    BlendPlane16(result, dst, src, params, static_cast<std::uint8_t>(inkFlag != 0));
}

}  // namespace

void InstallBlendKernels() {
    PixBlk16::SetMergeKernelSse(&ComposeMasksSse16);
    PlaneBlendKernels kernels = GetPlaneBlendKernels();
    kernels.plane = &BlendPlaneForBridge;
    kernels.moduleIsSeparable = &BlendModuleIsSeparable;
    kernels.moduleCmykFlag1 = &BlendModuleCmykFlag1;
    kernels.moduleCmykFlag2 = &BlendModuleCmykFlag2;
    SetPlaneBlendKernels(kernels);
}

}  // namespace VQ
