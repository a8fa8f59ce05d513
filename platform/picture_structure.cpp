#include "platform/picture_structure.h"

#include <QIODevice>

#include <algorithm>
#include <cstring>
#include <vector>

namespace platform {
namespace {

// Buffered reading of the device at absolute offsets; puts the device back
// where it was when done.
class ByteReader {
public:
    explicit ByteReader(QIODevice& device) : device_(device), start_(device.pos()), size_(device.size()) {}
    ~ByteReader() { device_.seek(start_); }
    ByteReader(const ByteReader&) = delete;
    ByteReader& operator=(const ByteReader&) = delete;

    std::int64_t Size() const { return size_; }
    std::int64_t Pos() const { return bufferStart_ + at_; }
    bool Seek(std::int64_t offset) {
        if (offset < 0 || offset > size_) return false;
        if (offset >= bufferStart_ && offset <= bufferStart_ + have_) {
            at_ = offset - bufferStart_;
            return true;
        }
        bufferStart_ = offset;
        at_ = have_ = 0;
        return device_.seek(offset);
    }
    bool Skip(std::int64_t count) { return count >= 0 && count <= size_ - Pos() && Seek(Pos() + count); }
    // The next byte, or -1 at the end.
    int Byte() {
        if (at_ == have_ && !Fill()) return -1;
        return buffer_[std::size_t(at_++)];
    }
    // Moves past the next byte of that value; false when none is left.
    bool SkipPast(std::uint8_t value) {
        for (;;) {
            if (at_ == have_ && !Fill()) return false;
            const void* found = std::memchr(buffer_.data() + at_, value, std::size_t(have_ - at_));
            if (found) {
                at_ = static_cast<const std::uint8_t*>(found) - buffer_.data() + 1;
                return true;
            }
            at_ = have_;
        }
    }
    bool Read(std::uint8_t* out, std::int64_t count) {
        while (count > 0) {
            if (at_ == have_ && !Fill()) return false;
            const std::int64_t n = std::min(count, have_ - at_);
            std::memcpy(out, buffer_.data() + at_, std::size_t(n));
            out += n;
            at_ += n;
            count -= n;
        }
        return true;
    }

private:
    bool Fill() {
        bufferStart_ += have_;
        at_ = have_ = 0;
        if (!device_.seek(bufferStart_)) return false;
        const qint64 got = device_.read(reinterpret_cast<char*>(buffer_.data()), qint64(buffer_.size()));
        have_ = got > 0 ? got : 0;
        return have_ > 0;
    }

