/*
 * Reads and writes label and template files, finds the picture in sheet files, and turns any of
 * them into previews; it also saves and loads the flat engine image file. A label or template is
 * two fixed header blocks, then a texts chunk (tag, length, texts, end mark), then a picture chunk
 * whose length is -1 and whose body is an engine image stream written by SaveTreeVqf, then two end
 * marks. Writing goes through WriteFileSafely, with scoped helpers that change the tree for the
 * write and undo the change afterwards. Reading goes ReadFile, then ReadUserFile, then ReadBody.
 * ReadBody checks the header, loads the tree, rejects bad structure and decodes every kept block
 * through CheckTreeBlocks, so damage shows at open time. Previews are flattened into a block: an
 * 8-byte size head, then BGRA bytes.
 */
#include "document/label_files.h"
#include "document/archive_reading.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <set>
#include <type_traits>
#include <utility>

#include "document/label_info.h"
#include "document/label_sheet_file.h"
#include "document/label_sheet_model.h"
#include "document/label_vector_model.h"
#include "document/safe_save.h"
#include "document/shell_helpers.h"
#include "engine/blend/reduced_copy.h"
#include "engine/core/transfer_params.h"
#include "engine/layers/records/engine_image_stream.h"
#include "engine/layers/records/standard_layer_trees.h"
#include "engine/layers/tree/fbitmap_multi_plane.h"
#include "engine/layers/tiles/tiled_bitmap.h"
#include "engine/layers/tiles/tiled_block_traits.h"
#include "engine/layers/tree/fbitmap_root.h"
#include "engine/pixels/block_record.h"
#include "engine/vector/fstroke_bitmap.h"
#include "platform/jpeg_coding.h"

namespace {

// Chunk tags of the label and template layout, as WriteFile writes them and ReadBody expects them.
constexpr std::int32_t kChunkTexts = 3;
constexpr std::int32_t kChunkPicture = 1;
constexpr std::int32_t kEndMark = -1;
// Written as the picture chunk's length because the image stream's size is not known before it is
// written. ReadBody reads this length and ignores it.
constexpr std::int32_t kStreamLength = -1;
// Initial and growth sizes for the in-memory archives that stage a chunk whose length must precede
// it.
constexpr std::int32_t kMemoryArchiveBytes = 65536;
constexpr int kReadOptionVersion = 2;
constexpr int kWriteOptionVersion = 3;
constexpr int kOptionModes = -1;
// Children 0..3 are the stored layers. A tree with more children holds its clip layer last, which
// ClipLayerAside takes out for the write.
constexpr int kStoredLayers = 4;

// The flat picture of a tree within 128 x 128, or null. A root is unbounded,
// so the engine's own stream writer gives it no thumbnail: its area is
// composed into a bounded layer first.
std::unique_ptr<VQ::FBitmap> TreeThumbnail(VQ::FBitmap& tree) {
    // Takes ownership of what RenderTreeThumbnail returns. Null means the tree gets no thumbnail
    // chunk.
    return std::unique_ptr<VQ::FBitmap>(RenderTreeThumbnail(tree, VQ::kVqfThumbnailSide, VQ::kVqfThumbnailSide));
}

// The preview of a picture too thin for a reduction by a whole factor (its
// shorter side is below the factor the box asks for): each preview pixel
// picks its source pixel, and only the tiles picked from are composed.
std::unique_ptr<VQ::FBitmap> PickedPreview(VQ::FBitmap& picture, int maxSide) {
    // Example: a 10000 x 20 picture in a 128 box gives fit 0.0128, so pw = 128 and ph = max(1, 0)
    // = 1. Source row (2*0+1)*20/2 = 10 is then sampled. Source columns are picked at cell
    // centres, e.g. column 39 for preview x 0.
    constexpr int kTile = 64;
    const std::int64_t w = picture.width, h = picture.height;
    const double fit = std::min(static_cast<double>(maxSide) / w, static_cast<double>(maxSide) / h);
    const int pw = std::max(1, static_cast<int>(w * fit)), ph = std::max(1, static_cast<int>(h * fit));
    std::unique_ptr<VQ::FBitmap> preview(VQ::NewRGBLayer(pw, ph, true, false, 8));
    std::unique_ptr<VQ::FBitmap> tile(VQ::NewRGBLayer(kTile, kTile, true, false, 8));
    // Either allocation failing leaves no preview, and the caller returns null.
    if (!preview || !tile) return nullptr;
    preview->ResetMask(0, 8);
    // Starts outside any tile, so the first pixel always composes its tile.
    VQ::TmpPoint<int> held(-1, -1);
    for (int y = 0; y < ph; ++y) {
        // Picks the source row under the centre of the preview row, clamped to the last row.
        const int sy = static_cast<int>(std::min(h - 1, (2 * y + 1) * h / (2 * ph)));
        for (int x = 0; x < pw; ++x) {
            const int sx = static_cast<int>(std::min(w - 1, (2 * x + 1) * w / (2 * pw)));
            // The picked pixel's tile origin, rounded down to a multiple of 64.
            const VQ::TmpPoint<int> at(sx / kTile * kTile, sy / kTile * kTile);
            // Pixels are visited row by row, so neighbours in the same tile reuse the composed
            // scratch tile. Only a change of tile composes again.
            if (at.x != held.x || at.y != held.y) {
                // The source is placed by its own offset: moved for the
                // composition so that the picked tile lands on the scratch one.
                struct Placed {
                    VQ::FBitmap& layer;
                    VQ::TmpPoint<int> kept;
                    ~Placed() { layer.offset = kept; }
                } placed{picture, picture.offset};
                // For example, with a kept offset (0, 0) and a tile at (128, 64), the offset
                // becomes (-128, -64). Source pixel (sx, sy) is then read from the scratch tile at
                // (sx - 128, sy - 64).
                picture.offset = VQ::TmpPoint<int>(placed.kept.x - at.x, placed.kept.y - at.y);
                // The scratch mask is cleared so that areas the picture leaves uncovered read as
                // transparent, not as the previous tile.
                tile->ResetMask(0, 8);
                tile->ComposeFrom(VQ::TransferParams(VQ::TransferParams::kBlendNormal, -1), &picture, true);
                held = at;
            }
            VQ::ChannelValues colour;
            tile->GetPixel({sx - at.x, sy - at.y}, colour);
            // Colour and alpha are copied separately: the colour from the tile's planes, the alpha
            // from its mask.
            preview->SetPixel({x, y}, colour, false);
            VQ::ChannelValues alpha;
            tile->mask->GetPixel({sx - at.x, sy - at.y}, alpha);
            preview->mask->SetPixel({x, y}, alpha, false);
        }
    }
    return preview;
}

}  // namespace

