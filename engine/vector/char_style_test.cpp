/*
 * Tests CharStyle copying, masked copying, equality and mask intersection, and the CharStyles
 * array helpers: measuring, caret lookup, range removal, style lookup and application, and array
 * assignment. A host stub installed through VQGlobal::Init logs each font selection and reports a
 * fixed advance of 20 for every glyph, so the measured widths can be traced by hand. Styles builds
 * the fixture arrays. The measuring fixture installs the host before each test and removes it
 * afterwards.
 */
#include "engine/vector/char_style.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/host_service.h"

namespace {

using CharStyles::StyleArray;

// Fourth component 0xFFFF, so Rgb(0, 0, 0) is the opaque black that the defaults are compared
// with.
ColorW16 Rgb(std::uint16_t r, std::uint16_t g, std::uint16_t b) { return {r, g, b, 0xFFFF}; }

// A heap paint handed to a style through a Set...Paint call, which takes it over; the angle only
// varies the paints between calls.
VQ::PaintValue* MakePaint(float angle) {
    const std::uint8_t samples[3] = {1, 2, 3};
    return new VQ::PaintValue(1, 3, samples, angle, 0, 0, nullptr, 0);
}

// Codes run 'a', 'b', 'c', … so records differ in code; Add stores a copy of each record.
StyleArray Styles(std::initializer_list<float> sizes) {
    StyleArray a;
    std::uint16_t code = 'a';
    for (float s : sizes) {
        CharStyle c;
        c.code = code++;
        c.size = s;
        a.Add(c);
    }
    return a;
}

TEST(CharStyle, ConstructedDefaults) {
    CharStyle s;
    EXPECT_TRUE(s.fontName == "\x82\x6C\x82\x72 \x96\xBE\x92\xA9");
    EXPECT_EQ(s.size, 30.0f);
    EXPECT_EQ(s.opacity, 0xFFFF);
    EXPECT_EQ(s.fontBody, 1);
    for (const ColorW16& c : {s.textColor, s.edgeColor, s.shadowColor, s.underlineColor})
        EXPECT_EQ(c, Rgb(0, 0, 0));
    EXPECT_EQ(s.textPaint, nullptr);
    EXPECT_EQ(s.edgePaint, nullptr);
    EXPECT_EQ(s.setMask, -1);
}

TEST(CharStyle, CopyMaskedTakesOnlyMaskedFields) {
    CharStyle red;
    red.code = 0x82A0;
    red.size = 12.0f;
    red.SetTextColor(Rgb(0xFFFF, 0, 0));
    red.fontName.Assign("Other");
    red.setMask = 0x10;
    red.measuredWidth = 7;
    CharStyle out;
    // Mask 0x10 is MaskSize: only the size crosses over, so the colour and font name stay at their
    // defaults. The code is still copied, the set-mask comes back as -1 and the source's measured
    // width 7 becomes 0.
    out.CopyMasked(red, 0x10);
    EXPECT_EQ(out.size, 12.0f);
    EXPECT_EQ(out.textColor, Rgb(0, 0, 0));
    EXPECT_TRUE(out.fontName == "\x82\x6C\x82\x72 \x96\xBE\x92\xA9");
    EXPECT_EQ(out.code, 0x82A0);
    EXPECT_EQ(out.setMask, -1);
    EXPECT_EQ(out.measuredWidth, 0);

    // With MaskEdge the edge paint is copied deeply, giving a new pointer; MaskColor brings the
    // red text colour.
    red.SetEdgePaint(MakePaint(10.0f));
    out.CopyMasked(red, CharStyle::MaskEdge | CharStyle::MaskColor);
    ASSERT_NE(out.edgePaint, nullptr);
    EXPECT_NE(out.edgePaint, red.edgePaint);
    EXPECT_EQ(out.textColor, Rgb(0xFFFF, 0, 0));
    // Source and target are the same record, and the mask lacks MaskEdge, so the edge paint is
    // dropped rather than kept.
    out.CopyMasked(out, CharStyle::MaskSize);  // onto itself
    EXPECT_EQ(out.edgePaint, nullptr);
    EXPECT_EQ(out.size, 30.0f);
}

TEST(CharStyle, CopiesAreDeep) {
    CharStyle a;
    a.SetTextPaint(MakePaint(1.0f));
    a.SetUnderlinePaint(MakePaint(2.0f));
    CharStyle b(a);
    EXPECT_NE(b.textPaint, a.textPaint);
    EXPECT_TRUE(a.Equals(b));
    // Assigning a fresh record frees a's paints, while b's own copies stay usable.
    a = CharStyle();
    EXPECT_EQ(a.textPaint, nullptr);
    ASSERT_NE(b.underlinePaint, nullptr);
    b.SetTextColor(Rgb(1, 1, 1));
    EXPECT_EQ(b.textPaint, nullptr);
}

// Equals and IntersectMask look at slightly different fields; one table shows both.
TEST(CharStyle, EqualsAndIntersectMask) {
    // equal is the expected Equals result; clearedBit is the single bit IntersectMask is expected
    // to remove from a mask that starts at -1.
    struct Case {
        const char* what;
        void (*change)(CharStyle&);
        bool equal;
        std::int32_t clearedBit;  // 0 when IntersectMask keeps every bit
    } cases[] = {
        {"shadow second offset", [](CharStyle& s) { s.shadowSecond = 0.5f; }, true, CharStyle::MaskShadow},
        {"shadow third value", [](CharStyle& s) { s.shadowThird = 3; }, false, 0},
        {"underline second value", [](CharStyle& s) { s.underlineSecond = 2; }, true, CharStyle::MaskUnderline},
        {"font name case", [](CharStyle& s) { s.fontName.Assign("FACE"); }, true, 0},
        {"size", [](CharStyle& s) { s.size = 31.0f; }, false, CharStyle::MaskSize},
        {"text paint", [](CharStyle& s) { s.SetTextPaint(MakePaint(0.0f)); }, false, CharStyle::MaskColor},
        {"edge colour", [](CharStyle& s) { s.edgeColor = Rgb(1, 0, 0); }, false, CharStyle::MaskEdge},
        {"leading", [](CharStyle& s) { s.leading = 1.0f; }, false, CharStyle::MaskLeading},
        {"font body", [](CharStyle& s) { s.fontBody = 0; }, false, CharStyle::MaskFontBody},
        {"measured width", [](CharStyle& s) { s.measuredWidth = 9; }, true, 0},
    };
    // Expected mask is ~clearedBit: for the size row this is ~0x10, and for rows with 0 it is ~0 =
    // -1. The shadow rows show that Equals and IntersectMask each skip a different shadow field.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CharStyle a, b;
        // Both records get the same name so that only the row's change differs; the "FACE" row
        // shows that ASCII names compare without regard to case.
        a.fontName.Assign("face");
        b.fontName.Assign("face");
        c.change(b);
        EXPECT_EQ(a.Equals(b), c.equal);
        EXPECT_EQ(a != b, !c.equal);
        a.IntersectMask(b);
        EXPECT_EQ(a.setMask, ~c.clearedBit);
    }
}