    QIODevice& device_;
    const std::int64_t start_;
    const std::int64_t size_;
    std::vector<std::uint8_t> buffer_ = std::vector<std::uint8_t>(64 * 1024);
    std::int64_t bufferStart_ = 0;
    std::int64_t at_ = 0;
    std::int64_t have_ = 0;
};

std::uint64_t Unsigned(const std::uint8_t* p, int bytes, bool bigEndian) {
    std::uint64_t v = 0;
    for (int i = 0; i < bytes; ++i) v |= std::uint64_t(p[bigEndian ? bytes - 1 - i : i]) << (8 * i);
    return v;
}

// ---- BMP -------------------------------------------------------------------------

// The part of a run of count pixels from column x that lies inside a row.
std::int64_t InsideRow(std::int64_t x, std::int64_t count, std::int64_t width) {
    return std::max<std::int64_t>(0, std::min(x + count, width) - x);
}

// Walks the codes until the last row, the end code or the end of the bytes.
std::int64_t RunLengthWalk(ByteReader& in, std::int64_t width, std::int64_t rows, bool fourBits) {
    std::int64_t x = 0, y = 0, set = 0;
    while (y < rows) {
        const int count = in.Byte(), code = in.Byte();
        if (code < 0) break;
        if (count > 0) {  // a run of one value
            set += InsideRow(x, count, width);
            x += count;
        } else if (code == 0) {  // end of the row
            x = 0;
            ++y;
        } else if (code == 1) {  // end of the picture
            break;
        } else if (code == 2) {  // a skip right and down
            const int dx = in.Byte(), dy = in.Byte();
            if (dy < 0) break;
            x += dx;
            y += dy;
        } else {  // code pixels given one by one, padded to a 16-bit word
            set += InsideRow(x, code, width);
            x += code;
            const std::int64_t bytes = fourBits ? (code + 1) / 2 : code;
            if (!in.Skip(bytes + (bytes & 1))) break;
        }
    }
    return set;
}

// ---- GIF -------------------------------------------------------------------------

// Skips a chain of data sub-blocks; answers their data bytes.
std::int64_t SubBlocks(ByteReader& in) {
    std::int64_t total = 0;
    for (;;) {
        const int length = in.Byte();
        if (length <= 0) return total;
        if (!in.Skip(length)) return total + (in.Size() - in.Pos());
        total += length;
    }
}

// The length of [at, at + extent) inside [0, limit).
std::int64_t Overlap(std::int64_t at, std::int64_t extent, std::int64_t limit) {
    return std::max<std::int64_t>(0, std::min(at + extent, limit) - at);
}

// The first image descriptor and its data: the pixels it covers on a
// canvas of the screen's size, widened to take the frame in as the
// decoder's is.
std::int64_t GifFirstFrame(ByteReader& in, std::int64_t screenWidth, std::int64_t screenHeight) {
    std::uint8_t d[9];
    if (!in.Read(d, sizeof d)) return 0;
    const std::int64_t x = Unsigned(d, 2, false), y = Unsigned(d + 2, 2, false);
    const std::int64_t w = Unsigned(d + 4, 2, false), h = Unsigned(d + 6, 2, false);
    if ((d[8] & 0x80) && !in.Skip(3 << ((d[8] & 7) + 1))) return 0;
    const std::int64_t width = std::max(screenWidth, w), height = std::max(screenHeight, h);
    if (in.Byte() < 0) return 0;  // the code size
    const std::int64_t coded = SubBlocks(in);
    return std::min(Overlap(x, w, width) * Overlap(y, h, height), coded * kGifPixelsPerByte);
}

// ---- TIFF ------------------------------------------------------------------------

struct TiffLayout {
    bool bigEndian = false;
    bool big = false;  // BigTIFF: 8-byte counts and offsets
    int CountBytes() const { return big ? 8 : 4; }
    int EntryBytes() const { return big ? 20 : 12; }
};

// The header; the reader is left at the first directory.
std::optional<TiffLayout> TiffHeader(ByteReader& in) {
    std::uint8_t h[16];
    if (!in.Read(h, 8)) return std::nullopt;
    TiffLayout layout;
    if (std::memcmp(h, "II", 2) == 0) layout.bigEndian = false;
    else if (std::memcmp(h, "MM", 2) == 0) layout.bigEndian = true;
    else return std::nullopt;
    const std::uint64_t version = Unsigned(h + 2, 2, layout.bigEndian);
    std::uint64_t first = Unsigned(h + 4, 4, layout.bigEndian);
    if (version == 43) {
        if (Unsigned(h + 4, 2, layout.bigEndian) != 8 || Unsigned(h + 6, 2, layout.bigEndian) != 0 ||
            !in.Read(h + 8, 8))
            return std::nullopt;
        layout.big = true;
        first = Unsigned(h + 8, 8, layout.bigEndian);
    } else if (version != 42) {
        return std::nullopt;
    }
    if (first > std::uint64_t(in.Size()) || !in.Seek(std::int64_t(first))) return std::nullopt;
    return layout;
}

int TiffTypeBytes(std::uint64_t type) {
    switch (type) {
    case 3: return 2;             // SHORT
    case 4: case 13: return 4;    // LONG, IFD
    case 16: case 18: return 8;   // LONG8, IFD8
    default: return 0;
    }
}

// Where a directory entry's values lie.
struct TagValues {
    std::uint64_t count = 0;
    int valueBytes = 0;
    std::int64_t at = 0;  // file offset of the values
};

// The tags of the first directory the scan reads.
struct TiffDirectory {
    std::optional<TagValues> width, length, bitsPerSample, compression, samplesPerPixel, rowsPerStrip;
    std::optional<TagValues> stripOffsets, stripCounts, tileWidth, tileLength, tileOffsets, tileCounts;