VQ::FBitmap* RenderTreeThumbnail(VQ::FBitmap& tree, int maxWidth, int maxHeight) {
    // Only unbounded trees are checked here. An empty area, or one above kMaxPreviewPixels
    // (product taken in 64 bits), gives no thumbnail. Bounded trees go straight to the engine.
    if (tree.IsUnbounded() &&
        (tree.width < 1 || tree.height < 1 || std::int64_t{tree.width} * tree.height > kMaxPreviewPixels))
        return nullptr;
    // A root is flattened into an 8-bit RGB layer, picked where the thumbnail
    // reads it. A save after a small edit works out only what changed: the
    // tree keeps its reduced picture between thumbnails.
    return VQ::RenderKeptThumbnailRGB(tree, maxWidth, maxHeight);
}

// Writes a complete engine image stream: header, then an optional data chunk (tag, size, bytes),
// an optional thumbnail chunk, the picture chunk and an end chunk of length 0. A null data pointer
// or a negative size leaves out the data chunk; WriteFile passes null.
void SaveTreeVqf(VQ::FBitmap& tree, VQ::ARCBase& archive, VQ::Progress* progress, const void* data,
                 std::int32_t dataSize, std::int32_t tag, std::int32_t version, std::int32_t modes,
                 const VQ::Array<VQ::FBitmap*>* keepAsIs) {
    // The version and modes are set for the archive through a scope object that lasts for the
    // whole write.
    VQ::ArchiveSettingsScope settings(archive, version, modes);
    std::uint8_t header[VQ::kVqfHeaderBytes];
    // Any nonzero version writes the second header version.
    VQ::MakeVqfHeader(header, version != 0 ? VQ::kVqfVersion2 : VQ::kVqfVersion1);
    archive.Write(header, VQ::kVqfHeaderBytes);
    if (data && dataSize >= 0) {
        archive.WriteInt(tag);
        archive.WriteInt(dataSize);
        archive.Write(data, dataSize);
    }
    if (std::unique_ptr<VQ::FBitmap> thumbnail = TreeThumbnail(tree)) {
        // The thumbnail is staged in memory because its byte count has to be written before its
        // bytes.
        VQ::BuffArc staged(kMemoryArchiveBytes, kMemoryArchiveBytes);
        staged.CopySettingsFrom(archive);
        thumbnail->Write(staged, nullptr, nullptr, nullptr);
        archive.WriteInt(VQ::kVqfThumbnailChunk);
        // The +12 counts the kind, width and height ints that follow the length, ahead of the
        // staged bytes.
        archive.WriteInt(staged.Size() + 12);
        archive.WriteInt(thumbnail->GetKind());
        archive.WriteInt(thumbnail->width);
        archive.WriteInt(thumbnail->height);
        archive.Write(staged.Data(), staged.Size());
    }
    archive.WriteInt(VQ::kVqfPictureChunk);
    // The tree is streamed straight into the archive, so its length is unknown and written as -1.
    archive.WriteInt(-1);
    archive.WriteInt(tree.GetKind());
    archive.WriteInt(tree.width);
    archive.WriteInt(tree.height);
    tree.Write(archive, progress, keepAsIs, nullptr);
    archive.WriteInt(VQ::kVqfEndChunk);
    archive.WriteInt(0);
}

