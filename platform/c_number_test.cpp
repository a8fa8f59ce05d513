/*
 * Checks the number helpers against printf-style output, exact and lenient parsing, and
 * independence from the process locale. The locale test switches the whole process to a locale
 * that writes decimal commas when one is installed, runs the helpers, and restores the earlier
 * locale at the end.
 */
#include "platform/c_number.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

namespace platform {
namespace {

TEST(CNumber, Formats) {
    EXPECT_EQ(FormatInt(0), "0");
    EXPECT_EQ(FormatInt(-2147483648LL), "-2147483648");
    EXPECT_EQ(FormatInt(std::numeric_limits<int64_t>::min()), "-9223372036854775808");
    EXPECT_EQ(FormatDouble(57.2), "57.2");
    EXPECT_EQ(FormatDouble(0.1 + 0.2), "0.30000000000000004");
    EXPECT_EQ(FormatDouble(1e30), "1e+30");
    EXPECT_EQ(FormatFixed(7.086614, 3), "7.087");
    EXPECT_EQ(FormatFixed(-0.5, 0), "-0");  // ties to even, as printf
    EXPECT_EQ(FormatFixed(2.5, 0), "2");
    // 1e300 prints as 301 digits, a point and 2 decimals, which is 304 characters.
    EXPECT_EQ(FormatFixed(1e300, 2).size(), 304u);
    EXPECT_EQ(FormatGeneral(0.1411111, 3), "0.141");
    EXPECT_EQ(FormatGeneral(1234567.0, 3), "1.23e+06");
}

TEST(CNumber, ExactParses) {
    EXPECT_EQ(ParseInt("42"), 42);
    EXPECT_EQ(ParseInt("+42"), 42);
    EXPECT_EQ(ParseInt("-7"), -7);
    // Exact parses reject blanks on either side, a plus before a minus, other notations and values
    // beyond int64_t.
    const char* badInts[] = {"", "+", "+-1", " 1", "1 ", "1.0", "0x10", "99999999999999999999"};
    for (const char* text : badInts) EXPECT_FALSE(ParseInt(text)) << text;
    EXPECT_EQ(ParseDouble("57.2"), 57.2);
    EXPECT_EQ(ParseDouble("+1e3"), 1000.0);
    EXPECT_EQ(ParseDouble("-.5"), -0.5);
    const char* badDoubles[] = {"", "57,2", "1.5x", " 1", "1e999"};
    for (const char* text : badDoubles) EXPECT_FALSE(ParseDouble(text)) << text;
}

TEST(CNumber, PrefixParsesActLikeAtoiAndAtof) {
    struct IntCase {
        const char* text;
        int64_t value;
    };
    const IntCase ints[] = {{" \t12abc", 12}, {"-3", -3}, {"+8", 8}, {"abc", 0}, {"", 0},
                            {"99999999999999999999", std::numeric_limits<int64_t>::max()},
                            {"-99999999999999999999", std::numeric_limits<int64_t>::min()}};
    for (const auto& c : ints) EXPECT_EQ(ParseIntPrefix(c.text), c.value) << c.text;
    struct DoubleCase {
        const char* text;
        double value;
    };
    // "57,2" stops at the comma and reads 57, whatever the locale.
    const DoubleCase doubles[] = {{"57.2mm", 57.2}, {"  -1.5e2,", -150.0}, {"57,2", 57.0},
                                  {"x", 0.0},       {"1e-999", 0.0}};
    for (const auto& c : doubles) EXPECT_EQ(ParseDoublePrefix(c.text), c.value) << c.text;
    EXPECT_TRUE(std::isinf(ParseDoublePrefix("-1e999")));
    EXPECT_LT(ParseDoublePrefix("-1e999"), 0);
}

TEST(CNumber, IgnoresTheProcessLocale) {
    const char* commaLocales[] = {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "ru_RU.UTF-8"};
    std::string before = std::setlocale(LC_ALL, nullptr);
    bool comma = false;
    for (const char* name : commaLocales) {
        // A locale only counts if snprintf then really writes 57,2. Installed names that do not do
        // so are passed over.
        if (std::setlocale(LC_ALL, name)) {
            char probe[16];
            std::snprintf(probe, sizeof probe, "%.1f", 57.2);
            comma = std::string(probe) == "57,2";
            if (comma) break;
        }
    }
    if (!comma) std::setlocale(LC_ALL, "");  // at least the environment's own locale
    EXPECT_EQ(FormatDouble(57.2), "57.2");
    // 57.25 is exact in binary, so one decimal is a true tie and rounds to even, giving 57.2.
    EXPECT_EQ(FormatFixed(57.25, 1), "57.2");
    EXPECT_EQ(ParseDouble("57.2"), 57.2);
    EXPECT_EQ(ParseDoublePrefix("57.2"), 57.2);
    // This restore runs even after a failed check, since EXPECT does not end the test.
    std::setlocale(LC_ALL, before.c_str());
}

}  // namespace
}  // namespace platform
