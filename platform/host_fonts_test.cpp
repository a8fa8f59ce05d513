#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "engine/layers/testing/tiled_layer_test.h"
#include "platform/cp932.h"
#include "platform/font_face.h"
#include "platform/w_global_env.h"

namespace VQ {
namespace {

const std::string kMincho = platform::Utf8ToCp932("ＭＳ Ｐ明朝");
const std::string kGothic = platform::Utf8ToCp932("ＭＳ Ｐゴシック");

TEST(HostFonts, DocumentFaceNamesResolveToTheIpaexFonts) {
    auto mincho = platform::FontFace::Create(kMincho, 40, false, false);
    auto gothic = platform::FontFace::Create(kGothic, 40, false, false);
    ASSERT_TRUE(mincho && gothic);
    // Debian also installs the files under generic names, as links.
    EXPECT_EQ(std::filesystem::canonical(mincho->File()).filename(), "ipaexm.ttf");
    EXPECT_EQ(std::filesystem::canonical(gothic->File()).filename(), "ipaexg.ttf");
    WGlobalEnv host;
    EXPECT_TRUE(host.IsJapaneseFont(kGothic.c_str()));
    EXPECT_FALSE(host.IsJapaneseFont(nullptr));
}

TEST(HostFonts, PositiveHeightIsTheCellNegativeTheEm) {
    WGlobalEnv host;
    TextMetrics cell, em;
    host.SelectFont(kGothic.c_str(), 40, false, 3, false);
    ASSERT_TRUE(host.GetTextMetrics(&cell));
    EXPECT_EQ(cell.height, 40);
    EXPECT_EQ(cell.ascent + cell.descent, cell.height);
    host.SelectFont(kGothic.c_str(), -40, false, 3, false);
    ASSERT_TRUE(host.GetTextMetrics(&em));
    EXPECT_GT(em.height, 40);
}

TEST(HostFonts, SelectFontDefaultsAndVerticalNames) {
    WGlobalEnv host;
    host.SelectFont(nullptr, 20, false, 0, false);
    EXPECT_EQ(host.SelectedFace(), kMincho);
    EXPECT_EQ(host.OutlineKey(false).step, 3);
    EXPECT_EQ(host.OutlineKey(true).variant, 1);
    const std::string vertical = "@" + kGothic;
    host.SelectFont(vertical.c_str(), 20, false, 5, false);
    EXPECT_EQ(host.SelectedFace(), kGothic);          // no vertical font: the horizontal one
    EXPECT_EQ(host.OutlineKey(false).face, vertical);  // the key keeps the at sign
    EXPECT_EQ(host.OutlineKey(false).step, 5);
}

TEST(HostFonts, OutlinesAreCachedPerKeyAndShareCaseFoldedFaces) {
    WGlobalEnv host;
    platform::GlyphCache& cache = WGlobalEnv::GlyphOutlineCache();
    cache.Clear();
    host.SelectFont("IPAexGothic", 48, false, 3, false);
    TmpPolyPolygon<float> flat;
    float advance = 0;
    host.GetGlyphOutline('A', &flat, &advance, false);
    ASSERT_GT(flat.Count(), 0);
    EXPECT_GT(advance, 10.0f);
    EXPECT_EQ(cache.Count(), 1);
    TmpRect<float> box;
    flat.GetBounds(box);
    EXPECT_LT(box.y1, -20.0f);  // y points down: the glyph lies above the baseline

    host.SelectFont("ipaexgothic", 48, false, 3, false);
    TmpPolyPolygon<float> again;
    float advance2 = 0;
    host.GetGlyphOutline('A', &again, &advance2, false);
    EXPECT_EQ(cache.Count(), 1);
    EXPECT_EQ(again.Count(), flat.Count());
    EXPECT_EQ(advance2, advance);

    TmpPolyPolygon<float> bezier;
    host.GetGlyphOutline('A', &bezier, nullptr, true);
    EXPECT_EQ(cache.Count(), 2);
    // Every piece of the Bezier form is three points after the start.
    for (const auto& poly : bezier) EXPECT_EQ((poly.Count() - 1) % 3, 0);
}

TEST(HostFonts, DoubleByteCodeWithoutGlyphFallsBackToItsBytes) {
    WGlobalEnv host;
    host.SelectFont(kGothic.c_str(), 32, false, 3, false);
    TmpPolyPolygon<float> halfWidth, unmapped;
    float a = 0, b = 0;
    host.GetGlyphOutline(0xB1, &halfWidth, &a, false);  // half-width katakana
    host.GetGlyphOutline(0x81B1, &unmapped, &b, false);  // a code CP932 leaves unassigned
    EXPECT_GT(a, 0.0f);
    EXPECT_EQ(b, a);  // the lead byte alone has no glyph and no advance
    EXPECT_EQ(unmapped.Count(), halfWidth.Count());
}

TEST(HostFonts, GlyphBitmapRowsAndBoldSmear) {
    WGlobalEnv host;
    host.SelectFont(kGothic.c_str(), 32, false, 3, false);
    AlignedBuffer<char> plain;
    std::int32_t w = 0, stride = 0, h = 0, ox = 0, oy = 0, adv = 0;
    ASSERT_TRUE(host.GetGlyphBitmap(0x8341, &plain, &w, &stride, &h, &ox, &oy, &adv));  // ア
    EXPECT_GT(w, 0);
    EXPECT_EQ(stride, ((w + 31) >> 5) << 2);
    EXPECT_EQ(plain.Count(), stride * h);
    EXPECT_GT(oy, 0);
    host.SelectFont(kGothic.c_str(), 32, false, 3, true);
    AlignedBuffer<char> bold;
    host.GetGlyphBitmap(0x8341, &bold, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    ASSERT_EQ(bold.Count(), plain.Count());
    std::vector<std::uint8_t> expected(plain.Data(), plain.Data() + plain.Count());
    platform::EmboldenRows(expected.data(), h, stride);
    EXPECT_EQ(std::memcmp(expected.data(), bold.Data(), expected.size()), 0);

    // A code without a glyph answers the previous metrics.
    std::int32_t w2 = -1;
    EXPECT_TRUE(host.GetGlyphBitmap(0x81B1, nullptr, &w2, nullptr, nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(w2, w);
}

TEST(HostFonts, EmboldenCarriesTheLowestBitIntoTheNextByte) {
    const std::pair<std::array<std::uint8_t, 2>, std::array<std::uint8_t, 2>> cases[] = {
        {{0x80, 0x01}, {0xC0, 0x01}}, {{0x01, 0x00}, {0x01, 0x80}}, {{0x00, 0x00}, {0x00, 0x00}}};
    for (auto [in, out] : cases) {
        platform::EmboldenRows(in.data(), 1, 2);
        EXPECT_EQ(in, out);
    }
}

class HostTextMaskTest : public testing_layers::TiledLayerTest {};

TEST_F(HostTextMaskTest, TextMaskIsTheSizeOfTheExtent) {
    WGlobalEnv host;
    std::int32_t w = 0, h = 0;
    host.GetTextExtent(&w, &h, "Ab", 0);
    ASSERT_GT(w, 0);
    EXPECT_EQ(h, 16);
    std::unique_ptr<FBitmap> mask(host.RenderTextMask("Ab", 0, 0));
    ASSERT_TRUE(mask);
    EXPECT_EQ(mask->width, w);
    EXPECT_EQ(mask->height, h);
    int set = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) set += mask->GetValue({x, y}) == 0xFFFF;
    EXPECT_GT(set, 10);
    EXPECT_EQ(host.RenderTextMask("", 0, 0), nullptr);
}

}  // namespace
}  // namespace VQ
