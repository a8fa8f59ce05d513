#include "platform/font_face.h"

#include <gtest/gtest.h>

#include <fontconfig/fontconfig.h>

#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <cstdlib>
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
    for (const std::string& face : {std::string("NoSuchFaceAnywhere"), Utf8ToCp932("存在しない明朝"),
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

// Stands for Qt's font objects of static lifetime: a font pattern of
// fontconfig's caches, held until the program's statics are destroyed.
struct HeldFontPattern {
    FcPattern* pattern = nullptr;
    HeldFontPattern() {
        FcInit();
        FcFontSet* fonts = FcConfigGetFonts(nullptr, FcSetSystem);
        if (fonts && fonts->nfont > 0) {
            pattern = fonts->fonts[0];
            FcPatternReference(pattern);
        }
    }
    ~HeldFontPattern() {
        if (pattern) FcPatternDestroy(pattern);
    }
};

// What a program with widgets does: Qt's font database first, with font
// state that lives to the end, then the font library; the application
// object goes, and the program ends normally.
[[noreturn]] void QtFontsThenOursThenExit() {
    if (!std::getenv("QT_QPA_PLATFORM")) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static int argc = 1;
    static char name[] = "platform_tests";
    static char* argv[] = {name, nullptr};
    auto* app = new QGuiApplication(argc, argv);
    {
        QImage image(80, 20, QImage::Format_RGB32);
        QPainter painter(&image);
        painter.setFont(QFont(QStringLiteral("Sans"), 12));
        painter.drawText(2, 16, QString::fromUtf8("A\u30E9\u30D9\u30EB"));
    }
    static HeldFontPattern held;
    {
        auto font = FontFace::Create("DejaVu Sans", 20, false, false);
        GlyphImage glyph;
        if (font) font->GetGlyphImage('A', glyph);
    }
    delete app;
    std::exit(0);
}

// Shutting fontconfig down at exit under Qt's font state aborted the
// program. Run in a fresh child process, so that nothing of this test
// program has started before; with leak checking on, the child's exit also
// shows that nothing is reported leaked.
TEST(FontFaceLifetime, ProgramWithQtFontsEndsCleanly) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(QtFontsThenOursThenExit(), ::testing::ExitedWithCode(0), "");
}

}  // namespace font_face_test
}  // namespace platform
