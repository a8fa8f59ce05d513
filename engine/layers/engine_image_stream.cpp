/*
 * Reads the engine image stream and also builds its header. Both readers begin with ReadHeader,
 * which consumes all 32 header bytes, compares the first 16 with the signature and checks the
 * version against the limit; then they walk chunks of tag and length. LoadVqfStream copies an
 * optional info chunk, hands the wanted picture or thumbnail chunk to ReadLayerTree and skips
 * every other chunk by its length. ProbeVqfStream reads only the three-int heads of those chunks.
 * MakeVqfHeader writes the signature and the version's two bytes at the places ReadHeader reads
 * them.
 */
#include "engine/layers/engine_image_stream.h"

#include <cstring>
#include <memory>

#include "engine/layers/fbitmap.h"
#include "engine/layers/layer_tree_reader.h"

namespace VQ {
namespace {

// "Velquor\0", "vqf\0", four zero bytes: the part of the header that must match.
constexpr std::uint8_t kSignature[16] = {'V', 'e', 'l', 'q', 'u', 'o', 'r', 0,
                                         'v', 'q', 'f', 0,   0,   0,   0,   0};

// Major and minor bytes taken as signed; compared as an unsigned 16-bit value.
int HeaderVersion(const std::uint8_t header[kVqfHeaderBytes]) {
    // Example: bytes 0x02, 0x00 give 512; a major byte of 0x80 gives -32768, which masks to 32768
    // and is above the limit.
    const int value = static_cast<std::int8_t>(header[16]) * 256 + static_cast<std::int8_t>(header[17]);
    return value & 0xFFFF;
}

bool ReadHeader(ARCBase& archive, int& version) {
    std::uint8_t header[kVqfHeaderBytes];
    // All 32 bytes are read before the check, so the archive stands at the first chunk whatever
    // the outcome, and version is set even when the header is refused.
    archive.Read(header, kVqfHeaderBytes);
    version = HeaderVersion(header);
    return std::memcmp(header, kSignature, sizeof kSignature) == 0 && version <= kVqfMaxVersion;
}

void ReadChunkHead(ARCBase& archive, std::int32_t& kind, std::int32_t& width, std::int32_t& height) {
    archive.ReadInt(kind);
    archive.ReadInt(width);
    archive.ReadInt(height);
}

}  // namespace

void MakeVqfHeader(std::uint8_t out[kVqfHeaderBytes], int version) {
    // Zeroed first so every byte past the signature and the version is 0; version 512 becomes
    // bytes 0x02 then 0x00.
    std::memset(out, 0, kVqfHeaderBytes);
    std::memcpy(out, kSignature, sizeof kSignature);
    out[16] = static_cast<std::uint8_t>(version >> 8);
    out[17] = static_cast<std::uint8_t>(version);
}

FBitmap* LoadVqfStream(ARCBase& archive, bool thumbnail, Progress* progress, void* infoBuffer,
                       std::int32_t* infoSize, std::int32_t infoTag, std::int32_t version,
                       std::int32_t mark) {
    ArchiveSettingsScope settings(archive, version, mark);
    // The wanted info length is taken before *infoSize is cleared, so *infoSize stays 0 unless an
    // info chunk is copied.
    const std::int32_t expected = infoSize ? *infoSize : 0;
    if (infoSize) *infoSize = 0;
    int headerVersion = 0;
    if (!ReadHeader(archive, headerVersion)) throw ErrBadData;

    std::unique_ptr<FBitmap> tree;
    for (;;) {
        std::int32_t tag = 0, length = 0;
        archive.ReadInt(tag);
        archive.ReadInt(length);
        if (tag == kVqfEndChunk) break;
        // Only the upper 16 bits of the tags are compared: 0x10007 matches 0x10000 because their
        // xor, 7, has none of those bits set. This test runs before the picture test.
        if (infoBuffer && infoSize && ((tag ^ infoTag) & ~0xFFFF) == 0 && length == expected) {
            archive.Read(infoBuffer, length);
            *infoSize = length;
            continue;
        }
        const std::int32_t wanted = thumbnail ? kVqfThumbnailChunk : kVqfPictureChunk;
        if (tag == wanted) {
            std::int32_t kind, width, height;
            ReadChunkHead(archive, kind, width, height);
            // A later picture chunk replaces an earlier one.
            tree.reset(ReadLayerTree(archive, thumbnail ? nullptr : progress));
            // A thumbnail ends the scan at once; a picture keeps scanning, so the stream must
            // still reach the end chunk.
            if (thumbnail) break;
            continue;
        }
        // Only chunks that are skipped have their length checked.
        if (length < 0) throw ErrBadData;
        archive.Skip(length);
    }
    return tree.release();
}

bool ProbeVqfStream(ARCBase& archive, VqfProbe& out) {
    // Only the kinds are reset; widths and heights keep their earlier values until their chunk is
    // read.
    out.kind = out.thumbnailKind = 0;
    if (!ReadHeader(archive, out.version)) return false;
    for (;;) {
        std::int32_t tag = 0, length = 0;
        archive.ReadInt(tag);
        archive.ReadInt(length);
        // The picture tag is tested before the end tag and the length check, so a picture chunk's
        // length is never used.
        if (tag == kVqfPictureChunk) {
            ReadChunkHead(archive, out.kind, out.width, out.height);
            return true;
        }
        if (tag == kVqfEndChunk || length < 0) return false;
        if (tag == kVqfThumbnailChunk) {
            // Example: a thumbnail chunk of length 20 has its 12-byte head read and the remaining
            // 8 bytes skipped.
            if (length < 12) return false;
            ReadChunkHead(archive, out.thumbnailKind, out.thumbnailWidth, out.thumbnailHeight);
            length -= 12;
        }
        archive.Skip(length);
    }
}

}  // namespace VQ
