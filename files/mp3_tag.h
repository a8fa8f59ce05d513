#pragma once
// The song information of one MP3 file: an ID3 version 2 tag at the start
// of the file or, without one, an ID3 version 1 tag in its last 128 bytes.
// Texts stay the bytes the file holds (CP932 on the systems that wrote
// them). The reader only reads; every size in the file is checked against
// the bytes that are there before anything is read or kept.
#include <cstddef>
#include <cstdint>
#include <string>

// Where the tag bytes come from: a file or a block of memory.
class Mp3Source {
public:
    virtual ~Mp3Source() = default;
    // Up to count bytes at the position, which moves on; answers how many.
    virtual std::size_t Read(void* out, std::size_t count) = 0;
    // Moves the position forward (beyond the end reads nothing more).
    virtual void Skip(std::uint64_t count) = 0;
    // Moves to 128 bytes before the end; false when the file is shorter.
    virtual bool SeekToLast128() = 0;
    // Bytes between the position and the end.
    virtual std::uint64_t Left() const = 0;
};

class ID3TAG {
public:
    enum : std::int32_t { kNoTag = -1, kVersion10 = 0, kVersion11 = 1, kVersion2 = 2 };

    ID3TAG() = default;
    virtual ~ID3TAG() = default;

    // True when a tag was read (the file is a system path).
    bool Read(const std::string& systemPath);
    // The same over any source (tests and fuzzing).
    bool Read(Mp3Source& source);

    std::int32_t GetVersion() const { return version_; }
    const std::string& GetTitle() const { return title_; }
    const std::string& GetArtist() const { return artist_; }
    const std::string& GetAlbum() const { return album_; }
    std::int32_t GetYear() const { return year_; }
    const std::string& GetComment() const { return comment_; }
    std::int32_t GetTrack() const { return track_; }
    std::int32_t GetGenre() const { return genre_; }
    // The genre's name for 1 to 125; empty for every other number.
    std::string GetGenreName() const;

private:
    bool ReadVersion2(Mp3Source& source, std::uint32_t tagSize);
    void ReadVersion1(const std::uint8_t (&tag)[128]);

    std::int32_t version_ = kNoTag;
    std::string title_;
    std::string artist_;
    std::string album_;
    std::int32_t year_ = 0;
    std::string comment_;
    std::int32_t track_ = 0;
    std::int32_t genre_ = 0;
};

// A source over memory the caller keeps.
class Mp3MemorySource : public Mp3Source {
public:
    Mp3MemorySource(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    std::size_t Read(void* out, std::size_t count) override;
    void Skip(std::uint64_t count) override;
    bool SeekToLast128() override;
    std::uint64_t Left() const override { return position_ < size_ ? size_ - position_ : 0; }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::uint64_t position_ = 0;
};

namespace mp3_tag {

// The name of an ID3 version 1 genre number (0 to 125), or empty.
const char* GenreListName(std::int32_t genre);
// The leading decimal integer of a text as the C library reads one (white
// space, a sign, digits), 0 without digits; held to the int32 range.
std::int32_t LeadingInteger(const std::string& text);
// The text without trailing single-byte white space.
std::string TrimRight(std::string text);

}  // namespace mp3_tag
