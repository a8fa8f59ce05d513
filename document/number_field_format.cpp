/*
 * Reads and writes the serial-number field's settings blob and turns the settings into the field's
 * text. LoadBlob checks the magic, then a BlobReader walks the little-endian fields from byte 8
 * into a scratch copy. That copy replaces the members only when every field was read. SaveBlob
 * writes the same order through PutInt and PutText. BuildFormat gives the printf form with each
 * '%' of the texts doubled, and Format builds the same text by hand with its width clamped.
 */
#include "document/number_field_format.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr char kNumberFieldMagic[6] = {'V', 'Q', 'N', 'F', '0', '1'};

class BlobReader {
public:
    BlobReader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    // Reads four bytes low byte first into a signed value, so FF FF FF FF gives -1. It fails
    // without moving when fewer than four bytes remain; pos_ never passes size_, so the
    // subtraction cannot wrap.
    bool Int(std::int32_t& out) {
        if (size_ - pos_ < 4) return false;
        const std::uint32_t v = std::uint32_t{data_[pos_]} | std::uint32_t{data_[pos_ + 1]} << 8 |
                                std::uint32_t{data_[pos_ + 2]} << 16 | std::uint32_t{data_[pos_ + 3]} << 24;
        out = static_cast<std::int32_t>(v);
        pos_ += 4;
        return true;
    }
    bool Text(std::string& out) {
        std::int32_t length = 0;
        if (!Int(length)) return false;
        if (length <= 0) {
            out.clear();
            return true;
        }
        // A length running past the end fails. A length within the blob is skipped whole even when
        // the text stops earlier at a zero byte, so the bytes after that zero are dropped.
        if (static_cast<std::size_t>(length) > size_ - pos_) return false;
        const char* begin = reinterpret_cast<const char*>(data_ + pos_);
        out.assign(begin, strnlen(begin, static_cast<std::size_t>(length)));
        pos_ += static_cast<std::size_t>(length);
        return true;
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    // Starts after the six magic bytes and the two bytes that follow them, which are never read
    // back; LoadBlob has checked that size is at least 8.
    std::size_t pos_ = 8;
};

void PutInt(std::vector<std::uint8_t>& out, std::int32_t value) {
    const auto v = static_cast<std::uint32_t>(value);
    for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}

void PutText(std::vector<std::uint8_t>& out, const std::string& text) {
    // The length counts the trailing zero: "No" is stored as 3, 'N', 'o', 0, and an empty text as
    // 1, 0.
    PutInt(out, static_cast<std::int32_t>(text.size() + 1));
    out.insert(out.end(), text.begin(), text.end());
    out.push_back(0);
}

std::string DoublePercents(const std::string& text) {
    std::string out;
    for (char c : text) {
        out.push_back(c);
        if (c == '%') out.push_back('%');
    }
    return out;
}

}  // namespace

bool NumberFieldSettings::LoadBlob(const std::uint8_t* data, std::size_t size) {
    if (!data || size < 8 || std::memcmp(data, kNumberFieldMagic, sizeof kNumberFieldMagic) != 0) return false;
    BlobReader reader(data, size);
    NumberFieldSettings read;
    if (!reader.Text(read.prefix) || !reader.Text(read.suffix) || !reader.Int(read.start) ||
        !reader.Int(read.digits) || !reader.Int(read.padding))
        return false;
    *this = read;
    return true;
}

std::vector<std::uint8_t> NumberFieldSettings::SaveBlob() const {
    std::vector<std::uint8_t> out(kNumberFieldMagic, kNumberFieldMagic + 6);
    out.push_back(1);
    out.push_back(0);
    PutText(out, prefix);
    PutText(out, suffix);
    PutInt(out, start);
    PutInt(out, digits);
    PutInt(out, padding);
    // LoadBlob never reads these two values, so a blob cut anywhere within them still loads.
    PutInt(out, -1);
    PutInt(out, -1);
    return out;
}

std::string NumberFieldSettings::BuildFormat() const {
    std::string number = "%d";
    if (padding == 1) number = "%0" + std::to_string(digits) + "d";
    if (padding == 2) number = "%" + std::to_string(digits) + "d";
    return DoublePercents(prefix) + number + DoublePercents(suffix);
}

std::string NumberFieldSettings::Format(std::int64_t number) const {
    // Built by hand rather than through printf: the format holds texts from the file.
    const bool negative = number < 0;
    std::string digitsText = std::to_string(negative ? -number : number);
    // A digits of -3 gives width 0, and one of 1 << 30 gives 8.
    const std::size_t width = static_cast<std::size_t>(std::clamp(digits, 0, kNumberFieldMaxDigits));
    std::string body;
    if (padding == 1) {
        const std::size_t used = digitsText.size() + (negative ? 1 : 0);
        // The sign counts toward the width, as with %0Nd. For -5 at width 4 it uses 2 characters,
        // so two zeros go between the sign and the digits, giving "-005".
        body = (negative ? "-" : "") + std::string(width > used ? width - used : 0, '0') + digitsText;
    } else {
        body = (negative ? "-" : "") + digitsText;
        // Spaces go before the sign, so -5 at width 4 gives "  -5". A number as wide or wider than
        // the width is never cut.
        if (padding == 2 && width > body.size()) body.insert(0, width - body.size(), ' ');
    }
    return prefix + body + suffix;
}
