// Japanese text through the real host: the label faces resolve through the
// program's fontconfig file to installed Japanese fonts (FreeType), and the
// engine's text layout and renderer turn them into layer pixels. The golden
// pictures pin IPAexMincho; elsewhere they are skipped.
#include <gtest/gtest.h>

#include <QImage>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "document/testing/document_test_env.h"
#include "engine/core/vq_global.h"
#include "engine/layers/tree/fbitmap.h"
#include "engine/layers/records/standard_layer_trees.h"
#include "engine/layers/tree/fbitmap_multi_plane.h"
#include "engine/vector/char_style.h"
#include "engine/vector/fstroke_attr_string.h"
#include "engine/vector/fstroke_fat.h"
#include "engine/vector/render_stroke_fbitmap.h"
#include "engine/vector/text_layout.h"
#include "platform/cp932.h"
#include "platform/font_face.h"
#include "platform/w_global_env.h"

namespace {

using namespace VQ;
using FStroke::AttrString;

// The four faces label files name.
const char* const kNamedFaces[] = {"ＭＳ 明朝", "ＭＳ Ｐ明朝", "ＭＳ ゴシック", "ＭＳ Ｐゴシック"};
// Drawn one at a time in each named face: two kanji, three hiragana and two katakana. A font
// lacking any of the three scripts fails on those characters.
const char* const kKanjiKana[] = {"漢", "字", "と", "か", "な", "カ", "ナ"};

// Ink statistics of a rectangle of a layer's mask: the summed alpha, and the box around pixels
// above half alpha. The box starts inverted, so with no covered pixel Width() and Height() come
// out negative (for example -1 - 2^30 + 1), and every "greater than" check below fails.
struct Coverage {
    long long sum = 0;  // alpha summed over the area
    int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;  // covered pixels (alpha > 127)
    int Width() const { return right - left + 1; }
    int Height() const { return bottom - top + 1; }
};

class JapaneseRenderTest : public ::testing::Test {
protected:
    // Codecs are installed first, then the engine's global is pointed at host_, which the tests
    // also query directly. TearDown clears the pointer so that nothing reaches the host after the
    // fixture is destroyed.
    void SetUp() override {
        document_testing::InstallCodecs();
        VQGlobal::Init(&host_, 0);
    }
    void TearDown() override { VQGlobal::Init(nullptr, 0); }

    // A text in one face and size, in black unless records say otherwise.
    static std::unique_ptr<AttrString> Text(const std::string& faceCp932, float size, const std::string& utf8,
                                            bool vertical) {
        // Face name and text travel as CP932 bytes: callers convert the face, and this converts
        // the UTF-8 text. The string record is added last, after the face and size records.
        auto t = std::make_unique<AttrString>(AttrString::AlignLeft, vertical ? AttrString::DirectionVertical
                                                                            : AttrString::DirectionHorizontal);
        t->records.Add(new FStroke::FatFontName(faceCp932.c_str()));
        t->records.Add(new FStroke::FatFontSize(size));
        t->records.Add(new FStroke::FatString(platform::Utf8ToCp932(utf8).c_str()));
        return t;
    }

    // Lays the text out in the whole layer and renders it into the layer's
    // planes and mask, as the lazy realisation does for one piece.
    static std::unique_ptr<FBitmap> Render(AttrString& text, int width, int height) {
        // The mask starts at zero, so every nonzero alpha that Measure reads was written by the
        // text rendering.
        std::unique_ptr<FBitmap> layer(NewRGBLayer(width, height, false, false, 8));
        EXPECT_TRUE(layer);
        if (!layer) return nullptr;
        layer->ResetMask(0, 8);
        // The receiver's rectangle is inclusive (0 .. width - 1). The layout box is given as a
        // float extent 0 .. width. Both cover the same pixels.
        RenderStrokeFBitmap receiver(layer.get(), TmpRect<int>(0, 0, width - 1, height - 1), false);
        FStroke::LayoutText(receiver, TmpRect<float>(0, 0, static_cast<float>(width), static_cast<float>(height)),
                            text, 0, nullptr, false, true);
        // Only after this write do the layer's planes and mask hold the rendered text that the
        // checks read.
        receiver.WriteToLayer();
        return layer;
    }

