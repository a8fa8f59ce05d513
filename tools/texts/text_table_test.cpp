/*
 * Tests the text-table tool. ParseTable turns VQ_TEXT(Id, "text") entries into TextEntry records
 * or into Problems that carry a line. EncodeText turns UTF-8 into CP932 bytes or explains why it
 * refuses. WriteHeader and WriteCHeader print those bytes as escaped C++ constants or C macros,
 * and GenerateHeader runs the chain from a table file to a header file. FindTextInLiterals reports
 * source literals that hold text rather than escaped bytes. Only the Generator fixture touches the
 * disk; the other tests work on strings.
 */
#include "tools/texts/text_table.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace texts_tool {
namespace {

TEST(TextTable, EntriesWithCommentsJoinedLiteralsAndEscapes) {
    const char* table =
        "// tool messages\n"
        "VQ_TEXT(EmptySelection, \"選択範囲に何もありません。\")\n"
        "/* a block\n   comment */ VQ_TEXT( Level ,\n"
        "    \"警告レベル=%d / %d\\n\"\n"
        "    \"Env\\\\a \\\"b\\\" \\t\")\n";
    std::vector<Problem> problems;
    const std::vector<TextEntry> entries = ParseTable(table, problems);
    EXPECT_TRUE(problems.empty());
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].id, "EmptySelection");
    EXPECT_EQ(entries[0].utf8, "選択範囲に何もありません。");
    EXPECT_EQ(entries[0].line, 2);
    EXPECT_EQ(entries[1].id, "Level");
    EXPECT_EQ(entries[1].utf8, "警告レベル=%d / %d\nEnv\\a \"b\" \t");
    EXPECT_EQ(entries[1].line, 4);
    // written keeps each literal as typed, joined by one space, so a generated header can quote
    // the source form.
    EXPECT_EQ(entries[1].written, "\"警告レベル=%d / %d\\n\" \"Env\\\\a \\\"b\\\" \\t\"");
}

TEST(TextTable, SyntaxErrorsNameTheLine) {
    struct Case {
        const char* table;
        int line;
        const char* says;
    };
    const Case cases[] = {
        {"VQ_TEXT(A, \"x\")\nVQ_TEXT(B, \"open)\n", 2, "closing quote"},
        {"VQ_TEXT(A, \"\\x41\")", 1, "unknown escape \\x"},
        {"VQ_TEXT(A, \"x\"", 1, "missing )"},
        {"\n\nTEXT(A, \"x\")", 3, "expected VQ_TEXT(Id, \"text\")"},
        {"VQ_TEXT(, \"x\")", 1, "C++ name"},
        {"VQ_TEXT(A \"x\")", 1, "after A"},
        {"VQ_TEXT(A, B)", 1, "\"...\" literal"},
        {"VQ_TEXT(A, \"x\") /* open", 1, "never closed"},
        {"VQ_TEXT(A, \"x\")\nVQ_TEXT(A, \"y\")", 2, "already used on line 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.table);
        std::vector<Problem> problems;
        ParseTable(c.table, problems);
        // A second problem here would be a spurious follow-on report of the single error.
        ASSERT_EQ(problems.size(), 1u);
        EXPECT_EQ(problems[0].line, c.line);
        // Messages are matched by a fragment, so their wording can grow without breaking the test.
        EXPECT_NE(problems[0].message.find(c.says), std::string::npos) << problems[0].message;
    }
}

TEST(TextTable, EncodingGivesCp932OrNamesTheCharacter) {
    struct Case {
        const char* utf8;
        const char* cp932;  // null: refused
        const char* says;
    };
    // Accepted texts must give exactly these bytes; refused ones are checked by a fragment of the
    // reason. The wave-dash case is refused with the look-alike to write instead.
    const Case cases[] = {
        {"階調", "\x8A\x4B\x92\xB2", nullptr},
        {"ｻｲｽﾞ", "\xBB\xB2\xBD\xDE", nullptr},       // half-width kana are single bytes
        {"表\\", "\x95\x5C\x5C", nullptr},            // a trail byte that is a backslash
        {"～", "\x81\x60", nullptr},
        {"RGB色", "RGB\x90\x46", nullptr},
        {"〜", nullptr, "U+301C '〜' would arrive as U+FF5E '～'"},
        {"café", nullptr, "U+00E9 'é' cannot be written in CP932"},
        {"ok 😀", nullptr, "U+1F600"},
        {"bad \xC3", nullptr, "not valid UTF-8 (byte 4)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.utf8);
        std::string bytes, why;
        const bool ok = EncodeText(c.utf8, bytes, why);
        // Whether bytes are expected decides the expected answer; on a mismatch the reason is
        // printed.
        ASSERT_EQ(ok, c.cp932 != nullptr) << why;
        if (ok)
            EXPECT_EQ(bytes, c.cp932);
        else
            EXPECT_NE(why.find(c.says), std::string::npos) << why;
    }
    std::string bytes, why;
    // Built with length 3, the string keeps its zero byte, which a char* would cut; an embedded
    // NUL is refused.
    EXPECT_FALSE(EncodeText(std::string("a\0b", 3), bytes, why));
}

TEST(TextTable, HeaderHoldsEscapedBytesInTheTablesNamespace) {
    std::vector<TextEntry> entries(2);
    entries[0].id = "Table";
    entries[0].written = "\"表A\"";
    entries[1].id = "Quote";
    entries[1].written = "\"\\\"%d\\n\"";
    // Non-ASCII bytes are written as \x escapes, including a 0x5C trail byte, which is not left as
    // a bare backslash.
    const std::string header =
        WriteHeader(entries, {"\x95\x5C" "A\xBB" "9", "\"%d\n"}, "engine/tools/tool_texts.def");
    // The inline namespace comes from the table's path, with slashes as underscores and the
    // extension dropped.
    EXPECT_NE(header.find("namespace VQ::Texts {\ninline namespace engine_tools_tool_texts {\n"), std::string::npos);
    // A hex digit after an escape starts a new literal piece.
    EXPECT_NE(header.find("// \"表A\"\ninline constexpr char Table[] = \"\\x95\\x5C\" \"A\\xBB\" \"9\";\n"),
              std::string::npos)
        << header;
    // Bytes that are ASCII come back as the ordinary escapes \" and \n, not as hex.
    EXPECT_NE(header.find("inline constexpr char Quote[] = \"\\\"%d\\n\";\n"), std::string::npos) << header;
    EXPECT_NE(header.find("#pragma once"), std::string::npos);
}

TEST(TextTable, CHeaderHoldsOneMacroPerTextBehindAGuard) {
    std::vector<TextEntry> entries(2);
    entries[0].id = "Menu";
    entries[0].written = "\"表A\"";
    entries[1].id = "Odd";
    entries[1].written = "\"a*/b\"";
    // The guard name is the path in capitals, with separators as underscores and .def turned into
    // _H.
    const std::string header = WriteCHeader(entries, {"\x95\x5C" "A", "a*/b"}, "plugins/tone/tone_texts.def");
    EXPECT_EQ(header.find("namespace"), std::string::npos);
    EXPECT_NE(header.find("#ifndef PLUGINS_TONE_TONE_TEXTS_H\n#define PLUGINS_TONE_TONE_TEXTS_H\n"), std::string::npos)
        << header;
    EXPECT_NE(header.find("/* \"表A\" */\n#define VQ_TEXT_Menu \"\\x95\\x5C\" \"A\"\n"), std::string::npos) << header;
    // A text holding the comment's end does not end the comment early.
    EXPECT_NE(header.find("/* \"a* /b\" */\n#define VQ_TEXT_Odd \"a*/b\"\n"), std::string::npos) << header;
}

// Runs the generator on tables written into a fresh folder.
class Generator : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id in the folder name keeps test processes that run at the same time apart.
        folder_ = std::filesystem::temp_directory_path() / ("text_table_gen_" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder_);
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }

    int Run(const std::string& table, std::string& errors) {
        // Binary mode writes the table's UTF-8 bytes unchanged.
        std::ofstream(folder_ / "x_texts.def", std::ios::binary) << table;
        std::ostringstream out;
        // The third argument is the name used in messages, so errors read "area/x_texts.def:3"
        // whatever the temporary folder is.
        const int result = GenerateHeader((folder_ / "x_texts.def").string(), Header().string(), "area/x_texts.def", out);
        errors = out.str();
        return result;
    }
    std::filesystem::path Header() const { return folder_ / "x_texts.h"; }

private:
    std::filesystem::path folder_;
};

