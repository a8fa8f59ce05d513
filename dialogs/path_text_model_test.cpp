// The path-text dialog's work without widgets: the settings record (sizes,
// damaged values, a face name without its end), a new text's records and
// runs, restyling copies of several texts, and the opacity percentages.
#include "dialogs/path_text_model.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "engine/vector/fstroke_attr_string.h"
#include "engine/vector/fstroke_fat.h"

namespace path_text_model_test {

using namespace VQ::FStroke;
using dialogs::PathTextSettings;

// A reset style carrying only a character code, so consecutive such characters share one run.
CharStyle Char(std::uint16_t code) {
    CharStyle s;
    s.Reset();
    s.code = code;
    return s;
}

std::vector<std::int32_t> Kinds(const AttrString& text) {
    std::vector<std::int32_t> kinds;
    for (const Fat* r : text.records) kinds.push_back(r->GetType());
    return kinds;
}

TEST(PathTextModel, SettingsRecord) {
    PathTextSettings s;
    s.style.size = 12.0f;
    s.style.italic = 1;
    s.style.fontName.Assign("Face");
    s.backColor = 0;
    s.alignment = 2;
    s.vertical = 1;
    std::uint8_t record[216];
    // Store and Restore both accept only exactly 216 bytes.
    EXPECT_FALSE(s.Store(record, 215));
    ASSERT_TRUE(s.Store(record, 216));
    // The name sits at byte 149 with a zero byte after it.
    EXPECT_EQ(0, std::memcmp(record + 149, "Face\0", 5));
    PathTextSettings back;
    EXPECT_FALSE(back.Restore(record, 217));
    EXPECT_EQ(back.style.size, 30.0f);  // refused: defaults kept
    ASSERT_TRUE(back.Restore(record, 216));
    EXPECT_EQ(back.style.size, 12.0f);
    EXPECT_EQ(back.style.italic, 1);
    EXPECT_STREQ(back.style.fontName.Data(), "Face");
    EXPECT_EQ(back.backColor, 0u);
    EXPECT_EQ(back.alignment, 2);
    EXPECT_EQ(back.vertical, 1);

    // Damage: no end to the name, a size that is no number, a wild alignment.
    std::memset(record + 149, 'A', 67);
    const float nan = std::nanf("");
    std::memcpy(record + 32, &nan, 4);
    const std::int32_t wild = 1 << 30;
    std::memcpy(record + 144, &wild, 4);
    // The 67 bytes written from 149 fill the name area through the record's last byte, 215,
    // leaving no zero byte. So the name is cut at 63 bytes, the NaN size falls back to 30 and 1 <<
    // 30 is clamped to 3.
    ASSERT_TRUE(back.Restore(record, 216));
    EXPECT_EQ(std::strlen(back.style.fontName.Data()), 63u);
    EXPECT_EQ(back.style.size, 30.0f);
    EXPECT_EQ(back.alignment, 3);
}

TEST(PathTextModel, NewTextRecordsAndRuns) {
    VQ::Array<CharStyle> chars;
    // No characters give no records, but the alignment and direction are kept.
    std::unique_ptr<AttrString> empty(dialogs::BuildPathText(chars, 1, 3));
    EXPECT_EQ(empty->records.Count(), 0);
    EXPECT_EQ(empty->alignment, 1);
    EXPECT_EQ(empty->direction, 3);

    chars.Add(Char('a'));
    chars.Add(Char('b'));
    // Two characters of one style give the six leading records and a single two-character string.
    std::unique_ptr<AttrString> plain(dialogs::BuildPathText(chars, 0, 0));
    EXPECT_EQ(Kinds(*plain), (std::vector<std::int32_t>{FatTypeFontName, FatTypeFontSize, FatTypeCharSpace,
                                                        FatTypeItalic, FatTypeColor, FatTypeOpeque, FatTypeString}));
    EXPECT_EQ(static_cast<const FatString*>(plain->records[6])->Length(), 2);

    // An italic second character and a plain third give a change record before each: italic 1
    // before b and italic 0 before the third, each followed by a one-character string, with the
    // double-byte code kept as it is.
    chars[1].italic = 1;
    chars.Add(Char(0x8E9A));
    std::unique_ptr<AttrString> styled(dialogs::BuildPathText(chars, 0, 0));
    ASSERT_EQ(Kinds(*styled), (std::vector<std::int32_t>{FatTypeFontName, FatTypeFontSize, FatTypeCharSpace,
                                                         FatTypeItalic, FatTypeColor, FatTypeOpeque, FatTypeString,
                                                         FatTypeItalic, FatTypeString, FatTypeItalic, FatTypeString}));
    EXPECT_EQ(static_cast<const FatItalic*>(styled->records[7])->value, 1);
    EXPECT_EQ(static_cast<const FatItalic*>(styled->records[9])->value, 0);
    EXPECT_EQ(static_cast<const FatString*>(styled->records[10])->Chars()[0], 0x8E9A);
}

TEST(PathTextModel, RestylingCopiesTheTexts) {
    AttrString first, second;
    first.records.Add(new FatFontSize(10.0f));
    first.records.Add(new FatFontName("Old"));
    first.records.Add(new FatColor(FatColorValue(1, 2, 3)));
    first.records.Add(new FatString("ab"));
    second.records.Add(new FatFontSize(20.0f));
    second.records.Add(new FatString("cd"));
    VQ::Array<AttrString*> texts;
    texts.Add(&first);
    texts.Add(&second);
    CharStyle style;
    style.Reset();
    style.setMask = CharStyle::MaskFontName | CharStyle::MaskColor;
    style.fontName.Assign("New");
    style.textColor = {9, 8, 7, 0xFFFF};
    // Only font name and colour are in the mask; alignment 2 is given and direction is left as it
    // was.
    dialogs::RestylePathTexts(texts, style, 2, std::nullopt);
    ASSERT_NE(texts[0], &first);
    std::unique_ptr<AttrString> a(texts[0]), b(texts[1]);
    EXPECT_EQ(first.records.Count(), 4);  // the caller's texts untouched
    // The new colour and font name come first, in reverse of the order they were built; the old
    // font name and colour are removed, and the size and string are kept.
    EXPECT_EQ(Kinds(*a), (std::vector<std::int32_t>{FatTypeColor, FatTypeFontName, FatTypeFontSize, FatTypeString}));
    EXPECT_EQ(static_cast<const FatFontSize*>(a->records[2])->value, 10.0f);
    EXPECT_STREQ(static_cast<const FatFontName*>(a->records[1])->name.Data(), "New");
    EXPECT_EQ(static_cast<const FatColor*>(a->records[0])->value.components[0], 9);
    EXPECT_EQ(Kinds(*b), (std::vector<std::int32_t>{FatTypeColor, FatTypeFontName, FatTypeFontSize, FatTypeString}));
    EXPECT_EQ(static_cast<const FatFontSize*>(b->records[2])->value, 20.0f);
    EXPECT_EQ(a->alignment, 2);
    // The copy keeps its cloned direction, since none was given.
    EXPECT_EQ(b->direction, first.direction);
}

TEST(PathTextModel, OpacityPercentages) {
    // Rounding to nearest both ways: 50 percent becomes 32768, and 32768 reads back as 50.
    EXPECT_EQ(dialogs::OpacityFromPercent(50), 32768);
    EXPECT_EQ(dialogs::OpacityPercent(32768), 50);
    EXPECT_EQ(dialogs::OpacityPercent(0xFFFF), 100);
    EXPECT_EQ(dialogs::OpacityFromPercent(100), 0xFFFF);
    EXPECT_EQ(dialogs::OpacityFromPercent(0), 0);
}

}  // namespace path_text_model_test
