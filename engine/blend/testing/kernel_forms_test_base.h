#pragma once
// A test fixture that installs the blend kernels, lets a test choose the
// kernel forms and puts the engine's flags back afterwards.

#include <gtest/gtest.h>

#include <utility>

#include "engine/blend/blend_install.h"
#include "engine/core/vq_global.h"

namespace VQ {

class KernelFormsTest : public ::testing::Test {
protected:
    void SetUp() override {
        InstallBlendKernels();
        saved_ = {VQGlobal::UseMMX(), VQGlobal::UseSSE()};
    }
    void TearDown() override { VQGlobal::SetProcessorFlags(saved_.first, saved_.second); }
    // 0 scalar, 1 packed, 2 packed with SSE.
    static void Forms(int form) { VQGlobal::SetProcessorFlags(form > 0, form > 1); }

private:
    std::pair<bool, bool> saved_;
};

}  // namespace VQ
