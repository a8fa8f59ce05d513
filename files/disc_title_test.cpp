// The disc-title files read as the readers leave them, damaged and overlong
// ones included, and the rules of choosing the targets.
#include "files/disc_title.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace disc_title_test {

using namespace disc_title;

TEST(DiscTitle, SplitsTheDiscTitle) {
    const struct {
        const char* title;
        const char* artist;
        const char* album;
    } cases[] = {
        {"Alpha / Beta", "Alpha", "Beta"},
        {"AB/CD", "AB", "CD"},  // no blank: the artist keeps its last character
        {"/Only", "", "Only"},
        {"No slash ", "No slash ", ""},
        {"A \t/\t B/C", "A", "B/C"},
        {"\x83\x41/\x83\x42", "\x83\x41", "\x83\x42"},  // a double-byte character before the slash stays whole
    };
    for (const auto& c : cases) {
        std::string artist, album;
        SplitDiscTitle(c.title, artist, album);
        EXPECT_EQ(artist, c.artist) << c.title;
        EXPECT_EQ(album, c.album) << c.title;
    }
}

TEST(DiscTitle, ReadsTitleAndTrackLines) {
    const DiscInfo info = ParseDiscInfo(
        "# comment\r\nDISCID=1234\r\nDTITLE=Alpha / \r\nDTITLE=\r\nDTITLE=Beta\r\n"
        "TTITLE0=\r\nTTITLE1=x\nTTITLE\r\nTTITLE10=y=z\r\nttitle2=no\r\nDYEAR=1999\r\nTTITLE3=last");
    EXPECT_EQ(info.artist, "Alpha");
    EXPECT_EQ(info.album, "Beta");
    EXPECT_EQ(info.titles, "\r\nx\r\ny=z\r\nlast\r\n");
}

TEST(DiscTitle, LongLinesArriveInPiecesAndTextsAreBounded) {
    // A line longer than 1023 bytes: its rest is read as a line of its own.
    const DiscInfo piece = ParseDiscInfo("DTITLE=" + std::string(1016, 'a') + "TTITLE=q\n");
    EXPECT_EQ(piece.artist.size(), 1016u);
    EXPECT_EQ(piece.titles, "q\r\n");
    // A file of nothing but title lines stops growing at a label text's size.
    std::string many;
    const std::string line = "TTITLE1=" + std::string(1000, 'x') + "\n";
    while (many.size() < 300000) many += line;
    const DiscInfo bounded = ParseDiscInfo(many);
    EXPECT_EQ(static_cast<std::int32_t>(bounded.titles.size()), label_texts::MaxTextBytes());
}

TEST(DiscTitle, MissingFileEmptiesTheTexts) {
    DiscInfo info;
    info.artist = "stale";
    EXPECT_FALSE(ReadDiscInfoFile("/nonexistent/~CDDB.TMP", info));
    EXPECT_EQ(info.artist, "");
    const auto path = std::filesystem::temp_directory_path() / "files_disc_title_test.tmp";
    std::ofstream(path, std::ios::binary) << "DTITLE=A / B\r\nTTITLE0=one\r\n";
    ASSERT_TRUE(ReadDiscInfoFile(path.string(), info));
    EXPECT_EQ(info.album, "B");
    EXPECT_EQ(info.titles, "one\r\n");
    std::filesystem::remove(path);
}

TEST(DiscTitle, TransferRules) {
    Transfer dup;
    dup.albumTarget = 1;
    dup.artistTarget = 1;
    dup.artist = "x";  // the empty album would not be sent, still refused
    EXPECT_EQ(CheckTransfer(dup), TransferCheck::DuplicateTargets);
    Transfer empty;
    EXPECT_EQ(CheckTransfer(empty), TransferCheck::NothingToTransfer);
    Transfer some;
    some.album = "Album";
    some.titles = "t\r\n";
    ASSERT_EQ(CheckTransfer(some), TransferCheck::Ok);
    EXPECT_EQ(some.artistTarget, 0);
    const auto pairs = TransferPairs(some);
    ASSERT_EQ(pairs.size(), 3u);
    EXPECT_EQ(pairs[0].target, 1);
    EXPECT_EQ(pairs[2].target, 8);
}

}  // namespace disc_title_test
