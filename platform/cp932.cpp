#include "platform/cp932.h"

#include <iconv.h>

#include <cerrno>

namespace platform {

namespace {

// One iconv descriptor per direction and thread: descriptors carry state and
// must not be shared between threads.
class Converter {
public:
    Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
    ~Converter() {
        if (Valid()) iconv_close(cd_);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;
    bool Valid() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
    iconv_t Get() const { return cd_; }

private:
    iconv_t cd_;
};

Converter& ToUtf8() {
    thread_local Converter converter("UTF-8", "CP932");
    return converter;
}

Converter& ToCp932() {
    thread_local Converter converter("CP932", "UTF-8");
    return converter;
}

// Runs iconv over the whole input. At a byte sequence it cannot convert it calls
// onBad(pos, out), which appends a replacement and returns how many bytes to
// skip; 0 stops the conversion and makes Run return false.
template <class OnBad>
bool Run(Converter& converter, std::string_view in, std::string& out, OnBad onBad) {
    if (!converter.Valid()) return false;
    iconv_t cd = converter.Get();
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    char* inPtr = const_cast<char*>(in.data());
    size_t inLeft = in.size();
    char buffer[1024];
    while (inLeft > 0) {
        char* outPtr = buffer;
        size_t outLeft = sizeof buffer;
        size_t result = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
        out.append(buffer, static_cast<size_t>(outPtr - buffer));
        if (result != static_cast<size_t>(-1) || errno == E2BIG) continue;
        size_t skip = onBad(static_cast<size_t>(inPtr - in.data()), out);
        if (skip == 0) return false;
        inPtr += skip;
        inLeft -= skip;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    return true;
}

// An unmapped but well-formed pair is one bad character; anything else one bad byte.
size_t BadCp932Length(std::string_view s, size_t pos) {
    bool pair = pos + 1 < s.size() && IsLeadByte(static_cast<unsigned char>(s[pos])) &&
                IsTrailByte(static_cast<unsigned char>(s[pos + 1]));
    return pair ? 2 : 1;
}

constexpr unsigned char FoldUpper(unsigned char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<unsigned char>(c - 'a' + 'A') : c;
}

template <class Map>
std::string MapSingleBytes(std::string_view s, Map map) {
    std::string out(s);
    for (size_t i = 0; i < out.size(); i += Cp932CharLength(out, i)) {
        if (!IsLeadByte(static_cast<unsigned char>(out[i])))
            out[i] = static_cast<char>(map(static_cast<unsigned char>(out[i])));
    }
    return out;
}

}  // namespace

size_t Cp932CharLength(std::string_view s, size_t pos) {
    if (pos >= s.size()) return 0;
    return (IsLeadByte(static_cast<unsigned char>(s[pos])) && pos + 1 < s.size()) ? 2 : 1;
}

size_t FindCp932Char(std::string_view s, char c, size_t from) {
    for (size_t i = 0; i < s.size(); i += Cp932CharLength(s, i)) {
        if (i >= from && s[i] == c) return i;
    }
    return std::string_view::npos;
}

size_t FindLastCp932Char(std::string_view s, char c) {
    size_t found = std::string_view::npos;
    for (size_t i = 0; i < s.size(); i += Cp932CharLength(s, i)) {
        if (s[i] == c) found = i;
    }
    return found;
}

std::string Cp932ToUtf8(std::string_view cp932) {
    std::string out;
    out.reserve(cp932.size() * 3 / 2);
    bool ok = Run(ToUtf8(), cp932, out, [&](size_t pos, std::string& o) {
        o += "\xEF\xBF\xBD";
        return BadCp932Length(cp932, pos);
    });
    if (!ok) out.clear();
    return out;
}

std::string Utf8ToCp932(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    bool ok = Run(ToCp932(), utf8, out, [&](size_t pos, std::string& o) {
        o += '?';
        size_t length = Utf8CharLength(utf8, pos);
        return length ? length : size_t{1};
    });
    if (!ok) out.clear();
    return out;
}

std::optional<std::string> Cp932ToUtf8Strict(std::string_view cp932) {
    std::string out;
    if (!Run(ToUtf8(), cp932, out, [](size_t, std::string&) { return size_t{0}; }))
        return std::nullopt;
    return out;
}

std::optional<std::string> Utf8ToCp932Strict(std::string_view utf8) {
    std::string out;
    if (!Run(ToCp932(), utf8, out, [](size_t, std::string&) { return size_t{0}; }))
        return std::nullopt;
    return out;
}

size_t Utf8CharLength(std::string_view s, size_t pos) {
    if (pos >= s.size()) return 0;
    auto byte = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
    unsigned char c = byte(pos);
    if (c < 0x80) return 1;
    size_t length;
    char32_t value;
    if (c >= 0xC2 && c <= 0xDF) {
        length = 2;
        value = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
        length = 3;
        value = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        length = 4;
        value = c & 0x07;
    } else {
        return 0;
    }
    if (s.size() - pos < length) return 0;
    for (size_t i = 1; i < length; ++i) {
        if ((byte(pos + i) & 0xC0) != 0x80) return 0;
        value = (value << 6) | (byte(pos + i) & 0x3F);
    }
    static constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (value < kSmallest[length] || value > 0x10FFFF) return 0;
    if (value >= 0xD800 && value <= 0xDFFF) return 0;
    return length;
}

std::strong_ordering CompareNoCase(std::string_view a, std::string_view b) {
    // A byte is folded only where it starts a character, so each side keeps
    // its own position in the character grid.
    bool aTrail = false, bTrail = false;
    size_t n = a.size() < b.size() ? a.size() : b.size();
    for (size_t i = 0; i < n; ++i) {
        auto ca = static_cast<unsigned char>(a[i]);
        auto cb = static_cast<unsigned char>(b[i]);
        unsigned char fa = aTrail ? ca : FoldUpper(ca);
        unsigned char fb = bTrail ? cb : FoldUpper(cb);
        if (fa != fb) return fa <=> fb;
        aTrail = !aTrail && IsLeadByte(ca);
        bTrail = !bTrail && IsLeadByte(cb);
    }
    return a.size() <=> b.size();
}

bool EqualNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && CompareNoCase(a, b) == 0;
}

std::string ToUpperAscii(std::string_view s) { return MapSingleBytes(s, FoldUpper); }

std::string ToLowerAscii(std::string_view s) {
    return MapSingleBytes(s, [](unsigned char c) {
        return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c - 'A' + 'a') : c;
    });
}

}  // namespace platform