    std::optional<TagValues>* Slot(std::uint64_t tag) {
        switch (tag) {
        case 256: return &width;
        case 257: return &length;
        case 258: return &bitsPerSample;
        case 259: return &compression;
        case 273: return &stripOffsets;
        case 277: return &samplesPerPixel;
        case 278: return &rowsPerStrip;
        case 279: return &stripCounts;
        case 322: return &tileWidth;
        case 323: return &tileLength;
        case 324: return &tileOffsets;
        case 325: return &tileCounts;
        default: return nullptr;
        }
    }
};

// The directory at the reader's position. A value list that does not fit
// the file leaves its tag out; the decoder, like this scan, keeps the first
// of a repeated tag.
std::optional<TiffDirectory> TiffReadDirectory(ByteReader& in, const TiffLayout& layout) {
    std::uint8_t n[8];
    if (!in.Read(n, layout.big ? 8 : 2)) return std::nullopt;
    const std::uint64_t entries = Unsigned(n, layout.big ? 8 : 2, layout.bigEndian);
    if (entries > std::uint64_t(in.Size() - in.Pos()) / std::uint64_t(layout.EntryBytes())) return std::nullopt;
    TiffDirectory directory;
    for (std::uint64_t i = 0; i < entries; ++i) {
        std::uint8_t e[20];
        const std::int64_t entryAt = in.Pos();
        if (!in.Read(e, layout.EntryBytes())) return std::nullopt;
        std::optional<TagValues>* slot = directory.Slot(Unsigned(e, 2, layout.bigEndian));
        if (!slot || *slot) continue;
        TagValues values;
        values.valueBytes = TiffTypeBytes(Unsigned(e + 2, 2, layout.bigEndian));
        values.count = Unsigned(e + 4, layout.CountBytes(), layout.bigEndian);
        const int field = layout.CountBytes();  // the value field's size
        if (values.valueBytes == 0 || values.count > std::uint64_t(in.Size()) / std::uint64_t(values.valueBytes))
            continue;
        const std::uint64_t bytes = values.count * std::uint64_t(values.valueBytes);
        const std::uint64_t pointer = Unsigned(e + 4 + field, field, layout.bigEndian);
        if (bytes <= std::uint64_t(field)) values.at = entryAt + 4 + field;
        else if (pointer <= std::uint64_t(in.Size()) - bytes) values.at = std::int64_t(pointer);
        else continue;
        *slot = values;
    }
    return directory;
}

// Up to max values of a tag, in order; fewer when the file ends.
std::vector<std::uint64_t> TagList(ByteReader& in, const TiffLayout& layout, const TagValues& values,
                                   std::uint64_t max) {
    std::vector<std::uint64_t> list;
    if (!in.Seek(values.at)) return list;
    const std::uint64_t count = std::min(values.count, max);
    list.reserve(std::size_t(count));
    std::uint8_t v[8];
    for (std::uint64_t i = 0; i < count && in.Read(v, values.valueBytes); ++i)
        list.push_back(Unsigned(v, values.valueBytes, layout.bigEndian));
    return list;
}

// A tag's first value, or the given default.
std::uint64_t TagValue(ByteReader& in, const TiffLayout& layout, const std::optional<TagValues>& values,
                       std::uint64_t otherwise) {
    if (!values || values->count == 0) return otherwise;
    const std::vector<std::uint64_t> first = TagList(in, layout, *values, 1);
    return first.empty() ? otherwise : first[0];
}

// More blocks than this in one picture are not counted: the list alone
// would take as much memory as a picture.
constexpr std::uint64_t kMaxCountedBlocks = std::uint64_t{1} << 24;

// The most pixels one coded byte of a block can stand for: bytes from a
// byte at the coding's best ratio (PackBits: 128 from 2; LZW: a code for
// up to 4096; deflate: 1032), a JPEG's 4096 pixels, a fax row in a bit; a
// coding not known here is given the most.
double PixelsPerByte(std::uint64_t compression, double bitsPerPixel, double rowPixels) {
    const auto fromBytes = [&](double bytesPerByte) { return bytesPerByte * 8 / bitsPerPixel; };
    switch (compression) {
    case 1: return fromBytes(1);
    case 32773: return fromBytes(64);
    case 5: return fromBytes(4096);
    case 8: case 32946: return fromBytes(1032);
    case 6: case 7: return 4096;
    case 2: case 3: case 4: return rowPixels * 8;
    default: return std::max(fromBytes(65536), rowPixels * 8);
    }
}

// Pixels the blocks' own bytes can set: ranges [start, end) in order of
// start, the bytes of ranges that overlap given to the first.
std::int64_t SetPixels(const std::vector<std::pair<std::uint64_t, std::uint64_t>>& ranges, double blockPixels,
                       double pixelsPerByte) {
    std::uint64_t reached = 0;
    double set = 0;
    for (const auto& [start, end] : ranges) {
        const std::uint64_t own = end > std::max(start, reached) ? end - std::max(start, reached) : 0;
        reached = std::max(reached, end);
        set += std::min(blockPixels, double(own) * pixelsPerByte);
    }
    return std::int64_t(std::min(set, 9e18));
}

TiffBlocks CountOwnData(ByteReader& in, const TiffLayout& layout, const TiffDirectory& d) {
    const bool tiled = d.tileOffsets.has_value();
    const TagValues& offsetTag = tiled ? *d.tileOffsets : *d.stripOffsets;
    const std::optional<TagValues>& countTag = tiled ? d.tileCounts : d.stripCounts;
    TiffBlocks blocks;
    blocks.listed = std::int64_t(offsetTag.count);
    if (offsetTag.count > kMaxCountedBlocks) {
        blocks.setPixels = blocks.readBytes = 0;
        return blocks;
    }
    const std::uint64_t size = std::uint64_t(in.Size());
    const std::vector<std::uint64_t> offsets = TagList(in, layout, offsetTag, offsetTag.count);
    std::vector<std::uint64_t> counts;
    if (countTag && countTag->count == offsetTag.count) counts = TagList(in, layout, *countTag, countTag->count);
    const bool counted = counts.size() == offsets.size();
    // Each block's range inside the file, empty when its count is not known.
    // Offset 0 is the header: a block written as missing.
    std::vector<std::pair<std::uint64_t, std::uint64_t>> ranges;
    ranges.reserve(offsets.size());
    blocks.readBytes = counted ? 0 : -1;
    for (std::size_t i = 0; i < offsets.size(); ++i) {
        if (offsets[i] == 0 || offsets[i] >= size) continue;
        const std::uint64_t inside = counted ? std::min(counts[i], size - offsets[i]) : 0;
        ranges.emplace_back(offsets[i], offsets[i] + inside);
        if (counted) blocks.readBytes += std::int64_t(inside);  // at most 2^24 blocks of at most the file each
    }
    // Writers lay blocks out in order: sorting is seldom needed.
    if (!std::is_sorted(ranges.begin(), ranges.end())) std::sort(ranges.begin(), ranges.end());
    for (std::size_t i = 0; i < ranges.size(); ++i)
        if (i == 0 || ranges[i].first != ranges[i - 1].first) ++blocks.ownData;
    if (!counted) return blocks;

    const double width = double(TagValue(in, layout, d.width, 0));
    const double length = double(TagValue(in, layout, d.length, 0));
    const double bits = double(std::clamp<std::uint64_t>(TagValue(in, layout, d.bitsPerSample, 1), 1, 64)) *
                        double(std::clamp<std::uint64_t>(TagValue(in, layout, d.samplesPerPixel, 1), 1, 64));
    const double rowPixels = tiled ? double(TagValue(in, layout, d.tileWidth, 0)) : width;
    const double rows = tiled ? double(TagValue(in, layout, d.tileLength, 0))
                              : std::min(length, double(TagValue(in, layout, d.rowsPerStrip, ~std::uint64_t{0})));
    blocks.setPixels = SetPixels(ranges, rowPixels * rows,
                                 PixelsPerByte(TagValue(in, layout, d.compression, 1), bits, rowPixels));
    return blocks;
}

}  // namespace

std::optional<std::int64_t> BmpRunLengthPixels(QIODevice& file) {
    ByteReader in(file);
    std::uint8_t h[34];
    if (!in.Seek(0) || !in.Read(h, sizeof h) || h[0] != 'B' || h[1] != 'M') return std::nullopt;
    if (Unsigned(h + 14, 4, false) < 40) return std::nullopt;  // the old core header codes no runs
    const std::uint64_t bits = Unsigned(h + 28, 2, false), compression = Unsigned(h + 30, 4, false);
    const bool eightBits = compression == 1 && bits == 8, fourBits = compression == 2 && bits == 4;
    if (!eightBits && !fourBits) return std::nullopt;
    const std::int64_t width = std::int32_t(Unsigned(h + 18, 4, false));
    const std::int64_t height = std::int32_t(Unsigned(h + 22, 4, false));
    if (width < 1 || height == 0) return std::nullopt;  // the decoder refuses these itself
    const std::int64_t offset = std::int64_t(Unsigned(h + 10, 4, false));
    if (!in.Seek(offset)) return 0;
    return RunLengthWalk(in, width, height < 0 ? -height : height, fourBits);
}

std::optional<std::int64_t> GifFramePixels(QIODevice& file) {
    ByteReader in(file);
    std::uint8_t h[13];
    if (!in.Seek(0) || !in.Read(h, sizeof h) || std::memcmp(h, "GIF8", 4) != 0) return std::nullopt;
    const std::int64_t width = std::int64_t(Unsigned(h + 6, 2, false));
    const std::int64_t height = std::int64_t(Unsigned(h + 8, 2, false));
    if ((h[10] & 0x80) && !in.Skip(3 << ((h[10] & 7) + 1))) return 0;
    // A read decodes the first frame only: what later frames hold is never
    // drawn, so it sets nothing.
    for (;;) {
        const int block = in.Byte();
        if (block == 0x2C) return GifFirstFrame(in, width, height);
        if (block != 0x21 || in.Byte() < 0) return 0;  // the trailer, or bytes that are not a block
        SubBlocks(in);  // an extension
    }
}

std::optional<TiffBlocks> TiffBlockData(QIODevice& file) {
    ByteReader in(file);
    if (!in.Seek(0)) return std::nullopt;
    const std::optional<TiffLayout> layout = TiffHeader(in);
    if (!layout) return std::nullopt;
    const std::optional<TiffDirectory> directory = TiffReadDirectory(in, *layout);
    if (!directory || (!directory->tileOffsets && !directory->stripOffsets)) return std::nullopt;
    return CountOwnData(in, *layout, *directory);
}

std::optional<int> JpegScanCount(QIODevice& file, int limit) {
    ByteReader in(file);
    std::uint8_t soi[3];
    if (!in.Seek(0) || !in.Read(soi, 3) || soi[0] != 0xFF || soi[1] != 0xD8 || soi[2] != 0xFF) return std::nullopt;
    in.Seek(2);
    int scans = 0;
    // The markers walked as libjpeg walks them: bytes up to a 0xFF are
    // passed over (stray bytes, or a scan's coded data), and so are fill
    // bytes of 0xFF before a marker, a stuffed 0xFF 0x00 and the markers
    // without a length (TEM, RSTn, a repeated SOI). Segments carry their
    // length. Only the end of the image or of the bytes ends the count.
    while (scans <= limit && in.SkipPast(0xFF)) {
        int marker = in.Byte();
        while (marker == 0xFF) marker = in.Byte();
        if (marker < 0 || marker == 0xD9) break;  // the end of the image
        if (marker == 0x00 || marker == 0x01 || marker == 0xD8 || (marker >= 0xD0 && marker <= 0xD7)) continue;
        const int high = in.Byte(), low = in.Byte();
        if (low < 0) break;
        const int length = high << 8 | low;
        // A segment that libjpeg skips unread (a line count, an application
        // segment, a comment) takes a length word under 2 as empty and reads
        // on; any other such segment stops the decoder.
        const bool skipped = marker == 0xDC || (marker >= 0xE0 && marker <= 0xEF) || marker == 0xFE;
        if (length < 2 && skipped) continue;
        if (length < 2) break;
        if (marker == 0xDA) ++scans;
        if (!in.Skip(length - 2)) break;
    }
    return scans;
}

}  // namespace platform
