#pragma once
// The engine image stream: a 32-byte header ("Velquor", "vqf", version) and
// tagged chunks {int32 tag, int32 length, data}. Chunk 0 holds a thumbnail
// (kind, width, height, its layer record), chunk 1 the picture (the same,
// length -1 as the record delimits itself), chunk 255 ends the stream;
// other chunks are skipped by their length. The stream operations are the
// FBitmap members SaveVqf, LoadVqf, ProbeVqf and ProbeVqfStream.
#include <cstdint>

#include "engine/core/archive.h"

namespace VQ {

class FBitmap;
class Progress;

inline constexpr int kVqfHeaderBytes = 32;
inline constexpr int kVqfMaxVersion = 512;
inline constexpr int kVqfVersion1 = 256;  // written with archive version 0
inline constexpr int kVqfVersion2 = 512;
inline constexpr std::int32_t kVqfThumbnailChunk = 0;
inline constexpr std::int32_t kVqfPictureChunk = 1;
inline constexpr std::int32_t kVqfEndChunk = 255;
inline constexpr int kVqfThumbnailSide = 128;

// The 32 header bytes with the given format version (major byte, minor byte).
void MakeVqfHeader(std::uint8_t out[kVqfHeaderBytes], int version);

// Makes the thumbnail a stream carries: a new layer within maxWidth x
// maxHeight owned by the caller, or null. Installed with the compositor
// (InstallVqfStreamCodec); without one streams are written without a
// thumbnail.
using VqfThumbnailMaker = FBitmap* (*)(FBitmap& layer, int maxWidth, int maxHeight);
// Returns the maker it replaces.
VqfThumbnailMaker SetVqfThumbnailMaker(VqfThumbnailMaker maker);
VqfThumbnailMaker GetVqfThumbnailMaker();

}  // namespace VQ
