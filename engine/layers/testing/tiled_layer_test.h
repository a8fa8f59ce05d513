#pragma once
// A test fixture whose new N-bit layers are the real tiled kinds and whose
// blends run through the installed kernels, with a few helpers for gray
// layers. A test may switch the processor forms: they come back at the end.

#include <gtest/gtest.h>

#include <cstdint>

#include "engine/blend/blend_install.h"
#include "engine/core/color_values.h"
#include "engine/core/vq_global.h"
#include "engine/layers/tree/fbitmap.h"
#include "engine/layers/tiles/tiled_bitmap.h"

namespace VQ::testing_layers {

class TiledLayerTest : public ::testing::Test {
protected:
    void SetUp() override {
        InstallBlendKernels();
        previousMaker_ = FBitmap::SetNBitMaker(MakeTiledLayer);
        mmx_ = VQGlobal::UseMMX();
        sse_ = VQGlobal::UseSSE();
    }
    void TearDown() override {
        FBitmap::SetNBitMaker(previousMaker_);
        VQGlobal::SetProcessorFlags(mmx_, sse_);
    }

    static void Fill(FBitmap& l, std::uint16_t v) {
        ChannelValues c;
        c.SetSingle(v);
        l.Fill(c, false);
    }
    static void FillRect(FBitmap& l, int x1, int y1, int x2, int y2, std::uint16_t v) {
        for (int y = y1; y <= y2; ++y)
            for (int x = x1; x <= x2; ++x) l.SetValueRaw({x, y}, v, false);
    }
    static std::uint16_t At(FBitmap& l, int x, int y) { return l.GetValueRaw({x, y}); }

private:
    FBitmap::NBitMaker previousMaker_ = nullptr;
    bool mmx_ = false;
    bool sse_ = false;
};

}  // namespace VQ::testing_layers
