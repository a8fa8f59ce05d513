#pragma once
// Single labels (".vlb") and templates (".vla"): the 32-byte file header
// (kind "vlb" 3.0 or "vla" 2.0), the second block, chunk 3 with the label's
// texts, chunk 1 with the label's tree as a VQF stream (clip layer left out,
// layers 0 to 3 visible, a 128 x 128 thumbnail), two int32 -1. Besides them:
// the picture geometry and flattened previews the picture dialogs show for
// labels, templates and label sheets, and the flat engine image file.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "document/file_refusal.h"
#include "engine/core/archive.h"
#include "engine/core/array.h"
#include "engine/layers/records/engine_image_file.h"

namespace VQ {
class FBitmap;
class FBitmapRoot;
class Progress;
}  // namespace VQ
class CLabelInfoData;

inline constexpr int kLabelFileVersion = 0x0300;
inline constexpr int kTemplateFileVersion = 0x0200;
inline constexpr std::int32_t kLabelPreviewSide = 864;
inline constexpr std::int32_t kLabelFileResolution = 180;
// Largest flattened preview made (its block holds 8 + w x h x 4 bytes).
inline constexpr std::int64_t kMaxPreviewPixels = std::int64_t{1} << 26;

// Picture geometry answered to the picture dialogs (ImgFileInfo_t): picture
// width and height, thumbnail width and height, resolution 180, 0, 8 bits
// per sample, 1.

// A flattened preview: int32 width, int32 height, then rows from the top of
// four bytes a pixel (blue, green, red, alpha).
using PreviewBlock = std::vector<std::uint8_t>;

// Readers: on success the caller owns *tree and *texts; on failure both are
// null (and why, when given, says why). thumbnailOnly reads the stored
// 128 x 128 thumbnail instead of the tree.
bool ReadLabelFile(const std::string& systemPath, VQ::FBitmap** tree, CLabelInfoData** texts,
                   VQ::Progress* progress, bool thumbnailOnly, FileRefusal* why = nullptr);
bool ReadTemplateFile(const std::string& systemPath, VQ::FBitmap** tree, CLabelInfoData** texts,
                      VQ::Progress* progress, bool thumbnailOnly, FileRefusal* why = nullptr);
// Decodes aside every block a tree keeps as its stored record (in its
// layers, their planes, masks, companions and picture objects, at any
// depth); the tree does
// not change. One that does not decode throws ErrBadData, so that a design
// is taken only when it can be drawn and written again.
void CheckTreeBlocks(VQ::FBitmap& tree);
// The same over an archive positioned at the header (fuzzing).
bool ReadLabelArchive(VQ::ARCBase& archive, bool templateFile, VQ::FBitmap** tree, CLabelInfoData** texts,
                      bool thumbnailOnly);

// Writers save safely (the old file stays on any failure): 1 written, 0
// failed, -1 the disk is full. A tree of more than four layers is written
// without its last (clip) layer, which stays in the tree.
int WriteLabelFile(const std::string& systemPath, VQ::FBitmapRoot* tree, CLabelInfoData* texts,
                   VQ::Progress* progress);
// jpegBackground stores layer 0 as JPEG for the write.
int WriteTemplateFile(const std::string& systemPath, VQ::FBitmapRoot* tree, CLabelInfoData* texts,
                      VQ::Progress* progress, bool jpegBackground);

bool ReadLabelFileInfo(const std::string& systemPath, CLabelInfoData* out);
bool ReadTemplateFileInfo(const std::string& systemPath, CLabelInfoData* out);

bool GetLabelFileImageInfo(const std::string& systemPath, ImgFileInfo_t* out);
bool GetTemplateFileImageInfo(const std::string& systemPath, ImgFileInfo_t* out);
bool GetLabelSheetImageInfo(const std::string& systemPath, ImgFileInfo_t* out);

// background: -1 leaves transparent parts at alpha 0; otherwise 0x00BBGGRR
// fills the picture first.
std::unique_ptr<PreviewBlock> RenderLabelFilePreview(const std::string& systemPath, bool thumbnailOnly,
                                                     std::int32_t background);
std::unique_ptr<PreviewBlock> RenderTemplateFilePreview(const std::string& systemPath, bool thumbnailOnly,
                                                        std::int32_t background);
std::unique_ptr<PreviewBlock> RenderLabelSheetFilePreview(const std::string& systemPath, bool thumbnailOnly,
                                                          std::int32_t background);
// The flattened preview of a picture tree (exposed for the picture handlers),
// fitted within maxSide x maxSide when maxSide is above 0, else at its size.
std::unique_ptr<PreviewBlock> FlattenToPreview(VQ::FBitmap* picture, std::int32_t background,
                                               std::int32_t maxSide = 0);

// The sheet picture of a ".vls" file (its thumbnail with thumbnailOnly);
// null on any failure.
VQ::FBitmap* LoadLabelSheetImage(const std::string& systemPath, bool thumbnailOnly);
VQ::FBitmap* LoadLabelSheetImageArchive(VQ::ARCBase& archive, bool thumbnailOnly);

// True when the last extension is ".vls" in any case.
bool IsLabelSheetFileName(const std::string& path);

// A picture of the tree within maxWidth x maxHeight (aspect kept), also for
// an unbounded root (its area is composed first); null when none can be made.
// A group tree keeps its reduced picture, so the next one after a small edit
// works out only the changed area.
VQ::FBitmap* RenderTreeThumbnail(VQ::FBitmap& tree, int maxWidth, int maxHeight);

// The engine image stream of a tree (as FBitmap::SaveVqf) with a thumbnail
// within 128 x 128 also for an unbounded root: the label trees' own form.
void SaveTreeVqf(VQ::FBitmap& tree, VQ::ARCBase& archive, VQ::Progress* progress, const void* data,
                 std::int32_t dataSize, std::int32_t tag, std::int32_t version, std::int32_t modes,
                 const VQ::Array<VQ::FBitmap*>* keepAsIs);

// ---- the flat engine image file --------------------------------------------------
inline constexpr std::int32_t kVqfDocumentRecordTag = 0x10000;
inline constexpr std::int32_t kVqfDocumentRecordWords = 87;

// What the flat file's document record keeps of a picture document.
struct ImageDocumentInfo {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t resolution = 72;
    std::int32_t further[11] = {};
    std::int32_t config[5] = {};
    std::int32_t bitsPerChannel = 8;
};

// Writes tree as the flat form (mode 0 or 1; others answer false without
// writing): the 348-byte document record, a thumbnail and the picture.
bool SaveVqfFile(VQ::ARCBase& archive, VQ::FBitmapRoot* tree, const ImageDocumentInfo& info, int mode);
// The stored thumbnail of a flat file; info filled from the record (or the
// probe when there is none). Null on failure.
VQ::FBitmap* LoadVqfFile(const std::string& systemPath, ImageDocumentInfo* info);
bool GetVqfFileInfo(const std::string& systemPath, ImgFileInfo_t* out);
