#pragma once
// The hard-light (power table) blend and the full-base coverage merge in one
// pass for an opaque base, with the table's entries read by plain byte loads
// a stretch at a time before the stretch merges: gathers are bound by the
// processor's gather rate, and byte loads leave the vector ports to the
// merge. The AVX-512 form merges thirty-two samples a step (only where
// BlendRunsAvx512(), blend_install.h, says so), the AVX2 form sixteen (only
// where BlockArithKernels::RunsAvx2() says so).
//
// out[p] = the merge of base[p] with the power blend of base[p] and top[p]
// (~T[~b][~t] with complement) under the top coverage, for planes 1 to 4
// of 4096 samples each, every sample as ComposeFullBase::RunPlanes gives it
// with the blend's lanes. out[p] may be base[p].

#include <cstdint>

namespace VQ {

namespace ComposeFullBase {
struct Lanes;
}

void PowerMergePlanesAvx512(bool complement, std::uint16_t* const* out, const std::uint16_t* const* base,
                            const std::uint16_t* const* top, const std::uint16_t* coverage, int planes,
                            const ComposeFullBase::Lanes& f);
void PowerMergePlanesAvx2(bool complement, std::uint16_t* const* out, const std::uint16_t* const* base,
                          const std::uint16_t* const* top, const std::uint16_t* coverage, int planes,
                          const ComposeFullBase::Lanes& f);

}  // namespace VQ
