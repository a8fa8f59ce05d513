// Glyph outlines from native records and from a real font, and the 3D text
// renderer's stages against hand-computed values: transforms, light, texture
// sampling, extrusion and whole renders of one letter.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "generators/text3d_glyph.h"
#include "generators/text3d_renderer.h"
#include "platform/font_face.h"
#include "platform/glyph_outline.h"

namespace VQ {
namespace text3d_test {

constexpr std::int32_t F = 65536;

TEST(Text3DGlyph, LineRecordsRepeatEachCorner) {
    platform::NativeOutlineWriter w;
    w.BeginContour(0, 0);
    const std::int32_t pts[] = {10 * F, 0, 10 * F, 20 * F};
    w.AddCurve(platform::kOutlineLine, pts);
    w.EndContour();
    FontGlyph g;
    ASSERT_EQ(ConvertGlyphRecords(w.Bytes(), 30 * F, g), 1);
    ASSERT_EQ(g.contours.size(), 1u);
    // y is measured down from the cell top: ascent - y.
    const CPOINT s{0, 30 * F}, p1{10 * F, 30 * F}, p2{10 * F, 10 * F};
    EXPECT_EQ(g.contours[0], (CPOINTS{s, s, p1, p1, p1, p2, p2}));
}

TEST(Text3DGlyph, QuadraticRecordBecomesClampedBSplineCubics) {
    EXPECT_EQ(ThirdPoint({0, 0}, {-5, 5}), (CPOINT{-1, 1}));  // truncation toward zero
    platform::NativeOutlineWriter w;
    w.BeginContour(7, -3);
    const std::int32_t pts[] = {-50, 40, 100, -23};  // q0, then the end q1
    w.AddCurve(platform::kOutlineQSpline, pts);
    w.EndContour();
    FontGlyph g;
    ASSERT_EQ(ConvertGlyphRecords(w.Bytes(), 0, g), 1);
    const CPOINT s{7, 3}, q0{-50, -40}, q1{100, 23};
    const CPOINT a = ThirdPoint(q0, s), b = ThirdPoint(q0, q1);
    const CPOINT mid{(a.x + b.x) / 2, (a.y + b.y) / 2};
    EXPECT_EQ(g.contours[0], (CPOINTS{s, ThirdPoint(s, q0), a, mid, b, ThirdPoint(q1, q0), q1}));
}

TEST(Text3DGlyph, DamagedRecordsFailWithAnEmptyGlyph) {
    platform::NativeOutlineWriter good;
    good.BeginContour(0, 0);
    const std::int32_t pts[] = {F, F};
    good.AddCurve(platform::kOutlineLine, pts);
    good.EndContour();
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
    };
    std::vector<Case> cases;
    auto unknownType = good.Bytes();
    unknownType[16] = 9;
    cases.push_back({"unknown curve type", unknownType});
    auto wrongContour = good.Bytes();
    wrongContour[4] = 25;
    cases.push_back({"contour type not 24", wrongContour});
    auto overrun = good.Bytes();
    overrun[18] = 200;  // point count beyond the record
    cases.push_back({"points beyond the record", overrun});
    auto longCount = good.Bytes();
    longCount[0] = 0xF0;  // byte count beyond the buffer
    cases.push_back({"record beyond the buffer", longCount});
    auto cut = good.Bytes();
    cut.resize(10);
    cases.push_back({"cut header", cut});
    for (const Case& c : cases) {
        FontGlyph g;
        EXPECT_EQ(ConvertGlyphRecords(c.bytes, 0, g), 0) << c.name;
        EXPECT_TRUE(g.contours.empty()) << c.name;
    }
}

TEST(Text3DGlyph, RealFontGivesClosedStraightOutlineForI) {
    auto font = platform::FontFace::Create("DejaVu Sans", Tool3DString::kFontHeight, false, false);
    ASSERT_TRUE(font);
    FontGlyph g;
    GlyphCell cell;
    ASSERT_EQ(GetGlyphPolygons(*font, ' ', g, cell), 1);
    EXPECT_TRUE(g.contours.empty());
    EXPECT_GT(cell.right, 0);
    ASSERT_EQ(GetGlyphPolygons(*font, 'I', g, cell), 1);
    ASSERT_EQ(g.contours.size(), 1u);
    const CPOINTS& c = g.contours[0];
    ASSERT_EQ(c.size() % 3, 1u);
    std::vector<std::int32_t> xs, ys;
    for (std::size_t i = 0; i + 3 < c.size(); i += 3) {
        EXPECT_EQ(c[i], c[i + 1]) << i;  // every piece straight: controls on its ends
        EXPECT_EQ(c[i + 2], c[i + 3]) << i;
    }
    for (const CPOINT& p : c) {
        xs.push_back(p.x);
        ys.push_back(p.y);
        EXPECT_GE(p.x, 0);
        EXPECT_LE(p.x, cell.right);
        EXPECT_GE(p.y, 0);
        EXPECT_LE(p.y, cell.bottom);
    }
    // A bar from the cap height down to the baseline: 1493 of 2048 em units.
    const auto [yLow, yHigh] = std::minmax_element(ys.begin(), ys.end());
    EXPECT_NEAR((*yHigh - *yLow) / double(F), 267.0 * 1493 / 2048, 1.0);
    EXPECT_EQ(*yHigh / F, font->Metrics().ascent);
}

TEST(Text3DGlyph, DoubleByteCharacterOfTheDefaultFace) {
    auto font = platform::FontFace::Create("\x82\x6c\x82\x72 \x83\x53\x83\x56\x83\x62\x83\x4e",
                                           Tool3DString::kFontHeight, false, false);  // the default face name
    ASSERT_TRUE(font);
    FontGlyph g;
    GlyphCell cell;
    ASSERT_EQ(GetGlyphPolygons(*font, 0x82A0, g, cell), 1);  // hiragana a
    EXPECT_GE(g.contours.size(), 2u);
    EXPECT_NEAR(cell.right / double(F), 267.0, 2.0);  // a full-width cell
}

// ---- the renderer ----------------------------------------------------------

Text3DRenderParams RedParams(const char* text, int target) {
    Text3DRenderParams p;
    p.text = text;
    p.faceName = "DejaVu Sans";
    p.targetWidth = p.targetHeight = target;
    p.mapping = 4;
    p.thickness = 50;
    // The dialog's default light: angle -45, elevation 45, intensity 50, white.
    const float a = -45 * 3.1415927f / 180, e = 45 * 3.1415927f / 180;
    const float light[12] = {1000 * std::sin(e) * std::sin(a), -1000 * std::sin(e) * std::cos(a), -1000 * std::cos(e),
                             -1, 1, 1, 1, 1, 1, 0.3f, 0.3f, 0.3f};
    std::copy(light, light + 12, p.light);
    p.baseColor[0] = 0xFFFF;
    p.baseColor[3] = 0xFFFF;
    return p;
}

struct Buffers {
    explicit Buffers(int n) : n(n), stride((n * 3 + 3) & ~3), colour(stride * n), coverage(n * n), depth(n * n) {}
    int n, stride;
    std::vector<std::uint8_t> colour, coverage;
    std::vector<float> depth;
    void Attach(Tool3DString& r) {
        r.SetBuffers(colour.data(), stride, coverage.data(), depth.data(), n);
        r.SetDistance(5.0f * n);
    }
    // Image coordinates.
    int Cover(int x, int y) const { return coverage[(n - 1 - y) * n + x]; }
    std::array<int, 3> Rgb(int x, int y) const {
        const std::uint8_t* p = &colour[(n - 1 - y) * stride + x * 3];
        return {p[2], p[1], p[0]};
    }
    int Covered() const { return static_cast<int>(std::count_if(coverage.begin(), coverage.end(), [](auto c) { return c; })); }
    // Leftmost and rightmost covered columns of image row y.
    std::pair<int, int> Span(int y) const {
        int lo = n, hi = -1;
        for (int x = 0; x < n; ++x)
            if (Cover(x, y)) lo = std::min(lo, x), hi = std::max(hi, x);
        return {lo, hi};
    }
};

TEST(Text3DRenderer, RotateUnrotateAndProject) {
    Tool3DString r;
    Text3DRenderParams p = RedParams("I", 100);
    p.turn = 90;
    r.SetParams(p);
    r.SetDistance(1000);
    r.PrepareAngles();
    const Vector3f t = r.Rotate({1, 0, 1000});  // a quarter turn carries +x away from the eye
    EXPECT_NEAR(t.x, 0, 1e-5);
    EXPECT_NEAR(t.z, 1001, 1e-3);
    p.turn = 20;
    p.tilt = -35;
    p.roll = 10;
    r.SetParams(p);
    r.PrepareAngles();
    const Vector3f back = r.Unrotate(r.Rotate({12, -7, 1030}));
    EXPECT_NEAR(back.x, 12, 1e-3);
    EXPECT_NEAR(back.y, -7, 1e-3);
    EXPECT_NEAR(back.z, 1030, 1e-3);
    // Work area 250 x 250: a point at depth D lands at its x + 125.
    const auto q = r.Project({10, -20, 1000});
    EXPECT_FLOAT_EQ(q.x, 135);
    EXPECT_FLOAT_EQ(q.y, 105);
}

TEST(Text3DRenderer, DefaultLightOnTheFrontFace) {
    Vector3f zero;
    NormalizeVector3(zero);
    EXPECT_EQ(zero.z, 0.0f);
    Tool3DString r;
    r.SetParams(RedParams("I", 100));
    r.SetDistance(1000);
    r.PrepareAngles();
    r.SetFace({0, 0, -1}, 1000, true, 0, 0);
    EXPECT_NEAR(r.LightTerm(), 0.7071, 1e-4);  // light factor 1.25 x 0.7071 = 0.884
    std::uint8_t rgb[3];
    r.ShadeColor(-5, -5, rgb);  // no texture: the base colour, red
    // min(1, (0.884 + 0.3) x c / 255 + 0.1) x 255
    EXPECT_EQ(rgb[0], 255);
    EXPECT_EQ(rgb[1], 25);
    EXPECT_EQ(rgb[2], 25);
    r.SetFace({0, 0, 1}, 0, false, 0, 0);  // facing away from the light: ambient only
    r.ShadeColor(-5, -5, rgb);
    EXPECT_EQ(rgb[0], 102);  // (0.3 x 255 / 255 + 0.1) x 255
    EXPECT_EQ(rgb[1], 25);
}

TEST(Text3DRenderer, TextureSamplingWeighsByAlphaAndFallsBackToBase) {
    // 3 x 2 texels: opaque black, white, clear green; opaque blue, blue, clear green.
    const std::uint8_t texels[] = {0, 0, 0, 255,   255, 255, 255, 255, 0, 255, 0, 0,
                                   0, 0, 255, 255, 0, 0, 255, 255,     0, 255, 0, 0};
    Text3DRenderParams p = RedParams("I", 100);
    p.texels = texels;
    p.textureWidth = 3;
    p.textureHeight = 2;
    Tool3DString r;
    r.SetParams(p);
    float s[4];
    r.SampleTexture(0.5f, 0, s);  // halfway between black and white
    EXPECT_EQ(s[0], 127);
    EXPECT_EQ(s[3], 255);
    // Black, white and, from the last row, two texels of the base colour
    // (red) at the weights .375 .125 .375 .125.
    r.SampleTexture(0.25f, 0.5f, s);
    EXPECT_EQ(s[0], 159);  // (0.125 + 0.5) x 255
    EXPECT_EQ(s[2], 31);   // 0.125 x 255
    p.tile = 1;  // tiled, the last row wraps to the first: blue is never fetched
    r.SetParams(p);
    r.SampleTexture(0.25f, 0.5f, s);
    EXPECT_EQ(s[0], 63);  // 2 x 0.125 x 255
    p.tile = 0;
    r.SetParams(p);
    // Without tile the last column and anything outside is the base colour.
    r.SampleTexture(-3, 0, s);
    EXPECT_EQ(s[0], 255);
    EXPECT_EQ(s[1], 0);
    r.SampleTexture(1.5f, 0, s);  // white and the base (last column): pink
    EXPECT_EQ(s[0], 255);
    EXPECT_EQ(s[1], 127);
}

TEST(Text3DRenderer, EmptyTextSpacesAndZeroSizeDrawNothing) {
    struct Case {
        const char* name;
        const char* text;
        int target;
    };
    const Case cases[] = {{"empty", "", 100}, {"spaces", "   ", 100}, {"zero target", "I", 0}};
    for (const Case& c : cases) {
        Buffers b(250);
        Tool3DString r;
        r.SetParams(RedParams(c.text, c.target));
        b.Attach(r);
        r.smooth = 1;
        r.Render();
        EXPECT_EQ(b.Covered(), 0) << c.name;
        EXPECT_GT(r.dirtyLow, r.dirtyHigh) << c.name;
    }
}

TEST(Text3DRenderer, CharacterTableTakesDoubleByteCodesAndHolds81) {
    Buffers b(64);
    Tool3DString r;
    r.SetParams(RedParams("A\x82\xA0 \x83", 100));  // a lead byte at the end stands alone
    b.Attach(r);
    r.Render();
    ASSERT_EQ(r.Characters().size(), 4u);
    EXPECT_EQ(r.Characters()[1].code, 0x82A0);
    EXPECT_EQ(r.Characters()[3].code, 0x83);
    EXPECT_EQ(r.Characters()[2].x, r.Characters()[0].width + r.Characters()[1].width);
    r.SetParams(RedParams(std::string(90, ' ').c_str(), 100));
    r.Render();
    EXPECT_EQ(r.Characters().size(), 81u);
    EXPECT_EQ(r.TotalWidth(), 81 * r.Characters()[0].width);
}

TEST(Text3DRenderer, LetterFacingTheViewer) {
    Buffers b(250);
    Tool3DString r;
    r.SetParams(RedParams("I", 100));
    b.Attach(r);
    r.smooth = 1;
    r.Render();
    // scale: the text takes 0.4 of the 250-pixel work area.
    EXPECT_FLOAT_EQ(r.Scale(), 0.4f * 250 / r.TotalWidth());
    EXPECT_EQ(r.Depth(), static_cast<int>(static_cast<float>(static_cast<int>(r.CellHeight() * 0.5714286f * 0.5f)) * r.Scale()));
    // Seen straight on only the front face shows: the lit red everywhere on it.
    EXPECT_EQ(b.Cover(125, 125), 255);
    EXPECT_EQ(b.Rgb(125, 125), (std::array<int, 3>{255, 25, 25}));
    const auto [lo, hi] = b.Span(125);
    EXPECT_GT(hi - lo, 5);
    for (int x = lo + 1; x < hi; ++x) EXPECT_EQ(b.Rgb(x, 125)[1], 25) << x;
    EXPECT_LT(b.Cover(lo, 125) + b.Cover(hi, 125), 2 * 255 + 1);
    EXPECT_LE(r.dirtyLow, 124);
    EXPECT_GE(r.dirtyHigh, 125);
}

TEST(Text3DRenderer, TurnShowsTheNearerSideWalls) {
    auto spanAt = [](float turn, int thickness, Buffers& b) {
        Tool3DString r;
        Text3DRenderParams p = RedParams("I", 100);
        p.turn = turn;
        p.thickness = thickness;
        r.SetParams(p);
        b.Attach(r);
        r.Render();
        return b.Span(125);
    };
    Buffers thin(250), left(250), right(250);
    const auto front = spanAt(30, 1, thin);
    const auto turnedLeft = spanAt(30, 100, left);
    const auto turnedRight = spanAt(-30, 100, right);
    EXPECT_LT(turnedLeft.first, front.first - 3);  // walls on the left
    EXPECT_EQ(turnedLeft.second, front.second);
    // The front face wins over every wall: its pixels keep the front colour.
    EXPECT_EQ(left.Rgb(125, 125), thin.Rgb(125, 125));
    const auto wall = left.Rgb(turnedLeft.first + 1, 125);
    EXPECT_NE(wall, left.Rgb(125, 125));
    EXPECT_EQ(left.Cover(turnedLeft.first + 1, 125), 255);
    EXPECT_GT(turnedRight.second, front.second + 3);  // mirrored: walls on the right
}

TEST(Text3DRenderer, LightOnFrontAndWallAtChosenPixels) {
    // A grey letter turned 30 degrees. The front face's normal (0, 0, -1)
    // turned is (sin 30, 0, -cos 30)... (0.5, 0, -0.866); with the light
    // (-0.5, -0.5, -0.7071) its term is -0.25 + 0.6124 = 0.3624, factor 0.453:
    // (0.453 + 0.3) x 128 / 255 + 0.1 = 0.478 -> 121. The stem's left wall
    // faces (-1, 0, 0) turned: (-0.866, 0, -0.5), term 0.433 + 0.3536 =
    // 0.7866, factor 0.983: (0.983 + 0.3) x 128 / 255 + 0.1 = 0.744 -> 189.
    Buffers b(250);
    Tool3DString r;
    Text3DRenderParams p = RedParams("I", 100);
    p.turn = 30;
    p.thickness = 100;
    p.baseColor[0] = p.baseColor[1] = p.baseColor[2] = 128 << 8;
    r.SetParams(p);
    b.Attach(r);
    r.smooth = 1;
    r.Render();
    const auto [lo, hi] = b.Span(125);
    ASSERT_GT(hi - lo, 10);
    EXPECT_EQ(b.Cover(lo + 2, 125), 255);
    EXPECT_EQ(b.Rgb(lo + 2, 125), (std::array<int, 3>{189, 189, 189}));
    EXPECT_EQ(b.Rgb(hi - 2, 125), (std::array<int, 3>{121, 121, 121}));
    // The wall is as deep as the extrusion: the back edge lies left of the
    // front edge by about depth x sin 30 in perspective.
    int frontEdge = lo;
    while (frontEdge < hi && b.Rgb(frontEdge, 125)[0] != 121) ++frontEdge;
    EXPECT_NEAR(frontEdge - lo, r.Depth() * 0.5, r.Depth() * 0.15);
}

TEST(Text3DRenderer, StopRequestStillFillsFrontFaces) {
    Buffers b(250);
    Tool3DString r;
    Text3DRenderParams p = RedParams("II", 100);
    p.turn = 30;
    r.SetParams(p);
    b.Attach(r);
    r.runMode = Tool3DString::kPreview;
    int pumps = 0;
    r.pump = [&] {
        if (++pumps == 1) r.runMode = Tool3DString::kStop;
    };
    r.Render();
    EXPECT_EQ(pumps, 1);  // no pumping once stopped
    Buffers full(250);
    Tool3DString whole;
    whole.SetParams(p);
    full.Attach(whole);
    whole.Render();
    EXPECT_LT(b.Covered(), full.Covered());
    EXPECT_GT(b.Covered(), 0);
}

TEST(Text3DRenderer, PremultiplyByCoverage) {
    Buffers b(4);
    Tool3DString r;
    b.Attach(r);
    b.coverage[0] = 255;
    b.coverage[1] = 128;
    b.coverage[2] = 0;
    std::fill(b.colour.begin(), b.colour.end(), 200);
    r.dirtyLow = r.dirtyHigh = 0;
    r.PremultiplyCoverage();
    EXPECT_EQ(b.colour[0], 200);
    EXPECT_EQ(b.colour[3], (200 * 129) >> 8);
    EXPECT_EQ(b.colour[6], 0);
    EXPECT_EQ(b.colour[b.stride], 200);  // rows outside the dirty band stay
}

}  // namespace text3d_test
}  // namespace VQ