    static int Alpha(FBitmap& layer, int x, int y) {
        ChannelValues v;
        layer.mask->GetPixel({x, y}, v);
        // Mask values are 16-bit, and the top byte gives 0..255. For example, 0xFFFF gives 255 and
        // 0x8000 gives 128.
        return v.values[0] >> 8;
    }

    // Bounds are inclusive, so a 50 x 50 layer is measured as 0, 0, 49, 49. Every pixel adds to
    // sum, but only pixels above 127 widen the box. Faint antialiased fringes therefore count
    // toward fill but not toward size.
    static Coverage Measure(FBitmap& layer, int x1, int y1, int x2, int y2) {
        Coverage c;
        for (int y = y1; y <= y2; ++y)
            for (int x = x1; x <= x2; ++x) {
                const int a = Alpha(layer, x, y);
                c.sum += a;
                if (a > 127) {
                    c.left = std::min(c.left, x);
                    c.right = std::max(c.right, x);
                    c.top = std::min(c.top, y);
                    c.bottom = std::max(c.bottom, y);
                }
            }
        return c;
    }

    // The layer over white, as it shows on a label.
    static QImage OverWhite(FBitmap& layer) {
        // RGB32 carries no alpha, so each pixel is flattened onto white here.
        QImage image(layer.width, layer.height, QImage::Format_RGB32);
        for (int y = 0; y < layer.height; ++y)
            for (int x = 0; x < layer.width; ++x) {
                ChannelValues v;
                layer.GetPixel({x, y}, v);
                const int a = Alpha(layer, x, y);
                // Reduces a 16-bit channel to 8 bits and blends it over white, rounded. Black at a
                // = 128 gives (0 + 255 * 127 + 127) / 255 = 127. Any colour at a = 0 gives 255.
                auto over = [a](std::uint16_t c) { return ((c >> 8) * a + 255 * (255 - a) + 127) / 255; };
                image.setPixel(x, y, qRgb(over(v.values[0]), over(v.values[1]), over(v.values[2])));
            }
        return image;
    }

