#pragma once
// Cheap looks at a picture file's structure before its decoder runs: how
// many of the pixels it declares its coded data really sets. A decoder makes
// a canvas of the declared size and fills what the data leaves out, so a few
// kilobytes of skip codes, one-pixel frames or shared tiles can stand for a
// picture of any size. Each scan reads the file once from its start, is
// bounded by the file's bytes, checks every count it reads, and leaves the
// device's position where it found it. Bytes that do not parse stop the scan
// with what was counted so far; the decoder judges them itself.
#include <cstdint>
#include <optional>

class QIODevice;

namespace platform {

// Pixels the run-length codes of a BMP (RLE8 or RLE4) set inside the
// picture; a skip (a "delta" or an end of row) sets none. Nothing for a BMP
// that is not run-length coded, or for another format.
std::optional<std::int64_t> BmpRunLengthPixels(QIODevice& file);

// The most pixels one byte of GIF data can stand for: a 12-bit code for a
// string of up to 4096 pixels, codes from 3 bits.
inline constexpr std::int64_t kGifPixelsPerByte = 4096 * 8 / 3;

// Pixels of the screen that the first frame of a GIF covers: the only
// frame the decoder reads for a still picture. Its area inside the screen
// (which takes it in, as the decoder's canvas does), and at most what its
// coded bytes can stand for. Nothing for another format.
std::optional<std::int64_t> GifFramePixels(QIODevice& file);

// The tiles or strips of a TIFF's first picture (classic or BigTIFF), its
// tags taken as the decoder takes them (the first of a repeated tag): how
// many it lists, how many distinct offsets inside the file they start at,
// and how many pixels their data can set. Each block's bytes count once
// (where ranges overlap, only the first block owns them) and set at most
// what the coding's best ratio makes of them, and at most the block's own
// pixels; and how many bytes the decoder reads for them, each block's count
// up to the file's end (overlapping ranges read again). A list too long to
// count, beyond 2^24, counts none. setPixels and readBytes are -1 when the
// byte counts do not parse. Nothing for another format or an offset list
// that does not parse.
struct TiffBlocks {
    std::int64_t listed = 0;
    std::int64_t ownData = 0;
    std::int64_t setPixels = -1;
    std::int64_t readBytes = -1;
};
std::optional<TiffBlocks> TiffBlockData(QIODevice& file);

// The most scans a progressive JPEG is decoded with. Every scan is a pass
// over every block of the picture, data or not (an empty scan costs 10
// bytes and a few milliseconds of a photo's decode); encoders write 10 or
// so, scan-optimising ones a few dozen. Beyond this a stream is refused.
inline constexpr int kMaxJpegScans = 100;

// The scans (start-of-scan markers) of a JPEG up to its end-of-image
// marker, counted up to limit + 1, the markers walked as libjpeg walks them
// (what it passes over is passed over here). Nothing for another format.
// A count ahead only spares the decode; the decode counts for itself.
std::optional<int> JpegScanCount(QIODevice& file, int limit);

}  // namespace platform
