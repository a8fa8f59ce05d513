#pragma once
// The picture holder of the picture front end and its small helpers: an
// ImageBuffer is either a device-independent bitmap (40-byte header, three
// colour masks, top-down rows of 24 or 32 bits) or an engine layer tree; a
// file finder that searches absolute patterns only; a string list with a
// case-insensitive find; a splitter of delimited lists; RGB to CMYK.
#include <cstdint>
#include <string>
#include <vector>

class QPainter;

namespace VQ {
class BitmapStripBuffer;
class FBitmapRoot;
}  // namespace VQ

#pragma pack(push, 1)
struct BitmapInfoHeader {
    std::uint32_t size = 40;
    std::int32_t width = 0;
    std::int32_t height = 0;  // negative: rows top-down
    std::uint16_t planes = 1;
    std::uint16_t bitCount = 0;
    std::uint32_t compression = 0;  // 3 bit fields (32 bits), 0 plain RGB (24 bits)
    std::uint32_t sizeImage = 0;
    std::int32_t xPelsPerMeter = 0;
    std::int32_t yPelsPerMeter = 0;
    std::uint32_t clrUsed = 0;
    std::uint32_t clrImportant = 0;
};
#pragma pack(pop)
static_assert(sizeof(BitmapInfoHeader) == 40);

// A rectangle in the old form: right and bottom lie just outside.
struct DrawRect {
    int left = 0, top = 0, right = 0, bottom = 0;
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
};

// The destination of one stretch call: origin and signed extents (negative:
// mirrored, the span running back from the origin), and whether the rows
// are taken bottom-up.
struct DrawStretch {
    int x = 0, y = 0, width = 0, height = 0;
    bool bottomUp = false;
};

// Largest pixel area a bitmap buffer allocates.
inline constexpr std::int64_t kMaxImageBufferBytes = std::int64_t{1} << 30;

class ImageBuffer {
public:
    ImageBuffer();
    ~ImageBuffer();
    ImageBuffer(const ImageBuffer&) = delete;
    ImageBuffer& operator=(const ImageBuffer&) = delete;

    // Engine mode: a new root with an 8-bit RGB layer and an all-clear 8-bit
    // mask (bits ignored). Bitmap mode: 24 or 32 bits; anything else, a size
    // below 1 or beyond the allocation limit answers false and leaves the
    // buffer as it was.
    bool Create(int width, int height, int bits);
    void FreePixels();
    // Frees the pixels and resets the header; the mode stays.
    void Reset();
    // count four-byte pixels at column x of row y (24 bits drops each fourth
    // byte); nothing in engine mode or outside the bitmap.
    void PutRow(int x, int y, int count, const std::uint8_t* source);
    // Nearest-neighbour resampling to the new size (bitmap mode only).
    bool Resample(int width, int height);
    // Stretches the source rectangle (from the picture's top row) onto the
    // destination, without smoothing, mirrored as asked; viaDeviceBitmap
    // takes the picture as it is, else the rows go bottom-up with the
    // destination turned over so the picture still shows upright. Answers
    // the drawing call's result (lines drawn, or 1 through the device
    // bitmap); 0 in engine mode, without pixels or with no painter.
    int Draw(QPainter* painter, const DrawRect& destination, const DrawRect& source, bool mirrorX, bool mirrorY,
             bool viaDeviceBitmap);
    // The stretch call Draw makes for the destination.
    static DrawStretch DrawArguments(const DrawRect& destination, bool mirrorX, bool mirrorY, bool viaDeviceBitmap);
    // The first byte of row y, or null.
    std::uint8_t* Row(int y) const;
    int Width() const { return header.width; }
    int Height() const { return header.height < 0 ? -header.height : header.height; }

    static std::int32_t RowBytes(std::int32_t width, int bits);
    static std::int64_t ImageBytes(std::int32_t width, std::int32_t height, int bits);

    BitmapInfoHeader header;
    std::uint32_t masks[3] = {0xFF0000, 0xFF00, 0xFF};
    std::uint8_t* bits = nullptr;
    std::int32_t stride = 0;
    std::int32_t resolution = 0;
    bool engineMode = false;
    VQ::FBitmapRoot* layer = nullptr;
    VQ::BitmapStripBuffer* band = nullptr;
};

// A list of CP932 texts; Find compares without regard to ASCII case, whole
// double-byte characters kept apart.
class FStringArray : public std::vector<std::string> {
public:
    int Find(const std::string& text) const;
};

// True when a and b are equal without regard to ASCII case (CP932 aware).
bool EqualNoCase(const std::string& a, const std::string& b);

// Empties the list and appends the non-empty pieces between delimiters.
void SplitString(const std::string& text, FStringArray& out, const std::string& delimiters);

// r, g, b, a -> K, C, M, Y, a.
void RgbToCmyk(const std::uint8_t rgba[4], std::uint8_t out[5]);

// Searches system paths: only absolute patterns (a drive letter and a colon,
// two backslashes, or the file system's root) are searched; patterns are cut
// to 259 bytes. The wildcard part is matched without regard to case.
class FFileFind {
public:
    bool FindFile(const std::string& pattern);
    // False when no further file exists.
    bool FindNextFile();
    // The system path of the current file.
    std::string GetFilePath() const;
    std::string GetFileName() const;

    // Joins root and name with one separator (CP932 aware: a trail byte
    // 0x5C is not a separator).
    static std::string JoinRoot(const std::string& root, const std::string& name);

private:
    std::string root_;
    std::vector<std::string> names_;
    std::size_t next_ = 0;
    std::string current_;
};
