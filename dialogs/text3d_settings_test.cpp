// The 3D text settings record and its ".V3S" files: the written form, round
// trips, the older form, clamping, and refusal of foreign and damaged files.
#include <gtest/gtest.h>

#include <string>

#include "dialogs/text3d_settings.h"
#include "dialogs/text3d_texts.h"
#include "platform/ini_file.h"

namespace VQ {
namespace text3d_settings_test {

// An absent key yields "<missing>", which no expected value equals, so a failure shows it plainly.
std::string Value(const std::string& file, const char* section, const char* key) {
    return platform::IniFile(file).Value(section, key).value_or("<missing>");
}

// A file text with one section's values replaced or removed.
std::string Edited(std::string file, const std::string& line, const std::string& replacement) {
    // Replaces only the first occurrence. A line that is not found fails the test, and the text is
    // returned unchanged.
    const auto at = file.find(line);
    EXPECT_NE(at, std::string::npos) << line;
    if (at != std::string::npos) file.replace(at, line.size(), replacement);
    return file;
}

// Checks the written layout against fixed strings, including the Check digits and the defaults at
// key 8 (light angle), 12 (first surface colour), 15 (elevation) and 19 (last light colour).
TEST(Text3DSettings, DefaultsWriteTheDocumentedKeys) {
    Tool3DStringData d;
    const std::string file = WriteText3DParamFile(d);
    EXPECT_EQ(Value(file, "Header", "Description"), Texts::T3DFileDescription);
    EXPECT_EQ(Value(file, "Header", "SecNum"), "1");
    EXPECT_EQ(Value(file, "Section0000", "KeyNum"), "20");
    EXPECT_EQ(Value(file, "Section0000", "Check"), "22000000100200010000");
    EXPECT_EQ(Value(file, "Section0000", "Key0000"), Texts::T3DDefaultText);
    EXPECT_EQ(Value(file, "Section0000", "Key0001"), Texts::T3DDefaultFont);
    EXPECT_EQ(Value(file, "Section0000", "Key0008"), "-45");
    EXPECT_EQ(Value(file, "Section0000", "Key0012"), "65535");
    EXPECT_EQ(Value(file, "Section0000", "Key0015"), "45");
    EXPECT_EQ(Value(file, "Section0000", "Key0019"), "65535");
}

// Every stored field is moved away from its default, including a CP932 text, so a field dropped or
// misordered in writing or reading makes IsSameAs fail.
TEST(Text3DSettings, RoundTripKeepsEveryStoredField) {
    Tool3DStringData d;
    d.text = "3D \x83\x65\x83\x4c\x83\x58\x83\x67";
    d.fontName = "DejaVu Sans";
    d.italic = 1;
    d.size = 77;
    d.turn = -12;
    d.tilt = 44;
    d.thickness = 3;
    d.mapping = 19;
    d.lightAngle = 123.25;
    d.lightElevation = 0.1;
    d.lightIntensity = 99;
    d.lightColor[1] = 1234;
    d.tile = 1;
    d.surfaceMode = 0;
    d.textureFile = "C:\\pictures\\wood.png";
    d.surfaceColor[2] = 4321;
    // Not written to the file, and ignored by IsSameAs.
    d.showDocumentSize = 1;
    Tool3DStringData back;
    ASSERT_EQ(ReadText3DParamFile(WriteText3DParamFile(d), back), Text3DFileStatus::Ok);
    EXPECT_TRUE(back.IsSameAs(d));
    EXPECT_EQ(back.showDocumentSize, 0);  // a load turns the document frame off
}

// Turns a current file into the older form through its description, KeyNum and Check. Key0015 to
// Key0019 stay in the text but are not read, so the changed light values do not come back.
TEST(Text3DSettings, OlderFormLoadsWithTheDefaultLight) {
    Tool3DStringData d;
    d.lightElevation = 10;
    d.lightIntensity = 5;
    d.lightColor[0] = 7;
    std::string file = WriteText3DParamFile(d);
    file = Edited(file, Texts::T3DFileDescription, Texts::T3DFileDescriptionOld);
    file = Edited(file, "KeyNum=20", "KeyNum=15");
    file = Edited(file, "Check=22000000100200010000", "Check=220000001002000");
    Tool3DStringData back;
    ASSERT_EQ(ReadText3DParamFile(file, back), Text3DFileStatus::Ok);
    EXPECT_EQ(back.lightElevation, 45.0);
    EXPECT_EQ(back.lightIntensity, 50);
    EXPECT_EQ(back.lightColor[0], 65535);
}

// Each case edits one key of a default file and reads one field back. The lightAngle case shows
// that angles are not clamped, and the surfaceMode case that any non-zero value becomes 1.
TEST(Text3DSettings, OutOfRangeValuesAreClamped) {
    struct Case {
        const char* key;
        const char* value;
        double expected;
        double (*field)(const Tool3DStringData&);
    };
    const Case cases[] = {
        {"Key0003", "0", 1, [](const Tool3DStringData& d) { return double(d.size); }},
        {"Key0007", "25", 20, [](const Tool3DStringData& d) { return double(d.mapping); }},
        {"Key0015", "90", 89, [](const Tool3DStringData& d) { return d.lightElevation; }},
        {"Key0015", "-3", 0, [](const Tool3DStringData& d) { return d.lightElevation; }},
        {"Key0004", "-46", -45, [](const Tool3DStringData& d) { return double(d.turn); }},
        {"Key0006", "0", 1, [](const Tool3DStringData& d) { return double(d.thickness); }},
        {"Key0016", "1000", 100, [](const Tool3DStringData& d) { return double(d.lightIntensity); }},
        {"Key0008", "720", 720, [](const Tool3DStringData& d) { return d.lightAngle; }},
        {"Key0010", "7", 1, [](const Tool3DStringData& d) { return double(d.surfaceMode); }},
        {"Key0012", "99999", 65535, [](const Tool3DStringData& d) { return double(d.surfaceColor[0]); }},
    };
    for (const Case& c : cases) {
        // A fresh default file is built for each case so that edits do not accumulate.
        platform::IniFile ini(WriteText3DParamFile(Tool3DStringData()));
        ASSERT_TRUE(ini.WriteValue("Section0000", c.key, c.value));
        Tool3DStringData back;
        ASSERT_EQ(ReadText3DParamFile(ini.Serialize(), back), Text3DFileStatus::Ok) << c.key << "=" << c.value;
        EXPECT_EQ(c.field(back), c.expected) << c.key << "=" << c.value;
    }
}

TEST(Text3DSettings, LastSectionWinsAndLongTextsAreCut) {
    Tool3DStringData first, second;
    first.size = 10;
    second.size = 90;
    second.text = std::string(60, 'A') + std::string(30, '\x82');  // 60 + 15 double-byte characters
    std::string file = WriteText3DParamFile(first);
    std::string more = WriteText3DParamFile(second);
    // Keeps only the second file's section so it can be appended as Section0001 after the first
    // file, whose SecNum becomes 2.
    more = more.substr(more.find("[Section0000]"));
    file = Edited(file, "SecNum=1", "SecNum=2") + Edited(more, "[Section0000]", "[Section0001]");
    Tool3DStringData back;
    ASSERT_EQ(ReadText3DParamFile(file, back), Text3DFileStatus::Ok);
    // The second section is read last, so its size wins.
    EXPECT_EQ(back.size, 90);
    EXPECT_EQ(back.text.size(), 80u);  // 60 + 10 whole characters
}

TEST(Text3DSettings, ForeignAndDamagedFilesAreRefused) {
    const std::string good = WriteText3DParamFile(Tool3DStringData());
    struct Case {
        const char* name;
        std::string text;
        Text3DFileStatus expected;
    };
    // A foreign description gives OtherData. Every other case hits one Unreadable check: no
    // header, SecNum missing, negative or above the section count, KeyNum missing or above the key
    // count, a Check length differing from KeyNum, a wrong type digit, too few keys, or a renamed
    // value key.
    const Case cases[] = {
        {"gradation file", Edited(good, Texts::T3DFileDescription, "VGR"), Text3DFileStatus::OtherData},
        {"empty", "", Text3DFileStatus::Unreadable},
        {"no SecNum", Edited(good, "SecNum=1", ""), Text3DFileStatus::Unreadable},
        {"SecNum beyond the sections", Edited(good, "SecNum=1", "SecNum=2000000000"), Text3DFileStatus::Unreadable},
        {"negative SecNum", Edited(good, "SecNum=1", "SecNum=-1"), Text3DFileStatus::Unreadable},
        {"no KeyNum", Edited(good, "KeyNum=20", ""), Text3DFileStatus::Unreadable},
        {"huge KeyNum", Edited(good, "KeyNum=20", "KeyNum=99999999"), Text3DFileStatus::Unreadable},
        {"Check of another length", Edited(good, "Check=22000000100200010000", "Check=2200"),
         Text3DFileStatus::Unreadable},
        {"key of another type", Edited(good, "Check=22000000100200010000", "Check=02000000100200010000"),
         Text3DFileStatus::Unreadable},
        {"too few keys for the form",
         Edited(Edited(good, "KeyNum=20", "KeyNum=15"), "Check=22000000100200010000", "Check=220000001002000"),
         Text3DFileStatus::Unreadable},
        {"value key missing", Edited(good, "Key0013=", "Kex0013="), Text3DFileStatus::Unreadable},
    };
    for (const Case& c : cases) {
        Tool3DStringData out;
        // A size of 33 survives only if nothing is copied into out.
        out.size = 33;
        EXPECT_EQ(ReadText3DParamFile(c.text, out), c.expected) << c.name;
        EXPECT_EQ(out.size, 33) << c.name;  // nothing taken
    }
}

// Covers the texture-pointer rules: IsSameAs ignores the pointer, CopyFrom shares it, and
// TakeOverLoadedSettings frees the buffer allocated here.
TEST(Text3DSettings, CopyCompareResetAndTakeOver) {
    Tool3DStringData a, b;
    a.showDocumentSize = 1;
    a.texturePixels = new std::uint8_t[4]{};
    EXPECT_TRUE(a.IsSameAs(b));  // neither the frame nor the texture pointer counts
    a.lightColor[2] = 1;
    EXPECT_FALSE(a.IsSameAs(b));
    b.CopyFrom(a);
    EXPECT_TRUE(b.IsSameAs(a));
    EXPECT_EQ(b.texturePixels, a.texturePixels);  // borrowed, not duplicated

    // Fields that ResetToDefaults keeps are changed alongside fields it resets, so the checks
    // below can tell the two groups apart.
    a.text = "abc";
    a.fontName = "DejaVu Sans";
    a.size = 5;
    a.surfaceMode = 0;
    a.textureFile = "x.png";
    a.surfaceColor[1] = 77;
    a.ResetToDefaults();
    const Tool3DStringData d;
    EXPECT_EQ(a.text, "abc");
    EXPECT_EQ(a.surfaceMode, 0);
    EXPECT_EQ(a.textureFile, "x.png");
    EXPECT_EQ(a.surfaceColor[1], 77);
    EXPECT_EQ(a.fontName, d.fontName);
    EXPECT_EQ(a.size, 50);
    EXPECT_EQ(a.showDocumentSize, 0);
    EXPECT_EQ(a.lightColor[2], 65535);

    Tool3DStringData loaded;
    TakeOverLoadedSettings(a, loaded);  // frees a's texture (the sanitizer sees a leak otherwise)
    EXPECT_EQ(a.texturePixels, nullptr);
    EXPECT_TRUE(a.IsSameAs(loaded));
}

}  // namespace text3d_settings_test
}  // namespace VQ
