#pragma once
// The hard-light (power table) blend and the full-base coverage merge in one
// pass with AVX-512: the table's entries by plain loads a stretch at a time
// (the AVX2 run's gathers are bound by the processor's gather rate), the
// merge thirty-two samples a step. Only where BlendRunsAvx512()
// (blend_install.h) says so.

#include <cstdint>

namespace VQ {

namespace ComposeFullBase {
struct Lanes;
}

// out[p] = the merge of base[p] with the power blend of base[p] and top[p]
// (~T[~b][~t] with complement) under the top coverage, for planes 1 to 4
// of 4096 samples each; every sample as ComposeFullBase::RunPlanes with the
// AVX2 byte lookup gives it. out[p] may be base[p].
void PowerMergePlanesAvx512(bool complement, std::uint16_t* const* out, const std::uint16_t* const* base,
                            const std::uint16_t* const* top, const std::uint16_t* coverage, int planes,
                            const ComposeFullBase::Lanes& f);

}  // namespace VQ