namespace {

// Header bytes 0 to 15 name the maker and the kind; the version may not be newer.
FileRefusal ReadKindHeader(VQ::ARCBase& archive, const char* kind, int newest) {
    // Reads both header blocks. Anything other than FileRefusal::None leaves the archive part-way
    // through them.
    std::uint8_t head[kFileHeaderBytes];
    // Too short to hold the header: no file of the program.
    const std::int64_t left = archive.Remaining();
    // A negative Remaining() means the length is unknown. Only a known length that is too short
    // refuses early, before any read.
    if (left >= 0 && left < kFileHeaderBytes) return FileRefusal::NotLabel;
    archive.Read(head, kFileHeaderBytes);
    std::uint8_t expected[kFileHeaderBytes];
    MakeFileHeader(expected, kind, 0, 0);
    // Only the first 16 bytes are compared. The version bytes that follow are checked separately
    // against the newest one allowed.
    if (std::memcmp(head, expected, 16) != 0) return FileRefusal::NotLabel;
    // The version is big-endian in bytes 16 and 17. For example, 0x00 0x03 is version 3, which is
    // refused when newest is 2.
    if (head[16] * 256 + head[17] > newest) return FileRefusal::Newer;
    // This read only moves the archive past the second header block.
    archive.Read(head, kFileHeaderBytes);  // the second block is not examined
    return FileRefusal::None;
}

bool ReadBody(VQ::ARCBase& archive, bool templateFile, std::unique_ptr<VQ::FBitmap>& tree,
              std::unique_ptr<CLabelInfoData>& texts, VQ::Progress* progress, bool thumbnailOnly,
              FileRefusal* refused = nullptr) {
    // Templates are checked as "vla" against the template version, labels as "vlb" against the
    // label version.
    const FileRefusal head = ReadKindHeader(archive, templateFile ? "vla" : "vlb",
                                            templateFile ? kTemplateFileVersion : kLabelFileVersion);
    // The header result is reported even when it is None, so ReadFile can tell a refusal from a
    // later failure.
    if (refused) *refused = head;
    if (head != FileRefusal::None) return false;
    document::ExpectArchiveInt(archive, kChunkTexts);
    // The texts chunk length is read and dropped, because CLabelInfoData::Read consumes its own
    // bytes.
    document::ReadArchiveInt(archive);
    texts = std::make_unique<CLabelInfoData>();
    texts->Read(archive);
    // WriteFile puts this end mark inside the texts payload, so it belongs to the chunk's counted
    // length.
    document::ExpectArchiveInt(archive, kEndMark);
    document::ExpectArchiveInt(archive, kChunkPicture);
    document::ReadArchiveInt(archive);
    tree.reset(VQ::FBitmap::LoadVqf(archive, thumbnailOnly, progress, nullptr, nullptr, 0, kReadOptionVersion,
                                    kOptionModes));
    // An empty or missing tree is reported by throwing, the same way as other damaged data.
    if (!tree || tree->width < 1 || tree->height < 1) document::ThrowBadData();
    // A full read must yield a root with no null children, because the editor uses it as a sheet.
    // A thumbnail-only read is not held to that.
    if (!thumbnailOnly) {
        if (!dynamic_cast<VQ::FBitmapRoot*>(tree.get())) document::ThrowBadData();
        for (int i = 0; i < tree->GetChildCount(); ++i)
            if (!tree->GetChild(i)) document::ThrowBadData();
    }
    // Runs for labels only, in both modes, before any return.
    if (!templateFile) RemoveUnsupportedObjects(tree.get());
    // A thumbnail-only read stops here, before the block check and the trailing end marks.
    if (thumbnailOnly) return true;
    // Blocks are decoded when first drawn: one damaged would stop the drawing
    // and every save of the sheet later, so every kept block is decoded here.
    CheckTreeBlocks(*tree);
    document::ExpectArchiveInt(archive, kEndMark);
    // Two end marks, matching the two that WriteFile writes after the picture chunk.
    document::ExpectArchiveInt(archive, kEndMark);
    return true;
}

bool ReadFile(const std::string& systemPath, bool templateFile, VQ::FBitmap** treeOut, CLabelInfoData** textsOut,
              VQ::Progress* progress, bool thumbnailOnly, FileRefusal* why = nullptr) {
    // The outputs are cleared first, so every failure leaves them null.
    if (treeOut) *treeOut = nullptr;
    if (textsOut) *textsOut = nullptr;
    // Reset only before a label read, because RemoveUnsupportedObjects runs only for labels.
    if (!templateFile) ClearRemovedObjectsFlag();
    std::unique_ptr<VQ::FBitmap> tree;
    std::unique_ptr<CLabelInfoData> texts;
    bool read = false;
    FileRefusal refused = FileRefusal::None, failed = FileRefusal::None;
    const auto body = [&](VQ::ARCBase& archive) {
        read = ReadBody(archive, templateFile, tree, texts, progress, thumbnailOnly, &refused);
    };
    // Snapshot of the JPEG cost counter. If it moved during a read that failed as damaged, the
    // failure is reported as TooCostly instead.
    const std::uint64_t costly = VQ::JpegScanLimitsMet();
    const bool opened = ReadUserFile(systemPath, body, &failed);
    // A picture stopped for its cost is no damage of the file.
    if (!opened && failed == FileRefusal::Damaged && VQ::JpegScanLimitsMet() != costly) failed = FileRefusal::TooCostly;
    // When the file did not open or the read threw, the cause comes from ReadUserFile; otherwise
    // it is the header's refusal.
    if (why) *why = !opened ? failed : refused;
    if (!opened || !read) return false;
    if (treeOut) *treeOut = tree.release();
    if (textsOut) *textsOut = texts.release();
    return true;
}

// Layers 0 to 3 shown while a label is written; the flags come back afterwards.
class ShownLayers {
public:
    // Forces the first kStoredLayers children visible and remembers each one's flag. The
    // destructor puts the flags back after the write.
    explicit ShownLayers(VQ::FBitmap* tree) : tree_(tree) {
        for (int i = 0; i < tree->GetChildCount() && i < kStoredLayers; ++i) {
            if (VQ::FBitmap* layer = tree->GetChild(i)) {
                saved_[i] = layer->visible;
                layer->SetVisibleEx(true, false);
            }
        }
    }
    ~ShownLayers() {
        for (int i = 0; i < tree_->GetChildCount() && i < kStoredLayers; ++i)
            if (VQ::FBitmap* layer = tree_->GetChild(i)) layer->SetVisibleEx(saved_[i], false);
    }

private:
    VQ::FBitmap* tree_;
    // Zero-filled, so a slot whose child was null restores to hidden, not to garbage.
    bool saved_[kStoredLayers] = {};
};

// The clip layer is out of the tree for the write and appended again after it.
class ClipLayerAside {
public:
    // With more than kStoredLayers children, the last child is taken out and kept in clip_. The
    // destructor appends it again, back into the last place.
    explicit ClipLayerAside(VQ::FBitmap* tree) : tree_(tree) {
        if (tree->GetChildCount() > kStoredLayers) {
            const int last = tree->GetChildCount() - 1;
            clip_ = tree->GetChild(last);
            tree->RemoveChild(last, false);
        }
    }
    ~ClipLayerAside() {
        if (clip_) tree_->AddChild(clip_, false);
    }

private:
    VQ::FBitmap* tree_;
    VQ::FBitmap* clip_ = nullptr;
};

// Layer 0 carries a default JPEG serializer for the write only.
class JpegBackground {
public:
    // Whatever serializer layer 0 held is deleted here. After the write, the destructor deletes
    // the JPEG one and leaves none.
    JpegBackground(VQ::FBitmap* tree, bool wanted) {
        if (!wanted || tree->GetChildCount() < 1 || !tree->GetChild(0)) return;
        layer_ = tree->GetChild(0);
        delete layer_->serializer;
        layer_->serializer = new VQ::SerializerJpeg;
    }
    ~JpegBackground() {
        if (!layer_) return;
        delete layer_->serializer;
        layer_->serializer = nullptr;
    }

private:
    VQ::FBitmap* layer_ = nullptr;
};

// Returns 1 on success, -1 when the disk is full, and 0 otherwise, including for a null tree or
// null texts. The helpers are destroyed in reverse order, so layer 0's serializer is dropped
// before the clip layer returns.
int WriteFile(const std::string& systemPath, bool templateFile, VQ::FBitmapRoot* tree, CLabelInfoData* texts,
              VQ::Progress* progress, bool jpegBackground) {
    if (!tree || !texts) return 0;
    ClipLayerAside aside(tree);
    JpegBackground jpeg(tree, templateFile && jpegBackground);
    const SaveResult result = WriteFileSafely(systemPath, [&](VQ::ARCBase& archive) {
        std::uint8_t head[kFileHeaderBytes];
        // Labels are written as version 3 and templates as version 2.
        MakeFileHeader(head, templateFile ? "vla" : "vlb", templateFile ? 2 : 3, 0);
        archive.Write(head, kFileHeaderBytes);
        // The second block starts with fixed bytes and the rest is zero. ReadKindHeader skips it
        // unread.
        std::uint8_t second[kFileHeaderBytes] = {'Q', 'R', 'T', 'Z', 3};
        archive.Write(second, kFileHeaderBytes);
        // The texts are staged in memory so that their byte count can precede them.
        VQ::BuffArc payload(kMemoryArchiveBytes, kMemoryArchiveBytes);
        texts->Write(payload);
        // This end mark is inside the payload and counted in its length; ReadBody expects it after
        // the texts.
        payload.WriteInt(kEndMark);
        archive.WriteInt(kChunkTexts);
        archive.WriteInt(payload.Size());
        archive.Write(payload.Data(), payload.Size());
        archive.WriteInt(kChunkPicture);
        archive.WriteInt(kStreamLength);
        {
            // Scoped so the layers' visibility is restored right after the tree is written, before
            // the trailing marks.
            ShownLayers shown(tree);
            // No data chunk and no layers kept as they are; version 3 with all modes.
            SaveTreeVqf(*tree, archive, progress, nullptr, 0, 0, kWriteOptionVersion, kOptionModes, nullptr);
        }
        archive.WriteInt(kEndMark);
        archive.WriteInt(kEndMark);
    });
    if (result == SaveResult::Ok) return 1;
    return result == SaveResult::DiskFull ? -1 : 0;
}

bool ReadInfo(const std::string& systemPath, bool templateFile, CLabelInfoData* out) {
    VQ::FBitmap* tree = nullptr;
    CLabelInfoData* texts = nullptr;
    // A full read, not a thumbnail-only one, because only a full read reaches the trailing end
    // marks.
    if (!ReadFile(systemPath, templateFile, &tree, &texts, nullptr, false)) return false;
    delete tree;
    if (out) {
        // Copies the kind and each of the kLabelTextCount texts. Success guarantees texts is
        // non-null.
        out->kind = texts->kind;
        for (int i = 0; i < kLabelTextCount; ++i) out->Text(i) = texts->Text(i);
    }
    delete texts;
    return true;
}

bool FileGeometry(const std::string& systemPath, bool templateFile, ImgFileInfo_t* out) {
    VQ::FBitmap* tree = nullptr;
    CLabelInfoData* texts = nullptr;
    // A thumbnail-only read is enough for the tree's width and height.
    if (!ReadFile(systemPath, templateFile, &tree, &texts, nullptr, true)) return false;
    if (out) *out = {kLabelPreviewSide, kLabelPreviewSide, tree->width, tree->height, kLabelFileResolution, 0, 8, 1};
    delete tree;
    delete texts;
    return true;
}

std::unique_ptr<PreviewBlock> FilePreview(const std::string& systemPath, bool templateFile, bool thumbnailOnly,
                                          std::int32_t background) {
    VQ::FBitmap* tree = nullptr;
    CLabelInfoData* texts = nullptr;
    // Thumbnail-only previews are boxed to kLabelPreviewSide. Otherwise 0 asks for full size.
    if (!ReadFile(systemPath, templateFile, &tree, &texts, nullptr, thumbnailOnly)) return nullptr;
    delete texts;
    std::unique_ptr<VQ::FBitmap> owned(tree);
    // The tree is freed when owned goes out of scope, after flattening.
    return FlattenToPreview(owned.get(), background, thumbnailOnly ? kLabelPreviewSide : 0);
}

// Walks a ".vls" file's chunks to its first picture chunk; false at the end mark.
bool SeekSheetPicture(VQ::ARCBase& archive) {
    // Each chunk is a tag followed by a length. The loop returns with the archive positioned at
    // the picture chunk's data; any other chunk is skipped.
    if (ReadKindHeader(archive, "vls", kLabelSheetVersion) != FileRefusal::None) return false;
    for (;;) {
        const std::int32_t tag = document::ReadArchiveInt(archive);
        if (tag == kEndMark) return false;
        const std::int32_t length = document::ReadArchiveInt(archive);
        if (tag == kChunkPicture) return true;
        const std::int64_t left = archive.Remaining();
        // A negative length, or one beyond a known remainder, counts as damage and is thrown as
        // such.
        if (length < 0 || (left >= 0 && length > left)) document::ThrowBadData();
        archive.Skip(length);
    }
}

}  // namespace