TEST(CharStyle, JapaneseNamesAreNotCaseFolded) {
    // The trail bytes 0x61 and 0x41 are letters in ASCII but not here.
    CharStyle a, b;
    a.fontName.Assign("\x88\x61");
    b.fontName.Assign("\x88\x41");
    EXPECT_FALSE(a.Equals(b));
    // A cleared name (no buffer) differs from any named record, but two cleared names are equal.
    CharStyle none;
    none.fontName.Clear();
    EXPECT_FALSE(a.Equals(none));
    CharStyle none2;
    none2.fontName.Clear();
    EXPECT_TRUE(none.Equals(none2));
}

TEST(CharStyle, SameColor) {
    std::unique_ptr<VQ::PaintValue> p(MakePaint(5.0f)), q(new VQ::PaintValue(*p));
    // Without paints the whole colour is compared, fourth component included, so alpha 0 against
    // 0xFFFF is unequal. With two equal paints (q copies p) the colours are ignored. With one
    // paint and no other paint the result is false even when the colours match.
    EXPECT_TRUE(CharStyle::SameColor(nullptr, nullptr, Rgb(1, 2, 3), Rgb(1, 2, 3)));
    EXPECT_FALSE(CharStyle::SameColor(nullptr, nullptr, Rgb(1, 2, 3), ColorW16{1, 2, 3, 0}));
    EXPECT_TRUE(CharStyle::SameColor(p.get(), q.get(), Rgb(1, 2, 3), Rgb(9, 9, 9)));
    EXPECT_FALSE(CharStyle::SameColor(p.get(), nullptr, Rgb(1, 2, 3), Rgb(1, 2, 3)));
}

