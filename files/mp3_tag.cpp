/*
 * Reads one tag from a byte source: ID3TAG::Read(path) wraps the file in an Mp3FileSource, and
 * Read(source) tries a version 2 header at the start, then falls back to the last 128 bytes for a
 * version 1 tag. Mp3FileSource and Mp3MemorySource share one contract of a position clipped to the
 * size, so Left bounds every read. The mp3_tag helpers cut fields at a zero byte, trim white space
 * and read leading integers. A version 2 frame is read into memory only up to kMaxFrameBytes.
 */
#include "files/mp3_tag.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <limits>
#include <optional>
#include <vector>

#include "platform/win_path.h"

namespace mp3_tag {

// The most of one kept frame read into memory.
constexpr std::uint32_t kMaxFrameBytes = 64 * 1024;

namespace {

// The ID3 version 1 genre list with its common extension, 0 to 125.
constexpr const char* kGenres[] = {
    "Blues", "Classic Rock", "Country", "Dance", "Disco", "Funk", "Grunge", "Hip-Hop", "Jazz", "Metal",
    "New Age", "Oldies", "Other", "Pop", "R&B", "Rap", "Reggae", "Rock", "Techno", "Industrial",
    "Alternative", "Ska", "Death Metal", "Pranks", "Soundtrack", "Euro-Techno", "Ambient", "Trip-Hop", "Vocal",
    "Jazz+Funk", "Fusion", "Trance", "Classical", "Instrumental", "Acid", "House", "Game", "Sound Clip",
    "Gospel", "Noise", "AlternRock", "Bass", "Soul", "Punk", "Space", "Meditative", "Instrumental Pop",
    "Instrumental Rock", "Ethnic", "Gothic", "Darkwave", "Techno-Industrial", "Electronic", "Pop-Folk",
    "Eurodance", "Dream", "Southern Rock", "Comedy", "Cult", "Gangsta", "Top 40", "Christian Rap", "Pop/Funk",
    "Jungle", "Native American", "Cabaret", "New Wave", "Psychadelic", "Rave", "Showtunes", "Trailer", "Lo-Fi",
    "Tribal", "Acid Punk", "Acid Jazz", "Polka", "Retro", "Musical", "Rock & Roll", "Hard Rock", "Folk",
    "Folk-Rock", "National Folk", "Swing", "Fast Fusion", "Bebob", "Latin", "Revival", "Celtic", "Bluegrass",
    "Avantgarde", "Gothic Rock", "Progressive Rock", "Psychedelic Rock", "Symphonic Rock", "Slow Rock",
    "Big Band", "Chorus", "Easy Listening", "Acoustic", "Humour", "Speech", "Chanson", "Opera", "Chamber Music",
    "Sonata", "Symphony", "Booty Bass", "Primus", "Porn Groove", "Satire", "Slow Jam", "Club", "Tango", "Samba",
    "Folklore", "Ballad", "Power Ballad", "Rhythmic Soul", "Freestyle", "Duet", "Punk Rock", "Drum Solo",
    "Acapella", "Euro-House", "Dance Hall",
};
// The count comes from the table itself, and the static_assert stops the build if an entry is
// added or lost.
constexpr std::int32_t kGenreCount = static_cast<std::int32_t>(sizeof kGenres / sizeof kGenres[0]);
static_assert(kGenreCount == 126);

// Space, tab, newline, vertical tab, form feed and carriage return: the C library's white space in
// the "C" locale.
bool IsSpace(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Version 2.3 frame headers hold the id and size as plain big-endian 32-bit numbers.
std::uint32_t BigEndian32(const std::uint8_t* p) {
    return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

// Packing the id's four characters the way BigEndian32 packs the frame header lets ids be compared
// as integers.
constexpr std::uint32_t FrameId(const char (&id)[5]) {
    return std::uint32_t(std::uint8_t(id[0])) << 24 | std::uint32_t(std::uint8_t(id[1])) << 16 |
           std::uint32_t(std::uint8_t(id[2])) << 8 | std::uint8_t(id[3]);
}

// The bytes up to the first zero, at most max of them.
std::string UpToZero(const std::uint8_t* p, std::size_t size, std::size_t max) {
    // Size bounds the read and max cuts it shorter; with no zero inside the bound, all n bytes are
    // kept.
    const std::size_t n = std::min(size, max);
    if (n == 0) return std::string();
    const auto* end = static_cast<const std::uint8_t*>(std::memchr(p, 0, n));
    return std::string(reinterpret_cast<const char*>(p), end ? static_cast<std::size_t>(end - p) : n);
}

}  // namespace

const char* GenreListName(std::int32_t genre) {
    // Only 0 to 125 index the table; anything else gives an empty name.
    return genre >= 0 && genre < kGenreCount ? kGenres[genre] : "";
}

std::int32_t LeadingInteger(const std::string& text) {
    std::size_t i = 0;
    while (i < text.size() && IsSpace(static_cast<unsigned char>(text[i]))) ++i;
    bool negative = false;
    // A sign is consumed only right after the white space; "x1" stops at once and answers 0.
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    // Held to the int32 range: a long run of digits is no reason to overflow.
    std::int64_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        value = std::min<std::int64_t>(value * 10 + (text[i] - '0'), std::int64_t{1} << 31);
    if (negative) value = -value;
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(value, std::numeric_limits<std::int32_t>::min(),
                                                              std::numeric_limits<std::int32_t>::max()));
}

std::string TrimRight(std::string text) {
    while (!text.empty() && IsSpace(static_cast<unsigned char>(text.back()))) text.pop_back();
    return text;
}

}  // namespace mp3_tag

// ---- sources ----------------------------------------------------------------------

std::size_t Mp3MemorySource::Read(void* out, std::size_t count) {
    // Reads are cut to the bytes left, so a read past the end answers 0 and moves nothing.
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(count, Left()));
    if (n) std::memcpy(out, data_ + position_, n);
    position_ += n;
    return n;
}

