// The disc-title database client against a responder on 127.0.0.1: what
// it sends, the entry it writes, and every way a server can fail it.
#include "platform/cddb_client.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/atomic_file.h"
#include "platform/cp932.h"
#include "platform/disc_title_fetch.h"
#include "platform/disc_title_file.h"
#include "platform/testing/cddb_responder.h"
#include "platform/testing/disc_image.h"
#include "platform/testing/temp_folder.h"

namespace cddb_client_test {

using platform::DiscTitleError;
using platform::testing::CddbResponder;

// Each test gets a fresh temporary folder holding a cue image of a disc with two tracks; the query
// line checked below shows them as two 10-second tracks.
class CddbClientTest : public ::testing::Test {
protected:
    void SetUp() override {
        image = platform::testing::WriteCueImage(folder.Real(), "disc",
                                                 {"Beta", "Alpha", {{10, "One"}, {10, "Two"}}});
    }
    // Connect limit 2000 ms, read limit readMs, whole exchange 10000 ms. The failing cases pass
    // 300 ms, so a stalled server ends the fetch in well under a second.
    DiscTitleError Fetch(CddbResponder& responder, int readMs = 5000) {
        platform::CddbServerSetting server;
        server.host = "127.0.0.1";
        server.port = responder.Port();
        server.timeouts = {2000, readMs, 10000};
        return platform::FetchCddb(image, server, folder.Real(), &cancel);
    }
    // The entry file FetchCddb writes into the folder; every failing case expects this to read
    // back empty.
    std::string Written() { return folder.ReadFile("~CDDB.TMP"); }

