/*
 * Holds one bitmap, either as a plain top-down DIB pixel array (bits, header, stride) or, in
 * engine mode, as a layer tree. It can be created, written row by row, resampled by nearest
 * neighbour and drawn stretched, and drawing flips the header's row order only for the call.
 * Alongside sit CP932-aware helpers: a case-folding comparison, delimiter splitting and an
 * RGB-to-CMYK split. FFileFind takes a sorted snapshot of a directory's wildcard matches. FindFile
 * must come before FindNextFile, and FindNextFile before the current name or path is set.
 */
#include "document/image_buffer.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>

#include "engine/core/msvc_runtime.h"
#include "engine/layers/records/standard_layer_trees.h"
#include "engine/layers/tiles/bitmap_strip_buffer.h"
#include "engine/layers/tree/fbitmap_multi_plane.h"
#include "engine/layers/tree/fbitmap_root.h"
#include "platform/cp932.h"
#include "platform/dib_drawing.h"
#include "platform/win_path.h"

namespace {

constexpr std::size_t kMaxPatternBytes = 259;

// Only ASCII a to z fold; every other byte passes unchanged.
char FoldAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// Wildcard match of a CP932 name: '*' any run, '?' one character.
bool Matches(const char* pattern, const char* name) {
    while (*pattern) {
        // A run of stars counts as one, and a trailing star matches the rest; otherwise each
        // suffix of name is tried in turn, so "*.TXT" against "a.txt" fails at "a.txt" and then
        // succeeds at ".txt".
        if (*pattern == '*') {
            while (*pattern == '*') ++pattern;
            if (!*pattern) return true;
            for (const char* n = name; *n; ++n)
                if (Matches(pattern, n)) return true;
            return false;
        }
        if (!*name) return false;
        // A lead byte counts as two bytes only when another byte follows it, so a pair cut off at
        // the end is read as one byte.
        const int plen = platform::IsLeadByte(static_cast<unsigned char>(*pattern)) && pattern[1] ? 2 : 1;
        const int nlen = platform::IsLeadByte(static_cast<unsigned char>(*name)) && name[1] ? 2 : 1;
        // '?' consumes one whole character of name, which is two bytes for a double-byte one.
        if (*pattern == '?') {
            pattern += 1;
            name += nlen;
            continue;
        }
        // Double-byte characters must match exactly; only single bytes are case-folded.
        if (plen != nlen) return false;
        if (plen == 2 ? std::memcmp(pattern, name, 2) != 0 : FoldAscii(*pattern) != FoldAscii(*name)) return false;
        pattern += plen;
        name += nlen;
    }
    // The pattern is used up, so the match holds only if name is too; "A?" fails against "ABC".
    return !*name;
}

// Position of the last separator that is not a trail byte, or npos.
std::size_t LastSeparator(const std::string& path) {
    std::size_t found = std::string::npos;
    for (std::size_t i = 0; i < path.size();) {
        const std::size_t n = platform::Cp932CharLength(path, i);
        // Only single-byte characters count, so a double-byte character whose trail byte equals
        // '\\' is not taken as a separator.
        if (n == 1 && (path[i] == '\\' || path[i] == '/')) found = i;
        // A zero length is treated as one byte so the scan always advances.
        i += n ? n : 1;
    }
    return found;
}

}  // namespace

// ---- ImageBuffer --------------------------------------------------------------------

ImageBuffer::ImageBuffer() = default;

// FreePixels deletes band only in engine mode, so band is deleted here for the other mode; after
// FreePixels has nulled it, this second delete does nothing.
ImageBuffer::~ImageBuffer() {
    FreePixels();
    delete band;
}

std::int32_t ImageBuffer::RowBytes(std::int32_t width, int bitCount) {
    // Bits per row are rounded up to a 32-bit boundary; width 3 at 24 bits gives (72 + 31) / 32 *
    // 4 = 12 bytes for 9 bytes of pixels. The 64-bit product keeps the multiply from overflowing.
    return static_cast<std::int32_t>((std::int64_t{width} * bitCount + 31) / 32 * 4);
}