namespace {

// Checks each kept block of a tiled layer of that kind, at its own depth (a
// tile read whole on the block grid reads it the same way and leaves it
// kept). One-bit records, plain bits or short runs, are simply read. Only
// groups that keep blocks are visited, so the work follows the memory the
// layer holds, not the size it declares. False for a layer of another kind.
template <class Tiled>
bool CheckKeptBlocks(VQ::FBitmap& layer) {
    // Records are gathered first and decoded afterwards, so the prefetch below can run ahead of
    // the decoding.
    auto* tiled = dynamic_cast<Tiled*>(&layer);
    if (!tiled) return false;
    auto& grid = tiled->GetGrid();
    using Group = std::remove_cvref_t<decltype(grid.GroupAt(0, 0))>;
    struct Record {
        const std::uint8_t* data;
        std::int32_t size;
    };
    std::vector<Record> records;
    for (int gy = 0; gy < grid.Rows(); ++gy)
        for (int gx = 0; gx < grid.Cols(); ++gx) {
            const auto& group = grid.GroupAt(gx, gy);
            // Uniform groups, and groups without kept slots, hold no record to check.
            if (group.IsUniform() || !group.HasKeptSlots()) continue;
            for (int i = 0; i < Group::kBlocks; ++i)
                if (group.HasKept(i)) records.push_back({group.Kept(i).data, group.Kept(i).size});
        }
    // The records lie apart and out of cache, and the check reads little of
    // each, one byte after the one before: their heads are asked for some
    // records ahead, not met one miss after another.
    constexpr std::size_t kAhead = 8;
    // Record k + 8 is fetched while record k is decoded. Its second 64-byte line is fetched too
    // when the record is longer than 64 bytes.
    for (std::size_t k = 0; k < records.size(); ++k) {
        if (k + kAhead < records.size()) {
            const Record& ahead = records[k + kAhead];
            __builtin_prefetch(ahead.data);
            if (ahead.size > 64) __builtin_prefetch(ahead.data + 64);
        }
        VQ::MemArc kept(static_cast<const void*>(records[k].data), records[k].size);
        // The depth is chosen at compile time. One-bit blocks are decoded into a scratch block; 8-
        // and 16-bit records go to the engine's checks.
        if constexpr (Group::Traits::kDepth == 1) {
            std::remove_cvref_t<decltype(grid.GroupAt(0, 0).Block(0))> decoded;
            Group::Traits::Read(decoded, kept);
        } else if constexpr (Group::Traits::kDepth == 8) {
            VQ::CheckBlockRecord8(kept);
        } else {
            VQ::CheckBlockRecord16(kept);
        }
    }
    return true;
}

}  // namespace

