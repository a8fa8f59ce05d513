#include "platform/font_face.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/cp932.h"

namespace platform {
namespace font_face_test {

std::uint32_t CodeOf(const char* utf8) { return Cp932Codes(Utf8ToCp932(utf8)).at(0); }

// A face that is not on this machine answers "not Japanese" (restyling
// relies on that) but draws its kanji from a Japanese font; an installed
// Latin family keeps its own font.
TEST(FontFaceDrawing, MissingFaceDrawsKanjiFromAJapaneseFont) {
    if (!FontFamilyExists("IPAexMincho") && !FontFamilyExists("Noto Sans CJK JP"))
        GTEST_SKIP() << "no Japanese font installed";
    for (const std::string face : {std::string("NoSuchFaceAnywhere"), Utf8ToCp932("存在しない明朝"),
                                   std::string("@NoSuchFaceAnywhere")}) {
        auto font = FontFace::Create(face, 40, false, false);
        ASSERT_TRUE(font) << face;
        EXPECT_FALSE(font->IsJapanese()) << face;
        EXPECT_NE(font->GlyphIndex(CodeOf("漢")), 0u) << face << " draws from " << font->File();
        EXPECT_NE(font->GlyphIndex(CodeOf("あ")), 0u) << face;
        EXPECT_NE(font->GlyphIndex('A'), 0u) << face;
        GlyphImage glyph;
        EXPECT_TRUE(font->GetGlyphImage(CodeOf("漢"), glyph));
        EXPECT_GT(glyph.width, 10);
    }
    if (FontFamilyExists("DejaVu Sans")) {
        auto latin = FontFace::Create("DejaVu Sans", 40, false, false);
        ASSERT_TRUE(latin);
        EXPECT_FALSE(latin->IsJapanese());
        EXPECT_NE(latin->File().find("DejaVu"), std::string::npos) << latin->File();
    }
}

}  // namespace font_face_test
}  // namespace platform