// SelectFont logs "face/height/italic/step". GetGlyphBitmap expects only metric queries (a null
// buffer) and always writes an advance of 20. It returns false when the last selected face
// contains missing, so a SelectFont must come before each glyph query.
class AdvanceHost : public VQ::VQGlobal::Env {
public:
    void SelectFont(const char* face, std::int32_t height, bool italic, std::int32_t step, bool) override {
        calls.push_back(std::string(face ? face : "") + "/" + std::to_string(height) + "/" +
                        std::to_string(italic) + "/" + std::to_string(step));
    }
    bool GetGlyphBitmap(std::uint32_t, VQ::AlignedBuffer<char>* buffer, std::int32_t*, std::int32_t*,
                        std::int32_t*, std::int32_t*, std::int32_t*, std::int32_t* advance) override {
        EXPECT_EQ(buffer, nullptr);
        // A glyph that cannot be made: false, whatever it left in advance.
        *advance = 20;
        return missing.empty() || calls.back().find(missing) == std::string::npos;
    }
    std::string missing;
    std::vector<std::string> calls;
};

class CharStylesMeasure : public ::testing::Test {
protected:
    // Measure reaches the host through the global; TearDown clears it so that no later test calls
    // a destroyed host.
    void SetUp() override { VQ::VQGlobal::Init(&host, 0); }
    void TearDown() override { VQ::VQGlobal::Init(nullptr, 0); }
    AdvanceHost host;
};

TEST_F(CharStylesMeasure, SpacingAndNegativeLimit) {
    StyleArray a = Styles({30.9f, 12.0f, 12.0f, 12.0f});
    a[0].spacing = -30.0f;
    a[0].italic = 1;
    a[0].fontName.Assign("F");
    a[1].spacing = -10.0f;
    a[2].spacing = 2.7f;
    a[3].spacing = 1e30f;  // out of range for int32: must not be undefined
    CharStyles::Measure(a);
    // 20 + (−30) would be −10, but the expected width is 4, so a floor applies here rather than
    // the plain sum. The second record is 20 − 10 = 10, and the third is 20 + 2.7 truncated to 22.
    EXPECT_EQ(a[0].measuredWidth, 4);
    EXPECT_EQ(a[0].measuredHeight, 30);
    EXPECT_EQ(a[1].measuredWidth, 10);
    EXPECT_EQ(a[2].measuredWidth, 22);
    // The selected height is the size 30.9 truncated to 30, and the italic flag is passed as 1.
    EXPECT_EQ(host.calls[0], "F/30/1/3");
    EXPECT_EQ(CharStyles::MaxHeight(a), 30);
    EXPECT_EQ(CharStyles::MaxHeight(StyleArray()), 0);
}

TEST_F(CharStylesMeasure, GlyphThatCannotBeMadeTakesOnlyItsSpacing) {
    StyleArray a = Styles({12.0f, 12.0f, 12.0f});
    a[1].fontName.Assign("Gone");
    a[1].spacing = 3.0f;
    a[2].fontName.Assign("Gone");
    a[2].spacing = -5.0f;
    host.missing = "Gone/";
    CharStyles::Measure(a);
    // The default face yields the full advance of 20; the two "Gone" records get no glyph.
    EXPECT_EQ(a[0].measuredWidth, 20);
    EXPECT_EQ(a[1].measuredWidth, 3) << "not the advance the host left";
    EXPECT_EQ(a[2].measuredWidth, 0) << "negative spacing takes back nothing from no advance";
}

// With widths of 10, a click picks the nearer boundary: x=4 gives caret 0, x=5 (half a width)
// gives 1, and 29 gives 3. Offsets past the end stop at the total of 30.
TEST(CharStyles, CaretAndOffsets) {
    StyleArray a = Styles({1, 1, 1});
    for (CharStyle& s : a) s.measuredWidth = 10;
    EXPECT_EQ(CharStyles::IndexAtX(a, 4), 0);
    EXPECT_EQ(CharStyles::IndexAtX(a, 5), 1);
    EXPECT_EQ(CharStyles::IndexAtX(a, 29), 3);
    EXPECT_EQ(CharStyles::TotalWidth(a), 30);
    EXPECT_EQ(CharStyles::OffsetOf(a, 2).x, 20);
    EXPECT_EQ(CharStyles::OffsetOf(a, 7).x, 30);
    EXPECT_EQ(CharStyles::OffsetOf(a, 0).y, 0);
}

TEST(CharStyles, RemoveRangeInEitherOrder) {
    StyleArray a = Styles({0, 1, 2, 3, 4});
    a[4].SetShadowPaint(MakePaint(3.0f));
    // Indices 4 and 1 remove records 1 to 3 (sizes 1, 2, 3), keeping sizes 0 and 4. The shadow
    // paint moves along with the last record.
    CharStyles::RemoveRange(a, 4, 1);
    ASSERT_EQ(a.Count(), 2);
    EXPECT_EQ(a[0].size, 0.0f);
    EXPECT_EQ(a[1].size, 4.0f);
    EXPECT_NE(a[1].shadowPaint, nullptr);
    CharStyles::RemoveRange(a, 1, 1);
    EXPECT_EQ(a.Count(), 2);
    CharStyles::RemoveRange(a, -3, 99);  // clamped to the array
    EXPECT_EQ(a.Count(), 0);
}