    // The host the engine works through while a test runs. SetUp hands it to VQGlobal::Init.
    WGlobalEnv host_;
};

// Resolves links first, so a font reached through a link is judged by its target's name. If
// canonical fails (error code set), the given path's own file name is used.
std::string FileName(const std::string& path) {
    std::error_code ec;
    const std::filesystem::path real = std::filesystem::canonical(path, ec);
    return (ec ? std::filesystem::path(path) : real).filename().string();
}

// Two exact file names, or any name starting with either CJK prefix. rfind(prefix, 0) == 0 is a
// starts-with test.
bool IsJapaneseFontFile(const std::string& name) {
    return name == "ipaexm.ttf" || name == "ipaexg.ttf" || name.rfind("NotoSerifCJK", 0) == 0 ||
           name.rfind("NotoSansCJK", 0) == 0;
}

TEST_F(JapaneseRenderTest, NamedFacesRenderKanjiAndKanaFromAJapaneseFont) {
    for (const char* utf8Face : kNamedFaces) {
        const std::string face = platform::Utf8ToCp932(utf8Face);
        // Asks the platform which font file this face resolves to at size 40.
        auto font = platform::FontFace::Create(face, 40, false, false);
        ASSERT_TRUE(font) << utf8Face;
        const std::string file = FileName(font->File());
        // Printed so a run's log shows which file each face resolved to, even when nothing fails.
        std::printf("%s -> %s (%s)\n", utf8Face, font->File().c_str(), file.c_str());
        EXPECT_TRUE(IsJapaneseFontFile(file)) << utf8Face << " chose " << font->File();
        // The host must also count the face as Japanese. The fallback test relies on this being
        // false for a face that is absent.
        EXPECT_TRUE(host_.IsJapaneseFont(face.c_str())) << utf8Face;

        // Each character with real strokes: a missing glyph would be empty,
        // a box or a pair of single-byte halves.
        for (const char* character : kKanjiKana) {
            auto text = Text(face, 40, character, false);
            std::unique_ptr<FBitmap> layer = Render(*text, 50, 50);
            ASSERT_TRUE(layer);
            const Coverage c = Measure(*layer, 0, 0, 49, 49);
            // Fill is alpha relative to a fully covered 40 x 40 em square: 1600 pixels at alpha
            // 255 give 1.0. Staying between 0.04 and 0.6 excludes an empty cell and a solid box.
            const double fill = static_cast<double>(c.sum) / (255.0 * 40 * 40);
            // Both extents must exceed 15 of the 40-pixel size, which rules out a dot or a narrow
            // half-width piece.
            EXPECT_GT(c.Height(), 15) << utf8Face << " " << character << " from " << file;
            EXPECT_GT(c.Width(), 15) << utf8Face << " " << character << " from " << file;
            EXPECT_GT(fill, 0.04) << utf8Face << " " << character;
            EXPECT_LT(fill, 0.6) << utf8Face << " " << character << " is a filled box";
        }
    }
}

// A face the machine lacks is not Japanese to the host, so setting a
// Japanese text in it switches the text to the Japanese fallback face, which
// then draws real glyphs.
TEST_F(JapaneseRenderTest, MissingFaceFallsBackToTheJapaneseFace) {
    const std::string missing = "NoSuchFaceAnywhere";
    EXPECT_FALSE(host_.IsJapaneseFont(missing.c_str()));
    CharStyle style;
    // Only the face name and size are marked as set in the style; the other fields are not
    // applied.
    style.setMask = CharStyle::MaskFontName | CharStyle::MaskSize;
    style.fontName.Assign(missing.c_str());
    style.size = 40;
    AttrString text;
    bool replaced = false;
    // Builds the text's records from the style and the CP932 string. The test expects replaced to
    // come back true because the face was swapped.
    FStroke::ListFromStyle(text, style, platform::Utf8ToCp932("漢").c_str(), true, &replaced);
    EXPECT_TRUE(replaced);
    std::unique_ptr<FBitmap> layer = Render(text, 50, 50);
    ASSERT_TRUE(layer);
    EXPECT_GT(Measure(*layer, 0, 0, 49, 49).Height(), 15);
}

// The vertical forms come from the same font: the long-vowel mark stands
// upright in its column and the ideographic comma moves to the upper right
// of its cell; a kanji keeps its shape.
TEST_F(JapaneseRenderTest, AtSignFaceGivesVerticalForms) {
    const std::string face = platform::Utf8ToCp932("ＭＳ 明朝");
    constexpr int kSize = 48;
    struct Glyph {
        Coverage horizontal, vertical;
    };
    // Renders one character both ways at 48 pixels into a 100 x 100 layer and measures each whole
    // layer.
    auto both = [&](const char* utf8) {
        Glyph g;
        auto h = Text(face, kSize, utf8, false);
        auto v = Text(face, kSize, utf8, true);
        std::unique_ptr<FBitmap> hl = Render(*h, 100, 100);
        std::unique_ptr<FBitmap> vl = Render(*v, 100, 100);
        g.horizontal = Measure(*hl, 0, 0, 99, 99);
        g.vertical = Measure(*vl, 0, 0, 99, 99);
        return g;
    };
    const Glyph dash = both("ー");
    ASSERT_GT(dash.horizontal.sum, 0);
    ASSERT_GT(dash.vertical.sum, 0);
    // The long-vowel mark's aspect must flip past 3:1 between the two directions: wide in rows,
    // tall in columns.
    EXPECT_GT(dash.horizontal.Width(), 3 * dash.horizontal.Height()) << "a bar across the line";
    EXPECT_GT(dash.vertical.Height(), 3 * dash.vertical.Width()) << "a bar along the column";

    // The first column's cell spans x 100 - 48 .. 100 and y 0 .. 48.
    const Glyph comma = both("、");
    ASSERT_GT(comma.vertical.sum, 0);
    // Centres of the covered boxes, in layer pixels.
    const float hx = (comma.horizontal.left + comma.horizontal.right) / 2.0f;
    const float hy = (comma.horizontal.top + comma.horizontal.bottom) / 2.0f;
    const float vx = (comma.vertical.left + comma.vertical.right) / 2.0f;
    const float vy = (comma.vertical.top + comma.vertical.bottom) / 2.0f;
    // Horizontal text starts at x 0, so the comma's centre must lie left of 24 and below 24. The
    // first vertical column is at the right, so there its centre must lie right of 76 and above
    // 24.
    EXPECT_LT(hx, kSize / 2.0f) << "horizontal comma sits left";
    EXPECT_GT(hy, kSize * 0.5f) << "and low";
    EXPECT_GT(vx, 100 - kSize / 2.0f) << "vertical comma sits right";
    EXPECT_LT(vy, kSize / 2.0f) << "and high";

    const Glyph kanji = both("漢");
    // The kanji must match within 2 pixels in each extent and within 5% in total alpha. A rotated
    // or swapped glyph would miss these bounds.
    EXPECT_NEAR(kanji.vertical.Width(), kanji.horizontal.Width(), 2);
    EXPECT_NEAR(kanji.vertical.Height(), kanji.horizontal.Height(), 2);
    EXPECT_NEAR(static_cast<double>(kanji.vertical.sum), static_cast<double>(kanji.horizontal.sum),
                kanji.horizontal.sum * 0.05);
}

// ---- golden pictures ----------------------------------------------------------

// Per channel, a difference above kPixelTolerance counts as a differing
// pixel; antialiasing changes between FreeType releases stay well inside
// kDifferingShare of the picture.
constexpr int kPixelTolerance = 48;
// For example, a 300 x 52 picture has 15600 pixels, so it fails once more than 156 of them differ.
constexpr double kDifferingShare = 0.01;

std::filesystem::path FailureFolder() {
    // Lies under the system temporary directory, so failing pictures land outside the source tree.
    return std::filesystem::temp_directory_path() / "marrowby_golden_failures";
}

// The golden path is relative, so it resolves against the working directory. With the update
// variable set, the picture is written first and then compared with itself, so such a run only
// regenerates the file.
void CompareWithGolden(const QImage& actual, const std::string& name) {
    const std::filesystem::path golden = std::filesystem::path("testdata") / (name + ".png");
    if (std::getenv("MARROWBY_UPDATE_GOLDEN")) {
        std::filesystem::create_directories(golden.parent_path());
        ASSERT_TRUE(actual.save(QString::fromStdString(golden.string()), "PNG"));
        std::printf("wrote %s\n", golden.c_str());
    }
    // Converted to the same RGB32 format as the actual picture, so pixel() reads both alike.
    const QImage expected = QImage(QString::fromStdString(golden.string()), "PNG").convertToFormat(QImage::Format_RGB32);
    ASSERT_FALSE(expected.isNull()) << "missing " << golden << " (MARROWBY_UPDATE_GOLDEN=1 writes it)";
    // A size mismatch stops the comparison before the pixel loop could read outside either image.
    ASSERT_EQ(expected.size(), actual.size());
    long long differing = 0;
    for (int y = 0; y < actual.height(); ++y)
        for (int x = 0; x < actual.width(); ++x) {
            const QRgb a = actual.pixel(x, y), e = expected.pixel(x, y);
            // A pixel's difference is its largest difference over the three channels.
            const int d = std::max({std::abs(qRed(a) - qRed(e)), std::abs(qGreen(a) - qGreen(e)),
                                    std::abs(qBlue(a) - qBlue(e))});
            if (d > kPixelTolerance) ++differing;
        }
    const double share = static_cast<double>(differing) / (actual.width() * actual.height());
    // Both pictures are saved only on failure, side by side in the failure folder, to be
    // inspected.
    if (share > kDifferingShare) {
        std::filesystem::create_directories(FailureFolder());
        const std::filesystem::path a = FailureFolder() / (name + "_actual.png");
        const std::filesystem::path e = FailureFolder() / (name + "_expected.png");
        actual.save(QString::fromStdString(a.string()), "PNG");
        expected.save(QString::fromStdString(e.string()), "PNG");
        ADD_FAILURE() << name << ": " << differing << " pixels differ by more than " << kPixelTolerance
                      << "; see " << a << " and " << e;
    }
}

class JapaneseGoldenTest : public JapaneseRenderTest {
protected:
    // GTEST_SKIP in SetUp skips the test body. Only a machine where the named face resolves to
    // that exact file runs the goldens.
    void SetUp() override {
        JapaneseRenderTest::SetUp();
        auto font = platform::FontFace::Create(face_, 40, false, false);
        if (!font || FileName(font->File()) != "ipaexm.ttf")
            GTEST_SKIP() << "the golden pictures need IPAexMincho (fonts-ipaexfont-mincho); "
                         << "the face resolved to " << (font ? font->File() : std::string("nothing"));
    }

