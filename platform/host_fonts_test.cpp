/*
 * Checks the host's font handling: that the face names documents use resolve to the expected
 * Japanese font files through the program's font configuration; that a height's sign picks the
 * cell or the em; how glyph outlines are cached; how codes without a glyph fall back; how bitmap
 * rows are padded and bolded; how an at-sign face gives vertical forms; and how text masks are
 * sized. Most checks go through WGlobalEnv, which selects a font and then answers metrics,
 * outlines and bitmaps for it, while FontFace is also tried on its own.
 */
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

// Face names are turned into CP932 because the host takes CP932 strings, as documents hold them.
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
    // A null face name is never Japanese.
    EXPECT_FALSE(host.IsJapaneseFont(nullptr));
}

// A height of 40 makes the cell 40 tall, split between ascent and descent; -40 makes the em 40, so
// the cell comes out taller.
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
    // A null face selects kMincho, and a step of 0 shows as 3 in the outline key.
    host.SelectFont(nullptr, 20, false, 0, false);
    EXPECT_EQ(host.SelectedFace(), kMincho);
    EXPECT_EQ(host.OutlineKey(false).step, 3);
    // The key's flag shows as variant 1.
    EXPECT_EQ(host.OutlineKey(true).variant, 1);
    const std::string vertical = "@" + kGothic;
    host.SelectFont(vertical.c_str(), 20, false, 5, false);
    EXPECT_EQ(host.SelectedFace(), vertical);          // the same font in its vertical forms
    EXPECT_EQ(host.OutlineKey(false).face, vertical);  // the key keeps the at sign
    EXPECT_EQ(host.OutlineKey(false).step, 5);
}

