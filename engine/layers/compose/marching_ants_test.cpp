/*
 * Checks the root's stripe pattern against kAntStripe, how AdvanceMarchingAnts moves the forward
 * and reverse windows, the lighten and darken arithmetic of PatternOutlinePlane, and that drawing
 * changes only pixels whose bits are set.
 */
#include "engine/layers/compose/marching_ants.h"

#include <gtest/gtest.h>

#include "engine/layers/tree/fbitmap_root.h"

namespace VQ {
namespace {

TEST(MarchingAnts, PatternRowsFollowTheStripeTable) {
    FBitmapRoot root(64, 64);
    const std::uint8_t* w = root.OutlinePattern();
    EXPECT_EQ(w[0], 0);
    EXPECT_EQ(w[1], 42);
    EXPECT_EQ(w[7], 41);  // 297 taken modulo 256
    // Row 1, column 5 holds stripe (5 + 1) & 15 = 6.
    EXPECT_EQ(w[64 + 5], kAntStripe[6]);
    // With both phases 0 the reverse window is the second half, equal to the first.
    EXPECT_EQ(root.OutlinePatternReverse(), w + 4096);
    for (int i = 0; i < 4096; ++i) ASSERT_EQ(root.OutlinePatternReverse()[i], w[i]);
}

TEST(MarchingAnts, PhasesMoveWindowsOppositeWaysAndWrapAfter64) {
    FBitmapRoot root(64, 64);
    root.AdvanceMarchingAnts();
    root.AdvanceMarchingAnts();
    EXPECT_EQ(root.ForwardPhase(), 2);
    EXPECT_EQ(root.ReversePhase(), 2);
    for (int r : {0, 5, 63})
        for (int c : {0, 3, 17}) {
            EXPECT_EQ(root.OutlinePattern()[r * 64 + c], kAntStripe[(c + r + 2) & 15]);
            // After two advances the forward window starts at row 2 and the reverse one at row 62,
            // so their stripe indices shift by +2 and -2.
            EXPECT_EQ(root.OutlinePatternReverse()[r * 64 + c], kAntStripe[(c + r - 2 + 16) & 15]);
        }
    // Sixty-two more advances make 64, where both phases wrap to 0.
    for (int i = 2; i < 64; ++i) root.AdvanceMarchingAnts();
    EXPECT_EQ(root.ForwardPhase(), 0);
    EXPECT_EQ(root.ReversePhase(), 0);
}

TEST(MarchingAnts, PaintingLightensDarkensAndClamps) {
    std::uint8_t pattern[4096] = {};
    pattern[0] = 42;
    pattern[1] = 255;
    // 130 is above 127, so pixel 2 darkens by 2 * 3 = 6, from 100 to 94.
    pattern[2] = 130;
    pattern[9] = 42;  // its bit stays clear
    PixBlk8 plane;
    std::uint8_t* s = plane.WritableData(true);
    // 250 + 84 clamps to 255, and 100 - 256 clamps to 0.
    s[0] = 250;
    s[1] = 100;
    s[2] = 100;
    s[9] = 10;
    PixBlk1 bits;
    bits.SetPixel(0, 0, true);
    bits.SetPixel(1, 0, true);
    bits.SetPixel(2, 0, true);
    FBitmapRoot::PatternOutlinePlane(plane, pattern, bits);
    EXPECT_EQ(plane.Data()[0], 255);
    EXPECT_EQ(plane.Data()[1], 0);
    EXPECT_EQ(plane.Data()[2], 94);
    EXPECT_EQ(plane.Data()[9], 10);
}

TEST(MarchingAnts, DrawPaintsAllPlanesOnlyWhereBitsAreSet) {
    FBitmapRoot root(64, 64);
    PixBlk8 planes[3] = {PixBlk8(0x8080), PixBlk8(0x8080), PixBlk8(0x8080)};
    // A uniformly clear bit block returns before any plane gets storage.
    root.DrawMarchingAnts(planes, PixBlk1(0));
    for (const PixBlk8& p : planes) EXPECT_FALSE(p.HasStorage());

    root.DrawMarchingAnts(planes, PixBlk1(0xFFFF));  // uniform set: every pixel
    for (const PixBlk8& p : planes) {
        ASSERT_TRUE(p.HasStorage());
        EXPECT_EQ(p.Data()[0], 128);               // stripe byte 0 leaves it
        EXPECT_EQ(p.Data()[1], 128 + 84);          // 42 lightens by 84
        // Row 5, column 1 is stripe (1 + 5) & 15 = 6, whose byte is 255.
        EXPECT_EQ(p.Data()[64 * 5 + 1], 0);            // 255 darkens by 256, clamped
    }
    PixBlk8 again[3] = {PixBlk8(0), PixBlk8(0), PixBlk8(0)};
    root.AdvanceMarchingAnts();
    root.DrawMarchingAntsReverse(again, PixBlk1(0xFFFF));
    // One advance puts the reverse window at row 63, so column 1 of row 0 shows stripe (1 + 63) &
    // 15 = 0 and column 2 shows stripe 1.
    EXPECT_EQ(again[1].Data()[1], 0);              // V[0]
    EXPECT_EQ(again[1].Data()[2], 84);             // V[1] = 42
}

}  // namespace
}  // namespace VQ
