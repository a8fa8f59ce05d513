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

struct GifCanvas {
    std::int64_t width = 0, height = 0;
    bool first = true;
};

// One image descriptor and its data: the pixels it covers.
std::int64_t GifFrame(ByteReader& in, GifCanvas& canvas) {
    std::uint8_t d[9];
    if (!in.Read(d, sizeof d)) return 0;
    const std::int64_t x = Unsigned(d, 2, false), y = Unsigned(d + 2, 2, false);
    const std::int64_t w = Unsigned(d + 4, 2, false), h = Unsigned(d + 6, 2, false);
    if ((d[8] & 0x80) && !in.Skip(3 << ((d[8] & 7) + 1))) return 0;
    if (canvas.first) {  // the decoder's canvas takes in the first frame
        canvas.width = std::max(canvas.width, w);
        canvas.height = std::max(canvas.height, h);
        canvas.first = false;
    }
    if (in.Byte() < 0) return 0;  // the code size
    const std::int64_t coded = SubBlocks(in);
    return std::min(Overlap(x, w, canvas.width) * Overlap(y, h, canvas.height), coded * kGifPixelsPerByte);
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

// Where a directory entry's offset list lies.
struct OffsetList {
    std::uint64_t count = 0;
    int valueBytes = 0;
    std::int64_t at = 0;  // file offset of the values
};

// The strip or tile offset list of the directory at the reader's position.
std::optional<OffsetList> TiffOffsetList(ByteReader& in, const TiffLayout& layout) {
    std::uint8_t n[8];
    if (!in.Read(n, layout.big ? 8 : 2)) return std::nullopt;
    const std::uint64_t entries = Unsigned(n, layout.big ? 8 : 2, layout.bigEndian);
    if (entries > std::uint64_t(in.Size() - in.Pos()) / std::uint64_t(layout.EntryBytes())) return std::nullopt;
    std::optional<OffsetList> strips, tiles;
    for (std::uint64_t i = 0; i < entries; ++i) {
        std::uint8_t e[20];
        const std::int64_t entryAt = in.Pos();
        if (!in.Read(e, layout.EntryBytes())) return std::nullopt;
        const std::uint64_t tag = Unsigned(e, 2, layout.bigEndian);
        if (tag != 273 && tag != 324) continue;
        OffsetList list;
        list.valueBytes = TiffTypeBytes(Unsigned(e + 2, 2, layout.bigEndian));
        list.count = Unsigned(e + 4, layout.CountBytes(), layout.bigEndian);
        const int field = layout.CountBytes();  // the value field's size
        if (list.valueBytes == 0 || list.count > std::uint64_t(in.Size()) / std::uint64_t(list.valueBytes))
            return std::nullopt;
        const std::uint64_t bytes = list.count * std::uint64_t(list.valueBytes);
        const std::uint64_t pointer = Unsigned(e + 4 + field, field, layout.bigEndian);
        if (bytes <= std::uint64_t(field)) list.at = entryAt + 4 + field;
        else if (pointer <= std::uint64_t(in.Size()) - bytes) list.at = std::int64_t(pointer);
        else return std::nullopt;
        (tag == 324 ? tiles : strips) = list;
    }
    return tiles ? tiles : strips;
}

// More blocks than this in one picture are not counted: the list alone
// would take as much memory as a picture.
constexpr std::uint64_t kMaxCountedBlocks = std::uint64_t{1} << 24;

TiffBlocks CountOwnData(ByteReader& in, const TiffLayout& layout, const OffsetList& list) {
    TiffBlocks blocks;
    blocks.listed = std::int64_t(list.count);
    if (list.count > kMaxCountedBlocks || !in.Seek(list.at)) return blocks;
    std::vector<std::uint64_t> offsets;
    offsets.reserve(std::size_t(list.count));
    std::uint8_t v[8];
    for (std::uint64_t i = 0; i < list.count && in.Read(v, list.valueBytes); ++i) {
        const std::uint64_t offset = Unsigned(v, list.valueBytes, layout.bigEndian);
        // Offset 0 is the header: a block written as missing.
        if (offset > 0 && offset < std::uint64_t(in.Size())) offsets.push_back(offset);
    }
    std::sort(offsets.begin(), offsets.end());
    blocks.ownData = std::unique(offsets.begin(), offsets.end()) - offsets.begin();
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
    GifCanvas canvas;
    canvas.width = std::int64_t(Unsigned(h + 6, 2, false));
    canvas.height = std::int64_t(Unsigned(h + 8, 2, false));
    if ((h[10] & 0x80) && !in.Skip(3 << ((h[10] & 7) + 1))) return 0;
    std::int64_t covered = 0;
    for (;;) {
        const int block = in.Byte();
        if (block == 0x2C) {
            covered += GifFrame(in, canvas);
        } else if (block == 0x21) {
            if (in.Byte() < 0) break;  // the extension's label
            SubBlocks(in);
        } else {
            break;  // the trailer, or bytes that are not a block
        }
    }
    return covered;
}

std::optional<TiffBlocks> TiffBlockData(QIODevice& file) {
    ByteReader in(file);
    if (!in.Seek(0)) return std::nullopt;
    const std::optional<TiffLayout> layout = TiffHeader(in);
    if (!layout) return std::nullopt;
    const std::optional<OffsetList> list = TiffOffsetList(in, *layout);
    if (!list) return std::nullopt;
    return CountOwnData(in, *layout, *list);
}

}  // namespace platform
