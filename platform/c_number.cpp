/*
 * Writes and reads numbers with std::to_chars and std::from_chars, which ignore the process
 * locale, so the decimal point is a dot whatever the locale. The exact parsers accept a value only
 * when from_chars consumes the whole text. The prefix parsers first drop blanks, then take
 * whatever leading number from_chars finds, turning failure into 0 and range errors into saturated
 * or limiting values. SkipPlus serves both kinds, since from_chars rejects a leading plus.
 */
#include "platform/c_number.h"

#include <charconv>
#include <limits>
#include <system_error>

namespace platform {

namespace {

std::string_view SkipPlus(std::string_view text) {
    // from_chars takes '-' but not '+'; "+-1" must stay invalid.
    if (text.size() > 1 && text[0] == '+' && text[1] != '-') text.remove_prefix(1);
    return text;
}

std::string_view SkipBlanks(std::string_view text) {
    while (!text.empty() && (text[0] == ' ' || text[0] == '\t')) text.remove_prefix(1);
    return text;
}

template <class... Args>
std::string ToChars(double value, Args... args) {
    char buffer[400];  // enough for %.*f of the largest double with our decimal cap
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, args...);
    if (ec != std::errc()) return {};
    return std::string(buffer, end);
}

}  // namespace

std::string FormatInt(int64_t value) {
    char buffer[24];
    // 24 bytes hold any int64_t, which needs at most 20 characters with the sign, so the error
    // code can be ignored.
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    (void)ec;
    return std::string(buffer, end);
}

std::string FormatDouble(double value) { return ToChars(value); }

std::string FormatFixed(double value, int decimals) {
    // Decimals are clamped to 0..40, which keeps the longest fixed output inside ToChars's
    // 400-byte buffer.
    if (decimals < 0) decimals = 0;
    if (decimals > 40) decimals = 40;
    return ToChars(value, std::chars_format::fixed, decimals);
}

std::string FormatGeneral(double value, int precision) {
    // A negative precision takes printf's default of 6.
    if (precision < 0) precision = 6;
    if (precision > 40) precision = 40;
    return ToChars(value, std::chars_format::general, precision);
}

std::optional<int64_t> ParseInt(std::string_view text) {
    text = SkipPlus(text);
    int64_t value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

std::optional<double> ParseDouble(std::string_view text) {
    text = SkipPlus(text);
    double value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

int64_t ParseIntPrefix(std::string_view text) {
    text = SkipPlus(SkipBlanks(text));
    int64_t value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec == std::errc::result_out_of_range) {
        // text cannot be empty here because a range error needs digits, so its first byte tells
        // the sign.
        return text[0] == '-' ? std::numeric_limits<int64_t>::min()
                              : std::numeric_limits<int64_t>::max();
    }
    // Text with no number at its start, such as "abc" or "+-1", gives 0.
    return ec == std::errc() ? value : 0;
}

double ParseDoublePrefix(std::string_view text) {
    text = SkipPlus(SkipBlanks(text));
    double value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec == std::errc::result_out_of_range) {
        // Overflow gives infinity, underflow zero, as strtod does.
        bool negative = text[0] == '-';
        size_t exponent = text.find_first_of("eE");
        // An exponent followed by '-' marks underflow. "1e-999" gives 0.0, while "-1e999" gives
        // minus infinity.
        bool tiny = exponent != std::string_view::npos && exponent + 1 < text.size() &&
                    text[exponent + 1] == '-';
        double big = std::numeric_limits<double>::infinity();
        return tiny ? (negative ? -0.0 : 0.0) : (negative ? -big : big);
    }
    return ec == std::errc() ? value : 0.0;
}

}  // namespace platform