    platform::testing::TempFolder folder;
    std::string image;
    // Handed to the fetch by pointer and looked at during every wait, so setting it before the
    // call is enough to stop one.
    std::atomic<bool> cancel{false};
};

// An entry with Japanese titles in UTF-8, a title over continuation lines
// (cut inside a character), and a line of 2000 bytes.
std::string JapaneseEntry() {
    // 666 characters of three UTF-8 bytes each make 1998 bytes. With "TTITLE1=" that is 2006
    // bytes, well under kCddbMaxLine (4096), so the line bound does not reject it.
    std::string longTitle;
    for (int i = 0; i < 666; ++i) longTitle += "曲";  // 1998 bytes of UTF-8
    // The two TTITLE0 lines must be joined before the text is converted, because a character is
    // split between them; the expected "第一楽章 (live)" shows this. The ".." line is a dot-stuffed
    // "." and does not end the entry; only the lone "." does. EXTD and PLAYORDER do not appear in
    // the written file.
    return CddbResponder::Lines({
        "210 rock 05001402 CD database entry follows (until terminating `.')",
        "# xmcd",
        "DISCID=05001402",
        "DTITLE=山田 / 夜明けの歌",
        "TTITLE0=第一\xE6\xA5",
        "TTITLE0=\xBD\xE7\xAB\xA0 (live)",
        "TTITLE1=" + longTitle,
        "EXTD=..stuffed",
        "..",
        "PLAYORDER=",
        ".",
    });
}

TEST_F(CddbClientTest, AnonymousHelloAndTheImagesQueryGiveTheEntryFile) {
    CddbResponder responder(CddbResponder::Script()
                                .On("cddb query", "200 rock 05001402 Yamada / Dawn\r\n")
                                .On("cddb read rock 05001402", JapaneseEntry()));
    // The fetch must send exactly five lines, in this order, with no extra command.
    ASSERT_EQ(Fetch(responder), DiscTitleError::None);
    const std::vector<std::string> sent = responder.Received();
    ASSERT_EQ(sent.size(), 5u);
    EXPECT_EQ(sent[0], "cddb hello anonymous localhost Marrowby3 3.0");
    EXPECT_EQ(sent[1], "proto 6");
    // The query sends the disc ID, the track count 2, the offsets 150 and 900 in frames, and the
    // length 22 in seconds. At 75 frames a second, 150 + 750 = 900 starts the second track after a
    // 10-second first one, and (900 + 750) / 75 = 22.
    EXPECT_EQ(sent[2], "cddb query 05001402 2 150 900 22");
    // The category and disc ID are taken from the 200 reply.
    EXPECT_EQ(sent[3], "cddb read rock 05001402");
    EXPECT_EQ(sent[4], "quit");
    // No name of this machine or its user leaves it.
    char host[256] = {};
    ::gethostname(host, sizeof host - 1);
    const char* user = std::getenv("USER");
    for (const std::string& line : sent) {
        // Skipped when the machine is called "localhost", because the hello line itself contains
        // that word.
        if (host[0] && std::string(host) != "localhost") {
            EXPECT_EQ(line.find(host), std::string::npos) << line;
        }
        if (user && *user) {
            // The user name is looked for between spaces, so a short name that is only part of a
            // word such as "rock" does not fail the test.
            EXPECT_EQ(line.find(std::string(" ") + user + " "), std::string::npos) << line;
        }
    }
    std::string cut;
    // 507 characters of two CP932 bytes are 1014 bytes. This is the most that fits after
    // "TTITLE1=" within the entry file's line bound. The other 159 characters of the track title
    // are dropped, not carried onto a continuation line.
    for (int i = 0; i < 507; ++i) cut += "曲";  // 1014 bytes of CP932 after "TTITLE1="
    const std::string expected = "DTITLE=山田 / 夜明けの歌\r\nTTITLE0=第一楽章 (live)\r\nTTITLE1=" + cut + "\r\n";
    EXPECT_EQ(Written(), platform::Utf8ToCp932(expected));
}

// A 211 reply lists close matches up to "."; only the first entry's category and ID are read. The
// second entry is never asked for.
TEST_F(CddbClientTest, AnInexactListTakesItsFirstEntry) {
    CddbResponder responder(
        CddbResponder::Script()
            .On("cddb query", CddbResponder::Lines({"211 close matches found", "jazz 0a0b0c0d First / One",
                                                    "rock 05001402 Second / Two", "."}))
            .On("cddb read jazz 0a0b0c0d",
                CddbResponder::Lines({"210 jazz 0a0b0c0d", "DTITLE=First / One", "TTITLE0=a", "TTITLE1=b", "."})));
    ASSERT_EQ(Fetch(responder), DiscTitleError::None);
    EXPECT_EQ(Written(), "DTITLE=First / One\r\nTTITLE0=a\r\nTTITLE1=b\r\n");
}

// The server refuses level 6 with 501, and the fetch goes on at the level it has. Its entry bytes
// are taken as CP932, not UTF-8.
TEST_F(CddbClientTest, AServerBelowLevelSixIsReadAsCp932) {
    const std::string entry = platform::Utf8ToCp932("DTITLE=歌手 / アルバム");
    CddbResponder responder(CddbResponder::Script()
                                .On("proto 6", "501 Illegal protocol level.\r\n")
                                .On("cddb query", "200 misc 05001402 x\r\n")
                                .On("cddb read", "210 misc 05001402\r\n" + entry + "\r\nTTITLE0=\xFF\x41\r\n.\r\n"));
    ASSERT_EQ(Fetch(responder), DiscTitleError::None);
    // A byte that is neither UTF-8 nor CP932 is replaced.
    EXPECT_EQ(Written(), entry + "\r\nTTITLE0=?A\r\nTTITLE1=\r\n");
}

TEST_F(CddbClientTest, FailingServersGiveTheirErrorAndNoFile) {
    std::string oversize = "210 rock 05001402\r\n";
    while (oversize.size() <= platform::kCddbMaxReply) oversize.append("EXTD=").append(1000, 'x').append("\r\n");
    struct Case {
        const char* name;
        CddbResponder::Script script;
        DiscTitleError error;
    } cases[] = {
        {"stalls", CddbResponder::Script().On("cddb query", CddbResponder::kStall), DiscTitleError::TimedOut},
        {"stalls at the greeting", [] {
             CddbResponder::Script s;
             s.greeting = CddbResponder::kStall;
             return s;
         }(),
         DiscTitleError::TimedOut},
        {"closes early", CddbResponder::Script().On("cddb query", CddbResponder::kClose), DiscTitleError::BadAnswer},
        {"no match", CddbResponder::Script().On("cddb query", "202 No match found\r\n"), DiscTitleError::NoMatch},
        {"an empty list", CddbResponder::Script().On("cddb query", "211 matches\r\n.\r\n"), DiscTitleError::NoMatch},
        {"refuses the greeting", [] {
             CddbResponder::Script s;
             s.greeting = "432 No connections allowed\r\n";
             return s;
         }(),
         DiscTitleError::BadAnswer},
        {"overlong line",
         CddbResponder::Script()
             .On("cddb query", "200 rock 05001402 x\r\n")
             .On("cddb read", "210 rock 05001402\r\nDTITLE=" + std::string(5000, 'a') + "\r\n.\r\n"),
         DiscTitleError::BadAnswer},
        {"oversize",
         CddbResponder::Script().On("cddb query", "200 rock 05001402 x\r\n").On("cddb read", oversize),
         DiscTitleError::BadAnswer},
        {"garbled status", CddbResponder::Script().On("cddb query", "2x0 what\r\n"), DiscTitleError::BadAnswer},
        {"a match that is not a word",
         CddbResponder::Script().On("cddb query", "200 rock;rm 05001402 x\r\n"), DiscTitleError::BadAnswer},
        {"read refused", CddbResponder::Script().On("cddb query", "200 rock 05001402 x\r\n").On("cddb read", "401 not found\r\n"),
         DiscTitleError::NoMatch},
        {"entry without its end",
         CddbResponder::Script().On("cddb query", "200 rock 05001402 x\r\n").On("cddb read", "210 rock 05001402\r\nDTITLE=A / B\r\n"),
         DiscTitleError::TimedOut},
    };
    // All cases share one folder, so the empty file check also shows that no earlier case left a
    // file behind. A stall waits at most 300 ms.
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        CddbResponder responder(c.script);
        EXPECT_EQ(Fetch(responder, 300), c.error);
        EXPECT_EQ(Written(), "");
    }
}