// The position stops at the size, so a huge skip just reaches the end.
void Mp3MemorySource::Skip(std::uint64_t count) { position_ = std::min<std::uint64_t>(position_ + count, size_); }

bool Mp3MemorySource::SeekToLast128() {
    // Fewer than 128 bytes cannot hold a version 1 tag.
    if (size_ < 128) return false;
    position_ = size_ - 128;
    return true;
}

namespace {

class Mp3FileSource : public Mp3Source {
public:
    // The size is found by seeking to the end; a failed tellg gives -1 and so a size of 0, which
    // makes every read answer 0.
    explicit Mp3FileSource(const std::string& realPath) : file_(realPath, std::ios::binary) {
        if (!file_) return;
        file_.seekg(0, std::ios::end);
        const std::streamoff end = file_.tellg();
        file_.seekg(0, std::ios::beg);
        size_ = end > 0 ? static_cast<std::uint64_t>(end) : 0;
    }
    bool IsOpen() const { return static_cast<bool>(file_); }
    std::size_t Read(void* out, std::size_t count) override {
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(count, Left()));
        if (n == 0) return 0;
        file_.read(static_cast<char*>(out), static_cast<std::streamsize>(n));
        // gcount is what really arrived, and only that moves the position on.
        const auto got = static_cast<std::size_t>(std::max<std::streamsize>(file_.gcount(), 0));
        position_ += got;
        return got;
    }
    void Skip(std::uint64_t count) override {
        // Padding reads as frames of size 0, and a seek throws the stream's
        // buffer away: short skips are taken from the buffer.
        const std::uint64_t target = std::min<std::uint64_t>(position_ + count, size_);
        if (target == position_) return;
        // ignore stays inside the stream's buffer; if the file ends early, the stream is
        // repositioned by seeking.
        if (target - position_ <= kBufferedSkip) {
            file_.ignore(static_cast<std::streamsize>(target - position_));
            position_ += static_cast<std::uint64_t>(std::max<std::streamsize>(file_.gcount(), 0));
            if (position_ == target) return;
        }
        position_ = target;
        // clear resets the flags a short ignore or read may have set, so the seek can take effect.
        file_.clear();
        file_.seekg(static_cast<std::streamoff>(position_), std::ios::beg);
    }
    bool SeekToLast128() override {
        if (size_ < 128) return false;
        position_ = size_ - 128;
        file_.clear();
        file_.seekg(static_cast<std::streamoff>(position_), std::ios::beg);
        // A failed seek answers false, and the tag read then fails.
        return static_cast<bool>(file_);
    }
    std::uint64_t Left() const override { return position_ < size_ ? size_ - position_ : 0; }

private:
    static constexpr std::uint64_t kBufferedSkip = 4096;
    std::ifstream file_;
    std::uint64_t size_ = 0;
    std::uint64_t position_ = 0;
};

}  // namespace

