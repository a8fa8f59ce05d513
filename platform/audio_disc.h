#pragma once
// An audio disc through libcdio: a drive or a disc image file (cue/bin,
// cdrdao toc, nrg), its table of contents, the disc-title database's disc ID
// and offsets worked out from it, and its CD-TEXT.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace platform {

// Tracks numbered firstTrack ... lastTrack; starts in frames (75 a second)
// from the start of the program area, as libcdio counts them (no lead-in).
struct DiscToc {
    int firstTrack = 1;
    int lastTrack = 0;
    std::vector<std::int32_t> starts;  // one a track
    std::vector<bool> audio;           // one a track
    std::int32_t leadOut = 0;
    int TrackCount() const { return static_cast<int>(starts.size()); }
    bool HasAudio() const;
};

// The database protocol's values: every address counts the 2-second lead-in
// (150 frames). The ID is (digit sums of the track starts in seconds mod 255)
// << 24 | (disc seconds from the first track) << 8 | track count.
std::uint32_t CddbDiscId(const DiscToc& toc);
std::vector<std::int32_t> CddbOffsets(const DiscToc& toc);
std::int32_t CddbDiscSeconds(const DiscToc& toc);

// The disc's texts in UTF-8: the disc's TITLE and PERFORMER, and one TITLE a
// track in track order (empty where the disc has none).
struct DiscTexts {
    std::string title;
    std::string performer;
    std::vector<std::string> trackTitles;
    bool found = false;  // the disc carries CD-TEXT
};

enum class DiscStatus { Ok, NoDrive, NoDisc, NoAudio };

// The drives libcdio finds (device paths), in its order.
std::vector<std::string> ListDiscDrives();

// Opens the source (a drive's device or an image file's real path; empty:
// the first drive found) and reads its table of contents.
class AudioDisc {
public:
    AudioDisc() = default;
    ~AudioDisc();
    AudioDisc(const AudioDisc&) = delete;
    AudioDisc& operator=(const AudioDisc&) = delete;

    // NoDrive: nothing opens (no drive found, or the image or device does not
    // open); NoDisc: it opens but holds no table of contents; NoAudio: no
    // audio track.
    DiscStatus Open(const std::string& source);
    const DiscToc& Toc() const { return toc_; }
    // The CD-TEXT: the Japanese block when there is one, else the first.
    DiscTexts Texts() const;

private:
    void* cdio_ = nullptr;
    DiscToc toc_;
};

// CD-TEXT from raw packs (18 bytes each, as a drive hands them out less its
// 4-byte header), through libcdio's parser; found is false for packs it refuses.
DiscTexts CdTextFromPacks(const std::uint8_t* packs, std::size_t size, int trackCount);

}  // namespace platform