void CheckTreeBlocks(VQ::FBitmap& tree) {
    // An explicit stack instead of recursion, so a deep tree cannot exhaust the call stack.
    std::vector<VQ::FBitmap*> pending{&tree};
    std::set<VQ::FBitmap*> seen;  // a mask may be shared
    while (!pending.empty()) {
        VQ::FBitmap* layer = pending.back();
        pending.pop_back();
        // The seen set means a mask shared by several layers is checked once.
        if (!seen.insert(layer).second) continue;
        for (VQ::FBitmap* part : {layer->mask, layer->companion, layer->outlineMask})
            if (part) pending.push_back(part);
        for (int i = 0; i < layer->GetPlaneCount(); ++i)
            if (VQ::FBitmap* plane = layer->GetPlane(i)) pending.push_back(plane);
        for (int i = 0; i < layer->GetChildCount(); ++i)
            if (VQ::FBitmap* child = layer->GetChild(i)) pending.push_back(child);
        // Picture objects of a vector layer keep their pixels as layers too.
        if (VQ::FStroke::Basis* shapes = VectorContent(layer))
            for (VQ::FStroke::Base* object = shapes->First(); object; object = shapes->After(object))
                if (object->Kind() == VQ::FStroke::KindBitmap)
                    if (VQ::FBitmap* picture = static_cast<VQ::FStroke::Bitmap*>(object)->Picture())
                        pending.push_back(picture);
        // Tries 16-, 8- and 1-bit tiled kinds in turn. Each returns false for another kind, so at
        // most one check runs per layer.
        if (!CheckKeptBlocks<VQ::FBitmapNBit16>(*layer) && !CheckKeptBlocks<VQ::FBitmapNBit8>(*layer))
            CheckKeptBlocks<VQ::FBitmapNBit1>(*layer);
    }
}

