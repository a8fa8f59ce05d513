/*
 * Reads an audio disc's table of contents and CD-Text through libcdio, and derives CDDB
 * identifiers from that table. AudioDisc::Open takes the first listed drive when no source is
 * given. It fills toc_ with each track's start counted from the program area (the LBA minus the
 * 150-frame lead-in) and an audio flag per track. Texts and CdTextFromPacks both go through
 * TextsOf, which prefers a Japanese block and maps JIS-decoded characters back to CP932 ones. The
 * CDDB functions add the lead-in back. QuietCdio installs its log filter once per process and is
 * called before libcdio is first used.
 */
#include "platform/audio_disc.h"

#include <cdio/cdio.h>
#include <cdio/cdtext.h>
#include <cdio/logging.h>

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <string_view>
#include <utility>

namespace platform {

namespace {

constexpr std::int32_t kLeadIn = 150;  // frames before the program area
constexpr int kMaxTracks = 99;

CdIo_t* Cdio(void* handle) { return static_cast<CdIo_t*>(handle); }

// libcdio reports every drive it probes and every image it cannot open on
// stderr; the caller reports what failed, so only its errors are kept.
void QuietCdio() {
    static std::once_flag once;
    std::call_once(once, [] {
        cdio_log_set_handler([](cdio_log_level_t level, const char* message) {
            if (level >= CDIO_LOG_ERROR) std::fprintf(stderr, "libcdio: %s\n", message);
        });
    });
}

// Sum of decimal digits: 2301 gives 6; zero or a negative number gives 0.
int DigitSum(std::int32_t n) {
    int sum = 0;
    for (; n > 0; n /= 10) sum += n % 10;
    return sum;
}

// libcdio decodes MS-JIS blocks as JIS Shift_JIS; the few characters where
// that table differs from CP932 go back to the ones CP932 holds.
std::string AsCp932Characters(std::string text) {
    // Pairs of UTF-8: yen, overline, wave dash, double bar, minus, cent, pound, not.
    static const std::pair<std::string_view, std::string_view> kJisToCp932[] = {
        {"\xC2\xA5", "\\"},
        {"\xE2\x80\xBE", "~"},
        {"\xE3\x80\x9C", "\xEF\xBD\x9E"},
        {"\xE2\x80\x96", "\xE2\x88\xA5"},
        {"\xE2\x88\x92", "\xEF\xBC\x8D"},
        {"\xC2\xA2", "\xEF\xBF\xA0"},
        {"\xC2\xA3", "\xEF\xBF\xA1"},
        {"\xC2\xAC", "\xEF\xBF\xA2"},
    };
    // Every occurrence of each pair is replaced. The search resumes after the inserted text, so a
    // replacement is never scanned again; a yen sign (two bytes) becomes one backslash and the
    // search goes on one byte later.
    for (const auto& [jis, cp932] : kJisToCp932)
        for (std::size_t at = 0; (at = text.find(jis, at)) != std::string::npos; at += cp932.size())
            text.replace(at, jis.size(), cp932);
    return text;
}

std::string CdTextField(const cdtext_t* text, cdtext_field_t field, track_t track) {
    const char* value = cdtext_get_const(text, field, track);
    return value ? AsCp932Characters(value) : std::string();
}

// The Japanese block when the disc has one; libcdio starts on the first.
void SelectJapaneseBlock(cdtext_t* text) {
    const cdtext_lang_t* languages = cdtext_list_languages_v2(text);
    if (!languages) return;
    // Only eight entries are checked, one per possible CD-Text block. Without a Japanese block,
    // the block libcdio chose stays selected.
    for (int block = 0; block < 8; ++block)
        if (languages[block] == CDTEXT_LANGUAGE_JAPANESE) {
            cdtext_set_language_index(text, block);
            return;
        }
}

// Disc-wide fields use track 0, and track titles use firstTrack + i. A missing field gives an
// empty string. found is set whenever a CD-Text object exists, even if every field is empty.
DiscTexts TextsOf(cdtext_t* text, int firstTrack, int trackCount) {
    DiscTexts texts;
    if (!text) return texts;
    SelectJapaneseBlock(text);
    texts.title = CdTextField(text, CDTEXT_FIELD_TITLE, 0);
    texts.performer = CdTextField(text, CDTEXT_FIELD_PERFORMER, 0);
    for (int i = 0; i < trackCount; ++i)
        texts.trackTitles.push_back(CdTextField(text, CDTEXT_FIELD_TITLE, static_cast<track_t>(firstTrack + i)));
    texts.found = true;
    return texts;
}

}  // namespace

bool DiscToc::HasAudio() const { return std::find(audio.begin(), audio.end(), true) != audio.end(); }

// With starts {0, 15000}, a lead-out of 30000 and two tracks: 150/75 = 2 (digit sum 2) and
// 15150/75 = 202 (digit sum 4), so the sum is 6. The length is 30150/75 - 150/75 = 400 seconds, so
// the ID is (6 << 24) | (400 << 8) | 2. An empty table gives 0.
std::uint32_t CddbDiscId(const DiscToc& toc) {
    if (toc.starts.empty()) return 0;
    int sum = 0;
    for (std::int32_t start : toc.starts) sum += DigitSum((start + kLeadIn) / 75);
    const std::uint32_t seconds =
        static_cast<std::uint32_t>((toc.leadOut + kLeadIn) / 75 - (toc.starts.front() + kLeadIn) / 75);
    return (static_cast<std::uint32_t>(sum % 0xFF) << 24) | ((seconds & 0xFFFF) << 8) |
           static_cast<std::uint32_t>(toc.TrackCount() & 0xFF);
}

// Frame offsets from the start of the disc: a track at program frame 0 gives 150.
std::vector<std::int32_t> CddbOffsets(const DiscToc& toc) {
    std::vector<std::int32_t> offsets;
    for (std::int32_t start : toc.starts) offsets.push_back(start + kLeadIn);
    return offsets;
}

// Whole seconds, truncated.
std::int32_t CddbDiscSeconds(const DiscToc& toc) { return (toc.leadOut + kLeadIn) / 75; }

std::vector<std::string> ListDiscDrives() {
    QuietCdio();
    std::vector<std::string> drives;
    // The list ends with a null entry and is freed with cdio_free_device_list.
    char** list = cdio_get_devices(DRIVER_DEVICE);
    if (!list) return drives;
    for (char** d = list; *d; ++d) drives.emplace_back(*d);
    cdio_free_device_list(list);
    return drives;
}

AudioDisc::~AudioDisc() {
    if (cdio_) cdio_destroy(Cdio(cdio_));
}

// Each call closes any earlier handle and clears the table before opening the new source.
DiscStatus AudioDisc::Open(const std::string& source) {
    QuietCdio();
    if (cdio_) cdio_destroy(Cdio(cdio_));
    cdio_ = nullptr;
    toc_ = DiscToc();
    std::string path = source;
    if (path.empty()) {
        const std::vector<std::string> drives = ListDiscDrives();
        if (drives.empty()) return DiscStatus::NoDrive;
        path = drives.front();
    }
    cdio_ = cdio_open(path.c_str(), DRIVER_UNKNOWN);
    if (!cdio_) return DiscStatus::NoDrive;
    const track_t first = cdio_get_first_track_num(Cdio(cdio_));
    const track_t count = cdio_get_num_tracks(Cdio(cdio_));
    // Rejects tracks numbered past 99; a first track of 90 with a count of 12 would end at 101.
    if (first == CDIO_INVALID_TRACK || count == CDIO_INVALID_TRACK || count == 0 || count > kMaxTracks ||
        first + count - 1 > kMaxTracks)
        return DiscStatus::NoDisc;
    toc_.firstTrack = first;
    toc_.lastTrack = first + count - 1;
    for (int t = first; t <= toc_.lastTrack; ++t) {
        const lba_t lba = cdio_get_track_lba(Cdio(cdio_), static_cast<track_t>(t));
        if (lba == CDIO_INVALID_LBA) return DiscStatus::NoDisc;
        // A track at LBA 150 is stored as 0.
        toc_.starts.push_back(lba - kLeadIn);
        toc_.audio.push_back(cdio_get_track_format(Cdio(cdio_), static_cast<track_t>(t)) == TRACK_FORMAT_AUDIO);
    }
    const lba_t leadOut = cdio_get_track_lba(Cdio(cdio_), CDIO_CDROM_LEADOUT_TRACK);
    // The lead-out must not come before the last track's start.
    if (leadOut == CDIO_INVALID_LBA || leadOut - kLeadIn < toc_.starts.back()) return DiscStatus::NoDisc;
    toc_.leadOut = leadOut - kLeadIn;
    // A disc of only data tracks still fills toc_ but gives NoAudio.
    return toc_.HasAudio() ? DiscStatus::Ok : DiscStatus::NoAudio;
}

DiscTexts AudioDisc::Texts() const {
    if (!cdio_) return {};
    // The object belongs to the disc handle.
    return TextsOf(cdio_get_cdtext(Cdio(cdio_)), toc_.firstTrack, toc_.TrackCount());
}

// Empty input or a parse failure gives a default DiscTexts. Track numbers start at 1, and
// trackCount is clamped to 0..99, so a negative count reads no track titles.
DiscTexts CdTextFromPacks(const std::uint8_t* packs, std::size_t size, int trackCount) {
    QuietCdio();
    cdtext_t* text = cdtext_init();
    if (!text) return {};
    // The parser takes a writable buffer.
    std::vector<std::uint8_t> copy(packs, packs + size);
    DiscTexts texts;
    if (!copy.empty() && cdtext_data_init(text, copy.data(), copy.size()) == 0)
        texts = TextsOf(text, 1, std::clamp(trackCount, 0, kMaxTracks));
    cdtext_destroy(text);
    return texts;
}

}  // namespace platform
