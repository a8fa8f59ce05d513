// The CP932 conversions run on tables built from iconv. They must give exactly
// what the plain iconv path they replaced gave, bad bytes included: that path
// (iconv over the whole input, restarted after each byte it cannot convert) is
// kept here as the reference, and both run over every code, every character
// of the Basic Multilingual Plane, odd sequences and random bytes.
#include <gtest/gtest.h>
#include <iconv.h>

#include <cerrno>
#include <optional>
#include <random>
#include <string>

#include "platform/cp932.h"

namespace platform {
namespace {

using namespace std::string_literals;

namespace reference {

template <class OnBad>
bool Run(const char* to, const char* from, std::string_view in, std::string& out, OnBad onBad) {
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) return false;
    char* inPtr = const_cast<char*>(in.data());
    size_t inLeft = in.size();
    char buffer[1024];
    bool ok = true;
    while (inLeft > 0) {
        char* outPtr = buffer;
        size_t outLeft = sizeof buffer;
        size_t result = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
        out.append(buffer, static_cast<size_t>(outPtr - buffer));
        if (result != static_cast<size_t>(-1) || errno == E2BIG) continue;
        size_t skip = onBad(static_cast<size_t>(inPtr - in.data()), out);
        if (skip == 0) {
            ok = false;
            break;
        }
        inPtr += skip;
        inLeft -= skip;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    iconv_close(cd);
    return ok;
}

size_t BadCp932Length(std::string_view s, size_t pos) {
    bool pair = pos + 1 < s.size() && IsLeadByte(static_cast<unsigned char>(s[pos])) &&
                IsTrailByte(static_cast<unsigned char>(s[pos + 1]));
    return pair ? 2 : 1;
}

std::string Cp932ToUtf8(std::string_view cp932) {
    std::string out;
    bool ok = Run("UTF-8", "CP932", cp932, out, [&](size_t pos, std::string& o) {
        o += "\xEF\xBF\xBD";
        return BadCp932Length(cp932, pos);
    });
    return ok ? out : std::string();
}

std::string Utf8ToCp932(std::string_view utf8) {
    std::string out;
    bool ok = Run("CP932", "UTF-8", utf8, out, [&](size_t pos, std::string& o) {
        o += '?';
        size_t length = Utf8CharLength(utf8, pos);
        return length ? length : size_t{1};
    });
    return ok ? out : std::string();
}

std::optional<std::string> Strict(const char* to, const char* from, std::string_view in) {
    std::string out;
    if (!Run(to, from, in, out, [](size_t, std::string&) { return size_t{0}; })) return std::nullopt;
    return out;
}

}  // namespace reference

// Compares both forms of both directions on one input; the message names it.
void ExpectSameAsIconv(std::string_view bytes, const std::string& what) {
    EXPECT_EQ(Cp932ToUtf8(bytes), reference::Cp932ToUtf8(bytes)) << what;
    EXPECT_EQ(Cp932ToUtf8Strict(bytes), reference::Strict("UTF-8", "CP932", bytes)) << what;
    EXPECT_EQ(Utf8ToCp932(bytes), reference::Utf8ToCp932(bytes)) << what;
    EXPECT_EQ(Utf8ToCp932Strict(bytes), reference::Strict("CP932", "UTF-8", bytes)) << what;
}

std::string Utf8Of(char32_t c) {
    std::string s;
    if (c < 0x80) {
        s += static_cast<char>(c);
    } else if (c < 0x800) {
        s += static_cast<char>(0xC0 | (c >> 6));
        s += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        s += static_cast<char>(0xE0 | (c >> 12));
        s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        s += static_cast<char>(0xF0 | (c >> 18));
        s += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (c & 0x3F));
    }
    return s;
}

TEST(Cp932Tables, EveryCodeDecodesAsIconvDecodesIt) {
    // Each two-byte code followed by 'x', so that a refused pair shows how far
    // it was skipped; then every byte alone and every byte last after 'a'.
    std::string all;
    for (unsigned lead = 0; lead < 256; ++lead) {
        for (unsigned trail = 0; trail < 256; ++trail) {
            all += static_cast<char>(lead);
            all += static_cast<char>(trail);
            all += 'x';
        }
    }
    EXPECT_EQ(Cp932ToUtf8(all), reference::Cp932ToUtf8(all));
    for (unsigned b = 0; b < 256; ++b) {
        const std::string alone(1, static_cast<char>(b));
        EXPECT_EQ(Cp932ToUtf8(alone), reference::Cp932ToUtf8(alone)) << b;
        EXPECT_EQ(Cp932ToUtf8("a" + alone), reference::Cp932ToUtf8("a" + alone)) << b;
        EXPECT_EQ(Cp932ToUtf8Strict(alone), reference::Strict("UTF-8", "CP932", alone)) << b;
    }
}

TEST(Cp932Tables, EveryCharacterEncodesAsIconvEncodesIt) {
    // In rows of 256 (iconv's cost per refused character grows with the input
    // after it); surrogates appear as ill-formed bytes.
    for (char32_t row = 0; row < 0x10000; row += 0x100) {
        std::string bmp;
        for (char32_t c = row; c < row + 0x100; ++c) bmp += Utf8Of(c);
        EXPECT_EQ(Utf8ToCp932(bmp), reference::Utf8ToCp932(bmp)) << "row " << static_cast<unsigned>(row);
    }
    // Above U+FFFF glibc drops the tag characters and refuses the rest.
    std::string above;
    for (char32_t c = 0xE0000; c < 0xE0090; ++c) above += Utf8Of(c);
    for (char32_t c : {0x10000, 0x1F600, 0x20B9F, 0xFFFFF, 0x10FFFF}) above += Utf8Of(c);
    EXPECT_EQ(Utf8ToCp932(above), reference::Utf8ToCp932(above));
    const std::string odd[] = {
        "\xC0\x80", "\xC1\xBF", "\xE0\x80\xAF", "\xED\xA0\x80", "\xED\xBF\xBF", "\xF0\x8F\xBF\xBF",
        "\xF4\x90\x80\x80", "\xF5\x80\x80\x80", "\xF8\x88\x80\x80\x80", "\xFC\x84\x80\x80\x80\x80",
        "\xFE", "\xFF", "\xE3\x81", "\xE3\x81x", "\xF0\x9F\x98", "\x80\xBF", "\xEF\xBB\xBF" "a",
        "\xF3\xA0\x80\x81" "b", "a\0b"s,
    };
    for (const std::string& bytes : odd) ExpectSameAsIconv(bytes, "odd sequence");
}

TEST(Cp932Tables, RandomBytesAndTextConvertAsIconvDoes) {
    std::mt19937 random(932);
    for (int round = 0; round < 40; ++round) {
        std::string bytes(random() % 4096, '\0');
        for (char& c : bytes) c = static_cast<char>(random());
        ExpectSameAsIconv(bytes, "random bytes, round " + std::to_string(round));
    }
    // Valid text: CP932 characters (ASCII, kana, kanji, symbols) both ways.
    std::string text;
    while (text.size() < 60000) {
        const unsigned kind = random() % 4;
        if (kind == 0) {
            text += static_cast<char>(0x20 + random() % 0x5F);
        } else if (kind == 1) {
            text += static_cast<char>(0xA1 + random() % 0x3F);
        } else {
            const std::string pair = {static_cast<char>(kind == 2 ? 0x88 + random() % 0x18 : 0x81 + random() % 7),
                                      static_cast<char>(0x40 + random() % 0xBD)};
            if (Cp932ToUtf8Strict(pair)) text += pair;
        }
    }
    ASSERT_TRUE(Cp932ToUtf8Strict(text));
    ExpectSameAsIconv(text, "valid CP932");
    const std::string utf8 = *Cp932ToUtf8Strict(text);
    ExpectSameAsIconv(utf8, "valid UTF-8");
    EXPECT_EQ(Utf8ToCp932Strict(utf8), reference::Strict("CP932", "UTF-8", utf8));
}

}  // namespace
}  // namespace platform
