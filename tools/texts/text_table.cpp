#include "tools/texts/text_table.h"

#include <cctype>
#include <cstdio>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <utility>

#include "platform/cp932.h"

namespace texts_tool {

namespace {

// Only ASCII letters and underscore start an id, so a table id written with non-ASCII letters is
// refused as "not a C++ name".
bool IsIdStart(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
bool IsIdChar(char c) { return IsIdStart(c) || (c >= '0' && c <= '9'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Walks a table, keeping the line for messages.
class TableReader {
public:
    // Holds only a view; the table text must stay alive while the reader is used.
    explicit TableReader(std::string_view s) : s_(s) {}

    int Line() const { return line_; }
    bool AtEnd() const { return pos_ >= s_.size(); }
    char Peek() const { return AtEnd() ? '\0' : s_[pos_]; }

    // False for a block comment that never ends.
    bool SkipSpaceAndComments() {
        // Stops at the first character that is neither white space nor a comment start, so a lone
        // '/' is left for the caller to reject.
        while (!AtEnd()) {
            const char c = s_[pos_];
            if (c == '\n') {
                ++line_;
                ++pos_;
            } else if (c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v') {
                ++pos_;
            } else if (s_.substr(pos_, 2) == "//") {
                while (!AtEnd() && s_[pos_] != '\n') ++pos_;
            } else if (s_.substr(pos_, 2) == "/*") {
                const size_t end = s_.find("*/", pos_ + 2);
                if (end == std::string_view::npos) return false;
                // Counts the newlines inside the block comment so later messages still carry the
                // right line.
                for (size_t i = pos_; i < end; ++i) line_ += s_[i] == '\n';
                pos_ = end + 2;
            } else {
                break;
            }
        }
        return true;
    }

    // Returns an empty string without moving when the next character cannot start an id;
    // ParseEntry and ParseTable read that empty result as "no id here".
    std::string Identifier() {
        const size_t start = pos_;
        if (IsIdStart(Peek()))
            while (!AtEnd() && IsIdChar(s_[pos_])) ++pos_;
        return std::string(s_.substr(start, pos_ - start));
    }

    bool Take(char c) {
        if (Peek() != c) return false;
        ++pos_;
        return true;
    }

    // One "..." literal; appends its value and its spelling. False with a
    // message for an unterminated literal or an unknown escape.
    bool Literal(std::string& value, std::string& written, std::string& error) {
        // Expects pos_ on the opening quote; start keeps it so the spelling appended to written
        // includes both quotes.
        const size_t start = pos_++;
        while (true) {
            // A literal may not run past its line; the newline itself ends it as unterminated.
            if (AtEnd() || s_[pos_] == '\n') {
                error = "the text's closing quote is missing";
                return false;
            }
            const char c = s_[pos_++];
            if (c == '"') break;
            if (c != '\\') {
                value += c;
                continue;
            }
            const char e = Peek();
            // kFrom and kTo pair by index, so 'n' at index 0 becomes the newline at index 0; any
            // other escape, such as \x41, fails below.
            static constexpr std::string_view kFrom = "nrt\\\"'", kTo = "\n\r\t\\\"'";
            const size_t k = kFrom.find(e);
            // At the end of input Peek gives '\0', and the message then shows a bare backslash.
            if (AtEnd() || k == std::string_view::npos) {
                error = std::string("unknown escape \\") + (AtEnd() ? "" : std::string(1, e)) +
                        " (the tables know \\n \\r \\t \\\\ \\\" \\'; write other characters themselves)";
                return false;
            }
            value += kTo[k];
            ++pos_;
        }
        // Adjacent pieces are joined in written by one space, so "ab" "cd" is spelled "ab" "cd"
        // while value holds abcd.
        if (!written.empty()) written += ' ';
        written.append(s_.substr(start, pos_ - start));
        return true;
    }

private:
    std::string_view s_;
    size_t pos_ = 0;
    int line_ = 1;
};

constexpr std::string_view kEntryShape = "expected VQ_TEXT(Id, \"text\")";

// Returns false so it can end a return statement or the right side of an || chain.
bool Fail(std::string& error, std::string message) {
    error = std::move(message);
    return false;
}

// One entry after its VQ_TEXT; false with a message on a syntax error.
bool ParseEntry(TableReader& in, TextEntry& entry, std::string& error) {
    // next is true when the skip succeeded; otherwise Fail stores the message and yields false.
    const auto next = [&] { return in.SkipSpaceAndComments() || Fail(error, "a comment is never closed"); };
    if (!next()) return false;
    if (!in.Take('(')) return Fail(error, std::string(kEntryShape));
    if (!next()) return false;
    entry.id = in.Identifier();
    if (entry.id.empty()) return Fail(error, std::string(kEntryShape) + ": the id must be a C++ name");
    if (!next()) return false;
    if (!in.Take(',')) return Fail(error, std::string(kEntryShape) + " after " + entry.id);
    if (!next()) return false;
    if (in.Peek() != '"') return Fail(error, "the text of " + entry.id + " must be a \"...\" literal");
    // Each piece is followed by a skip, so comments and line breaks may sit between adjacent
    // literals.
    while (in.Peek() == '"') {
        if (!in.Literal(entry.utf8, entry.written, error) || !next()) return false;
    }
    if (!in.Take(')')) return Fail(error, "missing ) after the text of " + entry.id);
    return true;
}

// Expects ch to be one well-formed UTF-8 character whose size gives its length; for example C3 A9
// gives (0x03 << 6) | 0x29 = 0xE9.
char32_t CodePoint(std::string_view ch) {
    const auto b = [&](size_t i) { return static_cast<unsigned char>(ch[i]); };
    switch (ch.size()) {
        case 1: return b(0);
        case 2: return ((b(0) & 0x1Fu) << 6) | (b(1) & 0x3Fu);
        case 3: return ((b(0) & 0x0Fu) << 12) | ((b(1) & 0x3Fu) << 6) | (b(2) & 0x3Fu);
        default: return ((b(0) & 0x07u) << 18) | ((b(1) & 0x3Fu) << 12) | ((b(2) & 0x3Fu) << 6) | (b(3) & 0x3Fu);
    }
}

std::string Describe(std::string_view ch) {
    char code[16];
    // %04X pads to at least four digits, e.g. U+00E9; the 16-byte buffer fits "U+", eight hex
    // digits and the NUL.
    std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(CodePoint(ch)));
    return std::string(code) + " '" + std::string(ch) + "'";
}

std::string HexByte(unsigned char c) {
    char out[5];
    // Five bytes fit "\x", two hex digits and the NUL; 0x82 becomes \x82.
    std::snprintf(out, sizeof out, "\\x%02X", c);
    return out;
}

bool IsHexDigit(char c) {
    return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// The escape of a byte C++ cannot hold plainly in a literal, else null.
const char* NamedEscape(unsigned char c) {
    switch (c) {
        case '\n': return "\\n";
        case '\r': return "\\r";
        case '\t': return "\\t";
        case '"': return "\\\"";
        case '\\': return "\\\\";
        default: return nullptr;
    }
}

// A C++ literal of the bytes: double-byte characters and bytes outside
// printable ASCII as \x escapes, a literal break where a plain hex digit
// would otherwise extend the escape before it.
std::string CppLiteral(std::string_view bytes) {
    std::string out = "\"";
    bool afterHex = false;
    // Steps by CP932 character, so when Cp932CharLength reports 2 the trail byte, which may lie in
    // the printable ASCII range (0x5C among them), is written as \x and never plainly.
    for (size_t i = 0; i < bytes.size();) {
        const size_t n = platform::Cp932CharLength(bytes, i);
        const auto c = static_cast<unsigned char>(bytes[i]);
        if (n == 2) {
            out += HexByte(c) + HexByte(static_cast<unsigned char>(bytes[i + 1]));
            afterHex = true;
        } else if (const char* escape = NamedEscape(c)) {
            out += escape;
            afterHex = false;
        } else if (c < 0x20 || c >= 0x7F) {
            out += HexByte(c);
            afterHex = true;
        } else {
            // A plain hex digit right after a \x escape would join it, so the literal is split:
            // bytes 82 A0 41 give "\x82\xA0" "A".
            if (afterHex && IsHexDigit(static_cast<char>(c))) out += "\" \"";
            out += static_cast<char>(c);
            afterHex = false;
        }
        i += n;
    }
    return out + "\"";
}

// The extension is cut only when the last dot comes after the last slash; "ui/main_texts.def"
// gives ui_main_texts, "1.def" gives t_1.
std::string NamespaceOf(std::string_view tablePath) {
    std::string name;
    const size_t dot = tablePath.rfind('.');
    const size_t slash = tablePath.find_last_of("/\\");
    const bool hasExt = dot != std::string_view::npos && (slash == std::string_view::npos || dot > slash);
    for (char c : tablePath.substr(0, hasExt ? dot : tablePath.size())) name += IsIdChar(c) ? c : '_';
    if (name.empty() || IsDigit(name[0])) name.insert(0, "t_");
    return name;
}

}  // namespace

std::vector<TextEntry> ParseTable(std::string_view source, std::vector<Problem>& problems) {
    std::vector<TextEntry> entries;
    // Maps each id to the line of its first use, for the duplicate message.
    std::map<std::string, int> seen;
    TableReader in(source);
    while (true) {
        if (!in.SkipSpaceAndComments()) {
            problems.push_back({in.Line(), "a comment is never closed"});
            break;
        }
        if (in.AtEnd()) break;
        TextEntry entry;
        entry.line = in.Line();
        std::string error;
        // Anything but VQ_TEXT where an entry should start ends parsing; entry.line was taken
        // before the id was read.
        if (in.Identifier() != "VQ_TEXT") {
            problems.push_back({entry.line, std::string(kEntryShape)});
            break;
        }
        if (!ParseEntry(in, entry, error)) {
            // The error's line is where the reader stopped, which can be later than the entry's
            // first line.
            problems.push_back({in.Line(), error});
            break;
        }
        // A repeated id is reported but the entry is still kept, so entries can hold an id twice
        // while problems is non-empty.
        const auto [it, fresh] = seen.emplace(entry.id, entry.line);
        if (!fresh)
            problems.push_back({entry.line, "the id " + entry.id + " is already used on line " +
                                                std::to_string(it->second)});
        entries.push_back(std::move(entry));
    }
    return entries;
}

bool EncodeText(std::string_view utf8, std::string& cp932, std::string& why) {
    // On failure cp932 keeps the bytes of the characters before the bad one; callers must check
    // the result.
    cp932.clear();
    for (size_t i = 0; i < utf8.size();) {
        const size_t n = platform::Utf8CharLength(utf8, i);
        if (n == 0) {
            why = "the text is not valid UTF-8 (byte " + std::to_string(i) + ")";
            return false;
        }
        const std::string_view ch = utf8.substr(i, n);
        if (ch == std::string_view("\0", 1)) {
            why = "the text holds a NUL character";
            return false;
        }
        const std::optional<std::string> bytes = platform::Utf8ToCp932Strict(ch);
        if (!bytes) {
            why = Describe(ch) + " cannot be written in CP932";
            return false;
        }
        // Decoding the bytes must give back the same character; a mismatch is refused and the
        // message names what would arrive.
        const std::optional<std::string> back = platform::Cp932ToUtf8Strict(*bytes);
        if (!back || *back != ch) {
            why = Describe(ch) + " would arrive as " + (back ? Describe(*back) : std::string("another character")) +
                  "; write that character instead";
            return false;
        }
        cp932 += *bytes;
        i += n;
    }
    return true;
}

std::string WriteHeader(const std::vector<TextEntry>& entries, const std::vector<std::string>& cp932,
                        std::string_view tablePath) {
    const std::string ns = NamespaceOf(tablePath);
    std::string out;
    out += "// Generated by text_table_gen from " + std::string(tablePath) + ": the CP932 bytes of\n";
    out += "// the UTF-8 texts written there. Edit the table, not this file.\n";
    out += "#pragma once\n\nnamespace VQ::Texts {\ninline namespace " + ns + " {\n";
    // Stops at the shorter of the two lists, so the lists are expected to match index for index.
    for (size_t i = 0; i < entries.size() && i < cp932.size(); ++i) {
        // Literal refuses raw newlines, so written never holds one and this // comment stays on
        // one line.
        out += "\n// " + entries[i].written + "\n";
        out += "inline constexpr char " + entries[i].id + "[] = " + CppLiteral(cp932[i]) + ";\n";
    }
    out += "\n}  // namespace " + ns + "\n}  // namespace VQ::Texts\n";
    return out;
}

std::string WriteCHeader(const std::vector<TextEntry>& entries, const std::vector<std::string>& cp932,
                         std::string_view tablePath) {
    // The guard is the namespace name upper-cased plus _H, e.g. ui_main_texts gives
    // UI_MAIN_TEXTS_H.
    std::string guard = NamespaceOf(tablePath) + "_H";
    for (char& c : guard) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    std::string out;
    out += "/* Generated by text_table_gen from " + std::string(tablePath) + ": the CP932 bytes of\n";
    out += " * the UTF-8 texts written there. Edit the table, not this file. */\n";
    out += "#ifndef " + guard + "\n#define " + guard + "\n";
    for (size_t i = 0; i < entries.size() && i < cp932.size(); ++i) {
        // A "*/" inside the text must not end the comment.
        std::string written = entries[i].written;
        for (size_t at = written.find("*/"); at != std::string::npos; at = written.find("*/", at + 2))
            written.insert(at + 1, " ");
        out += "\n/* " + written + " */\n";
        out += "#define VQ_TEXT_" + entries[i].id + " " + CppLiteral(cp932[i]) + "\n";
    }
    out += "\n#endif\n";
    return out;
}

namespace {

bool ReadFile(const std::string& path, std::string& content) {
    // Binary mode keeps the bytes exactly, with no line-end translation.
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream buffer;
    buffer << in.rdbuf();
    content = buffer.str();
    return true;
}

bool WriteIfChanged(const std::string& path, const std::string& content) {
    std::string old;
    // An identical header is not rewritten, so its timestamp stays and nothing that includes it
    // rebuilds.
    if (ReadFile(path, old) && old == content) return true;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
    // Success is judged by the stream's state after flushing.
    return static_cast<bool>(out.flush());
}

}  // namespace

int GenerateHeader(const std::string& tablePath, const std::string& headerPath, const std::string& name,
                   std::ostream& errors, bool forC) {
    std::string source;
    if (!ReadFile(tablePath, source)) {
        errors << name << ": error: cannot read the text table\n";
        return 1;
    }
    std::vector<Problem> problems;
    const std::vector<TextEntry> entries = ParseTable(source, problems);
    // Sized to entries so encoded[i] always belongs to entries[i].
    std::vector<std::string> encoded(entries.size());
    // Every entry is encoded even after earlier failures, so one run reports all bad texts.
    for (size_t i = 0; i < entries.size(); ++i) {
        std::string why;
        if (!EncodeText(entries[i].utf8, encoded[i], why))
            problems.push_back({entries[i].line, "text " + entries[i].id + ": " + why});
    }
    // Parse problems come first, then encoding problems; they are not sorted by line.
    for (const Problem& p : problems) errors << name << ":" << p.line << ": error: " << p.message << "\n";
    if (!problems.empty()) return 1;
    // name, not tablePath, goes into the header's comment and its namespace or guard.
    const std::string header = forC ? WriteCHeader(entries, encoded, name) : WriteHeader(entries, encoded, name);
    if (!WriteIfChanged(headerPath, header)) {
        errors << headerPath << ": error: cannot write the header\n";
        return 1;
    }
    return 0;
}

namespace {

// Scans C++ source for literals; see FindTextInLiterals.
class LiteralScan {
public:
    explicit LiteralScan(std::string_view s) : s_(s) {}

    std::vector<Problem> Run() {
        while (pos_ < s_.size()) {
            const char c = s_[pos_];
            if (c == '\n') {
                ++line_;
                ++pos_;
            } else if (Starts("//")) {
                while (pos_ < s_.size() && s_[pos_] != '\n') ++pos_;
            } else if (Starts("/*")) {
                SkipBlockComment();
            } else if (IsIdStart(c)) {
                Word();
            } else if (IsDigit(c) || (c == '.' && pos_ + 1 < s_.size() && IsDigit(s_[pos_ + 1]))) {
                Number();
            } else if (c == '"' || c == '\'') {
                Quoted(c);
            } else {
                ++pos_;
            }
        }
        return std::move(problems_);
    }

private:
    bool Starts(std::string_view what) const { return s_.substr(pos_, what.size()) == what; }

    void SkipBlockComment() {
        const size_t end = s_.find("*/", pos_ + 2);
        // A block comment that never ends runs to the end of the source.
        const size_t stop = end == std::string_view::npos ? s_.size() : end + 2;
        for (; pos_ < stop; ++pos_) line_ += s_[pos_] == '\n';
    }

    // An identifier, or the prefix of a literal (u8"", L'', R"x(...)x").
    void Word() {
        const size_t start = pos_;
        while (pos_ < s_.size() && IsIdChar(s_[pos_])) ++pos_;
        const std::string_view word = s_.substr(start, pos_ - start);
        if (pos_ >= s_.size()) return;
        static constexpr std::string_view kPrefixes[] = {"u8", "u", "U", "L"};
        // A word ending in R marks a raw literal: u8R gives kind u8, a bare R gives an empty kind.
        const bool raw = !word.empty() && word.back() == 'R';
        const std::string_view kind = raw ? word.substr(0, word.size() - 1) : word;
        bool prefix = kind.empty() && raw;
        for (std::string_view p : kPrefixes) prefix = prefix || kind == p;
        if (!prefix) return;
        if (raw && s_[pos_] == '"')
            RawString();
        else if (!raw && (s_[pos_] == '"' || s_[pos_] == '\''))
            Quoted(s_[pos_]);
    }

    // A number, with its digit separators (1'000) and exponent signs.
    void Number() {
        while (pos_ < s_.size()) {
            const char c = s_[pos_];
            // + and - count as part of the number only right after an exponent letter, as in 1e-5
            // or 0x1p+3.
            const bool sign = (c == '+' || c == '-') && pos_ > 0 &&
                              (s_[pos_ - 1] == 'e' || s_[pos_ - 1] == 'E' || s_[pos_ - 1] == 'p' || s_[pos_ - 1] == 'P');
            if (!(IsIdChar(c) || c == '.' || c == '\'' || sign)) break;
            ++pos_;
        }
    }

    // "..." or '...', ending at the closing quote or, unterminated, at the line's end.
    void Quoted(char quote) {
        // The problem names the line where the literal starts, even when a backslash-newline
        // carries it further.
        const int line = line_;
        bool flagged = false;
        for (++pos_; pos_ < s_.size() && s_[pos_] != quote && s_[pos_] != '\n'; ++pos_) {
            const char c = s_[pos_];
            bool bad = static_cast<unsigned char>(c) >= 0x80;
            if (c == '\\' && pos_ + 1 < s_.size()) {
                ++pos_;
                bad = s_[pos_] == 'u' || s_[pos_] == 'U';
                if (s_[pos_] == '\n') ++line_;
            }
            // At most one problem is reported per literal.
            if (bad && !flagged) flagged = Flag(line);
        }
        // An unterminated literal leaves the newline for Run, which counts it.
        if (pos_ < s_.size() && s_[pos_] == quote) ++pos_;
    }

    // R"delim( ... )delim"
    void RawString() {
        const int line = line_;
        const size_t open = s_.find('(', pos_);
        if (open == std::string_view::npos) {
            pos_ = s_.size();
            return;
        }
        std::string close = ")";
        // The delimiter is what lies between the quote and '(', so R"x(...)x" ends at )x".
        close.append(s_.substr(pos_ + 1, open - pos_ - 1));
        close += '"';
        const size_t end = s_.find(close, open);
        const size_t stop = end == std::string_view::npos ? s_.size() : end + close.size();
        bool flagged = false;
        for (; pos_ < stop; ++pos_) {
            // Every byte up to and including the closing delimiter is checked, and newlines are
            // counted on the way.
            if (static_cast<unsigned char>(s_[pos_]) >= 0x80 && !flagged) flagged = Flag(line);
            line_ += s_[pos_] == '\n';
        }
    }

    // Returns true so the caller can store the result as its flagged mark.
    bool Flag(int line) {
        problems_.push_back({line, "a string literal holds text beyond ASCII; write the text in a "
                                   "*_texts.def table (see tools/texts/README.md)"});
        return true;
    }

    std::string_view s_;
    size_t pos_ = 0;
    int line_ = 1;
    std::vector<Problem> problems_;
};

}  // namespace

std::vector<Problem> FindTextInLiterals(std::string_view source) { return LiteralScan(source).Run(); }

}  // namespace texts_tool