// Reads a label or template from an open archive. Only VQ::Err from ReadBody is turned into false,
// and both outputs stay null on failure.
bool ReadLabelArchive(VQ::ARCBase& archive, bool templateFile, VQ::FBitmap** treeOut, CLabelInfoData** textsOut,
                      bool thumbnailOnly) {
    *treeOut = nullptr;
    *textsOut = nullptr;
    std::unique_ptr<VQ::FBitmap> tree;
    std::unique_ptr<CLabelInfoData> texts;
    try {
        if (!ReadBody(archive, templateFile, tree, texts, nullptr, thumbnailOnly)) return false;
    } catch (VQ::Err) {
        return false;
    }
    *treeOut = tree.release();
    *textsOut = texts.release();
    return true;
}

bool ReadLabelFile(const std::string& systemPath, VQ::FBitmap** tree, CLabelInfoData** texts,
                   VQ::Progress* progress, bool thumbnailOnly, FileRefusal* why) {
    // Labels are read without the template flag, so unsupported objects are removed and the
    // removed flag is reset.
    return ReadFile(systemPath, false, tree, texts, progress, thumbnailOnly, why);
}

bool ReadTemplateFile(const std::string& systemPath, VQ::FBitmap** tree, CLabelInfoData** texts,
                      VQ::Progress* progress, bool thumbnailOnly, FileRefusal* why) {
    return ReadFile(systemPath, true, tree, texts, progress, thumbnailOnly, why);
}

int WriteLabelFile(const std::string& systemPath, VQ::FBitmapRoot* tree, CLabelInfoData* texts,
                   VQ::Progress* progress) {
    // Labels never get a JPEG background.
    return WriteFile(systemPath, false, tree, texts, progress, false);
}

int WriteTemplateFile(const std::string& systemPath, VQ::FBitmapRoot* tree, CLabelInfoData* texts,
                      VQ::Progress* progress, bool jpegBackground) {
    return WriteFile(systemPath, true, tree, texts, progress, jpegBackground);
}

bool ReadLabelFileInfo(const std::string& systemPath, CLabelInfoData* out) { return ReadInfo(systemPath, false, out); }
bool ReadTemplateFileInfo(const std::string& systemPath, CLabelInfoData* out) {
    return ReadInfo(systemPath, true, out);
}

bool GetLabelFileImageInfo(const std::string& systemPath, ImgFileInfo_t* out) {
    return FileGeometry(systemPath, false, out);
}
bool GetTemplateFileImageInfo(const std::string& systemPath, ImgFileInfo_t* out) {
    return FileGeometry(systemPath, true, out);
}

bool GetLabelSheetImageInfo(const std::string& systemPath, ImgFileInfo_t* out) {
    // found stays false when the file cannot be opened, when it is no sheet, or when the probe
    // fails.
    bool found = false;
    std::int32_t w = 0, h = 0, tw = 0, th = 0;
    ReadUserFile(systemPath, [&](VQ::ARCBase& archive) {
        if (!SeekSheetPicture(archive)) return;
        // The probe reads the picture size and the thumbnail size from the stream at the picture
        // chunk.
        found = VQ::FBitmap::ProbeVqf(archive, nullptr, nullptr, &w, &h, nullptr, &tw, &th, nullptr, nullptr, 0);
    });
    if (!found) return false;
    if (out) *out = {w, h, tw, th, kLabelFileResolution, 0, 8, 1};
    return true;
}