std::int64_t ImageBuffer::ImageBytes(std::int32_t width, std::int32_t height, int bitCount) {
    // Row size times the height's magnitude, so a negative (top-down) height gives the same size.
    return ((std::int64_t{width} * bitCount + 31) / 32 * 4) * std::int64_t{height < 0 ? -std::int64_t{height} : height};
}

void ImageBuffer::FreePixels() {
    if (engineMode) {
        delete band;
        band = nullptr;
        delete layer;
        layer = nullptr;
    }
    std::free(bits);
    bits = nullptr;
}

void ImageBuffer::Reset() {
    FreePixels();
    header = BitmapInfoHeader{};
    stride = 0;
}

bool ImageBuffer::Create(int width, int height, int bitCount) {
    if (width < 1 || height < 1) return false;
    if (engineMode) {
        // Engine mode ignores bitCount and builds a root layer with one RGB child; the old image
        // is freed only after both allocate, so a failure leaves it intact.
        std::unique_ptr<VQ::FBitmapRoot> root(VQ::NewRootLayer(width, height));
        VQ::FBitmapRGB* rgb = VQ::NewRGBLayer(width, height, true, false, 8);
        if (!root || !rgb) {
            delete rgb;
            return false;
        }
        root->AddChild(rgb, true);
        FreePixels();
        layer = root.release();
        header.width = width;
        header.height = -height;
        return true;
    }
    if (bitCount != 24 && bitCount != 32) return false;
    const std::int64_t bytes = ImageBytes(width, height, bitCount);
    // The size check comes before FreePixels, so an oversized request keeps the current image, but
    // a failed calloc below leaves the buffer empty.
    if (bytes > kMaxImageBufferBytes) return false;
    FreePixels();
    header = BitmapInfoHeader{};
    stride = 0;
    bits = static_cast<std::uint8_t*>(std::calloc(static_cast<std::size_t>(bytes), 1));
    if (!bits) return false;
    stride = RowBytes(width, bitCount);
    // 32-bit images use compression 3 (bit-field masks); 24-bit ones are uncompressed.
    header.compression = bitCount == 32 ? 3 : 0;
    header.bitCount = static_cast<std::uint16_t>(bitCount);
    header.width = width;
    // A negative height marks top-down rows, the order Row and PutRow rely on.
    header.height = -height;
    header.sizeImage = static_cast<std::uint32_t>(bytes);
    return true;
}

std::uint8_t* ImageBuffer::Row(int y) const {
    // Row 0 is the top row; a row out of range or a missing pixel buffer gives null.
    if (!bits || y < 0 || y >= Height()) return nullptr;
    return bits + std::size_t(y) * std::size_t(stride);
}

void ImageBuffer::PutRow(int x, int y, int count, const std::uint8_t* source) {
    if (engineMode || !bits || !source || y < 0 || y >= Height() || x < 0 || x >= header.width || count <= 0) return;
    // The run is clipped at the right edge, so x 8 on a width of 10 keeps 2 of 5 pixels.
    count = std::min(count, header.width - x);
    std::uint8_t* d = Row(y) + std::size_t(x) * (header.bitCount / 8);
    if (header.bitCount == 32) {
        std::memcpy(d, source, std::size_t(count) * 4);
        return;
    }
    // The source is 4 bytes per pixel; for 24-bit images the fourth byte of each pixel is dropped.
    for (int i = 0; i < count; ++i, d += 3, source += 4) std::memcpy(d, source, 3);
}

