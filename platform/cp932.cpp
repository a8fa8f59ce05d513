#include "platform/cp932.h"

#include <iconv.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <vector>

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

Converter& ToCp932() {
    thread_local Converter converter("CP932", "UTF-8");
    return converter;
}

// One whole conversion of a short input: its output, or the errno that stopped it.
struct Converted {
    int error = 0;
    std::string out;
};

Converted ConvertOnce(iconv_t cd, std::string_view in) {
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    char* inPtr = const_cast<char*>(in.data());
    size_t inLeft = in.size();
    char buffer[16];
    char* outPtr = buffer;
    size_t outLeft = sizeof buffer;
    Converted result;
    if (iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<size_t>(-1)) result.error = errno;
    else if (inLeft != 0) result.error = EILSEQ;
    result.out.assign(buffer, static_cast<size_t>(outPtr - buffer));
    return result;
}

std::string EncodeUtf8(char32_t c) {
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

// glibc's "CP932" conversion as tables, asked of iconv once per code, so that
// a byte it cannot convert costs a table look-up instead of a restart of iconv.
// Decoding looks at one or two bytes and never depends on what came before;
// encoding looks at one character. Characters above U+FFFF, which glibc
// either drops (the tag characters) or refuses, still go to iconv one by one.
struct Cp932Tables {
    // Decoding: the UTF-8 bytes a step writes (1 to 3, low bytes first), how
    // many, and whether they are the replacement U+FFFD for bytes iconv
    // refuses. A step takes two bytes exactly when a lead byte is followed by a
    // trail byte (the build checks that iconv agrees), so the decoder finds the
    // next character without waiting for the step.
    static constexpr std::uint32_t kBad = 1u << 31;
    static constexpr std::uint32_t Written(std::uint32_t step) { return (step >> 24) & 3; }
    // Per byte: kLead for a lead byte, with the offset of its row in pair.
    static constexpr std::uint16_t kLead = 0x8000;
    // Encoding of U+0000-U+FFFF: one byte, or lead * 256 + trail.
    static constexpr std::uint16_t kUnmapped = 0xFFFF;
    static constexpr std::uint16_t kDropped = 0xFFFE;  // converts to no bytes
    // Encoding by the first byte alone: the byte written, with kBadByte for the
    // '?' of a byte that starts no character, or kCharacter when the byte starts
    // a longer character (or one the tables do not give by its first byte).
    static constexpr std::uint16_t kBadByte = 0x100;
    static constexpr std::uint16_t kCharacter = 0x200;

    bool ready = false;
    std::uint32_t single[256] = {};  // a byte that is no lead byte, or a lead byte ending the input
    // A lead byte before each byte, by the lead byte's row offset + next byte.
    std::vector<std::uint32_t> pair = std::vector<std::uint32_t>(60 * 256);
    std::uint16_t lead[256] = {};
    std::uint8_t trail[256] = {};  // 1 for a byte that can follow a lead byte
    std::vector<std::uint16_t> reverse = std::vector<std::uint16_t>(65536, kUnmapped);
    std::uint16_t oneByte[256] = {};
};

// The step for iconv's output, or false when it is not one character of 1 to 3 bytes.
bool CharacterStep(const std::string& utf8, std::uint32_t& step) {
    if (utf8.empty() || utf8.size() > 3) return false;
    step = static_cast<std::uint32_t>(utf8.size()) << 24;
    for (size_t i = 0; i < utf8.size(); ++i) step |= std::uint32_t{static_cast<unsigned char>(utf8[i])} << (8 * i);
    return true;
}

constexpr std::uint32_t kBadStep = 3u << 24 | 0xBDBFEF | Cp932Tables::kBad;  // U+FFFD

// Rows 0-30 for lead bytes 0x81-0x9F, 31-59 for 0xE0-0xFC.
constexpr unsigned LeadRow(unsigned b) { return b < 0xE0 ? b - 0x81 : b - 0xE0 + 31; }

bool BuildDecoding(Cp932Tables& t) {
    Converter converter("UTF-8", "CP932");
    if (!converter.Valid()) return false;
    for (unsigned b = 0; b < 256; ++b) {
        const bool lead = IsLeadByte(static_cast<unsigned char>(b));
        Converted one = ConvertOnce(converter.Get(), std::string(1, static_cast<char>(b)));
        // Iconv decodes a byte alone, wants a second one (EINVAL), or refuses it.
        t.single[b] = kBadStep;
        if (one.error == 0 && (lead || !CharacterStep(one.out, t.single[b]))) return false;
        if (one.error == EINVAL && !lead) return false;
        t.trail[b] = IsTrailByte(static_cast<unsigned char>(b));
        if (!lead) continue;
        t.lead[b] = static_cast<std::uint16_t>(Cp932Tables::kLead | LeadRow(b) << 8);
        for (unsigned next = 0; next < 256; ++next) {
            std::uint32_t& step = t.pair[LeadRow(b) << 8 | next];
            step = kBadStep;
            if (one.error != EINVAL) continue;
            const char bytes[2] = {static_cast<char>(b), static_cast<char>(next)};
            Converted two = ConvertOnce(converter.Get(), std::string_view(bytes, 2));
            if (two.error != 0) continue;
            if (!CharacterStep(two.out, step) || !IsTrailByte(static_cast<unsigned char>(next))) return false;
        }
    }
    return true;
}

bool BuildEncoding(Cp932Tables& t) {
    Converter converter("CP932", "UTF-8");
    if (!converter.Valid()) return false;
    for (char32_t c = 0; c < 0x10000; ++c) {
        if (c >= 0xD800 && c <= 0xDFFF) continue;
        Converted one = ConvertOnce(converter.Get(), EncodeUtf8(c));
        if (one.error != 0) continue;
        if (one.out.size() > 2) return false;
        std::uint16_t code = Cp932Tables::kDropped;
        if (one.out.size() == 1) code = static_cast<unsigned char>(one.out[0]);
        if (one.out.size() == 2)
            code = static_cast<std::uint16_t>(static_cast<unsigned char>(one.out[0]) << 8 |
                                              static_cast<unsigned char>(one.out[1]));
        t.reverse[c] = code;
    }
    for (unsigned b = 0; b < 256; ++b) {
        const bool startsNothing = (b >= 0x80 && b <= 0xC1) || b >= 0xF5;
        if (startsNothing) t.oneByte[b] = '?' | Cp932Tables::kBadByte;
        else if (b < 0x80 && t.reverse[b] <= 0xFF) t.oneByte[b] = t.reverse[b];
        else t.oneByte[b] = Cp932Tables::kCharacter;
    }
    return true;
}

const Cp932Tables& Tables() {
    static const Cp932Tables tables = [] {
        Cp932Tables t;
        t.ready = BuildDecoding(t) && BuildEncoding(t);
        return t;
    }();
    return tables;
}

// Length (1-4) and value of the well-formed UTF-8 character at s, of which
// available bytes may be read; 0 for overlong forms, surrogates, values above
// U+10FFFF and cut or broken sequences.
inline size_t WellFormedUtf8(const unsigned char* s, size_t available, char32_t& value) {
    const unsigned c = s[0];
    size_t length;
    if (c < 0x80) {
        value = c;
        return 1;
    } else if (c >= 0xC2 && c <= 0xDF) {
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
    if (available < length) return 0;
    for (size_t i = 1; i < length; ++i) {
        if ((s[i] & 0xC0) != 0x80) return 0;
        value = (value << 6) | (s[i] & 0x3F);
    }
    static constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (value < kSmallest[length] || value > 0x10FFFF) return 0;
    if (value >= 0xD800 && value <= 0xDFFF) return 0;
    return length;
}

// Four bytes, lowest first (one store where the machine is little-endian).
inline void StoreLittleEndian(unsigned char* o, std::uint32_t value) {
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(o, &value, 4);
    } else {
        for (int i = 0; i < 4; ++i) o[i] = static_cast<unsigned char>(value >> (8 * i));
    }
}

// Input is taken in chunks so that the output grows by a bounded step.
constexpr size_t kChunk = 16384;

// CP932 to UTF-8. An unmapped but well-formed pair is one bad character,
// anything else one bad byte; each becomes U+FFFD, or ends a strict conversion.
template <bool kStrict>
bool Decode(std::string_view in, std::string& out) {
    const Cp932Tables& t = Tables();
    if (!t.ready) return false;
    const auto* s = reinterpret_cast<const unsigned char*>(in.data());
    const std::uint32_t* pair = t.pair.data();
    const size_t n = in.size();
    size_t p = 0;
    // Every byte but the last has a next byte to look at.
    while (p + 1 < n) {
        const size_t chunkEnd = std::min(n - 1, p + kChunk);
        const size_t base = out.size();
        // At most 3 bytes per input byte, each step storing 4 (a pair may reach
        // one byte past the chunk).
        out.resize(base + (chunkEnd - p + 1) * 3 + 1);
        auto* o = reinterpret_cast<unsigned char*>(out.data() + base);
        while (p < chunkEnd) {
            // One branch, on the lead byte: where it is predicted, the next
            // character's place is known before this one's step is loaded.
            const unsigned b = s[p];
            const unsigned lead = t.lead[b];
            std::uint32_t step;
            if (lead == 0) {
                step = t.single[b];
                ++p;
            } else {
                const unsigned next = s[p + 1];
                step = pair[(lead & ~Cp932Tables::kLead) | next];
                p += 1 + t.trail[next];
            }
            if (kStrict && (step & Cp932Tables::kBad)) return false;
            StoreLittleEndian(o, step);
            o += Cp932Tables::Written(step);
        }
        out.resize(static_cast<size_t>(reinterpret_cast<char*>(o) - out.data()));
    }
    if (p < n) {
        const std::uint32_t step = t.single[s[p]];
        if (kStrict && (step & Cp932Tables::kBad)) return false;
        for (unsigned i = 0; i < Cp932Tables::Written(step); ++i) out += static_cast<char>(step >> (8 * i));
    }
    return true;
}

// A character above U+FFFF through iconv: its bytes (none for the characters
// glibc drops), or nullopt when CP932 has no such character.
std::optional<std::string> EncodeAboveBmp(std::string_view utf8) {
    Converter& converter = ToCp932();
    if (!converter.Valid()) return std::nullopt;
    Converted one = ConvertOnce(converter.Get(), utf8);
    if (one.error != 0 || one.out.size() > utf8.size()) return std::nullopt;
    return one.out;
}

// UTF-8 to CP932. A character CP932 cannot hold, and every byte that does not
// start a well-formed UTF-8 character, becomes '?', or ends a strict conversion.
template <bool kStrict>
bool Encode(std::string_view in, std::string& out) {
    const Cp932Tables& t = Tables();
    if (!t.ready) return false;
    const auto* s = reinterpret_cast<const unsigned char*>(in.data());
    const size_t n = in.size();
    size_t p = 0;
    while (p < n) {
        const size_t chunkEnd = std::min(n, p + kChunk);
        const size_t base = out.size();
        // Never more bytes out than in (a character may reach 3 bytes past the chunk).
        out.resize(base + (chunkEnd - p) + 3);
        auto* o = reinterpret_cast<unsigned char*>(out.data() + base);
        while (p < chunkEnd) {
            // ASCII and bytes that start no character (most of random bytes) by one look-up.
            const std::uint16_t one = t.oneByte[s[p]];
            if (one != Cp932Tables::kCharacter) {
                if (kStrict && (one & Cp932Tables::kBadByte)) return false;
                *o++ = static_cast<unsigned char>(one);
                ++p;
                continue;
            }
            char32_t c;
            size_t length = WellFormedUtf8(s + p, n - p, c);
            std::uint16_t code = Cp932Tables::kUnmapped;
            if (length != 0) {
                if (c < 0x10000) {
                    code = t.reverse[c];
                } else if (auto bytes = EncodeAboveBmp(in.substr(p, length))) {
                    std::memcpy(o, bytes->data(), bytes->size());
                    o += bytes->size();
                    p += length;
                    continue;
                }
            }
            if (code == Cp932Tables::kUnmapped) {
                if (kStrict) return false;
                code = '?';
                length = length ? length : 1;
            }
            if (code != Cp932Tables::kDropped) {
                if (code > 0xFF) *o++ = static_cast<unsigned char>(code >> 8);
                *o++ = static_cast<unsigned char>(code);
            }
            p += length;
        }
        out.resize(static_cast<size_t>(reinterpret_cast<char*>(o) - out.data()));
    }
    return true;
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
    if (!Decode<false>(cp932, out)) out.clear();
    return out;
}

std::string Utf8ToCp932(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    if (!Encode<false>(utf8, out)) out.clear();
    return out;
}

std::optional<std::string> Cp932ToUtf8Strict(std::string_view cp932) {
    std::string out;
    if (!Decode<true>(cp932, out)) return std::nullopt;
    return out;
}

std::optional<std::string> Utf8ToCp932Strict(std::string_view utf8) {
    std::string out;
    if (!Encode<true>(utf8, out)) return std::nullopt;
    return out;
}

size_t Utf8CharLength(std::string_view s, size_t pos) {
    if (pos >= s.size()) return 0;
    char32_t value;
    return WellFormedUtf8(reinterpret_cast<const unsigned char*>(s.data()) + pos, s.size() - pos, value);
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
