// The serial-number field's settings blob and the texts it gives: byte-exact
// blobs both ways, the printf form, and damaged blobs that must not read or
// ask for huge texts.
#include "document/number_field_format.h"

#include <gtest/gtest.h>

#include <vector>

namespace number_field_format_test {

using Bytes = std::vector<std::uint8_t>;

// Builds the blob through SaveBlob from raw bytes, so texts holding '%' or any other byte reach
// the saved form unchanged.
Bytes Blob(const Bytes& prefix, const Bytes& suffix, std::int32_t start, std::int32_t digits, std::int32_t padding) {
    NumberFieldSettings s;
    s.prefix.assign(prefix.begin(), prefix.end());
    s.suffix.assign(suffix.begin(), suffix.end());
    s.start = start;
    s.digits = digits;
    s.padding = padding;
    return s.SaveBlob();
}

TEST(NumberFieldFormat, BlobsAreExactBothWays) {
    const Bytes empty = NumberFieldSettings().SaveBlob();
    // The default settings: magic, 1, 0, prefix length 1 and its zero, suffix length 1 and its
    // zero, start 1, digits 4, padding 1 and two -1 values. That is 8 + 5 + 5 + 12 + 8 = 38 bytes.
    const Bytes expected = {'V', 'Q', 'N', 'F', '0', '1', 1, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0,
                            4, 0, 0, 0, 1, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    EXPECT_EQ(empty, expected);
    EXPECT_EQ(empty.size(), 38u);
    // Prefix "No" and suffix "%" with start 7, width 3 and space padding, read back field by
    // field.
    const Bytes blob = Blob({'N', 'o'}, {'%'}, 7, 3, 2);
    NumberFieldSettings read;
    ASSERT_TRUE(read.LoadBlob(blob.data(), blob.size()));
    EXPECT_EQ(read.prefix, "No");
    EXPECT_EQ(read.suffix, "%");
    EXPECT_EQ(read.start, 7);
    EXPECT_EQ(read.digits, 3);
    EXPECT_EQ(read.padding, 2);
}

TEST(NumberFieldFormat, FormatsAsItsPrintfFormWould) {
    const struct {
        const char* prefix;
        const char* suffix;
        int digits, padding;
        long number;
        const char* format;
        const char* text;
    } cases[] = {
        {"", "", 4, 1, 12, "%04d", "0012"},
        {"No.", "-", 3, 2, 5, "No.%3d-", "No.  5-"},
        {"", "", 4, 0, 5, "%d", "5"},
        {"", "", 2, 1, 12345, "%02d", "12345"},
        {"", "", 4, 1, -5, "%04d", "-005"},
        {"50%", "%", 1, 1, 9, "50%%%01d%%", "50%9%"},
    };
    // Each case holds both BuildFormat's printf form and Format's text, so the hand-built text is
    // checked against what that form would print. The case of 12345 at width 2 shows that a wider
    // number is never cut.
    for (const auto& c : cases) {
        NumberFieldSettings s;
        s.prefix = c.prefix;
        s.suffix = c.suffix;
        s.digits = c.digits;
        s.padding = c.padding;
        EXPECT_EQ(s.BuildFormat(), c.format);
        EXPECT_EQ(s.Format(c.number), c.text) << c.format;
    }
}

TEST(NumberFieldFormat, DamagedBlobsDoNotRead) {
    NumberFieldSettings s;
    s.prefix = "keep";
    // Prefix "A" and suffix "B" give 8 + 6 + 6 + 12 + 8 = 40 bytes; the last field that is read
    // ends at byte 32.
    const Bytes good = Blob({'A'}, {'B'}, 1, 4, 1);
    std::vector<Bytes> bad;
    // The two trailing -1 values are never read: only shorter cuts fail.
    for (std::size_t n = 0; n < good.size() - 8; ++n) bad.push_back(Bytes(good.begin(), good.begin() + n));
    Bytes magic = good;
    // Changes the magic's last byte, so the load fails before any field is read.
    magic[5] = '2';
    bad.push_back(magic);
    Bytes huge = good;
    // Sets the prefix length to 0x7FFFFFFF, far past the 40-byte blob.
    huge[8] = 0xFF;
    huge[9] = 0xFF;
    huge[10] = 0xFF;
    huge[11] = 0x7F;
    bad.push_back(huge);
    for (const Bytes& b : bad) {
        EXPECT_FALSE(s.LoadBlob(b.data(), b.size())) << b.size();
        // No failed load may touch the prefix set before it.
        EXPECT_EQ(s.prefix, "keep");
    }
    EXPECT_FALSE(s.LoadBlob(nullptr, 40));
    // A negative text length reads as an empty text; a width past eight
    // digits is held at eight.
    Bytes negative = good;
    // A prefix length of -1 reads as an empty text. Removing the two bytes of "A" and its zero
    // puts the suffix length right after it.
    negative[8] = 0xFF;
    negative[9] = 0xFF;
    negative[10] = 0xFF;
    negative[11] = 0xFF;
    negative.erase(negative.begin() + 12, negative.begin() + 14);
    ASSERT_TRUE(s.LoadBlob(negative.data(), negative.size()));
    EXPECT_EQ(s.prefix, "");
    // Format clamps this width to kNumberFieldMaxDigits: 1 with zeros becomes "00000001", then
    // comes the suffix "B".
    s.digits = 1 << 30;
    EXPECT_EQ(s.Format(1), "00000001B");
}

}  // namespace number_field_format_test