// A default server setting gives NoServer.
TEST_F(CddbClientTest, NoServerNoConnectionAndCancelStopsTheWait) {
    platform::CddbServerSetting none;
    EXPECT_EQ(platform::FetchCddb(image, none, folder.Real(), &cancel), DiscTitleError::NoServer);
    CddbResponder responder(CddbResponder::Script().On("cddb query", CddbResponder::kStall));
    // The flag is set before the fetch starts, and the read limit is 60 s. Getting Cancelled back,
    // not TimedOut after the 10 s whole-exchange limit, shows the flag is checked while waiting.
    cancel = true;
    EXPECT_EQ(Fetch(responder, 60000), DiscTitleError::Cancelled);
    EXPECT_EQ(Written(), "");
}

TEST(DiscTitleFileTest, LinesStayWholeAndWithinTheReadersBound) {
    const std::string kanji = platform::Utf8ToCp932("字");  // two bytes
    // "DTITLE=" leaves 1016 bytes; one single byte first puts a character across the bound.
    const std::string discTitle = "a" + [&] {
        std::string s;
        for (int i = 0; i < 600; ++i) s += kanji;
        return s;
    }();
    const std::string bytes = platform::DiscTitleFileBytes(discTitle, {discTitle, ""});
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < bytes.size();) {
        const std::size_t end = bytes.find("\r\n", at);
        ASSERT_NE(end, std::string::npos);
        lines.push_back(bytes.substr(at, end - at));
        at = end + 2;
    }
    ASSERT_EQ(lines.size(), 4u);
    // After "DTITLE=", "a" plus 507 two-byte characters fill 1015 of the 1016 bytes. The 508th
    // character would need two bytes, so it starts the next line rather than being split.
    EXPECT_EQ(lines[0].size(), 7u + 1 + 1014);  // 507 characters after the "a"
    EXPECT_EQ(lines[0].substr(0, 8), "DTITLE=a");
    // The remaining 93 characters go onto a second DTITLE line.
    EXPECT_EQ(lines[1].size(), 7u + (600 - 507) * 2);
    // Removing the "DTITLE=a" prefix and the second line's key must give back the title exactly.
    EXPECT_EQ(lines[0].substr(8) + lines[1].substr(7), discTitle.substr(1));
    // The track title is cut at the same 1014 bytes after "TTITLE0=" and gets no continuation
    // line. An empty title still gets its key line.
    EXPECT_EQ(lines[2].size(), 8u + 1 + 1014);
    EXPECT_EQ(lines[3], "TTITLE1=");
    for (const std::string& line : lines) EXPECT_LE(line.size(), platform::kDiscTitleMaxLine);
}

TEST(DiscTitleFileTest, PlantedLinksAreReplacedNotWrittenThrough) {
    platform::testing::TempFolder folder;
    folder.MakeFile("victim", "keep");
    // ~CDDB.TMP is planted as a link to another file. Writing must replace the link itself and
    // leave its target untouched.
    ASSERT_EQ(::symlink((folder.Real() + "/victim").c_str(), (folder.Real() + "/~CDDB.TMP").c_str()), 0);
    ASSERT_TRUE(platform::ReplacePrivateFile(folder.Real(), "~CDDB.TMP", "DTITLE=x\r\n"));
    EXPECT_EQ(folder.ReadFile("victim"), "keep");
    EXPECT_EQ(folder.ReadFile("~CDDB.TMP"), "DTITLE=x\r\n");
    struct stat info;
    ASSERT_EQ(::lstat((folder.Real() + "/~CDDB.TMP").c_str(), &info), 0);
    EXPECT_TRUE(S_ISREG(info.st_mode));
    // The test expects the file at 0600 and the folder at 0700 afterwards.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(folder.Real().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    // A folder that is a link is refused.
    ASSERT_EQ(::symlink(folder.Real().c_str(), (folder.Real() + "/linked").c_str()), 0);
    EXPECT_FALSE(platform::ReplacePrivateFile(folder.Real() + "/linked", "~CDDB.TMP", "x"));
}

}  // namespace cddb_client_test
