/*
 * Forms the undo delta and its facts in one pass, or through the AVX2 form where the processor
 * flags allow.
 */
#include "engine/pixels/codec_encode_delta.h"

#include "engine/pixels/block_arith_kernels.h"

namespace VQ::codec_encode {

DeltaFacts FormDelta16(int n, const std::uint16_t* before, const std::uint16_t* after, std::uint16_t* out) {
    DeltaFacts facts;
    unsigned bytes = 0;
    std::uint16_t previous = 0;
    for (int i = 0; i < n; ++i) {
        const auto v = static_cast<std::uint16_t>(before[i] - after[i] + 0x8000u);
        out[i] = v;
        // Low XOR high byte is zero only when they match: 0x8080 gives 0, 0x8001 gives 0x81.
        bytes |= (v ^ (v >> 8)) & 0xFFu;
        // Sample 0 always counts.
        facts.changes += i == 0 || v != previous;
        previous = v;
    }
    facts.equalBytes = bytes == 0;
    return facts;
}

DeltaFacts FormDelta16Best(int n, const std::uint16_t* before, const std::uint16_t* after, std::uint16_t* out) {
#if defined(VQ_HAVE_BLOCK_ARITH_AVX2)
    if (BlockArithKernels::RunsAvx2()) return FormDelta16Avx2(n, before, after, out);
#endif
    return FormDelta16(n, before, after, out);
}

}  // namespace VQ::codec_encode
