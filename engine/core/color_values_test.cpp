/*
 * Exercises the colour records, ChannelValues and ColorValue with gtest. HSV results are checked
 * against hand-computed channel values, and the CMYK views are checked against direct calls to
 * CmykToRgb and RgbToCmyk. The arithmetic tests pin down truncation and clamping in the YCC and
 * luma/chroma/hue routines. They also compare the table-driven magnitudes with square roots.
 */
#include "engine/core/color_values.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/core/color_management.h"

namespace VQ {
namespace {

TEST(ColorRecords, PackedAndWideForms) {
    // Blue lands in bits 16..23: the low bytes 0x00, 0x80 and 0xFF give 0x00FF8000.
    PackedRGB p(0x1100, 0x80, 0x1FF);  // only the low bytes count
    EXPECT_EQ(p.value, 0x00FF8000u);
    EXPECT_EQ(PackedRGB().value, 0u);

    WRGBColor w(PackedRGB(0x00, 0x80, 0xFF));
    // Each byte is widened by 257, so 0x80 becomes 0x8080 and opacity defaults to 0xFFFF.
    EXPECT_EQ(w, WRGBColor(0x0000, 0x8080, 0xFFFF, 0xFFFF));
    EXPECT_EQ(WRGBColor(PackedRGB(0x12, 0, 0)).red, 0x1212);

    WCMYKColor k(0x4000);
    EXPECT_EQ(k, WCMYKColor(0x4000, 0x4000, 0x4000, 0x4000, 0xFFFF));
}

TEST(ColorRecords, RgbFromInksKeepsFifthComponentAsOpacity) {
    WCMYKColor inks(1000, 20000, 40000, 5000, 0x1234);
    std::uint16_t r, g, b;
    CmykToRgb(inks.cyan, inks.magenta, inks.yellow, inks.black, r, g, b);
    EXPECT_EQ(WRGBColor(inks), WRGBColor(r, g, b, 0x1234));
}

TEST(ChannelValues, ListOperations) {
    ChannelValues v;
    EXPECT_EQ(v.Add(7), 0);
    EXPECT_EQ(v.Add(8), 1);
    EXPECT_EQ(v.count, 2);
    v.SetRGB(WRGBColor(1, 2, 3));
    EXPECT_EQ(v.count, 3);
    EXPECT_EQ(*v.At(2), 3);
    v.Fill(4, 9);
    EXPECT_EQ(v.count, 4);
    EXPECT_EQ(v.Add(1), -1) << "a full list must not grow past four values";
    EXPECT_EQ(v.count, 4);
    ChannelValues copy;
    copy = v;
    EXPECT_EQ(copy.count, 4);
    EXPECT_EQ(copy.values[3], 9);
    v.SetSingle(5);
    EXPECT_EQ(v.count, 1);
    EXPECT_EQ(v.values[0], 5);
}

struct HsvCase {
    float h, s, v;
    int r, g, b;
};

TEST(ColorValue, HsvToRgb) {
    // The NaN case: saturation clamps to 0, so w is 1 and every channel is 65535 × 0.5 + 0.5 =
    // 32768.
    const HsvCase cases[] = {
        {0, 100, 100, 65535, 0, 0},
        // 330 x 0.016666668f is 5.5000004, a hair past the middle of the sector.
        {-30, 100, 100, 65535, 0, 32767},  // -30 is 330
        {330, 100, 100, 65535, 0, 32767},
        {720, 100, 100, 65535, 0, 0},       // 720 is 0
        {0, 150, 100, 65535, 0, 0},         // saturation above 100 is 100
        {120, 100, 100, 0, 65535, 0},
        {240, 100, 100, 0, 0, 65535},
        {77, 0, 100, 65535, 65535, 65535},  // no saturation: white at full value
        {200, 0, 100, 65535, 65535, 65535},
        {200, 80, 0, 0, 0, 0},              // no value: black
        {200, std::numeric_limits<float>::quiet_NaN(), 50, 32768, 32768, 32768},
    };
    for (const HsvCase& c : cases) {
        ColorValue cv(0, 0, 0);
        cv.SetHSV(c.h, c.s, c.v);
        SCOPED_TRACE(testing::Message() << "hsv " << c.h << "," << c.s << "," << c.v);
        EXPECT_EQ(cv.GetRed(), c.r);
        EXPECT_EQ(cv.GetGreen(), c.g);
        EXPECT_EQ(cv.GetBlue(), c.b);
        EXPECT_EQ(cv.GetForm(), ColorValue::FormHSV) << "getters never change the form";
        // Exact equality holds because RgbFromHsv reduces a local copy of the hue, so -30 and 720
        // are read back unchanged.
        EXPECT_EQ(cv.GetHue(), c.h) << "the current form's components stay as given";
    }
}

TEST(ColorValue, HueJustBelow360StaysInsideTheLastSector) {
    ColorValue cv(0, 0, 0);
    // The largest float below 360 puts e at or just under 6, so blue, (6 - e) × 65535, rounds to
    // at most 1 while red stays full.
    cv.SetHSV(std::nextafter(360.0f, 0.0f), 100, 100);
    EXPECT_EQ(cv.GetRed(), 65535);
    EXPECT_LE(cv.GetBlue(), 1);
}

TEST(ColorValue, RgbToHsv) {
    struct Case {
        int r, g, b;
        float h, s;
    };
    const Case cases[] = {
        {0, 0, 0, 0, 0},         {30000, 30000, 30000, 0, 0}, {65535, 65535, 65535, 0, 0},
        {0, 65535, 0, 120, 100}, {0, 0, 65535, 240, 100},     {65535, 0, 0, 0, 100},
    };
    for (const Case& c : cases) {
        ColorValue cv(c.r, c.g, c.b);
        EXPECT_FLOAT_EQ(cv.GetHue(), c.h) << c.r << "," << c.g << "," << c.b;
        EXPECT_FLOAT_EQ(cv.GetSaturation(), c.s);
    }
    // One unit of blue gives hue 360 - 60/65535, about 359.99908.
    ColorValue nearRed(65535, 0, 1);
    EXPECT_GT(nearRed.GetHue(), 359.99f);
    EXPECT_LT(nearRed.GetHue(), 360.0f);
    EXPECT_FLOAT_EQ(ColorValue(65535, 0, 0).GetBrightness(), 65535 * 0.0015259022f);
}

TEST(ColorValue, Luminance) {
    EXPECT_EQ(ColorValue(65535, 65535, 65535).Luminance(), 65535);
    // 30 × 65535 / 100 truncates to 19660; the HSV case below reaches the same channels first.
    EXPECT_EQ(ColorValue(65535, 0, 0).Luminance(), 19660);
    ColorValue hsv(0, 0, 0);
    hsv.SetHSV(0, 100, 100);
    EXPECT_EQ(hsv.Luminance(), 19660);
}

TEST(ColorValue, CmykViewsFollowTheTables) {
    ColorValue cv(40000, 20000, 1000);
    std::uint16_t c, m, y, k;
    // The expected inks come from the same tables, so this checks the plumbing and that the form
    // stays RGB.
    RgbToCmyk(40000, 20000, 1000, c, m, y, k);
    EXPECT_EQ(cv.GetCyan(), c);
    EXPECT_EQ(cv.GetMagenta(), m);
    EXPECT_EQ(cv.GetYellow(), y);
    EXPECT_EQ(cv.GetBlack(), k);
    EXPECT_EQ(cv.GetForm(), ColorValue::FormRGB);

    ColorValue inks(0, 0, 0);
    inks.SetCMYK(1000, 30000, 50000, 2000);
    std::uint16_t r, g, b;
    CmykToRgb(1000, 30000, 50000, 2000, r, g, b);
    EXPECT_EQ(inks.GetRed(), r);
    EXPECT_EQ(inks.GetBlue(), b);
    EXPECT_EQ(inks.GetHue(), ColorHSV::FromRGB(r, g, b).hue);
    EXPECT_EQ(inks.GetCyan(), 1000);
}

TEST(ColorHSV, Clamps) {
    EXPECT_EQ(ColorHSV::ClampSaturation(-1), 0);
    EXPECT_EQ(ColorHSV::ClampSaturation(std::nanf("")), 0);
    EXPECT_EQ(ColorHSV::ClampBrightness(101), 100);
    EXPECT_EQ(ColorHSV::ClampBrightness(55.5f), 55.5f);
}

TEST(ColorArithmetic, YccRoundTripAndClamping) {
    int y, dr, db, r, g, b;
    RgbToYcc(65535, 0, 0, y, dr, db);
    // 76 × 65535 >> 8 is 19455, so dr is 46080 and db is -19455.
    EXPECT_EQ(y, (76 * 65535) >> 8);
    EXPECT_EQ(dr, 65535 - y);
    EXPECT_EQ(db, -y);

    // Before clamping, red is 80000 and blue is -10000.
    YccToRgb(60000, 20000, -70000, r, g, b);
    EXPECT_EQ(r, 65535);
    EXPECT_EQ(b, 0);
    // t = (47 * -1 + 130 * 0) / 256 truncates toward zero.
    YccToRgb(100, 0, -1, r, g, b);
    EXPECT_EQ(g, 100);

    for (int v : {0, 1, 12345, 65535}) {
        int hue, luma, chroma;
        RgbToLumaChromaHue(v, v, v, hue, luma, chroma);
        EXPECT_EQ(chroma, 0);
        EXPECT_EQ(hue, 0);
    }
}

// Covers 216 combinations. Red and blue are rebuilt as luma plus a truncated difference and come
// back within 16. Green goes through the 47/130 weights, so it is only checked for range.
TEST(ColorArithmetic, LumaChromaHueRange) {
    const int samples[] = {0, 1, 4000, 32768, 65534, 65535};
    for (int r : samples)
        for (int g : samples)
            for (int b : samples) {
                int hue, luma, chroma;
                RgbToLumaChromaHue(r, g, b, hue, luma, chroma);
                ASSERT_GE(hue, 0);
                ASSERT_LT(hue, 36000);
                ASSERT_LT(chroma, 65535);
                int r2, g2, b2;
                LumaChromaHueToRgb(hue, luma, chroma, r2, g2, b2);
                ASSERT_NEAR(r2, r, 16) << r << "," << g << "," << b;
                ASSERT_GE(g2, 0);
                ASSERT_LE(g2, 65535);
                ASSERT_NEAR(b2, b, 16);
            }
    int hue, luma, chroma;
    // Luma 7423, dr -7423 and db 58112 give about -7.28 degrees, i.e. -727, which wraps to 35273.
    RgbToLumaChromaHue(0, 0, 65535, hue, luma, chroma);  // blue: Dr < 0, angle negative
    EXPECT_GT(hue, 27000);
}

TEST(ColorArithmetic, Magnitudes) {
    // (65535, 65535) sums past 65535 and clamps; (-65535, 0) matches (65535, 0) through AbsU.
    EXPECT_EQ(Magnitude16(65535, 65535), 65535);
    EXPECT_EQ(Magnitude16(0, 0), 0);
    EXPECT_EQ(Magnitude16(-65535, 0), Magnitude16(65535, 0));
    EXPECT_NEAR(Magnitude16(65535, 0), 65535, 8);
    EXPECT_NEAR(Magnitude16(30000, 40000), 50000, 300);
    EXPECT_EQ(Magnitude8(255, 255), 255);
    EXPECT_EQ(Magnitude8(0, 0), 0);
    EXPECT_EQ(Magnitude8(-3, 4), Magnitude8(3, 4));
    // The expected value repeats the integer division 2500 / 255 = 9, so it checks narrow[9] = 47
    // rather than the true length 50.
    EXPECT_EQ(Magnitude8(30, 40), static_cast<int>(std::sqrt(2500 / 255 / 255.0) * 255));
}

}  // namespace
}  // namespace VQ
