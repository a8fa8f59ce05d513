#pragma once
// Start-up hook-up of the blending library: the pixel blocks' compositor
// takes the SSE merge kernel and the plane-set compositor the per-plane
// blend and the module queries. Call once after VQGlobal::Init; calling it
// again changes nothing.

namespace VQ {

void InstallBlendKernels();

}  // namespace VQ