TEST_F(Generator, ATextOutsideCp932FailsWithItsLineAndWritesNoHeader) {
    std::string errors;
    // Both bad entries are reported, each with its own line, before the run fails with 1.
    EXPECT_EQ(Run("VQ_TEXT(Fine, \"可\")\n\nVQ_TEXT(Greeting, \"café\")\nVQ_TEXT(Wave, \"〜\")\n", errors), 1);
    EXPECT_EQ(errors,
              "area/x_texts.def:3: error: text Greeting: U+00E9 'é' cannot be written in CP932\n"
              "area/x_texts.def:4: error: text Wave: U+301C '〜' would arrive as U+FF5E '～'; write that "
              "character instead\n");
    EXPECT_FALSE(std::filesystem::exists(Header()));

    // The same folder is reused; a table that encodes cleanly now writes the header and prints
    // nothing.
    EXPECT_EQ(Run("VQ_TEXT(Fine, \"可\")\n", errors), 0);
    EXPECT_EQ(errors, "");
    std::ifstream in(Header(), std::ios::binary);
    std::ostringstream header;
    header << in.rdbuf();
    EXPECT_NE(header.str().find("inline constexpr char Fine[] = \"\\x89\\xC2\";"), std::string::npos) << header.str();

    std::ostringstream unread;
    // A table that cannot be read gives a message with no line number.
    EXPECT_EQ(GenerateHeader("/no/such/table.def", Header().string(), "t.def", unread), 1);
    EXPECT_EQ(unread.str(), "t.def: error: cannot read the text table\n");
}

TEST(SourceTexts, LiteralsWithTextAreFoundAndCommentsPass) {
    struct Case {
        const char* source;
        std::vector<int> lines;
    };
    const Case cases[] = {
        {"// 日本語 in a comment\n/* 日本語\n */ int x;", {}},
        {"f(\"\\x83\\x47\\x83\\x89\");", {}},  // bytes written as escapes are no text
        {"a;\nShow(\"選択\");", {2}},
        {"Show(u8\"選択\"); Show(L\"選択\");\nchar c = '\xE3\x81\x82';", {1, 1, 2}},
        {"auto s = R\"x(\nline \"quoted\" 日本\n)x\";\nint y;", {1}},
        {"f(\"\\u3042\"); g(\"\\\\u3042\");", {1}},  // an escaped backslash is no escape
        {"int n = 1'000'000; f(\"日\");", {1}},
        {"char q = '\"'; f(\"a\\\"b\"); // \"日\"\n", {}},
        {"#define X \"日本\\\n語\"\nint z;", {1}},
        {"f(\"open\nint z; // 日", {}},  // an unterminated literal ends at the line
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        std::vector<int> lines;
        for (const Problem& p : FindTextInLiterals(c.source)) lines.push_back(p.line);
        EXPECT_EQ(lines, c.lines);
    }
}

}  // namespace
}  // namespace texts_tool
