// The escape formulas at their edge points and smallest iteration limits,
// the colourings' fixed points, and the final picture: its size, placement,
// rows, mask and progress.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "engine/layers/testing/tiled_layer_test.h"
#include "engine/tools/testing/host_engine.h"
#include "generators/fractal_param.h"
#include "generators/fractal_renderer.h"
#include "generators/square_picture.h"

namespace VQ {
namespace fractal_test {

// A fresh FractalParam gets only kind, point, limit, constant and power. The point goes into cx,
// cy, where PrepareRender and Advance place it.
int CountAt(int kind, double x, double y, int n, double a = 0.0, double b = 0.0, int power = 1) {
    FractalParam p;
    p.kind = kind;
    p.cx = x;
    p.cy = y;
    p.maxCount = n;
    p.constantRe = a;
    p.constantIm = b;
    p.power = power;
    return p.Escape();
}

TEST(FractalParam, EscapeCountsAtEdgePoints) {
    struct Case {
        const char* name;
        int kind;
        double x, y;
        int n;
        double a, b;
        int power;
        int expected;
    };
    // The counts show that a squared modulus of exactly 4 does not escape while anything past it
    // does. Count 0 means no escape within the limit, and unknown kinds also give 0.
    const Case cases[] = {
        {"origin stays", 0, 0.0, 0.0, 100, 0, 0, 1, 0},
        {"-2 sits on the circle for ever", 0, -2.0, 0.0, 100, 0, 0, 1, 0},
        {"2: |z1|^2 = 4 is not an escape", 0, 2.0, 0.0, 100, 0, 0, 1, 2},
        {"just past 2 escapes at once", 0, 2.000001, 0.0, 100, 0, 0, 1, 1},
        {"2i", 0, 0.0, 2.0, 100, 0, 0, 1, 2},
        {"limit 1 stops before the second step", 0, 1.0, 0.0, 1, 0, 0, 1, 0},
        {"z^3 + c", 0, 1.5, 0.0, 100, 0, 0, 2, 2},
        {"(z^2 + c)^2 at 1", 1, 1.0, 0.0, 100, 0, 0, 1, 2},
        {"(z^2 + c)^2 at 1.5", 1, 1.5, 0.0, 100, 0, 0, 1, 1},
        {"(z^2 + c)^4 at 1", 2, 1.0, 0.0, 100, 0, 0, 1, 2},
        {"(z^2 + c)^4 at 1.2", 2, 1.2, 0.0, 100, 0, 0, 1, 1},
        {"(z^2 + c)^8 at 1.1", 3, 1.1, 0.0, 100, 0, 0, 1, 1},
        {"(z^2 + c)^8 at the origin", 3, 0.0, 0.0, 100, 0, 0, 1, 0},
        {"mixed constant at 2", 4, 2.0, 0.0, 100, 0.5, 0.0, 1, 2},
        {"mixed constant at the origin", 4, 0.0, 0.0, 100, 0.5, 0.0, 1, 0},
        {"Newton at the exact origin", 5, 0.0, 0.0, 100, 0, 0, 1, 0},
        {"Newton inside the origin's box", 5, 0.000004, -0.000004, 100, 0, 0, 1, 0},
        {"Newton from 1 settles at step 4", 5, 1.0, 0.0, 100, 0, 0, 1, 4},
        {"Newton from 1 with limit 3", 5, 1.0, 0.0, 3, 0, 0, 1, 0},
        {"Julia at 1.5, k = 0", 6, 1.5, 0.0, 100, 0, 0, 1, 1},
        {"Julia at the origin, k = 0", 6, 0.0, 0.0, 100, 0, 0, 1, 0},
        {"Julia at 1 with k = 2: 3 escapes", 6, 1.0, 0.0, 100, 2.0, 0.0, 1, 1},
        {"kind 7 does not exist", 7, 3.0, 3.0, 100, 0, 0, 1, 0},
        {"kind -1 does not exist", -1, 3.0, 3.0, 100, 0, 0, 1, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CountAt(c.kind, c.x, c.y, c.n, c.a, c.b, c.power), c.expected) << c.name;

    // A start on the fixed point of the Newton step: the second step is
    // shorter than the bound, compared with a previous length of 0.
    const double fixed = std::cbrt(1.0 / 0.99);
    EXPECT_EQ(CountAt(5, fixed, 0.0, 100), 2);
    // Kind 4 without its constant is kind 0.
    for (double x : {-1.9, -0.75, 0.3, 0.26})
        EXPECT_EQ(CountAt(4, x, 0.1, 100), CountAt(0, x, 0.1, 100)) << x;
}

TEST(FractalParam, NoIterationsGiveZeroEverywhere) {
    // A limit of 0 or below gives count 0 for kinds 0 to 6 at points near and far. The last check
    // repeats this with power 3.
    for (int kind = 0; kind <= 6; ++kind)
        for (int n : {0, -5})
            for (double x : {0.0, 0.5, 3.0}) EXPECT_EQ(CountAt(kind, x, 3.0, n, 1.0, 1.0), 0) << kind << " " << n;
    EXPECT_EQ(CountAt(0, 3.0, 0.0, 0, 0, 0, 3), 0);
}

TEST(FractalColoring, FixedPoints) {
    FractalColoring c;
    c.SetColors({65535, 65535, 65535}, {0, 0, 65535});
    c.maxIterations = 100;
    c.colorStep = 50;
    c.pictureWidth = c.pictureHeight = 11;
    // Count 0 gives black. The loop never sets coloringType, so each pass checks the type the
    // colouring already has.
    for (int type = 0; type < 10; ++type) EXPECT_EQ(c.ColorForCount(3, 3, 0), (GradColor16{})) << type;
    c.coloringType = 0;
    c.SetColors({65535, 0, 0}, {0, 0, 65535});
    // Step 50: 5 degrees per count from red: count 12 is hue 60, yellow.
    EXPECT_EQ(c.ColorForCount(0, 0, 12), (GradColor16{65535, 65535, 0}));
    // Type 2: colour 2 where t is a multiple of M, colour 1 at M / 2.
    c.coloringType = 2;
    EXPECT_EQ(c.ColorForCount(0, 0, 20), c.color2);  // t = 100
    EXPECT_EQ(c.ColorForCount(0, 0, 10), c.color1);  // t = 50
    // Type 4: white, colour 1, black, colour 2 at the quarters.
    c.coloringType = 4;
    c.colorStep = 10;  // t = count
    EXPECT_EQ(c.ColorForCount(0, 0, 100), (GradColor16{65535, 65535, 65535}));
    EXPECT_EQ(c.ColorForCount(0, 0, 25), c.color1);
    EXPECT_EQ(c.ColorForCount(0, 0, 50), (GradColor16{}));
    EXPECT_EQ(c.ColorForCount(0, 0, 75), c.color2);
    // Type 1: full saturation at the centre, none at the corner.
    c.coloringType = 1;
    EXPECT_EQ(c.ColorForCount(0, 0, 1), (GradColor16{65535, 65535, 65535}));
    const GradColor16 centre = c.ColorForCount(5, 5, 1);
    EXPECT_EQ(centre.red, 65535);
    EXPECT_LT(centre.blue, 2000);
    // A 1-pixel picture keeps every colouring defined.
    c.pictureWidth = c.pictureHeight = 1;
    for (int type = 0; type < 10; ++type) {
        c.coloringType = type;
        static_cast<void>(c.ColorForCount(0, 0, 7));
    }
}

class FractalRender : public testing_layers::TiledLayerTest {};

// Raw channels 0, 1 and 2 are read as red, green and blue.
GradColor16 PixelOf(FBitmap& layer, int x, int y) {
    ChannelValues v;
    layer.GetPixelRaw({x, y}, v);
    return {v.values[0], v.values[1], v.values[2]};
}

// Keeps only the high byte of each channel and spreads it back over 16 bits, as in the 8-bit
// picture. For example, 32767 gives 127 and then 32639.
GradColor16 Stored8(const GradColor16& c) {
    return {static_cast<std::uint16_t>((c.red >> 8) * 257), static_cast<std::uint16_t>((c.green >> 8) * 257),
            static_cast<std::uint16_t>((c.blue >> 8) * 257)};
}

// The y range keeps its default -1.5 to 1.5, so pixel (60, 50) is at -2.0 + 60 * 0.03 = -0.2 and
// -1.5 + 50 * 0.03 = 0.0.
TEST_F(FractalRender, DefaultMandelbrotOnASquareTarget) {
    FractalSettings settings;
    settings.x0 = -2.0;
    settings.x1 = 1.0;
    testing_tools::HostEngine host;
    FractalRenderer r(settings);
    r.SetPainting(&host);
    r.SetTargetSize(100, 100);
    r.SetColors({65535, 0, 0}, {0, 0, 65535});
    std::unique_ptr<FBitmap> picture(r.RenderOutput());
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->width, 100);
    EXPECT_EQ(picture->height, 100);
    EXPECT_EQ(picture->offset, (TmpPoint<int>{0, 0}));
    EXPECT_EQ(picture->GetPixelBits(0), 8);
    // Corner (-2, -1.5) escapes at once; (-0.2, 0) lies inside the set.
    EXPECT_EQ(PixelOf(*picture, 0, 0), Stored8(r.ColorForCount(0, 0, 1)));
    EXPECT_EQ(PixelOf(*picture, 60, 50), (GradColor16{}));
    EXPECT_EQ(picture->GetMaskValue({99, 99}), 0xFFFF);
    EXPECT_EQ(r.param.rowsLeft, 0);
    // The host log opens with "show 100 0 " and closes with "end", with 100 entries in between for
    // the 100-row picture.
    ASSERT_EQ(host.log.size(), 102u);
    EXPECT_EQ(host.log.front(), "show 100 0 ");
    EXPECT_EQ(host.log.back(), "end");
}

TEST_F(FractalRender, SinglePixelAndPlacement) {
    FractalSettings settings;
    FractalRenderer one(settings);
    // The default target of 1 x 1 gives a 1-pixel picture.
    std::unique_ptr<FBitmap> dot(one.RenderOutput());  // no target given: 1 x 1
    ASSERT_EQ(dot->width, 1);
    // The region's minimum corner (-2.2, -1.5) escapes in the first step.
    EXPECT_EQ(one.param.lastCount, 1);
    EXPECT_EQ(PixelOf(*dot, 0, 0), Stored8(one.ColorForCount(0, 0, 1)));

    struct Case {
        int w, h, side, x, y;
    } const cases[] = {{30, 20, 30, 0, -5}, {21, 30, 30, -4, 0}, {7, 7, 7, 0, 0}, {0, 0, 1, 0, 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(SquarePictureOffset(c.w, c.h), (TmpPoint<int>{c.x, c.y})) << c.w << "x" << c.h;
        FractalRenderer r(settings);
        r.SetTargetSize(c.w, c.h);
        std::unique_ptr<FBitmap> p(r.RenderOutput());
        EXPECT_EQ(p->width, c.side);
        EXPECT_EQ(p->offset, (TmpPoint<int>{c.x, c.y}));
        EXPECT_EQ(r.outputOffset, p->offset);
    }
    // The large cases of the command table, by arithmetic alone.
    EXPECT_EQ(SquarePictureOffset(300, 200), (TmpPoint<int>{0, -50}));
    // 300 - 201 = 99, and half of it truncates to 49.
    EXPECT_EQ(SquarePictureOffset(201, 300), (TmpPoint<int>{-49, 0}));
}

TEST_F(FractalRender, GradationPictureRowsAndMask) {
    ToolGradation g;
    GradStopArray stops(0, 16);
    for (std::uint16_t v : {0, 65535, 0, 65535}) {
        GradStop s;
        s.red = v;
        stops.Add(s);
    }
    g.Set(stops, 0, 0, 0, 1, 1);
    testing_tools::HostEngine host;
    // A 5 x 3 target gives a 5 x 5 picture shifted up by 1 pixel, and the gradation takes the
    // picture's width of 5.
    std::unique_ptr<FBitmap> picture(RenderGradationPicture(g, 5, 3, &host));
    EXPECT_EQ(g.width, 5);
    EXPECT_EQ(picture->width, 5);
    EXPECT_EQ(picture->height, 5);
    EXPECT_EQ(picture->offset, (TmpPoint<int>{0, -1}));
    // Every row repeats the same horizontal ramp. The middle red of 32767 is stored in 8 bits, and
    // every pixel's mask is opaque.
    for (int y = 0; y < 5; ++y) {
        EXPECT_EQ(PixelOf(*picture, 0, y).red, 0);
        EXPECT_EQ(PixelOf(*picture, 4, y).red, 65535);
        EXPECT_EQ(PixelOf(*picture, 2, y).red, (32767 >> 8) * 257);
        EXPECT_EQ(picture->GetMaskValue({2, y}), 0xFFFF);
    }
    EXPECT_EQ(host.log.size(), 7u);
}

}  // namespace fractal_test
}  // namespace VQ
