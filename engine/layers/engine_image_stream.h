#pragma once
// Reading the engine image stream: a 32-byte header ("Velquor", "vqf",
// version) and tagged chunks {int32 tag, int32 length, data}; chunk 1 holds
// the picture's layer tree, chunk 0 a small thumbnail tree, chunk 255 ends
// the stream. Unknown chunks are skipped by their length.
#include <cstdint>

#include "engine/core/archive.h"

namespace VQ {

class FBitmap;
class Progress;

inline constexpr int kVqfHeaderBytes = 32;
inline constexpr int kVqfMaxVersion = 512;
inline constexpr std::int32_t kVqfThumbnailChunk = 0;
inline constexpr std::int32_t kVqfPictureChunk = 1;
inline constexpr std::int32_t kVqfEndChunk = 255;

// The 32 header bytes with the given format version (major byte, minor byte).
void MakeVqfHeader(std::uint8_t out[kVqfHeaderBytes], int version);

// Loads the picture tree, or with `thumbnail` the thumbnail tree. A chunk
// whose tag's upper 16 bits equal those of `infoTag` and whose length equals
// *infoSize on entry is copied into infoBuffer and its length left in
// *infoSize (0 when none came). A bad header, a version above 512 or a
// negative length of a skipped chunk throws ErrBadData. The archive's version
// and mark are set for the read and restored afterwards, also on errors.
// Null when the end chunk comes first.
FBitmap* LoadVqfStream(ARCBase& archive, bool thumbnail, Progress* progress, void* infoBuffer,
                       std::int32_t* infoSize, std::int32_t infoTag, std::int32_t version,
                       std::int32_t mark);

// The heads of the picture and thumbnail chunks: kind, width, height each.
struct VqfProbe {
    int version = 0;
    std::int32_t kind = 0, width = 0, height = 0;
    std::int32_t thumbnailKind = 0, thumbnailWidth = 0, thumbnailHeight = 0;
};

// Reads the header and the chunk heads only; true when a picture chunk was
// found. A bad header or a negative skip length answers false; a short
// archive throws as the archive does.
bool ProbeVqfStream(ARCBase& archive, VqfProbe& out);

}  // namespace VQ