TEST(CharStyles, GetStyleAt) {
    CharStyle out;
    out.code = 5;
    out.setMask = 3;
    // On an empty array the output becomes a default record, and the stale code 5 and mask 3 are
    // overwritten.
    CharStyles::GetStyleAt(StyleArray(), 0, 0, out);
    EXPECT_TRUE(out.Equals(CharStyle()));

    StyleArray a = Styles({10, 11, 11, 12, 13});
    a[1].setMask = 0x7FF;
    a[2].italic = 1;
    a[3].opacity = 5;  // beyond the selection: not looked at
    // The selection 3..1 covers records 1 and 2, both of size 11. Record 1's mask 0x7FF is
    // narrowed by the italic difference, so MaskItalic is cleared.
    CharStyles::GetStyleAt(a, 3, 1, out);
    EXPECT_EQ(out.size, 11.0f);
    EXPECT_EQ(out.code, 0);
    EXPECT_EQ(out.setMask, 0x7FF & ~CharStyle::MaskItalic);

    CharStyles::GetStyleAt(a, 2, 2, out);  // caret: the record before it
    EXPECT_EQ(out.italic, 0);
    // A caret result has mask -1 even though record 1 carries 0x7FF. At caret 0 the first record
    // is used; at -1 (the count) the last record, size 13, is used.
    EXPECT_EQ(out.setMask, -1);
    CharStyles::GetStyleAt(a, 0, 0, out);
    EXPECT_EQ(out.size, 10.0f);
    CharStyles::GetStyleAt(a, -1, -1, out);
    EXPECT_EQ(out.size, 13.0f);
}

TEST(CharStyles, ApplyStyleChangesTheRangeOnly) {
    StyleArray a = Styles({1, 1, 1, 1, 1});
    a[3].SetTextPaint(MakePaint(0.0f));
    CharStyle style;
    style.size = 50.0f;
    style.leading = 9.0f;
    style.SetTextColor(Rgb(0, 0xFFFF, 0));
    style.setMask = CharStyle::MaskSize | CharStyle::MaskColor | CharStyle::MaskLeading;
    // From -1 means the count, 5, so records 2 to 4 change. Leading stays 0 although the mask sets
    // it, and a[3] keeps its own text paint.
    CharStyles::ApplyStyle(a, -1, 2, style);
    for (std::int32_t i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(a[i].size, i >= 2 ? 50.0f : 1.0f);
        EXPECT_EQ(a[i].textColor, i >= 2 ? Rgb(0, 0xFFFF, 0) : Rgb(0, 0, 0));
        EXPECT_EQ(a[i].leading, 0.0f);
    }
    EXPECT_NE(a[3].textPaint, nullptr);
}

TEST(CharStyles, ArrayAssignmentAndMaskedCopies) {
    StyleArray a = Styles({1, 2, 3});
    a[0].SetTextPaint(MakePaint(0.0f));
    StyleArray b = Styles({7});
    // The counts differ (1 against 3), so the array is rebuilt with deep copies.
    b = a;
    ASSERT_EQ(b.Count(), 3);
    EXPECT_NE(b[0].textPaint, a[0].textPaint);
    b = StyleArray();  // an empty source empties the array
    EXPECT_EQ(b.Count(), 0);

    CharStyles::CopyFrom(b, a);
    EXPECT_EQ(b.Count(), 3);
    EXPECT_EQ(b.Capacity(), 3);

    a[1].italic = 1;
    a[1].setMask = 0x4;
    // Only the size crosses. Italic stays 0 despite a[1]'s mask, the set-mask is -1, and a[0]'s
    // paint is dropped.
    CharStyles::AssignMasked(b, a, CharStyle::MaskSize);
    ASSERT_EQ(b.Count(), 3);
    EXPECT_EQ(b[1].size, 2.0f);
    EXPECT_EQ(b[1].italic, 0);
    EXPECT_EQ(b[1].setMask, -1);
    EXPECT_EQ(b[0].textPaint, nullptr);
    // Assigning an array onto itself: the size falls back to the default 30, and the paint
    // survives because MaskColor covers it.
    CharStyles::AssignMasked(a, a, CharStyle::MaskColor);  // onto itself
    EXPECT_EQ(a.Count(), 3);
    EXPECT_EQ(a[1].size, 30.0f);
    EXPECT_NE(a[0].textPaint, nullptr);
}

}  // namespace
