#pragma once
// The 16-bit planar payload's AVX2 form against the portable one, at every
// width, with guard bytes after the payload: the encoder tests share it.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "engine/pixels/codec_encode_planar.h"

#if defined(VQ_HAVE_BLOCK_ARITH_AVX2)

namespace VQ::testing_pixels {

inline void ExpectPayloadFormsAgree(const char* kind, int w, int h, const std::uint16_t* s) {
    const int count = w * h - 1;
    std::vector<std::int16_t> r(static_cast<std::size_t>(count));
    int escapes[16] = {};
    codec_encode::PlanarAnalysis16Narrow(w, h, s, r.data(), escapes);
    const codec_encode::PlanarRegion region{w, h, s};
    for (int b = 2; b <= 15; ++b) {
        SCOPED_TRACE(testing::Message() << kind << " " << w << " x " << h << " width " << b);
        const int length = 2 * ((count * b + 15) / 16) + 2 * escapes[b];
        // Neither form writes past the payload.
        std::vector<std::uint8_t> want(static_cast<std::size_t>(length) + 32, 0xEE), got(want);
        ASSERT_EQ(codec_encode::PlanarPayload16Narrow(r.data(), region, b, escapes[b], want.data()), length);
        ASSERT_EQ(codec_encode::PlanarPayload16NarrowAvx2(r.data(), region, b, escapes[b], got.data()), length);
        ASSERT_EQ(got, want);
        ASSERT_TRUE(std::all_of(got.end() - 32, got.end(), [](std::uint8_t v) { return v == 0xEE; }));
    }
}

}  // namespace VQ::testing_pixels

#endif