    // Red text with a yellow edge and a grey shadow.
    std::unique_ptr<AttrString> Decorated(const char* utf8, bool vertical) {
        // Colours are 16-bit per channel. The text record is added after all the styling records,
        // as in Text.
        auto t = std::make_unique<AttrString>(AttrString::AlignLeft, vertical ? AttrString::DirectionVertical
                                                                            : AttrString::DirectionHorizontal);
        auto& r = t->records;
        r.Add(new FStroke::FatFontName(face_.c_str()));
        r.Add(new FStroke::FatFontSize(36));
        r.Add(new FStroke::FatColor(FStroke::FatColorValue(0xC000, 0x1000, 0x1000)));
        r.Add(new FStroke::FatEdge(1, 2.0f));
        r.Add(new FStroke::FatEdgeColor(FStroke::FatColorValue(0xFFFF, 0xD000, 0x0000)));
        r.Add(new FStroke::FatShadow(1, 0.08f, 0.08f, 0));
        r.Add(new FStroke::FatShadowColor(FStroke::FatColorValue(0x6000, 0x6000, 0x6000)));
        r.Add(new FStroke::FatString(platform::Utf8ToCp932(utf8).c_str()));
        return t;
    }

    // Initialised at construction, before SetUp uses it to resolve the face.
    const std::string face_ = platform::Utf8ToCp932("ＭＳ 明朝");
};

TEST_F(JapaneseGoldenTest, HorizontalTextWithEdgeAndShadow) {
    auto text = Decorated("日本語ラベル、ー", false);
    // 300 x 52 fits one 36-pixel line with its edge and shadow.
    std::unique_ptr<FBitmap> layer = Render(*text, 300, 52);
    ASSERT_TRUE(layer);
    CompareWithGolden(OverWhite(*layer), "japanese_horizontal");
}

TEST_F(JapaneseGoldenTest, VerticalTextWithEdgeAndShadow) {
    auto text = Decorated("縦書き、ー", true);
    // 52 x 190 fits one 36-pixel column.
    std::unique_ptr<FBitmap> layer = Render(*text, 52, 190);
    ASSERT_TRUE(layer);
    CompareWithGolden(OverWhite(*layer), "japanese_vertical");
}

}  // namespace