std::unique_ptr<PreviewBlock> RenderLabelFilePreview(const std::string& systemPath, bool thumbnailOnly,
                                                     std::int32_t background) {
    return FilePreview(systemPath, false, thumbnailOnly, background);
}
std::unique_ptr<PreviewBlock> RenderTemplateFilePreview(const std::string& systemPath, bool thumbnailOnly,
                                                        std::int32_t background) {
    return FilePreview(systemPath, true, thumbnailOnly, background);
}
std::unique_ptr<PreviewBlock> RenderLabelSheetFilePreview(const std::string& systemPath, bool thumbnailOnly,
                                                          std::int32_t background) {
    // The sheet picture itself is flattened; a sheet has no texts chunk to read.
    std::unique_ptr<VQ::FBitmap> picture(LoadLabelSheetImage(systemPath, thumbnailOnly));
    if (!picture) return nullptr;
    return FlattenToPreview(picture.get(), background, thumbnailOnly ? kLabelPreviewSide : 0);
}

std::unique_ptr<PreviewBlock> FlattenToPreview(VQ::FBitmap* picture, std::int32_t background, std::int32_t maxSide) {
    // Refuses a missing or empty picture, or one above kMaxPreviewPixels, before any layer is
    // made.
    if (!picture || picture->width < 1 || picture->height < 1 ||
        std::int64_t{picture->width} * picture->height > kMaxPreviewPixels)
        return nullptr;
    // At full size the layers are made of whole 64 x 64 tiles: a picture one
    // pixel high costs 64 rows in every layer made for it.
    const auto tiled = [](std::int32_t n) { return (std::int64_t{n} + 63) / 64 * 64; };
    // For example, a 1 x 1000000 picture is counted as 64 x 1000000. A boxed preview skips this
    // check, because it is reduced first.
    if (maxSide <= 0 && tiled(picture->width) * tiled(picture->height) > kMaxPreviewPixels) return nullptr;
    try {
        // A preview larger than its box is reduced first (picked pixels), so
        // the work follows the box, not the size a file declares.
        std::unique_ptr<VQ::FBitmap> reduced;
        if (maxSide > 0 && (picture->width > maxSide || picture->height > maxSide)) {
            // For example, 1000 x 600 in a 128 box gives factor max(7, 4) = 7; 600 is not below 7,
            // so the engine thumbnail is used. A 10000 x 20 picture gives factor 78 and a shorter
            // side of 20, so its pixels are picked.
            const int factor = std::max(picture->width / maxSide, picture->height / maxSide);
            if (std::min(picture->width, picture->height) < factor)
                reduced = PickedPreview(*picture, maxSide);
            else
                reduced.reset(RenderTreeThumbnail(*picture, maxSide, maxSide));
            if (!reduced) return nullptr;
            picture = reduced.get();
        }
        const int w = picture->width;
        const int h = picture->height;
        std::unique_ptr<VQ::FBitmap> flat(VQ::NewRGBLayer(w, h, true, false, 8));
        if (!flat) return nullptr;
        // -1 leaves the preview transparent. Any other value makes it opaque and fills it first,
        // with byte 0 as red, byte 1 as green and byte 2 as blue, each scaled by 257 (0xFF gives
        // 0xFFFF).
        if (background != -1) {
            flat->ResetMask(0xFFFF, 8);
            VQ::ChannelValues fill;
            fill.Add(static_cast<std::uint16_t>((background & 0xFF) * 257));
            fill.Add(static_cast<std::uint16_t>(((background >> 8) & 0xFF) * 257));
            fill.Add(static_cast<std::uint16_t>(((background >> 16) & 0xFF) * 257));
            flat->Fill(fill, false);
        }
        flat->ComposeFrom(VQ::TransferParams(VQ::TransferParams::kBlendNormal, -1), picture, true);
        // Block layout: a 4-byte width and a 4-byte height in host byte order, then w * h pixels
        // of four bytes each, in the order B, G, R, A.
        auto block = std::make_unique<PreviewBlock>(8 + std::size_t(w) * std::size_t(h) * 4, 0);
        std::memcpy(block->data(), &w, 4);
        std::memcpy(block->data() + 4, &h, 4);
        const auto n = static_cast<std::size_t>(w);
        std::vector<std::uint16_t> r(n), g(n), b(n), a(n);
        // Three channel row pointers, red, green and blue, for GetRow. Alpha comes separately from
        // the mask row.
        VQ::Array<std::uint16_t*> rows;
        rows.Add(r.data());
        rows.Add(g.data());
        rows.Add(b.data());
        for (int y = 0; y < h; ++y) {
            flat->GetRow({0, y}, w, rows);
            flat->GetMaskRow({0, y}, w, a.data());
            std::uint8_t* out = block->data() + 8 + std::size_t(y) * std::size_t(w) * 4;
            for (int x = 0; x < w; ++x) {
                // Each 16-bit channel keeps its top byte.
                out[4 * x] = static_cast<std::uint8_t>(b[x] >> 8);
                out[4 * x + 1] = static_cast<std::uint8_t>(g[x] >> 8);
                out[4 * x + 2] = static_cast<std::uint8_t>(r[x] >> 8);
                out[4 * x + 3] = static_cast<std::uint8_t>(a[x] >> 8);
            }
        }
        return block;
    } catch (VQ::Err) {
        return nullptr;
    }
}

