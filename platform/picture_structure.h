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

// Pixels of the screen that the frames of a GIF cover, summed over the
// frames: each frame's area inside the screen (which takes in the first
// frame, as the decoder's canvas does), and at most what its coded bytes
// can stand for. Nothing for another format.
std::optional<std::int64_t> GifFramePixels(QIODevice& file);

// The tiles or strips of a TIFF's first picture (classic or BigTIFF): how
// many it lists, and how many distinct offsets inside the file they start
// at (a list too long to count, beyond 2^24, counts none). Nothing for
// another format or a list that does not parse.
struct TiffBlocks {
    std::int64_t listed = 0;
    std::int64_t ownData = 0;
};
std::optional<TiffBlocks> TiffBlockData(QIODevice& file);

}  // namespace platform
