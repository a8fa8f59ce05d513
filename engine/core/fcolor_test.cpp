/*
 * Tests FColor's mode conversions, equality rules, construction from channel values, component
 * access, record byte layout and ChannelCount. CMYK expectations are computed with RgbToCmyk and
 * CmykToRgb rather than written as numbers. The Named helper builds colours by setting fields
 * directly instead of going through a converting constructor.
 */
#include "engine/core/fcolor.h"

#include <gtest/gtest.h>

#include "engine/core/archive.h"
#include "engine/core/color_management.h"
#include "engine/core/fcolors.h"

namespace VQ {
namespace {

// The RGB is fixed and the mode is set after construction, so value and inks stay at their
// defaults unless a test sets them.
FColor Named(int mode, const char* first, const char* second = "") {
    FColor c(WRGBColor(100, 200, 300));
    c.mode = mode;
    c.firstName.Assign(first);
    c.secondName.Assign(second);
    return c;
}

TEST(FColor, ModeConversions) {
    FColor gray(static_cast<std::uint16_t>(0x8000));
    FColor asRgb(gray, ColorModeRGB);
    EXPECT_EQ(asRgb.mode, ColorModeRGB);
    EXPECT_EQ(asRgb.rgb, WRGBColor(0x8000, 0x8000, 0x8000));

    FColor red(WRGBColor(65535, 0, 0));
    FColor asGray(red, ColorModeGray);
    EXPECT_EQ(asGray.mode, ColorModeGray);
    // 76 x 65535 / 256 is 19455.7, which integer division truncates.
    EXPECT_EQ(asGray.value, 19455);
    EXPECT_EQ(asGray.rgb, WRGBColor(19455, 19455, 19455));

    // CMYK targets store the inks and the RGB seen back through the tables.
    FColor rgb(WRGBColor(40000, 20000, 1000));
    FColor asInk(rgb, ColorModeCMYK);
    std::uint16_t c, m, y, k, r, g, b;
    RgbToCmyk(40000, 20000, 1000, c, m, y, k);
    CmykToRgb(c, m, y, k, r, g, b);
    EXPECT_EQ(asInk.cmyk, WCMYKColor(c, m, y, k));
    EXPECT_EQ(asInk.rgb, WRGBColor(r, g, b));

    // A gray source reaches CMYK through its level taken as equal R, G and B.
    FColor grayInk(FColor(static_cast<std::uint16_t>(30000)), ColorModeCMYK);
    RgbToCmyk(30000, 30000, 30000, c, m, y, k);
    EXPECT_EQ(grayInk.cmyk, WCMYKColor(c, m, y, k));

    // Empty channel values give a mode None colour, whose fields are then set by hand to make a
    // CMYK source.
    FColor ink(ChannelValues{}, ColorModeNone);
    ink.mode = ColorModeCMYK;
    ink.cmyk = WCMYKColor(10000, 20000, 30000, 40000);
    CmykToRgb(10000, 20000, 30000, 40000, r, g, b);
    FColor inkGray(ink, ColorModeGray);
    const std::uint16_t expect = static_cast<std::uint16_t>((76 * r + 151 * g + 29 * b) / 256);
    EXPECT_EQ(inkGray.value, expect);
    EXPECT_EQ(inkGray.rgb.green, expect);
    // Converting to gray fills only the value and RGB; the inks keep their default.
    EXPECT_EQ(inkGray.cmyk, WCMYKColor(0, 0, 0, 0)) << "inks are not carried to gray";
    // Indexed has no case of its own for a CMYK source, so only the RGB is refreshed from the
    // inks.
    EXPECT_EQ(FColor(ink, ColorModeIndexed).rgb, WRGBColor(r, g, b));
}

TEST(FColor, NamesAndOtherPairs) {
    FColor named = Named(ColorModeNamed1, "Gold");
    FColor asRgb(named, ColorModeRGB);
    EXPECT_EQ(asRgb.rgb, named.rgb);
    EXPECT_TRUE(asRgb.firstName.IsEmpty()) << "names never cross a conversion";
    FColor same(named, ColorModeNamed1);
    EXPECT_STREQ(same.firstName.Text(), "Gold");
    // A None target copies every field, names included.
    FColor keep(named, ColorModeNone);
    EXPECT_EQ(keep.mode, ColorModeNamed1);
    EXPECT_STREQ(keep.firstName.Text(), "Gold");
}

TEST(FColor, Equality) {
    FColor a(WRGBColor(1, 2, 3, 4)), b(WRGBColor(1, 2, 3, 4));
    EXPECT_EQ(a, b);
    b.rgb.opacity = 5;
    EXPECT_NE(a, b);
    // The modes differ, so the levels are never compared.
    EXPECT_NE(FColor(static_cast<std::uint16_t>(5)), FColor(WRGBColor(5, 5, 5)));

    FColor multi = Named(ColorModeMulti, "");
    EXPECT_NE(multi, multi) << "multi-channel colours never compare equal";

    FColor ink1 = Named(ColorModeCMYK, ""), ink2 = ink1;
    ink2.cmyk.fifth = 7;
    // Only four inks take part in CMYK equality.
    EXPECT_EQ(ink1, ink2);

    EXPECT_EQ(Named(ColorModeNamed1, "Deep Blue"), Named(ColorModeNamed1, "deep BLUE"));
    // Two empty names match because both lengths are 0.
    EXPECT_EQ(Named(ColorModeNamed1, ""), Named(ColorModeNamed1, ""));
    EXPECT_NE(Named(ColorModeNamed1, ""), Named(ColorModeNamed1, "x"));
    EXPECT_EQ(Named(ColorModeNamed2, "a", "Red"), Named(ColorModeNamed2, "b", "RED"));
    // The trail byte of a double-byte character is not a letter to fold.
    EXPECT_NE(Named(ColorModeNamed1, "\x82\x61"), Named(ColorModeNamed1, "\x82\x41"));
}

TEST(FColor, FromChannelValues) {
    ChannelValues one;
    one.SetSingle(300);
    EXPECT_EQ(FColor(one, ColorModeGray), FColor(static_cast<std::uint16_t>(300)));
    FColor index(one, ColorModeIndexed);
    EXPECT_EQ(index.mode, ColorModeIndexed);
    EXPECT_EQ(index.value, 300);

    ChannelValues three;
    three.SetRGB(WRGBColor(10, 20, 30));
    FColor rgb(three, ColorModeRGB);
    EXPECT_EQ(rgb.rgb, WRGBColor(10, 20, 30));
    // Three values also fill the inks, with black set to 0.
    EXPECT_EQ(rgb.cmyk, WCMYKColor(10, 20, 30, 0));

    ChannelValues four;
    four.Fill(4, 1000);
    FColor ink(four, ColorModeCMYK);
    std::uint16_t r, g, b;
    CmykToRgb(1000, 1000, 1000, 1000, r, g, b);
    EXPECT_EQ(ink.rgb, WRGBColor(r, g, b));

    // Three values do not fit gray, so the colour stays mode None and black.
    FColor wrong(three, ColorModeGray);
    EXPECT_EQ(wrong.mode, ColorModeNone);
    EXPECT_EQ(wrong.rgb, WRGBColor(0, 0, 0));

    FColors space(ColorModeGray);
    // The gray space turns red into its luma level of 19455.
    EXPECT_EQ(FColor(WRGBColor(65535, 0, 0), space).value, 19455);
    EXPECT_EQ(FColor(one, space).mode, ColorModeGray);
}

TEST(FColor, ComponentsByMode) {
    FColor gray(static_cast<std::uint16_t>(9));
    EXPECT_EQ(*gray.Components(), 9);
    FColor rgb(WRGBColor(1, 2, 3));
    EXPECT_EQ(rgb.Components()[2], 3);
    EXPECT_EQ(Named(ColorModeNamed1, "x").Components(), nullptr);
}

TEST(FColor, RecordForm) {
    FColor c = Named(ColorModeCMYK, "not written");
    c.rgb = WRGBColor(0x0102, 0x0304, 0x0506, 0x0708);
    c.value = 0x090A;
    c.cmyk = WCMYKColor(0x0B0C, 0x0D0E, 0x0F10, 0x1112, 0x1314);
    BuffArc out(65536, 65536);
    c.WriteRecord(out);
    ASSERT_EQ(out.Size(), FColor::kRecordSize);
    // Fields appear low byte first in write order. Opacity 0x0708 sits at bytes 6 and 7, mode 3
    // (CMYK) at 8 to 11, and the fifth ink 0x1314 at 22 and 23.
    const std::uint8_t expect[24] = {0x02, 0x01, 0x04, 0x03, 0x06, 0x05, 0x08, 0x07, 3,    0,    0,    0,
                                     0x0A, 0x09, 0x0C, 0x0B, 0x0E, 0x0D, 0x10, 0x0F, 0x12, 0x11, 0x14, 0x13};
    for (int i = 0; i < 24; ++i) EXPECT_EQ(out.Data()[i], expect[i]) << "byte " << i;
    for (int i = 24; i < 48; ++i) EXPECT_EQ(out.Data()[i], 0) << "byte " << i;

    std::uint8_t bytes[48];
    std::copy(out.Data(), out.Data() + 48, bytes);
    // Byte 30 lies inside the 24-byte zero tail.
    bytes[30] = 'Z';  // junk in the name area is ignored
    MemArc in(bytes, 48);
    FColor back;
    // The earlier name lets the test check that ReadRecord clears names.
    back.firstName.Assign("old");
    back.ReadRecord(in);
    EXPECT_EQ(back.rgb, c.rgb);
    EXPECT_EQ(back.mode, ColorModeCMYK);
    EXPECT_EQ(back.value, 0x090A);
    EXPECT_EQ(back.cmyk, c.cmyk);
    EXPECT_EQ(back.cmyk.fifth, 0x1314);
    EXPECT_TRUE(back.firstName.IsEmpty());
}

TEST(ChannelCount, ByMode) {
    // Each pair is a mode code and its expected count. Codes 0, 4 and the unknown 77 all fall to
    // the default of 3.
    const int expect[][2] = {{0, 3}, {1, 1}, {2, 3}, {3, 4}, {4, 3}, {9, 1}, {10, 1}, {11, 1}, {77, 3}};
    for (const auto& e : expect) EXPECT_EQ(ChannelCount(e[0]), e[1]) << "mode " << e[0];
}

}  // namespace
}  // namespace VQ
