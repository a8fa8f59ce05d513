/*
 * Google Test cases pin the tone curve values, DisplayColor by mode, plane conversion that keeps
 * uniform tiles uniform, both 16-to-8 dither roads, the checkerboard layout and a huge tile
 * budget. The fixture resets the display state before each test. It also restores the processor
 * flags afterwards, because one test switches the MMX road on and off.
 */
#include "engine/display/display_conversion.h"

#include <gtest/gtest.h>

#include "engine/core/vq_global.h"

namespace {

class DisplayConversionTest : public ::testing::Test {
protected:
    DisplayConversionTest() { VQ::ResetDisplayStateForTesting(); }
    // The flags read when the fixture was built are written back, undoing SetProcessorFlags calls
    // made inside a test.
    ~DisplayConversionTest() override { VQ::VQGlobal::SetProcessorFlags(mmx_, sse_); }
    bool mmx_ = VQ::VQGlobal::UseMMX();
    bool sse_ = VQ::VQGlobal::UseSSE();
};

TEST_F(DisplayConversionTest, ToneCurveLiftsMiddleTonesAndKeepsTheEnds) {
    const std::uint8_t* t8 = VQ::DisplayToneCurve8();
    EXPECT_EQ(t8[0], 0);
    EXPECT_EQ(t8[64], 78);
    EXPECT_EQ(t8[128], 148);
    EXPECT_EQ(t8[192], 204);
    EXPECT_EQ(t8[255], 255);
    // The curve must never decrease from one entry to the next.
    for (int i = 1; i < 256; ++i) EXPECT_GE(t8[i], t8[i - 1]) << i;
    // 0x80FF indexes by its high byte 0x80, matching t8[128] = 148.
    EXPECT_EQ(VQ::DisplayToneCurve16()[0x80FF], 148 * 257);
}

TEST_F(DisplayConversionTest, DisplayColorByMode) {
    EXPECT_EQ(VQ::DisplayColor(0x00FFFFFF, 1), 0x00FFFFFFu);
    EXPECT_EQ(VQ::DisplayColor(0, 1), 0u);
    // The channels are 0x40 -> 0x4E, 0x80 -> 0x94 and 0xC0 -> 0xCC, through the table.
    EXPECT_EQ(VQ::DisplayColor(0x00C08040, 1), 0x00CC944Eu);
    EXPECT_EQ(VQ::DisplayColor(0x00C08040, 0), 0x00C08040u);
    EXPECT_EQ(VQ::DisplayColor(0x00C08040, 7), 0x00C08040u);
    // -1 follows the current mode.
    EXPECT_EQ(VQ::DisplayColor(0x00C08040, -1), 0x00CC944Eu);
    // No views are registered after the reset, so this switch repaints nothing.
    VQ::SetDisplayColorMode(0);
    EXPECT_EQ(VQ::DisplayColor(0x00C08040, -1), 0x00C08040u);
}

TEST_F(DisplayConversionTest, ConvertPlanesStaysUniformForUniformTiles) {
    VQ::PixBlk8Triple planes;
    planes.red.SetUniform(128 * 257);
    planes.green.SetUniform(64 * 257);
    planes.blue.SetUniform(0xFFFF);
    VQ::DisplayConvertPlanes(planes, 1);
    EXPECT_FALSE(planes.red.HasStorage());
    EXPECT_EQ(planes.red.Uniform(), 148 * 257);
    EXPECT_EQ(planes.green.Uniform(), 78 * 257);
    EXPECT_EQ(planes.blue.Uniform(), 0xFFFF);

    VQ::PixBlk8Triple mixed;
    // Only red gets samples; green stays uniform, so the mixed path must expand and map it.
    mixed.red.WritableData(false)[0] = 192;
    mixed.green.SetUniform(128 * 257);
    VQ::DisplayConvertPlanes(mixed, 1);
    EXPECT_EQ(mixed.red.Data()[0], 204);
    ASSERT_NE(mixed.green.Data(), nullptr);
    EXPECT_EQ(mixed.green.Data()[4095], 148);

    VQ::PixBlk8Triple same;
    same.red.WritableData(false)[5] = 77;
    VQ::DisplayConvertPlanes(same, 0);
    EXPECT_EQ(same.red.Data()[5], 77);
}

TEST_F(DisplayConversionTest, ConvertPlanes16TakesHighBytesThroughTheCurve) {
    VQ::PixBlk16Triple src(0x80FF, 0x4000, 0);
    VQ::PixBlk8Triple out;
    VQ::DisplayConvertPlanes16(src, out, 1);
    EXPECT_FALSE(out.red.HasStorage());
    EXPECT_EQ(out.red.Uniform(), 148 * 257);
    VQ::DisplayConvertPlanes16(src, out, 0);
    // Mode 0 narrows without the curve, keeping 0x80 as 0x80 * 257.
    EXPECT_EQ(out.red.Uniform(), 0x80 * 257);

    src.red.WritableData(true)[7] = 0xC0AA;
    VQ::DisplayConvertPlanes16(src, out, 1);
    EXPECT_EQ(out.red.Data()[7], 204);
    EXPECT_EQ(out.red.Data()[0], 148);
    EXPECT_EQ(out.green.Data()[0], 78);
    EXPECT_EQ(out.blue.Data()[0], 0);
}

TEST_F(DisplayConversionTest, Dither8KeepsTheEndsAndSplitsMiddleValues) {
    VQ::PixBlk8Triple planes;
    planes.red.SetUniform(128 * 257);
    planes.green.SetUniform(0);
    planes.blue.SetUniform(0xFFFF);
    VQ::DitherPlanes8(planes);
    ASSERT_NE(planes.red.Data(), nullptr);
    int low = 0, high = 0;
    for (int i = 0; i < 4096; ++i) {
        const int v = planes.red.Data()[i];
        EXPECT_TRUE(v == 127 || v == 135) << v;
        (v == 127 ? low : high)++;
        EXPECT_EQ(planes.green.Data()[i], 0);
        EXPECT_EQ(planes.blue.Data()[i], 255);
    }
    EXPECT_GT(low, 0);
    EXPECT_GT(high, 0);
    // Matrix values 0..4 lie below the fraction 5 of 128.
    EXPECT_EQ(planes.red.Data()[0], 135);
    EXPECT_EQ(planes.red.Data()[64], 127);
}

TEST_F(DisplayConversionTest, Dither16RoadsDifferOnPurpose) {
    struct Case {
        std::uint16_t sample;
        bool packed;
        int x, y;
        int expected;
    };
    // B[3][0] = 15, B[0][0] = 0, B[0][1] = 8.
    const Case cases[] = {
        {0x80FF, false, 0, 3, 0x81}, {0x80FF, false, 1, 0, 0x81}, {0x80FF, true, 0, 3, 0x80},
        {0x80FF, true, 1, 0, 0x81},  {0x8008, false, 0, 0, 0x81}, {0x8008, false, 1, 0, 0x80},
        {0x8008, true, 0, 0, 0x80},  {0xFFFF, false, 0, 0, 0xFF}, {0xFFFF, true, 1, 1, 0xFF},
    };
    std::uint16_t in[8 * 4];
    std::uint8_t out[8 * 4];
    for (const Case& c : cases) {
        for (auto& s : in) s = c.sample;
        if (c.packed)
            VQ::DitherBlock16To8Packed(in, out, 8, 4);
        else
            VQ::DitherBlock16To8Scalar(in, out, 8, 4);
        EXPECT_EQ(out[c.y * 8 + c.x], c.expected) << std::hex << c.sample << " packed " << c.packed;
    }
    // The engine switch picks the road.
    VQ::VQGlobal::SetProcessorFlags(true, false);
    VQ::PixBlk16Triple src(0x80FF);
    VQ::PixBlk8Triple dst;
    VQ::DitherPlanes(src, dst);
    EXPECT_EQ(dst.red.Data()[3 * 64], 0x80);
    VQ::VQGlobal::SetProcessorFlags(false, false);
    VQ::DitherPlanes(src, dst);
    EXPECT_EQ(dst.red.Data()[3 * 64], 0x81);
}

TEST_F(DisplayConversionTest, CheckerboardSquares) {
    const VQ::PixBlk16Triple& board = VQ::CheckerboardBlock();
    const std::uint16_t* s = board.red.Data();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s[0], 0xCC00);        // top-left square, even row: grey
    EXPECT_EQ(s[64 + 3], 0xFFFF);   // its odd row: white
    EXPECT_EQ(s[8], 0xFFFF);        // right neighbour: plain white
    EXPECT_EQ(s[2 * 64 + 9], 0xFFFF);
    EXPECT_EQ(s[8 * 64 + 8], 0xCC00);
    EXPECT_EQ(board.blue.Data()[0], 0xCC00);
    // The board is built once; later calls return the same object.
    EXPECT_EQ(&VQ::CheckerboardBlock(), &board);
}

TEST_F(DisplayConversionTest, ViewTileBudgetSurvivesHugeValues) {
    // The pool is clamped to 131071 units, but the getter returns the value as set; resetting to
    // 20 afterwards restores the pool for later tests.
    VQ::SetViewTileCacheSize(1 << 30);
    EXPECT_EQ(VQ::GetViewTileCacheSize(), 1 << 30);
    VQ::SetViewTileCacheSize(20);
    EXPECT_EQ(VQ::GetViewTileCacheSize(), 20);
}

}  // namespace
