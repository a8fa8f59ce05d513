#pragma once
// The program's texts are written once, in UTF-8, in tables beside the code
// that shows them, and reach the code only as CP932 bytes made at build time.
// A table is a list of
//     VQ_TEXT(Id, "text")
// entries (comments with // or /* */; the text may be split into adjacent
// literals; escapes \n \t \r \\ \" \'). This is the parser, the encoder and
// the header writer of text_table_gen, and the source scan of
// source_text_check, which keeps texts out of string literals elsewhere.

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace texts_tool {

struct TextEntry {
    std::string id;
    std::string utf8;     // the text, escapes resolved
    std::string written;  // the literal as the table spells it, for the header's comment
    int line = 0;
};

struct Problem {
    int line = 0;
    std::string message;
};

// Reads a table. Stops at the first syntax error; a repeated id is reported
// and parsing goes on. Empty problems means the entries are complete.
std::vector<TextEntry> ParseTable(std::string_view source, std::vector<Problem>& problems);

// The CP932 bytes of a UTF-8 text, or false with a message naming the first
// character that CP932 cannot hold or that would come back as another
// character (U+301C WAVE DASH is written as 0x8160, which reads back as
// U+FF5E), and invalid UTF-8.
bool EncodeText(std::string_view utf8, std::string& cp932, std::string& why);

// The generated header: in namespace VQ::Texts, one constexpr char array per
// entry, each in an inline namespace named after the table so that equal ids
// of two tables stay distinct entities (and are ambiguous where both meet).
std::string WriteHeader(const std::vector<TextEntry>& entries, const std::vector<std::string>& cp932,
                        std::string_view tablePath);
// The same texts for a C source (a plug-in may be written in C): one macro
// VQ_TEXT_Id per entry standing for the string literal, so a text the source
// does not use costs nothing and warns of nothing.
std::string WriteCHeader(const std::vector<TextEntry>& entries, const std::vector<std::string>& cp932,
                         std::string_view tablePath);

// The whole generator: reads the table at tablePath, writes the header at
// headerPath (only when its content changes, so unchanged texts rebuild
// nothing) and returns 0; or writes "NAME:LINE: error: ..." lines to errors,
// leaves the header alone and returns 1. name is the table as messages and
// the header call it.
// forC writes WriteCHeader's form.
int GenerateHeader(const std::string& tablePath, const std::string& headerPath, const std::string& name,
                   std::ostream& errors, bool forC = false);

// Lines of a C++ source with a string or character literal (of any prefix)
// that holds a non-ASCII byte or a \u / \U escape: such text would travel as
// UTF-8. Comments are not literals.
std::vector<Problem> FindTextInLiterals(std::string_view source);

}  // namespace texts_tool
