// Audio discs: the database's disc ID and offsets of tables of contents
// worked out by hand, disc images made here (cue/bin, cdrdao toc) read
// through libcdio, and CD-TEXT packs with a Japanese block.
#include "platform/audio_disc.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "platform/cp932.h"
#include "platform/disc_title_fetch.h"
#include "platform/disc_title_file.h"
#include "platform/testing/disc_image.h"
#include "platform/testing/temp_folder.h"

namespace audio_disc_test {

using platform::DiscToc;

// Builds a table of contents where every track holds audio, numbered from the default firstTrack
// of 1 up to the number of starts. The count goes into lastTrack and audio before starts is moved
// from, because a moved-from vector's size cannot be relied on.
DiscToc Toc(std::vector<std::int32_t> starts, std::int32_t leadOut) {
    DiscToc toc;
    toc.lastTrack = static_cast<int>(starts.size());
    toc.audio.assign(starts.size(), true);
    toc.starts = std::move(starts);
    toc.leadOut = leadOut;
    return toc;
}

// Each case pairs a table of contents with its disc ID, offsets and disc seconds worked out by
// hand. The digit-sum case is instead checked by sums taken in the test itself.
TEST(CddbDiscIdTest, WorkedOutByHand) {
    struct Case {
        const char* name;
        DiscToc toc;
        std::uint32_t id;
        std::vector<std::int32_t> offsets;
        std::int32_t seconds;
    };
    // Offsets add the 150-frame lead-in; the ID sums the digits of each
    // offset's whole seconds, and counts the seconds from the first track.
    const Case cases[] = {
        // 150/75 = 2 -> 2; 15150/75 = 202 -> 4; (30150 - 150) / 75 = 400 = 0x190.
        {"two tracks", Toc({0, 15000}, 30000), 0x06019002u, {150, 15150}, 402},
        // 13650/75 = 182; 182 - 2 = 180 = 0xB4.
        {"one track of three minutes", Toc({0}, 13500), 0x0200B401u, {150}, 182},
        // 224/75 = 2 (frames below a second do not count); 3000/75 = 40 -> 4.
        {"seconds cut down", Toc({74, 2850}, 4350), 0x06003a02u, {224, 3000}, 60},
        // 99 tracks of 10 minutes from 2 s: digit sums reach 255 and wrap.
        {"digit sums mod 255", [] {
             std::vector<std::int32_t> starts;
             for (int i = 0; i < 99; ++i) starts.push_back(i * 45000);
             // The lead-out comes right after the last track's ten minutes, at 99 * 45000 frames.
             return Toc(starts, 99 * 45000);
         }(),
         0, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // An empty offsets list selects the long-way check. That case's id, offsets and seconds
        // are zero only to fill the struct and are never compared.
        if (c.offsets.empty()) {
            // 2 + 602 + 1202 + ... seconds: sum the digits the long way.
            int sum = 0;
            for (std::int32_t o : platform::CddbOffsets(c.toc))
                for (int s = o / 75; s > 0; s /= 10) sum += s % 10;
            ASSERT_GT(sum, 255);
            // Only the top byte (digit sum mod 255) and the low byte (track count, 99) are checked
            // here. The middle seconds byte is not.
            EXPECT_EQ(platform::CddbDiscId(c.toc) >> 24, static_cast<std::uint32_t>(sum % 255));
            EXPECT_EQ(platform::CddbDiscId(c.toc) & 0xFF, 99u);
            continue;
        }
        EXPECT_EQ(platform::CddbDiscId(c.toc), c.id);
        EXPECT_EQ(platform::CddbOffsets(c.toc), c.offsets);
        EXPECT_EQ(platform::CddbDiscSeconds(c.toc), c.seconds);
    }
}

// Title Beta, performer Alpha and two audio tracks of 10 seconds (750 frames) each, so the checks
// below expect starts 0 and 750 and a lead-out at 1500.
platform::testing::ImageDisc Disc() { return {"Beta", "Alpha", {{10, "One"}, {10, "Two"}}}; }

// Both image kinds are written from the same disc and must read back the same table of contents
// and CD-TEXT. FetchCdText must then write performer / title and 0-based TTITLE lines with CRLF
// endings.
TEST(AudioDiscTest, ImagesGiveTheirTableOfContentsAndCdText) {
    platform::testing::TempFolder folder;
    const std::string images[] = {platform::testing::WriteCueImage(folder.Real(), "cue", Disc()),
                                  platform::testing::WriteTocImage(folder.Real(), "toc", Disc())};
    for (const std::string& image : images) {
        SCOPED_TRACE(image);
        platform::AudioDisc disc;
        ASSERT_EQ(disc.Open(image), platform::DiscStatus::Ok);
        EXPECT_EQ(disc.Toc().firstTrack, 1);
        EXPECT_EQ(disc.Toc().lastTrack, 2);
        EXPECT_EQ(disc.Toc().starts, (std::vector<std::int32_t>{0, 750}));
        EXPECT_EQ(disc.Toc().leadOut, 1500);
        // 2 s -> 2, 12 s -> 3; 22 - 2 = 20 seconds.
        EXPECT_EQ(platform::CddbDiscId(disc.Toc()), 0x05001402u);
        const platform::DiscTexts texts = disc.Texts();
        EXPECT_TRUE(texts.found);
        EXPECT_EQ(texts.title, "Beta");
        EXPECT_EQ(texts.performer, "Alpha");
        EXPECT_EQ(texts.trackTitles, (std::vector<std::string>{"One", "Two"}));

        ASSERT_EQ(platform::FetchCdText(image, folder.Real()), platform::DiscTitleError::None);
        EXPECT_EQ(folder.ReadFile("~CDTEXT.TMP"), "DTITLE=Alpha / Beta\r\nTTITLE0=One\r\nTTITLE1=Two\r\n");
    }
}

TEST(AudioDiscTest, WhatDoesNotOpenOrHoldsNoAudioIsRefused) {
    platform::testing::TempFolder folder;
    // One 4-second track marked as not audio, so the image opens but holds no audio.
    platform::testing::ImageDisc data{"D", "P", {{4, "data", false}}};
    const std::string dataImage = platform::testing::WriteCueImage(folder.Real(), "data", data);
    folder.MakeFile("empty.cue", "");
    struct Case {
        std::string source;
        platform::DiscStatus status;
        platform::DiscTitleError error;
    } cases[] = {
        {dataImage, platform::DiscStatus::NoAudio, platform::DiscTitleError::NoAudio},
        {folder.Real() + "/missing.cue", platform::DiscStatus::NoDrive, platform::DiscTitleError::NoDrive},
        {folder.Real() + "/empty.cue", platform::DiscStatus::NoDrive, platform::DiscTitleError::NoDrive},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        platform::AudioDisc disc;
        EXPECT_EQ(disc.Open(c.source), c.status);
        // FetchCdText must report the same refusal as Open and leave ~CDTEXT.TMP reading back
        // empty.
        EXPECT_EQ(platform::FetchCdText(c.source, folder.Real()), c.error);
        EXPECT_EQ(folder.ReadFile("~CDTEXT.TMP"), "");
    }
}

// ---- CD-TEXT packs ----------------------------------------------------------

// CRC-16 (x^16 + x^12 + x^5 + 1) over the first 16 bytes, inverted.
void SetCrc(std::uint8_t* pack) {
    // Starts from 0, feeds each byte in at the top and shifts out the high bit first. Bytes 16 and
    // 17 take the result, high byte first.
    unsigned crc = 0;
    for (int i = 0; i < 16; ++i) {
        crc ^= static_cast<unsigned>(pack[i]) << 8;
        for (int b = 0; b < 8; ++b) crc = crc & 0x8000 ? (crc << 1) ^ 0x1021 : crc << 1;
    }
    crc = ~crc & 0xFFFF;
    pack[16] = static_cast<std::uint8_t>(crc >> 8);
    pack[17] = static_cast<std::uint8_t>(crc);
}

// Collects 18-byte packs in order. seq is the sequence number the next pack gets; every Pack call
// raises it, and a test may reset it to restart a block's numbering.
struct PackWriter {
    std::vector<std::uint8_t> bytes;
    int seq = 0;
    void Pack(std::uint8_t type, std::uint8_t track, int block, const std::uint8_t* text) {
        // Header bytes are the pack type, the track number, the sequence number, and the block
        // number shifted into the high nibble of byte 3 with the low bits zero.
        std::uint8_t pack[18] = {type, track, static_cast<std::uint8_t>(seq++), static_cast<std::uint8_t>(block << 4)};
        std::copy(text, text + 12, pack + 4);
        SetCrc(pack);
        bytes.insert(bytes.end(), pack, pack + 18);
    }
    // The texts of one kind (disc first, then each track), NUL-terminated, in 12-byte packs.
    int Texts(std::uint8_t type, int block, const std::vector<std::string>& texts) {
        std::string stream;
        for (const std::string& t : texts) stream += t + '\0';
        while (stream.size() % 12) stream += '\0';
        // Each pack names the track whose text is running at its first byte.
        for (std::size_t at = 0; at < stream.size(); at += 12) {
            // The NULs before this pack's first byte count the texts already finished, which is
            // the index of the running text (0 for the disc). Example: Dawn, First, Katakana make
            // 20 bytes, padded to 24. The pack at byte 12 comes after NULs at 4 and 10, so it
            // names track 2.
            const auto track = std::count(stream.begin(), stream.begin() + static_cast<std::ptrdiff_t>(at), '\0');
            Pack(type, static_cast<std::uint8_t>(track), block, reinterpret_cast<const std::uint8_t*>(stream.data() + at));
        }
        // The pack count returned is what the size information records for this pack type.
        return static_cast<int>(stream.size() / 12);
    }
    // The three size-information packs of a block.
    void Sizes(int block, std::uint8_t charset, int titles, int performers, int lastSeq0, int lastSeq1) {
        // Bytes 0 to 3 hold the character set, first track 1, last track 2 and a zero byte. Bytes
        // 4 to 19 count the packs of types 0x80 to 0x8F, bytes 20 to 27 give each block's last
        // sequence number, and bytes 28 to 35 give each block's language.
        std::uint8_t info[36] = {charset, 1, 2, 0};
        info[4] = static_cast<std::uint8_t>(titles);
        info[5] = static_cast<std::uint8_t>(performers);
        // Type 0x8F sits at 4 + 15, so this counts these three size-information packs themselves.
        info[4 + 15] = 3;
        info[20] = static_cast<std::uint8_t>(lastSeq0);
        info[21] = static_cast<std::uint8_t>(lastSeq1);
        info[28] = 0x09;  // English
        info[29] = 0x69;  // Japanese
        for (int i = 0; i < 3; ++i) Pack(0x8F, static_cast<std::uint8_t>(i), block, info + 12 * i);
    }
};

TEST(CdTextPacksTest, TheJapaneseBlockIsTakenAndGivenAsCp932) {
    // Block 0 in English, block 1 in Japanese (MS-JIS bytes), as a disc made in Japan carries them.
    const std::string album = platform::Utf8ToCp932("夜明けの歌");
    const std::string artist = platform::Utf8ToCp932("山田～楽団");
    const std::vector<std::string> tracks = {platform::Utf8ToCp932("第一楽章"), platform::Utf8ToCp932("ｶﾀｶﾅ")};
    PackWriter w;
    int t = w.Texts(0x80, 0, {"Dawn", "First", "Katakana"});
    int p = w.Texts(0x81, 0, {"Yamada", "", ""});
    // Block 0 holds 2 title packs and 1 performer pack, numbered 0 to 2. Its three size packs take
    // 3 to 5, so w.seq + 2 is 5.
    w.Sizes(0, 0x80, t, p, w.seq + 2, 0);
    const int block1Start = w.seq;
    // Block 1 numbers its packs from 0 again. Its size information repeats block 0's last number
    // (block1Start - 1, that is 5) next to its own.
    w.seq = 0;
    t = w.Texts(0x80, 1, {album, tracks[0], tracks[1]});
    p = w.Texts(0x81, 1, {artist, "", ""});
    w.Sizes(1, 0x80, t, p, block1Start - 1, w.seq + 2);
    // Two tracks are parsed, and the Japanese block must win over block 0. Its UTF-8 results are
    // turned back into CP932 so they can be compared byte for byte with what was written.
    const platform::DiscTexts texts = platform::CdTextFromPacks(w.bytes.data(), w.bytes.size(), 2);
    ASSERT_TRUE(texts.found);
    EXPECT_EQ(platform::DiscTextToCp932(texts.title), album);
    EXPECT_EQ(platform::DiscTextToCp932(texts.performer), artist);
    ASSERT_EQ(texts.trackTitles.size(), 2u);
    EXPECT_EQ(platform::DiscTextToCp932(texts.trackTitles[0]), tracks[0]);
    EXPECT_EQ(platform::DiscTextToCp932(texts.trackTitles[1]), tracks[1]);
}

TEST(CdTextPacksTest, BrokenPacksGiveNothing) {
    // 17 bytes do not make a whole 18-byte pack.
    const std::uint8_t odd[17] = {0x80};
    EXPECT_FALSE(platform::CdTextFromPacks(odd, sizeof odd, 1).found);
    EXPECT_FALSE(platform::CdTextFromPacks(nullptr, 0, 1).found);
    PackWriter w;
    // Text packs alone, with no size-information packs, must be refused.
    w.Texts(0x80, 0, {"No sizes"});
    EXPECT_FALSE(platform::CdTextFromPacks(w.bytes.data(), w.bytes.size(), 1).found);
}

}  // namespace audio_disc_test
