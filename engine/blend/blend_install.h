#pragma once
// Start-up hook-up of the blending library: the pixel blocks' compositor
// takes the SSE merge kernel and the plane-set compositor the per-plane
// blend and the module queries. Call once after VQGlobal::Init; calling it
// again changes nothing.

namespace VQ {

void InstallBlendKernels();

// Whether the blend-and-merge runs take their AVX-512 forms: the processor
// has AVX-512 F and BW (and the AVX2 forms run), and they are
// allowed. Allowed unless switched off, which sets the AVX2 forms side by
// side with them; returns the previous setting.
bool BlendRunsAvx512();
bool AllowBlendAvx512(bool allowed);

}  // namespace VQ
