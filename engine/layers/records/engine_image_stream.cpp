/*
 * Writes and reads the vqf stream: a kVqfHeaderBytes header holding a signature and a version,
 * then chunks that each start with a 32-bit tag and a length. SaveVqf writes an optional caller
 * data chunk, an optional thumbnail chunk, the picture chunk and the end chunk, all under an
 * ArchiveSettingsScope for the given version and modes. LoadVqf walks the chunks up to the end
 * chunk, copying a matching caller chunk into the caller's buffer and keeping either the picture
 * record or the first thumbnail record. ProbeVqfStream reads only chunk heads. The thumbnail maker
 * and the layer-tree reader are process-wide hooks.
 */
#include "engine/layers/records/engine_image_stream.h"

#include <cstring>
#include <limits>
#include <memory>

#include "engine/core/err.h"
#include "engine/core/vq_global.h"
#include "engine/layers/tree/fbitmap.h"
#include "engine/layers/records/layer_tree_reader.h"

namespace VQ {
namespace {

// "Velquor\0", "vqf\0", four zero bytes: the part of the header that must match.
constexpr std::uint8_t kSignature[16] = {'V', 'e', 'l', 'q', 'u', 'o', 'r', 0,
                                         'v', 'q', 'f', 0,   0,   0,   0,   0};
// Initial size and growth of the memory archive a thumbnail is staged in
// when the target cannot seek back to its length.
constexpr std::int32_t kThumbnailStageBytes = 200000;
// Kind, width and height ahead of a record.
constexpr std::int32_t kChunkHeadBytes = 12;

// Null leaves saved streams without a thumbnail chunk.
VqfThumbnailMaker installedThumbnailMaker = nullptr;

// Major and minor bytes taken as signed; compared as an unsigned 16-bit value.
std::uint16_t HeaderVersion(const std::uint8_t header[kVqfHeaderBytes]) {
    // Bytes 01 80 give 256 - 128 = 128, not 0x180; a negative major such as FF 00 gives -256,
    // which is masked to 0xFF00.
    const int value = static_cast<std::int8_t>(header[16]) * 256 + static_cast<std::int8_t>(header[17]);
    return static_cast<std::uint16_t>(value & 0xFFFF);
}

// Reads the header; false when it is not one this reader takes.
bool ReadHeader(ARCBase& archive, std::uint16_t& version) {
    std::uint8_t header[kVqfHeaderBytes];
    archive.Read(header, kVqfHeaderBytes);
    version = HeaderVersion(header);
    // version is set even when the signature fails to match, so probes can still report it.
    return std::memcmp(header, kSignature, sizeof kSignature) == 0 && version <= kVqfMaxVersion;
}

struct ChunkHead {
    std::int32_t kind = 0, width = 0, height = 0;
};

ChunkHead ReadChunkHead(ARCBase& archive) {
    ChunkHead head;
    archive.ReadInt(head.kind);
    archive.ReadInt(head.width);
    archive.ReadInt(head.height);
    return head;
}

void WriteChunkHead(ARCBase& archive, FBitmap& layer) {
    archive.WriteInt(layer.GetKind());
    archive.WriteInt(layer.width);
    archive.WriteInt(layer.height);
}

// One layer record. A reader installed through the hook takes precedence,
// so that containers can be read with stand-in records.
FBitmap* ReadRecord(ARCBase& archive, Progress* progress) {
    if (LayerTreeReader reader = GetLayerTreeReader()) return reader(archive, progress);
    return FBitmap::ReadNode(archive, progress, nullptr);
}

bool IsCallerChunk(std::int32_t tag, std::int32_t length, std::int32_t callerTag, std::int32_t expected) {
    // Only the tag's high 16 bits must match: with callerTag 0x10000, any tag from 0x10000 to
    // 0x1FFFF is taken, provided its length equals the expected size.
    return length >= 0 && length == expected && ((tag ^ callerTag) & ~0xFFFF) == 0;
}

void WriteThumbnailChunk(FBitmap& layer, ARCBase& archive) {
    if (layer.IsUnbounded() || !installedThumbnailMaker) return;
    std::unique_ptr<FBitmap> thumbnail(installedThumbnailMaker(layer, kVqfThumbnailSide, kVqfThumbnailSide));
    if (!thumbnail) return;
    archive.WriteInt(kVqfThumbnailChunk);
    // On a seekable archive, a zero length and head are written first and patched afterwards. With
    // lengthAt 100 and a 500-byte record, end is 616, and the length 512 counts the 12-byte head
    // and the record but not the length word.
    if (archive.CanSeek()) {
        const std::int32_t lengthAt = archive.GetPos();
        for (int i = 0; i < 4; ++i) archive.WriteInt(0);
        thumbnail->Write(archive, nullptr, nullptr, nullptr);
        const std::int32_t end = archive.GetPos();
        archive.SetPos(lengthAt);
        archive.WriteInt(end - lengthAt - 4);
        WriteChunkHead(archive, *thumbnail);
        archive.SetPos(end);
        return;
    }
    // Otherwise the record is staged in memory with the target's settings to learn its size before
    // the length is written; the check keeps size plus head within int32.
    BuffArc staged(kThumbnailStageBytes, kThumbnailStageBytes);
    staged.CopySettingsFrom(archive);
    thumbnail->Write(staged, nullptr, nullptr, nullptr);
    if (staged.Size() > std::numeric_limits<std::int32_t>::max() - kChunkHeadBytes) VQGlobal::Throw(ErrBadData);
    archive.WriteInt(staged.Size() + kChunkHeadBytes);
    WriteChunkHead(archive, *thumbnail);
    archive.Write(staged.Data(), staged.Size());
}

}  // namespace

void MakeVqfHeader(std::uint8_t out[kVqfHeaderBytes], int version) {
    // Every byte after the signature and the version stays zero.
    std::memset(out, 0, kVqfHeaderBytes);
    std::memcpy(out, kSignature, sizeof kSignature);
    // Only the low 16 bits of version are stored, high byte first.
    out[16] = static_cast<std::uint8_t>(version >> 8);
    out[17] = static_cast<std::uint8_t>(version);
}

VqfThumbnailMaker SetVqfThumbnailMaker(VqfThumbnailMaker maker) {
    // The previous maker is returned so a caller can reinstate it.
    const VqfThumbnailMaker previous = installedThumbnailMaker;
    installedThumbnailMaker = maker;
    return previous;
}

VqfThumbnailMaker GetVqfThumbnailMaker() { return installedThumbnailMaker; }

void FBitmap::SaveVqf(ARCBase& archive, Progress* progress, const void* data, std::int32_t dataSize,
                      std::int32_t tag, std::int32_t version, std::int32_t modes, const Array<FBitmap*>* keepAsIs,
                      bool thumbnail) {
    // Restored also when the store throws, so that the caller's archive
    // keeps its own settings.
    ArchiveSettingsScope settings(archive, version, modes);
    std::uint8_t header[kVqfHeaderBytes];
    MakeVqfHeader(header, version != 0 ? kVqfVersion2 : kVqfVersion1);
    archive.Write(header, kVqfHeaderBytes);
    // A null data pointer or a negative size writes no caller chunk.
    if (data && dataSize >= 0) {
        archive.WriteInt(tag);
        archive.WriteInt(dataSize);
        archive.Write(data, dataSize);
    }
    if (thumbnail) WriteThumbnailChunk(*this, archive);
    archive.WriteInt(kVqfPictureChunk);
    // The picture chunk's length is written as -1, so readers never skip it by length: LoadVqf
    // reads the record and ProbeVqfStream stops at its head.
    archive.WriteInt(-1);
    WriteChunkHead(archive, *this);
    Write(archive, progress, keepAsIs, nullptr);
    archive.WriteInt(kVqfEndChunk);
    archive.WriteInt(0);
}

FBitmap* FBitmap::LoadVqf(ARCBase& archive, bool thumbnailOnly, Progress* progress, void* buffer,
                          std::int32_t* size, std::int32_t tag, std::int32_t version, std::int32_t modes) {
    ArchiveSettingsScope settings(archive, version, modes);
    // The expected size is taken before *size is cleared, so *size stays 0 unless a matching chunk
    // is read.
    const std::int32_t expected = size ? *size : 0;
    if (size) *size = 0;
    std::uint16_t headerVersion = 0;
    if (!ReadHeader(archive, headerVersion)) VQGlobal::Throw(ErrBadData);

    std::unique_ptr<FBitmap> tree;
    for (;;) {
        std::int32_t chunk = 0, length = 0;
        archive.ReadInt(chunk);
        archive.ReadInt(length);
        // The end chunk stops the walk whatever its length.
        if (chunk == kVqfEndChunk) break;
        if (buffer && size && IsCallerChunk(chunk, length, tag, expected)) {
            archive.Read(buffer, length);
            *size = length;
            continue;
        }
        // Thumbnail mode stops at the first thumbnail chunk. A picture chunk met first falls
        // through to the length check, where its -1 throws ErrBadData.
        if (thumbnailOnly && chunk == kVqfThumbnailChunk) {
            if (length < kChunkHeadBytes) VQGlobal::Throw(ErrBadData);
            // The head's values are dropped; the record carries its own size.
            ReadChunkHead(archive);
            tree.reset(ReadRecord(archive, nullptr));
            break;
        }
        if (!thumbnailOnly && chunk == kVqfPictureChunk) {
            ReadChunkHead(archive);
            // A later picture chunk replaces an earlier one.
            tree.reset(ReadRecord(archive, progress));
            continue;
        }
        if (length < 0) VQGlobal::Throw(ErrBadData);
        archive.Skip(length);
    }
    // Null when the end chunk arrives before any picture or thumbnail chunk.
    return tree.release();
}

bool FBitmap::ProbeVqf(ARCBase& archive, std::uint16_t* version, std::int32_t* kind, std::int32_t* width,
                       std::int32_t* height, std::int32_t* thumbnailKind, std::int32_t* thumbnailWidth,
                       std::int32_t* thumbnailHeight, void* buffer, std::int32_t* size, std::int32_t tag) {
    return ProbeVqfStream(archive, version, kind, width, height, thumbnailKind, thumbnailWidth, thumbnailHeight,
                          buffer, size, tag);
}

bool FBitmap::ProbeVqfStream(ARCBase& archive, std::uint16_t* version, std::int32_t* kind, std::int32_t* width,
                             std::int32_t* height, std::int32_t* thumbnailKind, std::int32_t* thumbnailWidth,
                             std::int32_t* thumbnailHeight, void* buffer, std::int32_t* size, std::int32_t tag) {
    std::uint16_t headerVersion = 0;
    // version, both kinds and *size are written before the header check, so they hold defined
    // values even when the result is false.
    const bool good = ReadHeader(archive, headerVersion);
    if (version) *version = headerVersion;
    if (kind) *kind = 0;
    if (thumbnailKind) *thumbnailKind = 0;
    const std::int32_t expected = size ? *size : 0;
    if (size) *size = 0;
    if (!good) return false;

    for (;;) {
        std::int32_t chunk = 0, length = 0;
        archive.ReadInt(chunk);
        archive.ReadInt(length);
        // Unlike in LoadVqf, the tag must match exactly.
        if (buffer && size && chunk == tag && length >= 0 && length == expected) {
            archive.Read(buffer, length);
            *size = length;
            continue;
        }
        if (chunk == kVqfThumbnailChunk) {
            if (length < kChunkHeadBytes) return false;
            const ChunkHead head = ReadChunkHead(archive);
            if (thumbnailKind) *thumbnailKind = head.kind;
            if (thumbnailWidth) *thumbnailWidth = head.width;
            if (thumbnailHeight) *thumbnailHeight = head.height;
            // The rest of the thumbnail chunk is skipped, leaving the archive at the next chunk.
            archive.Skip(length - kChunkHeadBytes);
            continue;
        }
        if (chunk == kVqfPictureChunk) {
            const ChunkHead head = ReadChunkHead(archive);
            if (kind) *kind = head.kind;
            if (width) *width = head.width;
            if (height) *height = head.height;
            // Returns with the archive positioned at the start of the picture record.
            return true;
        }
        // The end chunk before any picture: nothing to report, rather than
        // reading on past the stream.
        if (chunk == kVqfEndChunk || length < 0) return false;
        archive.Skip(length);
    }
}

}  // namespace VQ