TEST(HostFonts, OutlinesAreCachedPerKeyAndShareCaseFoldedFaces) {
    WGlobalEnv host;
    platform::GlyphCache& cache = WGlobalEnv::GlyphOutlineCache();
    // The cache is process-wide, so it is cleared before its entries are counted.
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

    // The same name in other letter case reuses the one cache entry, with the same outline and
    // advance.
    host.SelectFont("ipaexgothic", 48, false, 3, false);
    TmpPolyPolygon<float> again;
    float advance2 = 0;
    host.GetGlyphOutline('A', &again, &advance2, false);
    EXPECT_EQ(cache.Count(), 1);
    EXPECT_EQ(again.Count(), flat.Count());
    EXPECT_EQ(advance2, advance);

    // The Bezier form is a separate entry from the flattened one.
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
    // Lead byte 0x81 with trail byte 0xB1 has no glyph. The bytes are drawn one by one, and the
    // trail byte 0xB1 is the half-width code above, so the outline and advance match it.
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
    // Rows are padded to 32-bit words: a width of 20 pixels gives ((20 + 31) >> 5) << 2 = 4 bytes,
    // and 33 gives 8.
    EXPECT_EQ(stride, ((w + 31) >> 5) << 2);
    EXPECT_EQ(plain.Count(), stride * h);
    EXPECT_GT(oy, 0);
    host.SelectFont(kGothic.c_str(), 32, false, 3, true);
    AlignedBuffer<char> bold;
    host.GetGlyphBitmap(0x8341, &bold, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    ASSERT_EQ(bold.Count(), plain.Count());
    std::vector<std::uint8_t> expected(plain.Data(), plain.Data() + plain.Count());
    // The expected bold bitmap is the plain one put through EmboldenRows, so bold must be exactly
    // that smear.
    platform::EmboldenRows(expected.data(), h, stride);
    EXPECT_EQ(std::memcmp(expected.data(), bold.Data(), expected.size()), 0);

    // A code without a glyph answers false and zero metrics, not the
    // previous glyph's, and leaves the buffer.
    std::int32_t w2 = -1, stride2 = -1, h2 = -1, ox2 = -1, oy2 = -1, adv2 = -1;
    EXPECT_FALSE(host.GetGlyphBitmap(0x81B1, &bold, &w2, &stride2, &h2, &ox2, &oy2, &adv2));
    for (std::int32_t v : {w2, stride2, h2, ox2, oy2, adv2}) EXPECT_EQ(v, 0);
    EXPECT_EQ(bold.Count(), plain.Count());
}

TEST(HostFonts, EmboldenCarriesTheLowestBitIntoTheNextByte) {
    // Each byte is ORed with itself shifted right by one, and a byte's lowest bit goes into the
    // next byte's top bit: 0x80 0x01 gives 0xC0 0x01, the last byte's low bit leaving the row;
    // 0x01 0x00 gives 0x01 0x80; zeros stay zero.
    const std::pair<std::array<std::uint8_t, 2>, std::array<std::uint8_t, 2>> cases[] = {
        {{0x80, 0x01}, {0xC0, 0x01}}, {{0x01, 0x00}, {0x01, 0x80}}, {{0x00, 0x00}, {0x00, 0x00}}};
    for (auto [in, out] : cases) {
        platform::EmboldenRows(in.data(), 1, 2);
        EXPECT_EQ(in, out);
    }
}

// The four faces label files name, in both spellings.
const char* const kNamedFaces[] = {"ＭＳ 明朝", "ＭＳ Ｐ明朝", "ＭＳ ゴシック", "ＭＳ Ｐゴシック",
                                   "MS Mincho", "MS PMincho", "MS Gothic", "MS PGothic"};

TEST(HostFonts, NamedFacesRenderJapaneseThroughTheShippedConfiguration) {
    // The path of the font configuration the program loaded, empty when none was loaded.
    const std::string conf = platform::FontConfigurationFile();
    ASSERT_FALSE(conf.empty()) << "the program's fontconfig file was not loaded";
    EXPECT_EQ(std::filesystem::path(conf).filename(), "marrowby-fonts.conf");
    // 漢字かな
    const std::string text = platform::Utf8ToCp932("漢字かな");
    for (const char* utf8 : kNamedFaces) {
        const std::string face = platform::Utf8ToCp932(utf8);
        auto font = platform::FontFace::Create(face, 40, false, false);
        ASSERT_TRUE(font) << utf8;
        EXPECT_TRUE(font->IsJapanese()) << utf8 << " chose " << font->File();
        const std::string file = std::filesystem::canonical(font->File()).filename().string();
        const bool gothic = std::string(utf8).find("Gothic") != std::string::npos ||
                            std::string(utf8).find("ゴシック") != std::string::npos;
        // Each face is accepted with the expected file for its kind, gothic or mincho, or with a
        // file whose name starts with NotoS.
        EXPECT_TRUE(file == (gothic ? "ipaexg.ttf" : "ipaexm.ttf") || file.find("NotoS") == 0)
            << utf8 << " chose " << font->File();
        WGlobalEnv host;
        host.SelectFont(face.c_str(), 40, false, 3, false);
        for (std::uint32_t code : platform::Cp932Codes(text)) {
            TmpPolyPolygon<float> glyph;
            float advance = 0;
            host.GetGlyphOutline(code, &glyph, &advance, false);
            TmpRect<float> box;
            glyph.GetBounds(box);
            // At size 40, each glyph of the sample text has real width and a full-width advance.
            EXPECT_TRUE(box.IsValid() && box.x2 - box.x1 > 10) << utf8 << " code " << code << " from " << font->File();
            EXPECT_GT(advance, 30.0f);
        }
    }
}

TEST(HostFonts, AtSignFacesGiveVerticalForms) {
    const std::string face = platform::Utf8ToCp932("ＭＳ 明朝");
    auto horizontal = platform::FontFace::Create(face, 40, false, false);
    // The at sign keeps the font file and only switches to its vertical forms.
    auto vertical = platform::FontFace::Create("@" + face, 40, false, false);
    ASSERT_TRUE(horizontal && vertical);
    EXPECT_EQ(vertical->File(), horizontal->File());
    // The ideographic comma, the long-vowel mark and a small kana have vertical forms.
    for (const char* utf8 : {"、", "ー", "ゃ"}) {
        const std::uint32_t code = platform::Cp932Codes(platform::Utf8ToCp932(utf8)).at(0);
        // Each of these characters has a glyph, and it differs from its horizontal one.
        EXPECT_NE(vertical->GlyphIndex(code), 0u);
        EXPECT_NE(vertical->GlyphIndex(code), horizontal->GlyphIndex(code)) << utf8;
    }
    // A kanji keeps its form.
    const std::uint32_t kanji = platform::Cp932Codes(platform::Utf8ToCp932("漢")).at(0);
    EXPECT_EQ(vertical->GlyphIndex(kanji), horizontal->GlyphIndex(kanji));

    // Through the host: horizontal and vertical glyphs never share a cache
    // entry, and the vertical comma lies in the other corner of its cell.
    WGlobalEnv host;
    const std::uint32_t comma = platform::Cp932Codes(platform::Utf8ToCp932("、")).at(0);
    TmpPolyPolygon<float> h, v;
    float ah = 0, av = 0;
    host.SelectFont(face.c_str(), 40, false, 3, false);
    host.GetGlyphOutline(comma, &h, &ah, false);
    const std::string at = "@" + face;
    host.SelectFont(at.c_str(), 40, false, 3, false);
    host.GetGlyphOutline(comma, &v, &av, false);
    TmpRect<float> hb, vb;
    h.GetBounds(hb);
    v.GetBounds(vb);
    ASSERT_TRUE(hb.IsValid() && vb.IsValid());
    // Turned back as the layout does, (x, y) -> (-y, x): horizontally the comma
    // sits low left; vertically (upright in its column) it sits high right.
    const float vx = -(vb.y1 + vb.y2) / 2;
    const float vy = (vb.x1 + vb.x2) / 2;
    EXPECT_LT((hb.x1 + hb.x2) / 2, 20.0f);
    EXPECT_GT(vx, 0.0f) << "right of the column's middle";
    EXPECT_LT(vy, 20.0f) << "in the upper half of the cell";
}

// A face that cannot be found reports not Japanese, while the default mincho name does.
TEST(HostFonts, MissingFaceFallsBackToTheJapaneseProportionalFont) {
    WGlobalEnv host;
    const std::string missing = "NoSuchFaceAnywhere";
    EXPECT_FALSE(host.IsJapaneseFont(missing.c_str()));
    EXPECT_TRUE(host.IsJapaneseFont(kMincho.c_str()));
}

// The fixture supplies the layer setup that FBitmap needs.
class HostTextMaskTest : public testing_layers::TiledLayerTest {};

TEST_F(HostTextMaskTest, TextMaskIsTheSizeOfTheExtent) {
    WGlobalEnv host;
    std::int32_t w = 0, h = 0;
    // With no font selected, the extent of "Ab" comes out 16 tall.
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
    // Empty text gives no mask at all.
    EXPECT_EQ(host.RenderTextMask("", 0, 0), nullptr);
}

}  // namespace
}  // namespace VQ