// ---- reading ----------------------------------------------------------------------

bool ID3TAG::Read(const std::string& systemPath) {
    // Reset first, so every failure leaves the version at kNoTag.
    version_ = kNoTag;
    const std::optional<std::string> real = platform::ToRealPath(systemPath);
    if (!real) return false;
    Mp3FileSource source(*real);
    if (!source.IsOpen()) return false;
    return Read(source);
}

bool ID3TAG::Read(Mp3Source& source) {
    version_ = kNoTag;
    std::uint8_t header[10];
    // A header counts only with "ID3", version bytes other than 0xFF and four size bytes below
    // 0x80; otherwise the version 1 tag at the end is tried, and SeekToLast128 moves past the ten
    // bytes already read.
    if (source.Read(header, sizeof header) == sizeof header && std::memcmp(header, "ID3", 3) == 0 &&
        header[3] != 0xFF && header[4] != 0xFF && header[6] < 0x80 && header[7] < 0x80 && header[8] < 0x80 &&
        header[9] < 0x80) {
        const std::uint32_t size =
            ((std::uint32_t{header[6]} * 128 + header[7]) * 128 + header[8]) * 128 + header[9];
        // The version 2 answer is final: a damaged version 2 tag does not fall back to a version 1
        // tag in the same file.
        return ReadVersion2(source, size);
    }
    std::uint8_t tag[128];
    // The tag must start with "TAG" in the last 128 bytes.
    if (!source.SeekToLast128() || source.Read(tag, sizeof tag) != sizeof tag || std::memcmp(tag, "TAG", 3) != 0)
        return false;
    ReadVersion1(tag);
    return true;
}

