/*
 * Tests the text attribute through its public behaviour: archive records that round-trip byte for
 * byte, rejection of damaged or cut-off records, deep and merged clones, expansion of records into
 * per-character styles, rewriting from a style with the Japanese font fallback, and the measuring,
 * extent, transform and bounds code. Each test runs with a TextHost environment installed by the
 * fixture, so every glyph is 20 wide and font queries and selections are recorded. Records are
 * built in memory, written with RecordOf, and read back or patched at fixed byte offsets. Tests
 * that install a size layout rely on TearDown to remove it again.
 */
#include "engine/vector/fstroke_attr_string.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/core/err.h"
#include "engine/core/host_service.h"
#include "engine/vector/fstroke_basis.h"
#include "engine/vector/fstroke_kind_readers.h"
#include "engine/vector/testing/record_bytes.h"
#include "engine/vector/vector_codec.h"

namespace VQ::FStroke {
namespace {

using namespace testing_vector;

// "あ" in the multi-byte code page.
const char kHiragana[] = "\x82\xA0";

// Every glyph is 20 wide; fonts named in `japanese` are Japanese fonts.
class TextHost : public VQGlobal::Env {
public:
    // Records every face it is asked about, with null recorded as an empty name, so tests can
    // check which font records were consulted and in what order.
    bool IsJapaneseFont(const char* face) override {
        asked.push_back(face ? face : "");
        return japanese.count(face ? face : "") != 0;
    }
    // Logs each selection as face/height/italic/step so a test can compare the exact sequence; the
    // final flag is not recorded.
    void SelectFont(const char* face, std::int32_t height, bool italic, std::int32_t step, bool) override {
        selected.push_back(std::string(face ? face : "") + "/" + std::to_string(height) + "/" +
                           std::to_string(italic) + "/" + std::to_string(step));
    }
    // The outline is left untouched and only the advance is set, which is why every width in these
    // tests is a multiple of 20.
    void GetGlyphOutline(std::uint32_t, TmpPolyPolygon<float>*, float* advance, bool) override {
        if (advance) *advance = 20.0f;
    }
    std::set<std::string> japanese;
    std::vector<std::string> asked;
    std::vector<std::string> selected;
};

class TextAttrTest : public ::testing::Test {
protected:
    void SetUp() override { VQGlobal::Init(&host, 0); }
    // The installed size layout is global, so it must be cleared here; otherwise later tests would
    // measure Extent through the previous test's layout.
    void TearDown() override {
        VQGlobal::Init(nullptr, 0);
        InstalledTextSizeLayout() = nullptr;
    }
    TextHost host;
};

// Reads through the archive constructor, so a damaged record surfaces as a thrown Err rather than
// a return value.
std::unique_ptr<AttrString> ReadText(const Bytes& b) {
    MemArc arc(static_cast<const void*>(b.data()), static_cast<std::int32_t>(b.size()));
    return std::make_unique<AttrString>(arc, nullptr);
}

Bytes RecordOf(AttrString& t) {
    return Written([&](ARCBase& arc) { t.WriteRecord(arc); });
}

// Yields the thrown error code, or 0 when the record read without throwing.
int ErrOf(const Bytes& b) {
    try {
        ReadText(b);
    } catch (Err e) {
        return e;
    }
    return 0;
}

FatString* Chars(const char* text) { return new FatString(text); }

std::vector<std::int32_t> Types(const AttrString& t) {
    std::vector<std::int32_t> ids;
    for (const Fat* r : t.records) ids.push_back(r->GetType());
    return ids;
}

// Turns 16-bit character codes back into bytes: a code above 255 gives its high byte and then its
// low byte, so 0x1234 becomes 0x12, 0x34, while a code of 255 or less gives one byte.
std::string RunText(const Fat* r) {
    std::string s;
    const auto* run = static_cast<const FatString*>(r);
    for (std::int32_t i = 0; i < run->Length(); ++i) {
        const std::uint16_t c = run->Chars()[i];
        if (c > 255) s.push_back(static_cast<char>(c / 256));
        s.push_back(static_cast<char>(c % 256));
    }
    return s;
}

// The angle ends up as the paint's param, which CloneTransformed is expected to turn.
PaintValue* Paint(float angle) {
    const std::uint8_t samples[6] = {0, 255, 10, 20, 30, 40};
    return new PaintValue(ColorModeRGB, 2, samples, angle, 1, 0, nullptr, 0);
}

// Offsets in a written record: 8 ints of common part, then the 16-byte
// attribute block with no extension data.
constexpr std::size_t kBodyAt = 32 + 16;
// 48 bytes of common part and attribute block, then 20 bytes of body fields, put the first marker
// at byte 68.
constexpr std::size_t kFirstMarkerAt = kBodyAt + 20;
// The first marker and its length take 8 bytes, so the record count sits at byte 76.
constexpr std::size_t kCountAt = kFirstMarkerAt + 8;

TEST_F(TextAttrTest, EmptyTextRoundTripsWithItsMinimalTail) {
    AttrString t(AttrString::AlignCentre, AttrString::DirectionVertical);
    const Bytes b = RecordOf(t);
    // Count, extension marker, extension length and a 16-byte tail: 4 + 0 + 4 + 8 covers an empty
    // data block and an empty alternate text, matching the layout of the 23-byte tail in the
    // damage test.
    ASSERT_EQ(b.size(), kCountAt + 4 + 4 + 4 + 16);
    EXPECT_EQ(IntAt(b, kCountAt), 0);
    EXPECT_EQ(IntAt(b, kCountAt + 4), kMarkerExtension);
    EXPECT_EQ(IntAt(b, kCountAt + 8), 4 + 0 + 4 + 8);
    auto back = ReadText(b);
    EXPECT_EQ(back->alignment, AttrString::AlignCentre);
    EXPECT_EQ(back->direction, AttrString::DirectionVertical);
    EXPECT_TRUE(back->records.IsEmpty());
    EXPECT_TRUE(back->AlternateText().IsEmpty());
    EXPECT_EQ(back->dataBlock.Count(), 0);
    // Rewriting what was read must reproduce the same bytes, not just equal fields.
    EXPECT_EQ(RecordOf(*back), b);
}

// Every field is set to a non-default value, so a round trip that dropped any of them would be
// noticed; direction 4 falls in the vertical range 3 to 5.
std::unique_ptr<AttrString> FullText() {
    auto t = std::make_unique<AttrString>(AttrString::AlignRight, 4);
    t->further1 = 7;
    t->further2 = -8;
    t->changeMask = 0x55;
    t->records.Add(new FatFontName("F1"));
    t->records.Add(new FatFontSize(40.0f));
    t->records.Add(new FatColor(FatColorValue(1, 2, 3), Paint(30.0f)));
    t->records.Add(new FatShadow(1, 0.1f, 0.2f, 3));
    t->records.Add(Chars("ab"));
    t->SetAlternateText("alt");
    t->dataBlock.Allocate(3);
    t->dataBlock.Data()[0] = 9;
    t->dataBlock.Data()[1] = 8;
    t->dataBlock.Data()[2] = 7;
    return t;
}

TEST_F(TextAttrTest, FullTextRoundTripsAndTheLayerReaderKnowsTheKind) {
    auto t = FullText();
    const Bytes b = RecordOf(*t);
    auto back = ReadText(b);
    EXPECT_EQ(back->changeMask, 0x55);
    EXPECT_EQ(back->alignment, AttrString::AlignRight);
    EXPECT_EQ(back->direction, 4);
    EXPECT_EQ(back->further1, 7);
    EXPECT_EQ(back->further2, -8);
    EXPECT_EQ(Types(*back), Types(*t));
    EXPECT_STREQ(back->AlternateText().Text(), "alt");
    ASSERT_EQ(back->dataBlock.Count(), 3);
    EXPECT_EQ(back->dataBlock.Data()[2], 7);
    EXPECT_EQ(RecordOf(*back), b);

    MemArc arc(static_cast<const void*>(b.data()), static_cast<std::int32_t>(b.size()));
    ASSERT_NE(GetKindReader(KindAttrString), nullptr);
    // The reader registered for the kind must accept the same record that the constructor reads.
    std::unique_ptr<Base> read(GetKindReader(KindAttrString)(arc, nullptr));
    EXPECT_EQ(read->Kind(), KindAttrString);
}

TEST_F(TextAttrTest, ReaderTakesEitherFirstMarkerAndDropsUnknownRecords) {
    AttrString t;
    t.records.Add(Chars("x"));
    Bytes b = RecordOf(t);
    // First marker "none": drop its 0 length.
    Bytes none(b.begin(), b.begin() + kFirstMarkerAt);
    PutInt(none, kMarkerNone);
    // Skips the original marker and its 0 length, because a "none" marker carries no length.
    none.insert(none.end(), b.begin() + kFirstMarkerAt + 8, b.end());
    EXPECT_EQ(Types(*ReadText(none)), std::vector<std::int32_t>{FatTypeString});
    // An extension of 4 bytes after the first marker, and a record of id 17.
    Bytes extended(b.begin(), b.begin() + kFirstMarkerAt);
    // A count of 2 announces a record with unknown id 17 and a 4-byte payload ahead of the
    // original string record; only the string record must come back.
    PutInts(extended, {kMarkerExtension, 4, 12345, 2, 17, 4, 0, kMarkerNone});
    extended.insert(extended.end(), b.begin() + kCountAt + 4, b.end());
    EXPECT_EQ(Types(*ReadText(extended)), std::vector<std::int32_t>{FatTypeString});
}

TEST_F(TextAttrTest, DamagedRecordsThrowBadData) {
    auto t = FullText();
    const Bytes b = RecordOf(*t);
    auto patched = [&](std::size_t at, std::int32_t v) {
        Bytes c = b;
        // Writes v little-endian over the four bytes at `at`.
        for (int i = 0; i < 4; ++i) c[at + i] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(v) >> (8 * i));
        return c;
    };
    // Tail of the full text: size 3, 3 bytes, L2, alternate text (4 + 4 bytes), extension 0.
    const std::size_t tailAt = b.size() - (4 + 3 + 4 + 8 + 4);
    const std::size_t lengthAt = tailAt - 4;
    const std::size_t markerAt = lengthAt - 4;
    ASSERT_EQ(IntAt(b, markerAt), kMarkerExtension);
    ASSERT_EQ(IntAt(b, lengthAt), 23);
    // These cover an unknown first marker, negative or huge lengths and counts, a tail marker
    // changed to "none", and negative or oversized sizes inside the tail; each must fail with
    // ErrBadData instead of reading past the buffer.
    const Bytes cases[] = {
        patched(kFirstMarkerAt, 5),             patched(kFirstMarkerAt + 4, -1),
        patched(kFirstMarkerAt + 4, 0x7FFFFFFF), patched(kCountAt, -1),
        patched(kCountAt, 0x7FFFFFFF),           patched(markerAt, kMarkerNone),
        patched(lengthAt, -1),                   patched(tailAt, -3),
        patched(tailAt, 0x7FFFFFF0),             patched(tailAt + 7, -1),
        patched(tailAt + 11, 0x7FFFFFF0),        patched(b.size() - 4, 0x7FFFFFF0),
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(ErrOf(cases[i]), ErrBadData) << i;
    // Every strict prefix of a valid record, including the empty one, must be rejected.
    for (std::size_t n = 0; n < b.size(); ++n)
        EXPECT_EQ(ErrOf(Bytes(b.begin(), b.begin() + static_cast<std::ptrdiff_t>(n))), ErrBadData) << n;
}

TEST_F(TextAttrTest, ClonesCopyDeeplyAndMergedClonesContinueWithTheOther) {
    auto t = FullText();
    const char ext[2] = {1, 2};
    t->SetExtensionData(ext, 2);
    std::unique_ptr<AttrString> c(t->Clone());
    // A clone starts with changeMask -1 and drops extension data, yet keeps every other field.
    EXPECT_EQ(c->changeMask, -1);
    EXPECT_EQ(c->ExtensionSize(), 0);
    EXPECT_EQ(c->further1, 7);
    EXPECT_STREQ(c->AlternateText().Text(), "alt");
    EXPECT_EQ(c->dataBlock.Count(), 3);
    ASSERT_EQ(Types(*c), Types(*t));
    // Deep copy: no record pointer may be shared with the source.
    for (std::int32_t i = 0; i < c->records.Count(); ++i) EXPECT_NE(c->records[i], t->records[i]);

    AttrString other;
    other.records.Add(new FatFontSize(12.0f));
    other.records.Add(Chars("z"));
    std::unique_ptr<Attr> merged(t->CloneMerged(other));
    auto* m = static_cast<AttrString*>(merged.get());
    // 5 own records plus the other's 2 make 7, and the other's records are copied rather than
    // shared.
    ASSERT_EQ(m->records.Count(), 7);
    EXPECT_EQ(RunText(m->records[6]), "z");
    EXPECT_NE(m->records[5], other.records[0]);
    AttrColor colour;
    // Merging with an attribute that is not text yields no clone.
    EXPECT_EQ(t->CloneMerged(colour), nullptr);
}

TEST_F(TextAttrTest, ExpandToCharsFollowsTheRecords) {
    AttrString t;
    t.records.Add(new FatFontName("F1"));
    t.records.Add(new FatBold(5, 0.25f));
    t.records.Add(new FatColor(FatColorValue(1, 2, 3), Paint(10.0f)));
    t.records.Add(Chars("a"));
    t.records.Add(new FatFontName("F2"));
    FatColorValue four(7, 7, 7);
    four.kind = FatColorValue::KindFour;
    t.records.Add(new FatColor(four));  // another kind: colour and paint stay
    t.records.Add(new FatFontBody(9));
    t.records.Add(new FatFontName());
    t.records.Add(Chars("b"));
    Array<CharStyle> styles;
    // A style already in the array must be discarded, so the count reflects characters only.
    styles.Add(CharStyle());
    t.ExpandToChars(styles);
    ASSERT_EQ(styles.Count(), 2);
    EXPECT_EQ(styles[0].code, 'a');
    EXPECT_STREQ(styles[0].fontName.Text(), "F1");
    // There is no size record, so 30 is the size the expansion starts from.
    EXPECT_EQ(styles[0].size, 30.0f);
    // FatBold with a value of 5 still yields boldOn 1.
    EXPECT_EQ(styles[0].boldOn, 1);
    EXPECT_EQ(styles[0].textColor, (ColorW16{1, 2, 3, 0xFFFF}));
    ASSERT_NE(styles[0].textPaint, nullptr);
    EXPECT_EQ(styles[0].setMask, -1);
    EXPECT_EQ(styles[1].code, 'b');
    // An empty FatFontName clears the font name for the characters after it.
    EXPECT_EQ(styles[1].fontName.Data(), nullptr);
    // A colour of another kind leaves the earlier colour and paint in effect, but each character
    // gets its own paint object.
    EXPECT_EQ(styles[1].textColor, (ColorW16{1, 2, 3, 0xFFFF}));
    ASSERT_NE(styles[1].textPaint, nullptr);
    EXPECT_NE(styles[1].textPaint, styles[0].textPaint);
    // FatFontBody with a value of 9 still yields fontBody 1.
    EXPECT_EQ(styles[1].fontBody, 1);

    String text;
    AttrString jp;
    jp.records.Add(Chars(kHiragana));
    jp.records.Add(Chars("c"));
    jp.GetText(text);
    EXPECT_STREQ(text.Text(), "\x82\xA0" "c");
    // The two-byte character stays as two bytes; 3 bytes of text plus the terminating zero give a
    // size of 4.
    EXPECT_EQ(text.Size(), 4);
}

TEST_F(TextAttrTest, ListFromStyleReplacesMaskedRecordsInFront) {
    AttrString t;
    t.records.Add(new FatFontName("F1"));
    t.records.Add(Chars("a"));
    t.records.Add(new FatFontName("F2"));
    t.records.Add(Chars("b"));
    CharStyle style;
    style.fontName.Assign("F3");
    style.setMask = CharStyle::MaskFontName;
    // Every existing font-name record is overridden by the masked name, so both F1 and F2 go away
    // while the runs stay in place.
    ListFromStyle(t, style, nullptr, false, nullptr);
    ASSERT_EQ(Types(t), (std::vector<std::int32_t>{FatTypeFontName, FatTypeString, FatTypeString}));
    EXPECT_STREQ(static_cast<FatFontName*>(t.records[0])->name.Text(), "F3");
    EXPECT_EQ(RunText(t.records[2]), "b");

    // Several fields: the front holds them in the reverse of the build order.
    style.setMask = CharStyle::MaskFontName | CharStyle::MaskSize | CharStyle::MaskSpacing | CharStyle::MaskEdge;
    // MaskEdge produces both an edge record and an edge-colour record, which is why five fields
    // appear in front.
    style.edgeOn = 1;
    ListFromStyle(t, style, nullptr, false, nullptr);
    EXPECT_EQ(Types(t), (std::vector<std::int32_t>{FatTypeEdgeColor, FatTypeEdge, FatTypeCharSpace, FatTypeFontSize,
                                                   FatTypeFontName, FatTypeString, FatTypeString}));
}

TEST_F(TextAttrTest, ListFromStyleWithNewTextCutsFromTheFirstRun) {
    AttrString t;
    t.records.Add(new FatFontSize(40.0f));
    t.records.Add(new FatItalic(1));
    t.records.Add(Chars("a"));
    t.records.Add(new FatColor(FatColorValue(1, 2, 3)));
    t.records.Add(Chars("b"));
    CharStyle style;
    style.size = 12.0f;
    style.setMask = CharStyle::MaskSize;
    // With new text, formatting before the first run is kept except the overridden size, while
    // everything from the first run on, including the later colour and "b", is replaced by one
    // run.
    ListFromStyle(t, style, "new", false, nullptr);
    ASSERT_EQ(Types(t), (std::vector<std::int32_t>{FatTypeFontSize, FatTypeItalic, FatTypeString}));
    EXPECT_EQ(static_cast<FatFontSize*>(t.records[0])->value, 12.0f);
    EXPECT_EQ(RunText(t.records[2]), "new");
}

TEST_F(TextAttrTest, ListFromStyleFallsBackToTheJapaneseFont) {
    host.japanese = {"JP"};
    struct Case {
        const char* text;
        const char* font;
        bool replaced;
    } cases[] = {{kHiragana, "Latin", true}, {"\xB1", "Latin", true}, {"plain", "Latin", false}, {kHiragana, "JP", false}};
    for (const Case& c : cases) {
        AttrString t;
        CharStyle style;
        style.fontName.Assign(c.font);
        style.setMask = CharStyle::MaskFontName;
        // Starting from the opposite value proves that ListFromStyle writes the flag in every
        // case.
        bool replaced = !c.replaced;
        ListFromStyle(t, style, c.text, true, &replaced);
        EXPECT_EQ(replaced, c.replaced) << c.text << c.font;
        ASSERT_EQ(Types(t), (std::vector<std::int32_t>{FatTypeFontName, FatTypeString}));
        EXPECT_STREQ(static_cast<FatFontName*>(t.records[0])->name.Text(), c.replaced ? kJapaneseFallbackFont : c.font);
    }
    // Without a font in the style, the text's own font names are asked, and
    // the fallback adds a font record.
    AttrString t;
    t.records.Add(new FatFontName("JP"));
    t.records.Add(new FatFontName("Latin"));
    t.records.Add(Chars(kHiragana));
    host.asked.clear();
    CharStyle style;
    style.setMask = 0;
    bool replaced = false;
    // With no masked font, every font record in the text is checked in order, and both are
    // replaced by a single fallback record at the front.
    ListFromStyle(t, style, nullptr, true, &replaced);
    EXPECT_TRUE(replaced);
    EXPECT_EQ(host.asked, (std::vector<std::string>{"JP", "Latin"}));
    ASSERT_EQ(Types(t), (std::vector<std::int32_t>{FatTypeFontName, FatTypeString}));
    EXPECT_STREQ(static_cast<FatFontName*>(t.records[0])->name.Text(), kJapaneseFallbackFont);
}

TEST_F(TextAttrTest, MeasureLimitsNegativeSpacingUnlessJustified) {
    struct Case {
        std::int32_t alignment;
        float spacing;
        float width;
    } cases[] = {{AttrString::AlignLeft, -30.0f, 36.0f},
                 {AttrString::AlignJustified, -30.0f, -20.0f},
                 {AttrString::AlignCentre, -10.0f, 60.0f},
                 {AttrString::AlignLeft, 5.0f, 120.0f}};
    for (const Case& c : cases) {
        AttrString t(c.alignment);
        t.records.Add(new FatCharSpace(c.spacing));
        t.records.Add(Chars("abcde"));
        float w = 0, h = 0, adv = 0;
        EXPECT_EQ(t.Measure(&w, &h, &adv), 5);
        EXPECT_FLOAT_EQ(w, c.width) << c.alignment << " " << c.spacing;
        EXPECT_EQ(h, 100.0f);
        EXPECT_EQ(adv, 100.0f);
    }
    AttrString empty;
    float w = 1;
    // An empty text counts 0 characters and still writes 0 to the width.
    EXPECT_EQ(empty.Measure(&w, nullptr, nullptr), 0);
    EXPECT_EQ(w, 0.0f);
}

TEST_F(TextAttrTest, MeasureSelectsFontsOnlyWhenTheyChange) {
    AttrString t(AttrString::AlignLeft, 5);
    t.records.Add(new FatFontName("F"));
    t.records.Add(new FatFontSize(12.7f));
    t.records.Add(Chars("a"));
    // An unchanged size does not reselect the font; the italic change that follows does, and
    // italic 3 is logged as 1.
    t.records.Add(new FatFontSize(12.7f));
    t.records.Add(new FatItalic(3));
    t.records.Add(Chars("b"));
    t.records.Add(new FatFontSize(8.0f));
    t.records.Add(Chars("c"));
    float h = 0;
    t.Measure(nullptr, &h, nullptr);
    // The height is the largest size, 12.7, while the selected height is truncated to 12;
    // direction 5 puts "@" in front of the face name.
    EXPECT_EQ(h, 12.7f);
    EXPECT_EQ(host.selected, (std::vector<std::string>{"@F/12/0/3", "@F/12/1/3", "@F/8/1/3"}));
}

// Two fixed lines, given as length, largest size, leading, ascent and descent, so Extent can be
// checked against hand-computed numbers.
void TwoLines(AttrString&, RenderStrokeForCalcDimension& r) {
    r.BeginLine(0, TmpRect<float>(), 50.0f, 10.0f, 4.0f, 8.0f, 2.0f);
    r.BeginLine(1, TmpRect<float>(), 70.0f, 10.0f, 5.0f, 9.0f, 3.0f);
}

TEST_F(TextAttrTest, ExtentComesFromTheLayoutAndTurnsForVerticalText) {
    InstalledTextSizeLayout() = TwoLines;
    AttrString h;
    float w = 0, ht = 0;
    ASSERT_TRUE(h.Extent(w, ht));
    EXPECT_EQ(w, 70.0f);
    // Width is the longest line, 70. Height sums leading and ascent of both lines, 4 + 8 + 5 + 9 =
    // 26, then trades the last leading for the last descent: 26 - 5 + 3 = 24.
    EXPECT_EQ(ht, 4 + 8 + 5 + 9 - 5 + 3);
    AttrString v(AttrString::AlignLeft, AttrString::DirectionVertical);
    ASSERT_TRUE(v.Extent(w, ht));
    // A vertical text swaps the two results.
    EXPECT_EQ(w, 4 + 8 + 5 + 9 - 5 + 3);
    EXPECT_EQ(ht, 70.0f);

    // Measured only once: a later layout does not change a known size.
    InstalledTextSizeLayout() = nullptr;
    ASSERT_TRUE(v.Extent(w, ht));
    EXPECT_EQ(ht, 70.0f);

    // Without a layout the text is one measured line.
    AttrString one;
    one.records.Add(new FatFontSize(30.0f));
    one.records.Add(Chars("abc"));
    // Without a layout, three glyphs of 20 give a width of 60, and the font size 30 gives the
    // height.
    ASSERT_TRUE(one.Extent(w, ht));
    EXPECT_EQ(w, 60.0f);
    EXPECT_EQ(ht, 30.0f);
}

TEST_F(TextAttrTest, CloneTransformedScalesSizesAndTurnsPaints) {
    AttrString t;
    t.records.Add(new FatFontSize(10.0f));
    t.records.Add(new FatCharSpace(2.0f));
    t.records.Add(new FatLeading(3.0f));
    t.records.Add(new FatUnderLine(1, 4.0f, 0));
    t.records.Add(new FatEdge(1, 5.0f));
    t.records.Add(new FatBold(1, 0.5f));
    t.records.Add(new FatShadowColor(FatColorValue(), Paint(350.0f)));
    AttrTransform flip;
    flip.scaleX = -1.0f;
    // A mirroring transform produces no clone.
    EXPECT_EQ(t.CloneTransformed(flip), nullptr);

    AttrTransform grow;
    grow.scaleX = 2.0f;
    grow.scaleY = -3.0f;
    // With scaleX 2 and scaleY -3, every length doubles while the bold strength stays at 0.5.
    grow.angle = 3.14159265f / 9.0f;  // 20 degrees
    std::unique_ptr<Attr> c(t.CloneTransformed(grow));
    ASSERT_NE(c, nullptr);
    const auto& r = static_cast<AttrString&>(*c).records;
    EXPECT_EQ(static_cast<FatFontSize*>(r[0])->value, 20.0f);
    EXPECT_EQ(static_cast<FatCharSpace*>(r[1])->value, 4.0f);
    EXPECT_EQ(static_cast<FatLeading*>(r[2])->value, 6.0f);
    EXPECT_EQ(static_cast<FatUnderLine*>(r[3])->thickness, 8.0f);
    EXPECT_EQ(static_cast<FatEdge*>(r[4])->width, 10.0f);
    EXPECT_EQ(static_cast<FatBold*>(r[5])->strength, 0.5f);
    // The paint angle 350 turned by 20 degrees wraps around to 10, and the source paint keeps 350.
    EXPECT_NEAR(static_cast<FatColor*>(r[6])->value.paint->param, 10.0f, 1e-3);
    EXPECT_EQ(static_cast<FatColor*>(t.records[6])->value.paint->param, 350.0f);

    AttrTransform turn;
    // The clone must still be produced for an absurd angle.
    turn.angle = 1e30f;  // nonsense angle from a file: stays finite work
    std::unique_ptr<Attr> d(t.CloneTransformed(turn));
    ASSERT_NE(d, nullptr);
}

TEST_F(TextAttrTest, AdjustBoundsGrowsByTheDecorations) {
    AttrString t;
    t.records.Add(new FatFontSize(40.0f));
    t.records.Add(new FatItalic(1));
    t.records.Add(Chars("a"));
    // A size of 40 with italic grows the box by 23 on every side.
    const TmpRect<float> r = t.AdjustBounds(TmpRect<float>(0, 0, 100, 50));
    EXPECT_EQ(r, TmpRect<float>(-23, -23, 124, 74));

    AttrString u;
    u.records.Add(new FatFontSize(10.0f));
    u.records.Add(new FatUnderLine(1, 50.0f, 0));
    u.records.Add(new FatShadow(1, 0.5f, 2.0f, 0));
    u.records.Add(new FatBold(1, 0.1f));
    u.records.Add(Chars("a"));
    // left: min(-(0 + 1 + 21), -50); right: max(0 + 2 + 1 + 21, 50).
    EXPECT_EQ(u.AdjustBounds(TmpRect<float>(0, 0, 0, 0)), TmpRect<float>(-51, -51, 51, 51));
    AttrString none;
    // With no records the box still grows by 1 on each side.
    EXPECT_EQ(none.AdjustBounds(TmpRect<float>(0, 0, 10, 10)), TmpRect<float>(-1, -1, 11, 11));
}

TEST_F(TextAttrTest, BoundsOverAddTheOverhangOfAnAlignedText) {
    // Two straight segments along x, 60 long; the text is 100 wide, size 10.
    OutlinePolygons outline;
    TmpPolygon<float> path;
    // The repeated points give two straight segments of 30, 60 long in total, while the five
    // glyphs make the text 100 wide.
    for (float x : {0.0f, 0.0f, 30.0f, 30.0f, 30.0f, 60.0f, 60.0f}) path.Add(TmpPoint<float>(x, 0.0f));
    outline.Add(path);
    struct Case {
        std::int32_t alignment;
        float left, right;
    } cases[] = {{AttrString::AlignLeft, 0, 100},
                 {AttrString::AlignCentre, -20, 80},
                 {AttrString::AlignRight, -40, 60},
                 {AttrString::AlignJustified, 0, 60}};
    for (const Case& c : cases) {
        AttrString t(c.alignment);
        t.records.Add(new FatFontSize(10.0f));
        t.records.Add(Chars("abcde"));
        const TmpRect<float> b = t.BoundsOver(outline);
        EXPECT_EQ(b, TmpRect<float>(c.left - 15, -15, c.right + 15, 15)) << c.alignment;
    }
    AttrString t;
    // An empty text over an empty outline has no valid bounds.
    EXPECT_FALSE(t.BoundsOver(OutlinePolygons()).IsValid());
}

TEST_F(TextAttrTest, AlternateTextRedrawsItsLayerAndTheCodecInstallsTheMeasurer) {
    Basis layer;
    auto* t = new AttrString(AttrString::AlignJustified, 3);
    layer.Insert(t);
    layer.changed = 0;
    t->SetAlternateText("x");
    // Setting alternate text on a text inside a layer marks the layer as changed.
    EXPECT_EQ(layer.changed, 1);
    t->records.Add(Chars("abc"));

    InstallVectorCodec();
    ASSERT_EQ(InstalledTextFitMeasurer(), &MeasureTextForFit);
    TextFitMetrics m;
    ASSERT_TRUE(InstalledTextFitMeasurer()(*t, m));
    // Three glyphs give a length of 60; alignment and direction are copied from the text, and any
    // attribute that is not text makes the measurer return false.
    EXPECT_EQ(m.length, 60.0f);
    EXPECT_EQ(m.alignment, 3);
    EXPECT_EQ(m.direction, 3);
    AttrColor colour;
    EXPECT_FALSE(MeasureTextForFit(colour, m));
}

}  // namespace
}  // namespace VQ::FStroke
