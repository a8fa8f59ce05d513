// Label texts and system information: the byte form, captions and keys,
// reading of empty and negative sizes, and "SystemInfo.INI".
#include "document/label_info.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "document/document_texts.h"
#include "document/testing/document_test_env.h"
#include "document/user_folders.h"
#include "platform/win_path.h"

namespace label_info_test {

using document_testing::Bytes;

// Writes the record into an in-memory archive and returns exactly the bytes written.
template <class Record>
Bytes Written(Record& r) {
    VQ::BuffArc arc(256, 256);
    EXPECT_TRUE(r.Write(arc));
    return Bytes(arc.Data(), arc.Data() + arc.Size());
}

// Builds the same 32-byte head as WriteRecordHead, to compare byte for byte.
Bytes Head(const char* tag) {
    Bytes b(32, 0);
    std::memcpy(b.data(), "Velquor", 7);
    std::memcpy(b.data() + 8, tag, 3);
    b[16] = 1;
    return b;
}

// Appends little-endian: 65536 gives 00 00 01 00 and -1 gives FF FF FF FF.
void PutInt(Bytes& b, std::int32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(static_cast<std::uint32_t>(v) >> (8 * i)));
}

TEST(LabelInfo, EmptyRecordsByteForByte) {
    CLabelInfoData label;
    Bytes expected = Head("lid");
    // 65536 is kInfoRecordWord, the word a fresh record carries.
    PutInt(expected, 65536);
    for (int i = 0; i < 9; ++i) {
        PutInt(expected, 1);
        expected.push_back(0);
    }
    PutInt(expected, -1);
    EXPECT_EQ(Written(label), expected);
    // 85 = 32 head + 4 word + 9 × (4 size + 1 NUL) + 4 end mark.
    EXPECT_EQ(expected.size(), 85u);

    CSystemInfoData system;
    const Bytes s = Written(system);
    // 110 = 32 + 4 + 14 × 5 + 4.
    EXPECT_EQ(s.size(), 110u);
    EXPECT_EQ(Bytes(s.begin(), s.begin() + 32), Head("sid"));
    Bytes seed(1 + expected.size(), 0);  // the fuzz target's first byte picks the label record
    std::copy(expected.begin(), expected.end(), seed.begin() + 1);
    document_testing::WriteSeed("label_texts", "empty_label", seed);
    // The system seed starts with 1 where the label seed starts with 0.
    seed = {1};
    seed.insert(seed.end(), s.begin(), s.end());
    document_testing::WriteSeed("label_texts", "empty_system", seed);
}

TEST(LabelInfo, TextsRoundTripWithTheirSizes) {
    CLabelInfoData label;
    label.kind = 77;
    label.title1.Assign("Title");
    label.content2.Assign("\x93\xFA\x95\x74");  // two double-byte characters
    const Bytes b = Written(label);
    // Byte 36 is the low byte of title1's size, right after the 32-byte head and the 4-byte kind;
    // its text starts at byte 40.
    EXPECT_EQ(b[36], 6);  // "Title" + NUL
    EXPECT_EQ(std::memcmp(&b[40], "Title", 6), 0);
    CLabelInfoData back;
    // Captions are set first so that an empty artist1 afterwards proves the read overwrote it.
    back.SetCaptions(0);
    VQ::MemArc arc(b.data(), static_cast<std::int32_t>(b.size()));
    back.Read(arc);
    EXPECT_EQ(back.kind, 77);
    EXPECT_EQ(back.title1, "Title");
    EXPECT_EQ(back.content2, "\x93\xFA\x95\x74");
    EXPECT_TRUE(back.artist1.IsEmpty());
    Bytes seed(1 + b.size(), 0);
    std::copy(b.begin(), b.end(), seed.begin() + 1);
    document_testing::WriteSeed("label_texts", "texts", seed);
}

TEST(LabelInfo, ZeroAndNegativeSizesReadAsEmptyAndConsumeNothing) {
    // Any head and end mark are taken.
    Bytes b(32, 0xAB);
    // Kind 5, then title1 size 0, title2 size -7, and artist1 size 3 with "ab" and its NUL.
    PutInt(b, 5);
    PutInt(b, 0);
    PutInt(b, -7);
    PutInt(b, 3);
    b.insert(b.end(), {'a', 'b', 0});
    // Sizes for the six texts from artist2 to content2, all zero.
    for (int i = 3; i < 9; ++i) PutInt(b, 0);
    PutInt(b, 12345);
    CLabelInfoData label;
    label.SetCaptions(0);
    VQ::MemArc arc(b.data(), static_cast<std::int32_t>(b.size()));
    label.Read(arc);
    // Nothing left over: the zero and negative sizes took no bytes past their size words.
    EXPECT_EQ(arc.Remaining(), 0);
    EXPECT_TRUE(label.title1.IsEmpty());
    EXPECT_TRUE(label.title2.IsEmpty());
    EXPECT_EQ(label.artist1, "ab");
    EXPECT_EQ(label.kind, 5);
}