bool ID3TAG::ReadVersion2(Mp3Source& source, std::uint32_t tagSize) {
    using namespace mp3_tag;
    // Frame sizes are plain 32-bit numbers: counted in 64 bits, each frame
    // takes at least its header off, so the loop always ends.
    std::int64_t remaining = tagSize;
    // One buffer is reused for every kept frame, growing only to the largest one taken.
    std::vector<std::uint8_t> body;
    while (remaining > 0) {
        std::uint8_t frame[10];
        // A cut-off frame header fails the whole tag.
        if (source.Read(frame, sizeof frame) != sizeof frame) return false;
        // Padding reads as frames with id 0 and size 0, which are skipped; each takes 10 bytes
        // off, so twenty zero bytes end the loop.
        remaining -= 10;
        const std::uint32_t id = BigEndian32(frame);
        const std::uint32_t size = BigEndian32(frame + 4);
        const bool kept = id == FrameId("TPE1") || id == FrameId("TALB") || id == FrameId("TYER") ||
                          id == FrameId("TRCK") || id == FrameId("COMM") || id == FrameId("TCON") ||
                          id == FrameId("TIT2");
        if (!kept) {
            // A skip is clamped at the end of the file, but the full size is counted, so an
            // oversized frame drives remaining below zero and ends the tag with success.
            source.Skip(size);
            remaining -= size;
            continue;
        }
        // A frame longer than what is left of the file is a short read:
        // checked before anything is allocated.
        if (size > source.Left()) return false;
        // Only a frame's beginning is ever shown: a huge frame costs no more
        // memory than a long one.
        const std::uint32_t taken = std::min<std::uint32_t>(size, kMaxFrameBytes);
        // At most 64 KiB is held for a frame, whatever its size.
        body.resize(taken);
        if (taken && source.Read(body.data(), taken) != taken) return false;
        // What was not taken is skipped, keeping the source aligned on the next frame header.
        source.Skip(size - taken);
        remaining -= size;
        // A text frame: one encoding byte, then the text.
        const std::uint8_t* text = taken > 0 ? body.data() + 1 : body.data();
        const std::size_t textSize = taken > 0 ? taken - 1 : 0;
        if (id == FrameId("TPE1")) {
            // Thirty bytes are kept, as in a version 1 field: a 39-byte artist becomes "An Artist
            // Name Of Forty Bytes " and then loses its trailing space.
            artist_ = TrimRight(UpToZero(text, textSize, 30));
        } else if (id == FrameId("TALB")) {
            album_ = TrimRight(UpToZero(text, textSize, 30));
        } else if (id == FrameId("TIT2")) {
            title_ = TrimRight(UpToZero(text, textSize, 30));
        } else if (id == FrameId("TYER")) {
            // Year and track are read from the whole text: " 1998x" gives 1998 and "3/12" gives 3.
            year_ = LeadingInteger(UpToZero(text, textSize, textSize));
        } else if (id == FrameId("TRCK")) {
            track_ = LeadingInteger(UpToZero(text, textSize, textSize));
        } else if (id == FrameId("COMM")) {
            // Encoding byte, three-byte language, a description ending in zero.
            comment_.clear();
            // The first four bytes are the encoding and the language, so a comment needs more than
            // four bytes to hold any description.
            if (taken > 4) {
                const std::uint8_t* description = body.data() + 4;
                const std::size_t rest = taken - 4;
                const auto* zero = static_cast<const std::uint8_t*>(std::memchr(description, 0, rest));
                if (zero) {
                    const std::size_t after = static_cast<std::size_t>(zero - description) + 1;
                    // "\0engdesc\0text": the description "desc" ends at index 4, the text starts
                    // at 5, and the comment is "text"; without that zero the comment stays empty.
                    comment_ = TrimRight(UpToZero(description + after, rest - after, rest - after));
                }
            }
        } else {  // TCON: "(" digits ")" and anything after
            const std::string genre = UpToZero(text, textSize, textSize);
            // Only the "(number)" form is taken; a bare name such as "Rock" fails the whole tag.
            if (genre.empty() || genre[0] != '(') return false;
            std::size_t i = 1;
            std::int32_t number = 0;
            for (; i < genre.size() && genre[i] >= '0' && genre[i] <= '9'; ++i)
                number = std::min(number * 10 + (genre[i] - '0'), 255);
            if (i >= genre.size() || genre[i] != ')') return false;
            genre_ = number;
        }
    }
    // Reached once remaining drops to zero or below.
    version_ = kVersion2;
    return true;
}

void ID3TAG::ReadVersion1(const std::uint8_t (&tag)[128]) {
    using namespace mp3_tag;
    // A nonzero byte 125 marks version 1.0, whose comment runs 30 bytes through bytes 125 and 126
    // with no track.
    if (tag[125] != 0) {
        version_ = kVersion10;
        comment_ = TrimRight(UpToZero(tag + 97, 30, 30));
        track_ = 0;
    } else {
        version_ = kVersion11;
        comment_ = TrimRight(UpToZero(tag + 97, 28, 28));
        // Read as a signed byte, a track byte of 128 or more comes out negative.
        track_ = static_cast<std::int8_t>(tag[126]);
    }
    title_ = TrimRight(UpToZero(tag + 3, 30, 30));
    artist_ = TrimRight(UpToZero(tag + 33, 30, 30));
    album_ = TrimRight(UpToZero(tag + 63, 30, 30));
    // The year is four bytes with no terminator; LeadingInteger stops at the first non-digit, and
    // "0000" gives 0.
    year_ = LeadingInteger(std::string(reinterpret_cast<const char*>(tag + 93), 4));
    // A signed byte: 0xFF reads as -1.
    genre_ = static_cast<std::int8_t>(tag[127]);
}

std::string ID3TAG::GetGenreName() const {
    // Only 1 to 125 are named here, so genre 0 gives an empty name although the list has an entry
    // for it.
    return genre_ >= 1 && genre_ <= 125 ? mp3_tag::GenreListName(genre_) : std::string();
}