bool ImageBuffer::Resample(int width, int height) {
    // Always returns true; invalid sizes, too large a result or a failed first allocation leave
    // the image unchanged.
    if (engineMode || !bits || width < 1 || height < 1) return true;
    const int bpp = header.bitCount / 8;
    const std::int32_t oldWidth = header.width;
    const std::int32_t oldHeight = Height();
    const std::int64_t bytes = ImageBytes(width, height, header.bitCount);
    if (bytes > kMaxImageBufferBytes) return true;
    const std::int32_t newStride = RowBytes(width, header.bitCount);
    std::unique_ptr<std::uint8_t, decltype(&std::free)> fresh(
        static_cast<std::uint8_t*>(std::calloc(static_cast<std::size_t>(bytes), 1)), &std::free);
    if (!fresh) return true;
    for (int r = 0; r < height; ++r) {
        // Nearest-neighbour mapping that pins both ends: old height 5 to new height 3 reads rows
        // 0, 2 and 4, since 1 * 4 / 2 = 2.
        const int sr = height == 1 ? 0 : VQ::MulDiv(r, oldHeight - 1, height - 1);
        const std::uint8_t* src = bits + std::size_t(sr) * std::size_t(stride);
        std::uint8_t* dst = fresh.get() + std::size_t(r) * std::size_t(newStride);
        for (int c = 0; c < width; ++c) {
            const int sc = width == 1 ? 0 : VQ::MulDiv(c, oldWidth - 1, width - 1);
            std::memcpy(dst + std::size_t(c) * bpp, src + std::size_t(sc) * bpp, std::size_t(bpp));
        }
    }
    // The resampled pixels are built first because Create frees the old bits before allocating new
    // ones.
    const int bitCount = header.bitCount;
    if (!Create(width, height, bitCount)) return true;
    std::memcpy(bits, fresh.get(), static_cast<std::size_t>(bytes));
    return true;
}

DrawStretch ImageBuffer::DrawArguments(const DrawRect& d, bool mirrorX, bool mirrorY, bool viaDeviceBitmap) {
    DrawStretch s;
    // Mirroring starts at the far edge with a negative extent, so left 10 and right 20 give x 19
    // and width -10.
    s.x = mirrorX ? d.right - 1 : d.left;
    s.width = mirrorX ? -d.Width() : d.Width();
    if (viaDeviceBitmap) {
        s.y = mirrorY ? d.bottom - 1 : d.top;
        s.height = mirrorY ? -d.Height() : d.Height();
    } else {
        // Bottom-up rows: the destination turned over shows them upright.
        s.bottomUp = true;
        s.y = mirrorY ? d.top : d.bottom - 1;
        s.height = mirrorY ? d.Height() : -d.Height();
    }
    return s;
}

int ImageBuffer::Draw(QPainter* painter, const DrawRect& destination, const DrawRect& source, bool mirrorX,
                      bool mirrorY, bool viaDeviceBitmap) {
    if (engineMode || !bits || !painter) return 0;
    const DrawStretch s = DrawArguments(destination, mirrorX, mirrorY, viaDeviceBitmap);
    const platform::DibPixels pixels{bits, header.width, Height(), stride, header.bitCount};
    // The header says bottom-up only for the call.
    if (s.bottomUp) header.height = Height();
    const bool drawn = platform::StretchDibPixels(*painter, pixels, s.x, s.y, s.width, s.height, source.left,
                                                  source.top, source.Width(), source.Height(), s.bottomUp);
    // The header turns back to top-down whether or not drawing succeeded.
    header.height = -Height();
    if (!drawn) return 0;
    // A device-bitmap draw reports 1; a direct draw reports the number of source rows.
    return viaDeviceBitmap ? 1 : source.Height();
}

// ---- strings ------------------------------------------------------------------------

bool EqualNoCase(const std::string& a, const std::string& b) {
    // Strings of different byte lengths never match. Character lengths are read from a alone,
    // which works because a byte mismatch at a lead byte already returns false.
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size();) {
        const std::size_t n = platform::Cp932CharLength(a, i);
        if (n == 2) {
            // Double-byte characters must match byte for byte; only single bytes fold, so "abc"
            // equals "ABC".
            if (a[i] != b[i] || a[i + 1] != b[i + 1]) return false;
            i += 2;
            continue;
        }
        if (FoldAscii(a[i]) != FoldAscii(b[i])) return false;
        ++i;
    }
    return true;
}

// Gives the index of the first case-insensitive match, or -1 if none.
int FStringArray::Find(const std::string& text) const {
    for (std::size_t i = 0; i < size(); ++i)
        if (EqualNoCase((*this)[i], text)) return static_cast<int>(i);
    return -1;
}