TEST(LabelInfo, OversizedTextIsBadDataAndKeepsEarlierTexts) {
    Bytes b(32, 0);
    PutInt(b, 1);
    PutInt(b, 2);
    b.insert(b.end(), {'x', 0});
    // title2's size goes far past the bytes left, so the read throws there.
    PutInt(b, 0x7FFFFFFF);
    CLabelInfoData label;
    label.SetCaptions(0);
    VQ::MemArc arc(b.data(), static_cast<std::int32_t>(b.size()));
    EXPECT_THROW(label.Read(arc), VQ::Err);
    EXPECT_EQ(label.title1, "x");
    // artist1 comes after the bad size and keeps the caption set before the read.
    EXPECT_STREQ(label.artist1.Text(), VQ::Texts::CaptionArtist1);
}

TEST(LabelInfo, CaptionsAndKeys) {
    using namespace VQ::Texts;
    CLabelInfoData zero, one, card;
    zero.SetCaptions(0);
    one.SetCaptions(1);
    card.SetCaptions(2);
    // Sets 0 and 1 both pick the disc captions.
    for (int i = 0; i < 9; ++i) EXPECT_EQ(zero.Text(i), one.Text(i));
    EXPECT_STREQ(zero.version.Text(), CaptionVersion);
    EXPECT_STREQ(card.title1.Text(), CardCaptionTitle1);
    EXPECT_EQ(card.version, "E-MAIL");
    EXPECT_EQ(card.content2, zero.content2);
    CLabelInfoData keys;
    // A non-default kind shows SetFieldKeys resets it to 65536.
    keys.kind = 3;
    keys.SetFieldKeys();
    EXPECT_EQ(keys.kind, 65536);
    EXPECT_EQ(keys.copyright, "-copyright");
    CSystemInfoData system;
    system.SetFieldKeys();
    EXPECT_EQ(system.zipCode, "-zipCode");
    EXPECT_EQ(system.freeItem4, "-freeItem4");
    system.SetCaptions();
    EXPECT_STREQ(system.company.Text(), SysCaptionCompany);
    EXPECT_EQ(system.mail, "Mail");
}

class SystemInfoFile : public document_testing::DocumentTest {};

TEST_F(SystemInfoFile, MissingFileGivesCaptionsAndSavedFileComesBack) {
    CSystemInfoData info;
    LoadSystemInfoFile(info);
    EXPECT_STREQ(info.company.Text(), VQ::Texts::SysCaptionCompany);
    info.company.Assign("Firm");
    info.tel.Assign("012");
    ASSERT_TRUE(SaveSystemInfoFile(info));
    const auto path = platform::ToRealPath(UserEnvFile("SystemInfo.INI"));
    ASSERT_TRUE(path);
    EXPECT_FALSE(document_testing::ReadAll(*path).empty());
    // The folder carries an empty "Env" beside the file.
    EXPECT_TRUE(platform::IsFolder(UserEnvFolder() + "Env"));
    CSystemInfoData back;
    LoadSystemInfoFile(back);
    EXPECT_EQ(back.company, "Firm");
    EXPECT_EQ(back.tel, "012");
    // The caption text "FAX" was saved as data and reads back as an ordinary value.
    EXPECT_EQ(back.fax, "FAX");
    EXPECT_TRUE(Boxes().empty());
}

TEST_F(SystemInfoFile, DamagedFileKeepsWhatWasReadBeforeTheDamage) {
    CSystemInfoData info;
    info.company.Assign("Firm");
    info.post.Assign("Dept");
    VQ::BuffArc arc(256, 256);
    info.Write(arc);
    const Bytes whole(arc.Data(), arc.Data() + arc.Size());
    const auto path = platform::ToRealPath(UserEnvFile("SystemInfo.INI"));
    // 32 head + 4 version + 4 company size + "Firm" with NUL (5) + 2 bytes of post's size: the
    // file ends inside post's size word.
    document_testing::WriteAll(*path, Bytes(whole.begin(), whole.begin() + 32 + 4 + 4 + 5 + 2));
    CSystemInfoData back;
    LoadSystemInfoFile(back);
    EXPECT_EQ(back.company, "Firm");
    // post is cut off, so it keeps the caption LoadSystemInfoFile set first.
    EXPECT_STREQ(back.post.Text(), VQ::Texts::SysCaptionPost);
}

}  // namespace label_info_test