// Returns null for a file that is not a sheet, one without a picture chunk, an empty picture or an
// engine error.
VQ::FBitmap* LoadLabelSheetImageArchive(VQ::ARCBase& archive, bool thumbnailOnly) {
    try {
        if (!SeekSheetPicture(archive)) return nullptr;
        std::unique_ptr<VQ::FBitmap> picture(VQ::FBitmap::LoadVqf(archive, thumbnailOnly, nullptr, nullptr, nullptr, 0,
                                                                  kReadOptionVersion, kOptionModes));
        if (!picture || picture->width < 1 || picture->height < 1) return nullptr;
        return picture.release();
    } catch (VQ::Err) {
        return nullptr;
    }
}

VQ::FBitmap* LoadLabelSheetImage(const std::string& systemPath, bool thumbnailOnly) {
    VQ::FBitmap* picture = nullptr;
    // picture stays null when the file cannot be opened.
    ReadUserFile(systemPath,
                 [&](VQ::ARCBase& archive) { picture = LoadLabelSheetImageArchive(archive, thumbnailOnly); });
    return picture;
}

bool IsLabelSheetFileName(const std::string& path) {
    const std::size_t dot = path.rfind('.');
    const std::size_t slash = path.find_last_of("/\\");
    // The dot must come after the last slash or backslash, so "dir.vls/file" is not a sheet.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return false;
    const std::string ext = path.substr(dot);
    // The extension, dot included, must be exactly four characters, and it is compared
    // case-insensitively, so "a.VLS" matches.
    if (ext.size() != 4) return false;
    std::string lower = ext;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    return lower == ".vls";
}

// ---- the flat engine image file --------------------------------------------------

bool SaveVqfFile(VQ::ARCBase& archive, VQ::FBitmapRoot* tree, const ImageDocumentInfo& info, int mode) {
    // Only modes 0 and 1 are accepted. Mode 1 stores the bits per channel and writes the second
    // header version; mode 0 stores 0 bits.
    if (!tree || (mode != 0 && mode != 1)) return false;
    std::int32_t record[kVqfDocumentRecordWords] = {};
    record[0] = 256;
    // Width, height and resolution go in words 1..3 and again in 4..6. LoadVqfFile reads back
    // words 1..3, 7..17 and 23.
    record[1] = info.width;
    record[2] = info.height;
    record[3] = info.resolution;
    record[4] = info.width;
    record[5] = info.height;
    record[6] = info.resolution;
    for (int i = 0; i < 11; ++i) record[7 + i] = info.further[i];
    for (int i = 0; i < 5; ++i) record[18 + i] = info.config[i];
    record[23] = mode == 0 ? 0 : info.bitsPerChannel;
    try {
        VQ::Array<VQ::FBitmap*> keep;
        // Child 1, when it exists, is passed to the stream writer as a layer to keep as it is.
        if (tree->GetChildCount() > 1) keep.Add(tree->GetChild(1));
        // The record travels as the stream's data chunk, under kVqfDocumentRecordTag.
        SaveTreeVqf(*tree, archive, nullptr, record, sizeof record, kVqfDocumentRecordTag, mode == 1 ? 1 : 0, 4,
                    keep.Count() > 0 ? &keep : nullptr);
        return true;
    } catch (VQ::Err) {
        return false;
    }
}

VQ::FBitmap* LoadVqfFile(const std::string& systemPath, ImageDocumentInfo* info) {
    VQ::FBitmap* picture = nullptr;
    std::int32_t record[kVqfDocumentRecordWords] = {};
    std::int32_t size = sizeof record;
    ReadUserFile(systemPath, [&](VQ::ARCBase& archive) {
        // The record is filled, and size updated, only when the stream carries a chunk with the
        // record tag.
        picture = VQ::FBitmap::LoadVqf(archive, true, nullptr, record, &size, kVqfDocumentRecordTag, kReadOptionVersion,
                                       kOptionModes);
    });
    // Without info the picture is returned as loaded, and null stays null.
    if (!picture || !info) return picture;
    // Only a record of exactly the expected size is trusted. Otherwise only the width and height
    // are probed from the file, in a second read.
    if (size == static_cast<std::int32_t>(sizeof record)) {
        info->width = record[1];
        info->height = record[2];
        info->resolution = record[3];
        // Only a stored value of 16 gives 16 bits; any other value gives 8.
        info->bitsPerChannel = record[23] == 16 ? 16 : 8;
        for (int i = 0; i < 11; ++i) info->further[i] = record[7 + i];
    } else {
        ImgFileInfo_t probe;
        if (GetVqfFileInfo(systemPath, &probe)) {
            info->width = probe.width;
            info->height = probe.height;
        }
    }
    return picture;
}

bool GetVqfFileInfo(const std::string& systemPath, ImgFileInfo_t* out) {
    bool found = false;
    std::int32_t w = 0, h = 0, tw = 0, th = 0;
    ReadUserFile(systemPath, [&](VQ::ARCBase& archive) {
        // Probes the size and thumbnail size from the start of the stream without loading the
        // picture.
        found = VQ::FBitmap::ProbeVqfStream(archive, nullptr, nullptr, &w, &h, nullptr, &tw, &th, nullptr, nullptr, 0);
    });
    if (!found) return false;
    if (out) *out = {w, h, tw, th, kLabelFileResolution, 0, 8, 1};
    return true;
}