void SplitString(const std::string& text, FStringArray& out, const std::string& delimiters) {
    out.clear();
    std::size_t start = 0;
    // Empty fields are dropped: "a,,b," split on "," gives "a" and "b", and empty text gives
    // nothing.
    while (start <= text.size()) {
        const std::size_t at = text.find_first_of(delimiters, start);
        if (at == std::string::npos) break;
        if (at > start) out.push_back(text.substr(start, at - start));
        start = at + 1;
    }
    // Picks up the tail after the last delimiter.
    if (start < text.size()) out.push_back(text.substr(start));
}

void RgbToCmyk(const std::uint8_t rgba[4], std::uint8_t out[5]) {
    const int r = rgba[0], g = rgba[1], b = rgba[2];
    // K is 255 minus the brightest channel, and C, M and Y are what remains of each complement;
    // (200, 100, 50) gives K 55, C 0, M 100, Y 150. The output order is K, C, M, Y, then alpha
    // unchanged.
    const int k = std::min({255 - r, 255 - g, 255 - b});
    out[0] = static_cast<std::uint8_t>(k);
    out[1] = static_cast<std::uint8_t>(255 - r - k);
    out[2] = static_cast<std::uint8_t>(255 - g - k);
    out[3] = static_cast<std::uint8_t>(255 - b - k);
    out[4] = rgba[3];
}

// ---- FFileFind ------------------------------------------------------------------------

std::string FFileFind::JoinRoot(const std::string& root, const std::string& name) {
    // An empty root leaves the name bare; otherwise a backslash is added unless the root already
    // ends in a separator.
    if (root.empty()) return name;
    const std::size_t last = LastSeparator(root);
    const bool ends = last != std::string::npos && last + 1 == root.size();
    return ends ? root + name : root + "\\" + name;
}

bool FFileFind::FindFile(const std::string& given) {
    // State is cleared first, so a failed search leaves no earlier results behind.
    names_.clear();
    next_ = 0;
    current_.clear();
    root_.clear();
    if (given.size() <= 1) return false;
    // Only paths that start with a drive letter and colon, or with a separator, are searched.
    const bool drive = ((given[0] >= 'A' && given[0] <= 'Z') || (given[0] >= 'a' && given[0] <= 'z')) && given[1] == ':';
    const bool rooted = given[0] == '\\' || given[0] == '/';
    if (!drive && !rooted) return false;
    // The pattern is cut to kMaxPatternBytes before splitting, and the root keeps its trailing
    // separator.
    std::string pattern = given.substr(0, kMaxPatternBytes);
    const std::size_t sep = LastSeparator(pattern);
    if (sep == std::string::npos) return false;
    root_ = pattern.substr(0, sep + 1);
    const std::string wildcard = pattern.substr(sep + 1);
    const std::optional<std::string> real = platform::ToRealPath(root_);
    if (!real) return false;
    std::error_code ec;
    // A directory that cannot be opened sets ec and yields no entries, so FindFile returns false.
    for (const auto& entry : std::filesystem::directory_iterator(*real, ec)) {
        // Names are converted to the system encoding before matching, so the wildcard is compared
        // against CP932 text.
        const std::string name = platform::RealNameToSystem(entry.path().filename().string());
        if (Matches(wildcard.c_str(), name.c_str())) names_.push_back(name);
    }
    // Case-insensitive name order, so that the first claimant is predictable.
    std::sort(names_.begin(), names_.end(), [](const std::string& a, const std::string& b) {
        std::string fa = a, fb = b;
        std::transform(fa.begin(), fa.end(), fa.begin(), FoldAscii);
        std::transform(fb.begin(), fb.end(), fb.begin(), FoldAscii);
        // Ties in folded order fall back to raw bytes, which puts "A.txt" before "a.txt".
        return fa != fb ? fa < fb : a < b;
    });
    // True means at least one name is queued; FindNextFile must still be called before a name is
    // current.
    return !names_.empty();
}

bool FFileFind::FindNextFile() {
    if (next_ >= names_.size()) return false;
    // Each call moves to the next sorted name; past the end it returns false and keeps the last
    // name.
    current_ = names_[next_++];
    return true;
}

// The root keeps its separator, so root "C:\\dir\\" and name "a.txt" give "C:\\dir\\a.txt".
std::string FFileFind::GetFilePath() const { return JoinRoot(root_, current_); }
std::string FFileFind::GetFileName() const { return current_; }
