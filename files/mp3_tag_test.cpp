// The tag reader on version 1 and 2 tags made byte by byte here, and on
// damaged ones: each gives its answer without reading past the bytes there.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "files/mp3_tag.h"
#include "platform/win_path.h"

namespace mp3_tag_test {

using Bytes = std::vector<std::uint8_t>;

// Appends the characters without any terminator.
void Append(Bytes& b, const std::string& s) { b.insert(b.end(), s.begin(), s.end()); }
// Big-endian, as version 2.3 frame sizes are stored.
void Put32(Bytes& b, std::uint32_t v) {
    for (int shift : {24, 16, 8, 0}) b.push_back(static_cast<std::uint8_t>(v >> shift));
}

// A version 2 header with a sync-safe size; the size counts the frames.
Bytes Header2(std::uint32_t size) {
    Bytes b;
    Append(b, "ID3");
    b.insert(b.end(), {3, 0, 0});
    // Seven bits per byte, most significant first, so every byte stays below 0x80 as the reader
    // demands.
    for (int shift : {21, 14, 7, 0}) b.push_back(static_cast<std::uint8_t>((size >> shift) & 0x7F));
    return b;
}
// Four id bytes, a four-byte size of the body only, two flag bytes, then the body.
Bytes Frame(const char* id, const std::string& body) {
    Bytes b;
    Append(b, id);
    Put32(b, static_cast<std::uint32_t>(body.size()));
    b.insert(b.end(), {0, 0});
    Append(b, body);
    return b;
}
Bytes Tag2(const std::vector<Bytes>& frames) {
    Bytes all;
    for (const Bytes& f : frames) all.insert(all.end(), f.begin(), f.end());
    // The header's size counts the frames alone, not its own ten bytes.
    Bytes b = Header2(static_cast<std::uint32_t>(all.size()));
    b.insert(b.end(), all.begin(), all.end());
    return b;
}
// A leading zero stands where a text frame holds its encoding byte.
std::string Text(const std::string& s) { return std::string(1, '\0') + s; }

// A version 1 tag after some audio bytes.
Bytes Tag1(const std::string& title, const std::string& year, const std::string& comment, int byte125, int byte126,
           int genre) {
    // Filler of 0xAA does not start with "ID3", so the reader goes to the version 1 tag at the
    // end.
    Bytes b(300, 0xAA);
    Bytes tag(128, 0);
    std::copy_n("TAG", 3, tag.begin());
    std::copy(title.begin(), title.end(), tag.begin() + 3);
    std::copy_n("Artist One", 10, tag.begin() + 33);
    std::copy_n("Album", 5, tag.begin() + 63);
    std::copy(year.begin(), year.end(), tag.begin() + 93);
    // A 30-character comment runs into bytes 125 and 126, which the next two lines then overwrite.
    std::copy(comment.begin(), comment.end(), tag.begin() + 97);
    tag[125] = static_cast<std::uint8_t>(byte125);
    tag[126] = static_cast<std::uint8_t>(byte126);
    tag[127] = static_cast<std::uint8_t>(genre);
    b.insert(b.end(), tag.begin(), tag.end());
    return b;
}

bool ReadBytes(ID3TAG& tag, const Bytes& bytes) {
    Mp3MemorySource source(bytes.data(), bytes.size());
    return tag.Read(source);
}

TEST(Mp3Tag, Version2Frames) {
    // "(17)Rock" gives 17 because anything after the closing bracket is ignored.
    const Bytes file = Tag2({Frame("TIT2", Text("Song")),
                             Frame("TPE1", Text("An Artist Name Of Forty Bytes Exactly!!")),
                             Frame("TALB", Text("Album  \t")), Frame("TYER", Text(" 1998x")),
                             Frame("TRCK", Text("3/12")), Frame("COMM", std::string("\0eng\0Nice one \r\n", 16)),
                             Frame("TCON", Text("(17)Rock")), Frame("XXXX", "ignored")});
    ID3TAG tag;
    ASSERT_TRUE(ReadBytes(tag, file));
    EXPECT_EQ(tag.GetVersion(), ID3TAG::kVersion2);
    EXPECT_EQ(tag.GetTitle(), "Song");
    EXPECT_EQ(tag.GetArtist(), "An Artist Name Of Forty Bytes") << "30 bytes kept, then trimmed";
    EXPECT_EQ(tag.GetAlbum(), "Album");
    EXPECT_EQ(tag.GetYear(), 1998);
    // "3/12" gives 3: the reading stops at the slash.
    EXPECT_EQ(tag.GetTrack(), 3);
    EXPECT_EQ(tag.GetComment(), "Nice one");
    EXPECT_EQ(tag.GetGenre(), 17);
    EXPECT_EQ(tag.GetGenreName(), "Rock");
}

TEST(Mp3Tag, Version2EdgeCases) {
    struct Case {
        const char* name;
        Bytes file;
        bool read;
        int genre;
        const char* comment;
    };
    const Bytes v1 = Tag1("T", "2001", "", 1, 0, 17);
    Bytes bareNameWithV1 = Tag2({Frame("TCON", Text("Rock"))});
    // A version 1 tag follows the version 2 tag, yet the bare genre name fails the whole read.
    bareNameWithV1.insert(bareNameWithV1.end(), v1.begin(), v1.end());
    const Case cases[] = {
        {"empty brackets", Tag2({Frame("TCON", Text("()"))}), true, 0, ""},
        {"genre held to 255", Tag2({Frame("TCON", Text("(300)"))}), true, 255, ""},
        {"bare genre name fails although a version 1 tag follows", bareNameWithV1, false, 0, ""},
        {"no closing bracket", Tag2({Frame("TCON", Text("(17"))}), false, 0, ""},
        {"comment with a description", Tag2({Frame("COMM", std::string("\0engdesc\0text", 13))}), true, 0, "text"},
        {"comment without the description's zero", Tag2({Frame("COMM", std::string("\0engdesc", 8))}), true, 0, ""},
        {"frames of size 0", Tag2({Frame("TPE1", ""), Frame("COMM", ""), Frame("TYER", "")}), true, 0, ""},
        {"padding ends the tag", Tag2({Frame("TCON", Text("(5)")), Bytes(20, 0)}), true, 5, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ID3TAG tag;
        EXPECT_EQ(ReadBytes(tag, c.file), c.read);
        if (!c.read) {
            EXPECT_EQ(tag.GetVersion(), ID3TAG::kNoTag);
            continue;
        }
        EXPECT_EQ(tag.GetGenre(), c.genre);
        EXPECT_EQ(tag.GetComment(), c.comment);
    }
    // A title frame far longer than anything shown: its beginning is read,
    // the rest skipped, and the frame after it still found.
    ID3TAG tag;
    ASSERT_TRUE(ReadBytes(tag, Tag2({Frame("TIT2", Text(std::string(200000, 'x'))), Frame("TCON", Text("(9)"))})));
    // The frame is far over 64 KiB, yet only 30 characters are kept and the rest is skipped, so
    // the genre frame after it is still read.
    EXPECT_EQ(tag.GetTitle(), std::string(30, 'x'));
    EXPECT_EQ(tag.GetGenre(), 9);
    // "ID3" 03 00 00 00 00 02 01: 257 bytes of frames after the header.
    Bytes big = Header2(257);
    EXPECT_EQ(big[8], 2);
    // 257 is 2 * 128 + 1, so byte 8 holds 2 and byte 9 holds 1.
    EXPECT_EQ(big[9], 1);
}

TEST(Mp3Tag, Version1Tags) {
    ID3TAG tag;
    // Version 1.1: byte 125 zero, byte 126 the track, a 28-byte comment.
    ASSERT_TRUE(ReadBytes(tag, Tag1("Title  ", "2001", "1234567890123456789012345678XY", 0, 7, 17)));
    EXPECT_EQ(tag.GetVersion(), ID3TAG::kVersion11);
    EXPECT_EQ(tag.GetTitle(), "Title");
    EXPECT_EQ(tag.GetArtist(), "Artist One");
    EXPECT_EQ(tag.GetAlbum(), "Album");
    EXPECT_EQ(tag.GetYear(), 2001) << "the comment's digits are not part of the year";
    EXPECT_EQ(tag.GetTrack(), 7);
    EXPECT_EQ(tag.GetComment(), "1234567890123456789012345678");
    EXPECT_EQ(tag.GetGenreName(), "Rock");
    // Version 1.0: a 30-byte comment through bytes 125 and 126, no track;
    // genre 0xFF has no name.
    ID3TAG old;
    // Nonzero bytes 125 and 126 make this version 1.0, keeping "XY" as the comment's last two
    // bytes.
    ASSERT_TRUE(ReadBytes(old, Tag1("A", "1975", "1234567890123456789012345678", 'X', 'Y', 0xFF)));
    EXPECT_EQ(old.GetVersion(), ID3TAG::kVersion10);
    EXPECT_EQ(old.GetComment(), "1234567890123456789012345678XY");
    EXPECT_EQ(old.GetTrack(), 0);
    // Byte 0xFF is read as a signed byte, giving -1.
    EXPECT_EQ(old.GetGenre(), -1);
    EXPECT_EQ(old.GetGenreName(), "");
}

TEST(Mp3Tag, GenreNames) {
    const struct {
        int genre;
        const char* name;
    } cases[] = {{0, ""}, {1, "Classic Rock"}, {17, "Rock"}, {40, "AlternRock"}, {67, "Psychadelic"},
                 {123, "Acapella"}, {125, "Dance Hall"}, {126, ""}, {-1, ""}};
    for (const auto& c : cases) {
        // Genre -1 is written as byte 0xFF and comes back as -1; 0 and 126 are outside 1 to 125
        // and have no name.
        Bytes file = Tag1("", "", "", 0, 0, c.genre);
        ID3TAG tag;
        ASSERT_TRUE(ReadBytes(tag, file));
        EXPECT_EQ(tag.GetGenreName(), c.name) << c.genre;
    }
}

TEST(Mp3Tag, DamagedFilesAnswerFalse) {
    Bytes longFrame = Header2(100);
    Append(longFrame, "TPE1");
    // The size check against the bytes left fails before any buffer is made.
    Put32(longFrame, 0xFFFFFFF0u);  // far more than the file holds
    longFrame.insert(longFrame.end(), {0, 0, 0, 'a'});
    Bytes skipHuge = Header2(100);
    Append(skipHuge, "XXXX");
    // A skipped frame is clamped at the end and its size still counted, so the tag ends and reads
    // as true.
    Put32(skipHuge, 0xFFFFFFFFu);  // a skipped frame reaching past the end
    skipHuge.insert(skipHuge.end(), {0, 0});
    Bytes badSize = Tag1("Fallback", "1999", "", 0, 1, 3);
    Bytes v2bad = Header2(10);
    // The 0x80 byte rejects the version 2 header, so the version 1 tag at the end of this file is
    // read.
    v2bad[7] = 0x80;  // not sync-safe: no version 2 header, the version 1 tag counts
    badSize.insert(badSize.begin(), v2bad.begin(), v2bad.end());
    const struct {
        const char* name;
        Bytes file;
        bool read;
    } cases[] = {
        {"empty", {}, false},
        {"shorter than 128 bytes", Bytes(100, 'x'), false},
        {"no tag", Bytes(500, 0), false},
        {"header cut short", Bytes{'I', 'D', '3', 3, 0}, false},
        {"frame header cut short", [] { Bytes b = Header2(30); Append(b, "TPE"); return b; }(), false},
        {"frame longer than the file", longFrame, false},
        {"skipped frame past the end", skipHuge, true},
        {"version FF", [] { Bytes b = Tag2({Frame("TCON", Text("(1)"))}); b[3] = 0xFF; return b; }(), false},
        {"size byte 0x80 falls back to version 1", badSize, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ID3TAG tag;
        EXPECT_EQ(ReadBytes(tag, c.file), c.read);
    }
    ID3TAG fallback;
    ASSERT_TRUE(ReadBytes(fallback, badSize));
    EXPECT_EQ(fallback.GetTitle(), "Fallback");
}

TEST(Mp3Tag, ReadsFilesByTheirSystemPath) {
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("mp3_tag_test_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const Bytes file = Tag1("From A File", "2004", "", 0, 2, 13);
    std::ofstream(folder / "song.mp3", std::ios::binary).write(reinterpret_cast<const char*>(file.data()),
                                                               static_cast<std::streamsize>(file.size()));
    ID3TAG tag;
    EXPECT_TRUE(tag.Read(platform::ToSystemPath((folder / "song.mp3").string())));
    EXPECT_EQ(tag.GetTitle(), "From A File");
    EXPECT_EQ(tag.GetTrack(), 2);
    ID3TAG missing;
    // A file that is not there cannot be opened, so the read answers false.
    EXPECT_FALSE(missing.Read(platform::ToSystemPath((folder / "none.mp3").string())));
    std::filesystem::remove_all(folder);
}

TEST(Mp3Tag, LeadingIntegerAsTheCLibraryReadsIt) {
    EXPECT_EQ(mp3_tag::LeadingInteger("  -42abc"), -42);
    EXPECT_EQ(mp3_tag::LeadingInteger("+7"), 7);
    // Without a leading digit the answer is 0.
    EXPECT_EQ(mp3_tag::LeadingInteger("x1"), 0);
    // Twenty digits are held to the int32 maximum, 2147483647.
    EXPECT_EQ(mp3_tag::LeadingInteger("99999999999999999999"), 2147483647);
    // The negative side reaches the int32 minimum, -2147483648.
    EXPECT_EQ(mp3_tag::LeadingInteger("-99999999999999999999"), -2147483647 - 1);
}

}  // namespace mp3_tag_test
