/*
 * Compares two reduced copies of a layer: either both are null or both exist, and then they must
 * have the same size and equal raw samples in the three planes and the mask. Only the first three
 * mismatches are reported one by one, and the final expectation carries the total count.
 */
#pragma once
// The check the reduced-copy tests share: two reduced copies alike in every
// pixel of their three planes and mask.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "engine/layers/tree/fbitmap.h"

namespace VQ::testing {

inline void ExpectSameReducedCopy(FBitmap* fast, FBitmap* whole, const std::string& what) {
    // ASSERT_EQ leaves the function on failure, so nothing below reads a null copy.
    ASSERT_EQ(fast == nullptr, whole == nullptr) << what;
    if (!fast) return;
    ASSERT_EQ(fast->width, whole->width) << what;
    ASSERT_EQ(fast->height, whole->height) << what;
    FBitmap* a[4] = {fast->GetPlane(0), fast->GetPlane(1), fast->GetPlane(2), fast->mask};
    FBitmap* b[4] = {whole->GetPlane(0), whole->GetPlane(1), whole->GetPlane(2), whole->mask};
    auto value = [](FBitmap& l, int x, int y) -> std::uint16_t { return l.GetValueRaw({x, y}); };
    int wrong = 0;
    for (int k = 0; k < 4; ++k) {
        for (int y = 0; y < fast->height; ++y) {
            for (int x = 0; x < fast->width; ++x) {
                if (value(*a[k], x, y) == value(*b[k], x, y)) continue;
                // The count keeps rising past three, so the final expectation still reports every
                // mismatch.
                if (++wrong <= 3)
                    ADD_FAILURE() << what << " plane " << k << " at " << x << "," << y << ": "
                                  << value(*a[k], x, y) << " against " << value(*b[k], x, y);
            }
        }
    }
    EXPECT_EQ(wrong, 0) << what;
}

}  // namespace VQ::testing
