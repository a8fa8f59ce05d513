#include "engine/core/vq_global.h"

#include <gtest/gtest.h>

TEST(VQGlobal, ThrowRaisesTheGivenCode) {
    try {
        VQ::VQGlobal::Throw(VQ::ErrBadData);
        FAIL() << "no throw";
    } catch (VQ::Err e) {
        EXPECT_EQ(e, 100005);
    }
}
