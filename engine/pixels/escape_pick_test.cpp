// The planar coder's escaped samples: both pickers give, for runs of every
// length around the vector step and escapes at every density, the samples
// of the escaped codes in order, little-endian, and nothing else.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "engine/pixels/block_arith_kernels.h"
#include "engine/pixels/codec_encode_planar.h"

namespace VQ {
namespace escape_pick_test {

using Picker = std::uint8_t* (*)(const std::uint16_t*, const std::uint16_t*, int, std::uint16_t, std::uint8_t*);

std::uint32_t Next(std::uint32_t& state) {
    state = state * 1664525u + 1013904223u;
    return state >> 8;
}

TEST(EscapePick, BothFormsPickTheEscapedSamplesInOrder) {
    std::vector<Picker> pickers = {codec_encode::PickEscaped16};
#if defined(VQ_HAVE_BLOCK_ARITH_AVX2)
    if (BlockArithKernels::CpuHasAvx2()) pickers.push_back(codec_encode::PickEscaped16Avx2);
#endif
    // Escapes in one code in `every` (0: none, 1: all).
    for (int every : {0, 1, 2, 3, 7})
        for (int count : {0, 1, 7, 8, 9, 15, 16, 17, 63, 64})
            for (std::uint16_t escape : {std::uint16_t{3}, std::uint16_t{0x7FFF}, std::uint16_t{0xFFFF}}) {
                std::uint32_t state = static_cast<std::uint32_t>(count * 31 + every);
                std::vector<std::uint16_t> run(static_cast<std::size_t>(count)), codes(run.size());
                std::vector<std::uint8_t> want;
                for (int k = 0; k < count; ++k) {
                    run[static_cast<std::size_t>(k)] = static_cast<std::uint16_t>(Next(state));
                    const bool hit = every != 0 && Next(state) % static_cast<std::uint32_t>(every) == 0;
                    // Codes one off the escape must not be taken for it.
                    codes[static_cast<std::size_t>(k)] =
                        hit ? escape : static_cast<std::uint16_t>(escape + (k % 2 ? 1 : -1));
                    if (!hit) continue;
                    want.push_back(static_cast<std::uint8_t>(run[static_cast<std::size_t>(k)]));
                    want.push_back(static_cast<std::uint8_t>(run[static_cast<std::size_t>(k)] >> 8));
                }
                for (std::size_t form = 0; form < pickers.size(); ++form) {
                    SCOPED_TRACE(testing::Message() << "form " << form << ", count " << count << ", one in " << every
                                                    << ", escape " << escape);
                    // Room past the picked samples, as the pickers need.
                    std::vector<std::uint8_t> out(want.size() + 16, 0xEE);
                    const std::uint8_t* end = pickers[form](run.data(), codes.data(), count, escape, out.data());
                    ASSERT_EQ(end - out.data(), static_cast<std::ptrdiff_t>(want.size()));
                    EXPECT_EQ(std::vector<std::uint8_t>(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(want.size())),
                              want);
                }
            }
}

}  // namespace escape_pick_test
}  // namespace VQ
