/*
 * Reads pictures into an ImageBuffer and writes them back out, for standard formats through the
 * platform codec, for the program's own kinds (vqf, vlb, vla, vls) through rendered previews, and
 * through the import plug-ins as a last road. A fixed type table drives extension matching, dialog
 * filters and the save choice, and RegisterImageFormats must fill the extension list before the
 * loaders accept any file. FileIO is the sink every reader feeds: it builds either plain 32-bit
 * rows or an engine layer written through a strip band, and DocIO reads rows back out for saving.
 * Two thread-local slots, the last refusal and the last probed header, let one file's size check,
 * read and refusal message share one helper request. A recursive mutex keeps registration, loading
 * and saving apart.
 */
#include "document/image_access.h"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>

#include "document/file_refusal.h"
#include "document/image_access_texts.h"
#include "document/label_files.h"
#include "document/label_info.h"
#include "document/label_sheet_model.h"
#include "document/label_sheet_shell.h"
#include "document/safe_save.h"
#include "document/shell_helpers.h"
#include "document/susie_plugins.h"
#include "engine/core/fcolors.h"
#include "engine/core/host_service.h"
#include "engine/core/transfer_params.h"
#include "engine/core/vq_global.h"
#include "engine/layers/records/engine_image_file.h"
#include "engine/layers/records/layer_records.h"
#include "engine/layers/records/standard_layer_trees.h"
#include "engine/layers/tiles/bitmap_strip_buffer.h"
#include "engine/layers/tree/fbitmap_multi_plane.h"
#include "engine/layers/tree/fbitmap_root.h"
#include "platform/cp932.h"
#include "platform/image_codec.h"
#include "platform/private_profile.h"
#include "platform/win_path.h"

namespace {

using Strip = VQ::BitmapStripBuffer;

// Shared by all four own kinds in the table, so this code alone does not tell them apart; their
// format bit does.
constexpr int kTypeCodeOwn = 14;
// Given as the resolution of every delivered preview block and of every VQF written from a label.
constexpr std::int32_t kLabelResolution = 180;

// Function-local static, empty until RegisterImageFormats fills it. While empty, LoadImageFile
// goes straight to the plug-ins and LoadImageThumbnail refuses every path.
FStringArray& ExtensionList() {
    static FStringArray list;
    return list;
}

// Order matters: TypeOfPath maps ".jpeg" to index 1 and ".tiff" to index 4, so a row inserted
// before them would send those spellings to the wrong type.
std::vector<ImageTypeRecord> MakeTypeTable() {
    std::vector<ImageTypeRecord> t;
    auto add = [&](const char* name, const char* ext, const char* description, std::int32_t code, int bit,
                   bool canSave, const char* codec) {
        t.push_back({name, ext, description, code, bit, canSave, codec});
    };
    add("BMP", "bmp", "BMP Windows Bitmap", 1, kImageFormatOther, true, "bmp");
    add("JPEG", "jpg", "JPEG JFIF", 2, kImageFormatOther, true, "jpg");
    add("PNG", "png", "PNG Portable Network Graphics", 3, kImageFormatOther, true, "png");
    add("GIF", "gif", "GIF CompuServe", 4, kImageFormatOther, false, "gif");
    add("TIFF", "tif", "TIFF Tagged Image File Format", 5, kImageFormatOther, true, "tif");
    // The own kinds carry no codec name; SaveImageFileQuietly routes them by format bit before it
    // looks for a codec.
    add("VQF", "vqf", VQ::Texts::TypeVqfDescription, kTypeCodeOwn, kImageFormatVqf, true, nullptr);
    add("VLB", "vlb", VQ::Texts::TypeVlbDescription, kTypeCodeOwn, kImageFormatVlb, true, nullptr);
    add("VLA", "vla", VQ::Texts::TypeVlaDescription, kTypeCodeOwn, kImageFormatVla, true, nullptr);
    // Label sheets are shown and chosen but never written through here.
    add("VLS", "vls", VQ::Texts::TypeVlsDescription, kTypeCodeOwn, kImageFormatVls, false, nullptr);
    return t;
}

// The extension with its dot, or empty when there is no dot or the last dot sits in a folder name:
// "C:\a.b\c" has its dot at 4 and a separator at 6, so it gives empty, while "pic.PNG" gives
// ".PNG".
std::string ExtensionOf(const std::string& path) {
    const std::size_t dot = path.rfind('.');
    if (dot == std::string::npos) return {};
    const std::size_t sep = path.find_last_of("\\/");
    if (sep != std::string::npos && sep > dot) return {};
    return path.substr(dot);
}

// Matches only the all-lower or all-upper spelling, so ".Vls" falls to kImageFormatOther; callers
// that must ignore case match first with EqualNoCase and then pass the lowercase literal.
int KindBit(const std::string& ext) {
    struct Kind {
        const char* lower;
        const char* upper;
        int bit;
    } kinds[] = {{".vls", ".VLS", kImageFormatVls},
                 {".vlb", ".VLB", kImageFormatVlb},
                 {".vla", ".VLA", kImageFormatVla},
                 {".vqf", ".VQF", kImageFormatVqf}};
    for (const Kind& k : kinds)
        if (ext == k.lower || ext == k.upper) return k.bit;
    return kImageFormatOther;
}

// An empty result means the path could not be turned into a real one; ReadStandard counts that as
// NotAPicture, PictureBeyondLimit as no verdict.
std::optional<std::string> RealPath(const std::string& systemPath) { return platform::ToRealPath(systemPath); }

// The cause of the last standard picture this thread failed to read, and
// its path: the refusal the window then shows names it.
struct LastPictureRefusal {
    std::string path;
    platform::PictureRefusal why = platform::PictureRefusal::None;
};
// Thread-local: a refusal met on one thread is seen only by that thread's later LastPictureRefusal
// and RefusedPictureMessage calls.
thread_local LastPictureRefusal lastPictureRefusal;

// Called with an empty path and None to clear the slot after a successful read.
void NoteRefusal(const std::string& path, platform::PictureRefusal why) {
    lastPictureRefusal.path = path;
    lastPictureRefusal.why = why;
}

// A read stopped before is forgotten as another begins: only the last
// one's stop is told.
// A refusal that says nothing of the file (a stop, the helper's absence)
// is not carried into the next try.
void ForgetPassingRefusal() {
    const platform::PictureRefusal why = lastPictureRefusal.why;
    // Other causes such as Damaged or TooLarge stay, so a message asked for later still names
    // them.
    if (why == platform::PictureRefusal::Stopped || why == platform::PictureRefusal::HelperMissing ||
        why == platform::PictureRefusal::HelperNotStarted)
        NoteRefusal({}, platform::PictureRefusal::None);
}

// The header this thread probed last: a drop's size check, its read and
// its refusal's message ask about one file in turn, and a header that
// costs its whole budget is asked for once. Kept for the same file only
// (its device, inode, size and modification time), for a few seconds (the
// questions of one command), and never for a helper that did not start.
struct ProbedHeader {
    std::string path;
    std::chrono::steady_clock::time_point when;
    // Filled by stat when the header is remembered and compared by SameFile on each later lookup.
    struct stat identity {};
    // What the probe answered; a remembered false is what lets ReadStandard refuse without asking
    // the helper again.
    bool read = false;
    platform::ImageFileInfo info;
    platform::PictureRefusal why = platform::PictureRefusal::None;
};
// One slot per thread: probing a second file evicts the first.
thread_local ProbedHeader probedHeader;

// Size and nanosecond modification time count besides device and inode, so a file rewritten in
// place under the same path is probed afresh.
bool SameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
           a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

// The header remembered for this file, when it is.
const ProbedHeader* RememberedHeader(const std::string& path, const std::string& real) {
    struct stat now {};
    // Any mismatch gives null: another path, an entry older than ten seconds, a file stat can no
    // longer reach, or a changed identity. A header probed at 0 s and asked for at 11 s is probed
    // again.
    if (probedHeader.path != path || std::chrono::steady_clock::now() - probedHeader.when > std::chrono::seconds(10) ||
        ::stat(real.c_str(), &now) != 0 || !SameFile(now, probedHeader.identity))
        return nullptr;
    return &probedHeader;
}

void RememberHeader(const std::string& path, const std::string& real, bool read, const platform::ImageFileInfo& info,
                    platform::PictureRefusal why) {
    // Cleared first, so an outcome that is not remembered also forgets the previous file's header;
    // a failed stat likewise leaves the slot empty.
    probedHeader = {};
    // Neither a helper's absence nor a read stopped says anything of the file.
    if (why == platform::PictureRefusal::HelperMissing || why == platform::PictureRefusal::HelperNotStarted ||
        why == platform::PictureRefusal::Stopped)
        return;
    if (::stat(real.c_str(), &probedHeader.identity) != 0) return;
    probedHeader.when = std::chrono::steady_clock::now();
    probedHeader.path = path;
    probedHeader.read = read;
    probedHeader.info = info;
    probedHeader.why = why;
}

// The file's header through the helper, or as remembered.
bool ProbeOnce(const std::string& path, const std::string& real, platform::ImageFileInfo* info,
               platform::PictureRefusal* why) {
    // On a hit the stored info and cause are copied out and the helper is not called; on a miss
    // the probe's outcome is stored for the next question.
    if (const ProbedHeader* known = RememberedHeader(path, real)) {
        *info = known->info;
        *why = known->why;
        return known->read;
    }
    const bool read = platform::ProbeImageFile(real, info, why);
    RememberHeader(path, real, read, *info, *why);
    return read;
}

// None gives an empty text, and so does any value outside the listed enumerators.
const char* PictureRefusalText(platform::PictureRefusal why) {
    switch (why) {
    case platform::PictureRefusal::None: return "";
    case platform::PictureRefusal::Damaged: return VQ::Texts::PictureRefusedDamaged;
    case platform::PictureRefusal::NotAPicture: return VQ::Texts::PictureRefusedNotPicture;
    case platform::PictureRefusal::TooLarge: return VQ::Texts::PictureRefusedTooLarge;
    case platform::PictureRefusal::TooCostly: return VQ::Texts::PictureRefusedTooCostly;
    case platform::PictureRefusal::DecoderFailed: return VQ::Texts::PictureRefusedDecoderFailed;
    case platform::PictureRefusal::HelperMissing: return VQ::Texts::PictureRefusedHelperMissing;
    case platform::PictureRefusal::HelperNotStarted: return VQ::Texts::PictureRefusedHelperNotStarted;
    case platform::PictureRefusal::Stopped: return VQ::Texts::PictureRefusedStopped;
    }
    return "";
}

// The label the writers act on: the main frame's current one.
CLabelBitmap* CurrentLabel(CLabelInfoData** texts) {
    // Null when there is no shell or no sheet, and *texts is then left untouched; callers start it
    // at null.
    LabelSheetShell* shell = GetLabelSheetShell();
    CLabelFormData* model = shell ? shell->LabelSheet() : nullptr;
    if (!model) return nullptr;
    const int index = shell->CurrentLabel();
    CLabelBitmap* label = model->GetLabel(index);
    // The texts are set only for an index inside labelInfos; otherwise null, whatever GetLabel
    // returned.
    if (texts) *texts = index >= 0 && index < model->labelInfos.Count() ? model->labelInfos[index] : nullptr;
    return label;
}

// Delivers a flattened preview block row by row into the sink.
void DeliverPreview(const PreviewBlock* block, FImageAccess::FileIO& sink) {
    // A block is a 4-byte width, a 4-byte height, then exactly width*height 4-byte pixels: 2 x 3
    // must be 8 + 24 = 32 bytes. A missing, short or mismatched block throws kErrRead, which the
    // loaders catch.
    if (!block || block->size() < 8) ImageLIB::Throw(ImageLIB::kErrRead);
    std::int32_t w = 0, h = 0;
    std::memcpy(&w, block->data(), 4);
    std::memcpy(&h, block->data() + 4, 4);
    if (w < 1 || h < 1 || block->size() != 8 + std::size_t(w) * std::size_t(h) * 4) ImageLIB::Throw(ImageLIB::kErrRead);
    DocInfo_t info;
    info.width = w;
    info.height = h;
    info.resolutionX = info.resolutionY = kLabelResolution;
    sink.BeginImage(info);
    // Rows are handed to the sink straight out of the block, one call per row, at offset 8 +
    // y*w*4.
    for (int y = 0; y < h; ++y) sink.WriteRows(0, y, w, block->data() + 8 + std::size_t(y) * std::size_t(w) * 4);
    sink.EndTransfer();
}

// The stored thumbnail of an engine image file (either form), composed.
std::unique_ptr<VQ::FBitmap> EngineImageThumbnail(const std::string& path) {
    // The structured form gives its stored thumbnail; any other file is loaded whole through
    // LoadVqfFile. The metadata is not kept.
    FBitmapFileIO metadata;
    if (IsEngineImageFile(path.c_str()))
        return std::unique_ptr<VQ::FBitmap>(ReadEngineImageThumbnail(path.c_str(), &metadata));
    return std::unique_ptr<VQ::FBitmap>(LoadVqfFile(path, nullptr));
}

// The program's own kinds, read into the sink.
void ReadOwnKind(const std::string& path, int bit, FImageAccess::FileIO& sink) {
    // Each kind is first rendered to a flattened preview block and then delivered; a missing
    // picture or block ends in kErrRead, and an unknown bit throws at once.
    std::unique_ptr<PreviewBlock> block;
    switch (bit) {
    case kImageFormatVqf: {
        std::unique_ptr<VQ::FBitmap> picture = EngineImageThumbnail(path);
        if (!picture) ImageLIB::Throw(ImageLIB::kErrRead);
        block = FlattenToPreview(picture.get(), -1);
        break;
    }
    case kImageFormatVlb: block = RenderLabelFilePreview(path, false, -1); break;
    case kImageFormatVla: block = RenderTemplateFilePreview(path, false, -1); break;
    case kImageFormatVls: block = RenderLabelSheetFilePreview(path, false, -1); break;
    default: ImageLIB::Throw(ImageLIB::kErrRead);
    }
    DeliverPreview(block.get(), sink);
}

// The program's own kinds written from the current label.
void WriteOwnKind(const std::string& path, int bit) {
    // Label sheets are refused before the current label is looked at; the other kinds need a label
    // with a tree.
    CLabelInfoData* texts = nullptr;
    CLabelBitmap* label = CurrentLabel(&texts);
    if (bit == kImageFormatVls) ImageLIB::Throw(ImageLIB::kErrWrite);  // never written here
    if (!label || !label->tree) ImageLIB::Throw(ImageLIB::kErrWrite);
    if (bit == kImageFormatVqf) {
        VQ::FBitmapRoot* tree = label->tree;
        // A fresh picture document the size of the label's tree receives the composed label, so
        // the file holds one flattened picture.
        std::unique_ptr<VQ::FBitmapRoot> doc(VQ::NewPictureDocument(tree->width, tree->height, false, 8, false));
        if (!doc) ImageLIB::Throw(ImageLIB::kErrWrite);
        // The picture layer is the first child of the document's first child; either one missing
        // ends the save with kErrWrite.
        VQ::FBitmap* picture = doc->GetChild(0) ? doc->GetChild(0)->GetChild(0) : nullptr;
        if (!picture) ImageLIB::Throw(ImageLIB::kErrWrite);
        try {
            picture->ComposeFrom(VQ::TransferParams(VQ::TransferParams::kBlendNormal, -1), tree, false);
        } catch (VQ::Err) {
            ImageLIB::Throw(ImageLIB::kErrWrite);
        }
        ImageDocumentInfo info;
        info.width = tree->width;
        info.height = tree->height;
        info.resolution = kLabelResolution;
        // A false from SaveVqfFile is turned into a VQ error thrown inside the writer, so the
        // failure comes back through the save's result.
        const SaveResult result = WriteFileSafely(path, [&](VQ::ARCBase& archive) {
            if (!SaveVqfFile(archive, doc.get(), info, 1)) VQ::VQGlobal::Throw(VQ::ErrBadData);
        });
        // FileError and ReadOnly are told as "cannot open for writing"; any other result short of
        // Ok as a plain write error.
        if (result == SaveResult::FileError || result == SaveResult::ReadOnly)
            ImageLIB::Throw(ImageLIB::kErrOpenForWrite);
        if (result != SaveResult::Ok) ImageLIB::Throw(ImageLIB::kErrWrite);
        return;
    }
    // Label and template files also need the label's texts.
    if (!texts) ImageLIB::Throw(ImageLIB::kErrWrite);
    const int answer = bit == kImageFormatVla ? WriteTemplateFile(path, label->tree, texts, nullptr, true)
                                              : WriteLabelFile(path, label->tree, texts, nullptr);
    // Their writers answer 1 on success and -1 for the label writer's own failure; any other
    // answer is a plain write error.
    if (answer == 1) return;
    ImageLIB::Throw(answer == -1 ? ImageLIB::kErrLabelWriter : ImageLIB::kErrWrite);
}

// Reads a standard picture file into the sink; false when the codec cannot
// or the picture is beyond the limit. One request to the picture helper:
// the header it declares answers the size check (and declaredOut), the
// decode follows. A header refused just now by this thread's size check is
// not asked for again.
bool ReadStandard(const std::string& path, FImageAccess::FileIO& sink, int boxWidth, int boxHeight,
                  platform::ImageFileInfo* infoOut, platform::ImageFileInfo* declaredOut = nullptr) {
    // A path that has no real form is noted as NotAPicture, so the refusal message names it.
    const std::optional<std::string> real = RealPath(path);
    if (!real) return NoteRefusal(path, platform::PictureRefusal::NotAPicture), false;
    // A header this thread refused within the last seconds is refused again without the helper; a
    // remembered success does not short-circuit, the read still runs.
    if (const ProbedHeader* known = RememberedHeader(path, *real); known && !known->read)
        return NoteRefusal(path, known->why), false;
    // Clears a stop or helper absence left from an earlier try, so only this read's own outcome is
    // told.
    ForgetPassingRefusal();
    // The progress of a large whole picture, the wait cursor and Esc are
    // those of whoever waits for this thread's reads (picture_process.h).
    platform::ImageReadHooks hooks;
    // Beyond the limit the picture is refused whole or as a thumbnail, as
    // every road refuses it.
    hooks.declared = [&](const platform::ImageFileInfo& declared) {
        // declaredOut is filled even when the size then refuses the picture, so a caller learns
        // the declared size either way.
        if (declaredOut) *declaredOut = declared;
        // Returning false refuses the picture as soon as its header is known. A BMP declaring
        // 2,949,124 x 4 counts as 2,949,184 x 64 = 188,747,776 pixels after tiling.
        const std::int64_t pixels = FImageAccess::PictureFootprint(declared.width, declared.height);
        return pixels <= FImageAccess::MaxPicturePixels();
    };
    platform::PictureRefusal why = platform::PictureRefusal::None;
    const bool read = platform::ReadImageFileHooked(
        *real, boxWidth, boxHeight,
        [&](const platform::ImageFileInfo& info) {
            // The file's dot densities become the document's resolution; the callback always
            // accepts, the size having been checked in the hook.
            if (infoOut) *infoOut = info;
            DocInfo_t doc;
            doc.width = info.width;
            doc.height = info.height;
            doc.resolutionX = info.dotsPerInchX;
            doc.resolutionY = info.dotsPerInchY;
            sink.BeginImage(doc);
            return true;
        },
        [&](int y, const std::uint8_t* bgra, int width) { sink.WriteRows(0, y, width, bgra); },
        &why, hooks);
    if (!read) {
        // The half-built buffer is discarded and the cause kept for the message that follows.
        sink.AbandonImage();
        NoteRefusal(path, why);
        return false;
    }
    sink.EndTransfer();
    // A read that succeeds clears the slot, so an older refusal of this path is no longer told.
    NoteRefusal({}, platform::PictureRefusal::None);
    return true;
}

// The rows of a bitmap-mode buffer of any depth as 32-bit pixels.
void BitmapRowTo32(const ImageBuffer& b, int y, std::uint8_t* out) {
    // A row the buffer cannot give comes out as zero bytes, black and transparent.
    const std::uint8_t* row = b.Row(y);
    const int w = b.Width();
    if (!row) {
        std::memset(out, 0, std::size_t(w) * 4);
        return;
    }
    // 32-bit rows are copied whole; every other depth is read as 3 bytes a pixel, with alpha set
    // opaque.
    if (b.header.bitCount == 32) {
        std::memcpy(out, row, std::size_t(w) * 4);
        return;
    }
    for (int x = 0; x < w; ++x) {
        std::memcpy(out + 4 * x, row + 3 * x, 3);
        out[4 * x + 3] = 0xFF;
    }
}

// The one layer a loaded buffer holds when it is already what the composing
// would make (an 8-bit RGB layer with a mask, in place and shown), taken out
// of its root: a large picture is then not copied once more. Null otherwise.
VQ::FBitmap* TakePictureLayer(ImageBuffer& buffer) {
    // Only engine-mode buffers qualify, and only with no strip band open, since a band's written
    // rows reach the layer only when it is flushed.
    VQ::FBitmapRoot* root = buffer.engineMode ? buffer.layer : nullptr;
    if (!root || root->GetChildCount() != 1 || buffer.band) return nullptr;
    auto* picture = dynamic_cast<VQ::FBitmapRGB*>(root->GetChild(0));
    if (!picture || !picture->mask || !picture->visible || picture->offset.x != 0 || picture->offset.y != 0 ||
        picture->width != root->width || picture->height != root->height)
        return nullptr;
    // Detached without being freed: the caller owns the layer and the buffer keeps an empty root.
    root->RemoveChild(0, false);
    return picture;
}

// Square pixels: the longer density decides the stretched side.
void MakePixelsSquare(ImageBuffer& b, int densityX, int densityY) {
    // Unknown densities (zero or less) or equal ones leave the picture alone. At 200 x 100 dpi a
    // 100 x 50 picture becomes 100 x (50*200 + 50)/100 = 100 x 100; the 64-bit products keep large
    // pictures from overflowing.
    if (densityX <= 0 || densityY <= 0 || densityX == densityY) return;
    const std::int64_t w = b.Width(), h = b.Height();
    if (densityX > densityY)
        b.Resample(static_cast<int>(w), static_cast<int>((h * densityX + densityY / 2) / densityY));
    else
        b.Resample(static_cast<int>((w * densityY + densityX / 2) / densityX), static_cast<int>(h));
}

// A 24-bit bitmap buffer turned into an engine-mode buffer: an 8-bit RGB
// layer, opaque wherever the picture is.
ImageBuffer* BitmapToEngine(ImageBuffer* bitmap) {
    // Takes ownership of the bitmap: it is freed on every path, and a failure in the sink gives
    // null.
    std::unique_ptr<ImageBuffer> source(bitmap);
    auto result = std::make_unique<ImageBuffer>();
    result->engineMode = true;
    FImageAccess::FileIO sink(result.get());
    DocInfo_t doc;
    doc.width = source->Width();
    doc.height = source->Height();
    doc.resolutionX = doc.resolutionY = source->resolution;
    try {
        sink.BeginImage(doc);
        std::vector<std::uint8_t> row(std::size_t(doc.width) * 4);
        for (int y = 0; y < doc.height; ++y) {
            BitmapRowTo32(*source, y, row.data());
            // Alpha is forced opaque after the copy, also for 32-bit sources whose alpha may be
            // zero.
            for (int x = 0; x < doc.width; ++x) row[std::size_t(x) * 4 + 3] = 0xFF;
            sink.WriteRows(0, y, doc.width, row.data());
        }
        sink.EndTransfer();
    } catch (const ImageLIB::Err&) {
        return nullptr;
    }
    return result.release();
}

}  // namespace

// ---- the handlers' picture descriptions ----------------------------------------------

std::int32_t FImageAccess::VqfColorType(std::int32_t colorCode) {
    // Colour codes 1 to 3 have their own answers; any other code gives 3, the colour type the
    // label kinds report too.
    switch (colorCode) {
    case 1: return 6;
    case 2: return 2;
    case 3: return 1;
    default: return 3;
    }
}

// Only the four own extensions count, matched without regard to case; a null out makes this a bare
// check that the file can be described.
bool FImageAccess::DescribeOwnFile(const std::string& path, ImageFileDescription* out) {
    const std::string ext = ExtensionOf(path);
    int own = kImageFormatOther;
    for (const char* kind : {".vqf", ".vlb", ".vla", ".vls"})
        if (EqualNoCase(ext, kind)) own = KindBit(kind);
    ImgFileInfo_t probe;
    ImageFileDescription d;
    switch (own) {
    case kImageFormatVqf: {
        // The structured-storage form first, then the flat one.
        if (!ProbeEngineImageFile(path.c_str(), &probe) && !GetVqfFileInfo(path, &probe)) return false;
        // The probe's last word is its colour code, the one before its
        // bits per sample.
        d.colorType = VqfColorType(probe.planes);
        // 1 bit gives 1 bit per pixel in one sample, 16 bits gives 64 bits in four 16-bit samples,
        // and any other depth 32 bits in four 8-bit samples.
        if (probe.bits == 1) {
            d.bitsPerPixel = 1;
            d.bitsPerSample = 1;
        } else if (probe.bits == 16) {
            d.bitsPerPixel = 64;
            d.bitsPerSample = 16;
        } else {
            d.bitsPerPixel = 32;
            d.bitsPerSample = 8;
        }
        d.samples = d.bitsPerPixel / d.bitsPerSample;
        break;
    }
    case kImageFormatVlb:
    case kImageFormatVla:
    case kImageFormatVls: {
        // All three label kinds are described as 32-bit four-sample pictures, whatever their
        // content.
        const bool found = own == kImageFormatVlb   ? GetLabelFileImageInfo(path, &probe)
                           : own == kImageFormatVla ? GetTemplateFileImageInfo(path, &probe)
                                                    : GetLabelSheetImageInfo(path, &probe);
        if (!found) return false;
        d.colorType = 3;
        d.bitsPerPixel = 32;
        d.bitsPerSample = 8;
        d.samples = 4;
        break;
    }
    default: return false;
    }
    d.width = probe.width;
    d.height = probe.height;
    d.resolutionX = d.resolutionY = probe.resolution;
    // The stored thumbnail's size, as the probe gave it.
    d.furtherWidth = probe.thumbnailWidth;
    d.furtherHeight = probe.thumbnailHeight;
    if (out) *out = d;
    return true;
}

// ---- errors -------------------------------------------------------------------------

const char* ImageLIB::Err::Message() const {
    // Any code not listed, kErrWrite among them, gets the general write text.
    switch (code) {
    case kErrBuffer: return VQ::Texts::ImageErrorBuffer;
    case kErrOpenForWrite: return VQ::Texts::ImageErrorOpenForWrite;
    case kErrRead: return VQ::Texts::ImageErrorRead;
    case kErrLabelWriter: return VQ::Texts::ImageErrorLabelWriter;
    default: return VQ::Texts::ImageErrorWrite;
    }
}

int ImageLIB::FileDLGOPT::QualityFor(const std::string& typeName) const {
    // -1 for every type but JPEG; the JPEG quality is clamped, so 0 becomes 1 and 150 becomes 100.
    return typeName == "JPEG" ? std::clamp(jpegQuality, 1, 100) : -1;
}

ImageLIB::FileDLGOPT ImageLIB::ReadFileDLGOPT(const std::string& optionsFolder) {
    FileDLGOPT options;
    // Without a folder the defaults stand.
    if (optionsFolder.empty()) return options;
    std::string file = optionsFolder;
    // A separator is added only when missing, so "opts" and "opts\" both read
    // "opts\ImageOptions.ini".
    if (file.back() != '\\' && file.back() != '/') file += '\\';
    file += "ImageOptions.ini";
    const int quality = platform::GetPrivateProfileInt("JPEG", "Quality", options.jpegQuality, file.c_str());
    // A stored quality outside 1 to 100 is ignored and the default kept.
    if (quality >= 1 && quality <= 100) options.jpegQuality = quality;
    char type[32] = {};
    platform::GetPrivateProfileString("Save", "Type", "", type, sizeof type, file.c_str());
    // A save type is taken only when it names a type that can be saved, ignoring case; "GIF" or
    // "VLS" leaves the default.
    for (const ImageTypeRecord& t : FImageAccess::TypeTable())
        if (t.canSave && EqualNoCase(t.name, type)) options.saveType = t.name;
    return options;
}

// ---- shared state ---------------------------------------------------------------------

std::recursive_mutex& FImageAccess::ImageFormatLock() {
    // Recursive, so code that already holds it may call the locking methods here again on the same
    // thread.
    static std::recursive_mutex lock;
    return lock;
}

const FStringArray& FImageAccess::OpenExtensionList() { return ExtensionList(); }

ImageLIB::FileDLGOPT& FImageAccess::CurrentSaveOptions() {
    // Replaced by every RegisterImageFormats; saves take their JPEG quality from it.
    static ImageLIB::FileDLGOPT options;
    return options;
}

const std::vector<ImageTypeRecord>& FImageAccess::TypeTable() {
    // Built once on first use; the static's initialisation is thread-safe in standard C++.
    static const std::vector<ImageTypeRecord> table = MakeTypeTable();
    return table;
}

const ImageTypeRecord* FImageAccess::TypeOfPath(const std::string& path) {
    const std::string ext = ExtensionOf(path);
    // An empty extension or a lone dot names no type.
    if (ext.size() < 2) return nullptr;
    for (const ImageTypeRecord& t : TypeTable())
        if (EqualNoCase("." + t.extension, ext)) return &t;
    // The second spellings have no row of their own: "scan.TIFF" does not match ".tif" and comes
    // here.
    if (EqualNoCase(ext, ".tiff")) return &TypeTable()[4];
    if (EqualNoCase(ext, ".jpeg")) return &TypeTable()[1];
    return nullptr;
}

std::string FImageAccess::FilterPatterns(const ImageTypeRecord& type) {
    std::vector<std::string> extensions{type.extension};
    if (type.name == "JPEG") extensions.push_back("jpeg");
    if (type.name == "TIFF") extensions.push_back("tiff");
    // The dialog's match is case-sensitive here; names from cameras and
    // other systems come in capitals.
    std::string lower, upper;
    for (const std::string& e : extensions) {
        std::string up = e;
        // ASCII letters only are raised; the rest stay as they are.
        for (char& c : up) c = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
        lower += (lower.empty() ? "*." : " *.") + e;
        upper += " *." + up;
    }
    // JPEG gives "*.jpg *.jpeg *.JPG *.JPEG": the lower patterns first, then the upper ones.
    return lower + upper;
}

std::vector<std::string> FImageAccess::NameFilters(int formatBits, bool forSaving) {
    std::vector<std::string> filters;
    for (const ImageTypeRecord& t : TypeTable()) {
        // A type appears only when its format bit is among those asked for, and for saving only
        // when it can be saved.
        if (t.extension.empty() || !(t.formatBit & formatBits)) continue;
        if (forSaving && !t.canSave) continue;
        // The descriptions are held in CP932 and converted for the dialog, e.g. "PNG Portable
        // Network Graphics (*.png *.PNG)".
        filters.push_back(platform::Cp932ToUtf8(t.description) + " (" + FilterPatterns(t) + ")");
    }
    return filters;
}

// Must run before the loaders, which accept only listed extensions; calling it again rebuilds the
// list and rescans the plug-in folder.
void FImageAccess::RegisterImageFormats(const std::string& optionsFolder, const std::string& pluginFolder) {
    std::lock_guard<std::recursive_mutex> hold(ImageFormatLock());
    CurrentSaveOptions() = ImageLIB::ReadFileDLGOPT(optionsFolder);
    FStringArray& list = ExtensionList();
    list.clear();
    for (const ImageTypeRecord& t : TypeTable())
        if (!t.extension.empty()) list.push_back("." + t.extension);
    // The spellings TypeOfPath maps by index, added in capitals.
    list.push_back(".TIFF");
    list.push_back(".JPEG");
    GetSusiePluginList().Scan(pluginFolder);
}

void FImageAccess::GetImageExtensions(FStringArray& out, int formatBits) {
    std::lock_guard<std::recursive_mutex> hold(ImageFormatLock());
    out.clear();
    // All kinds at once is the whole list as it stands.
    if (formatBits == kImageFormatAll) {
        out = ExtensionList();
        return;
    }
    for (const std::string& ext : ExtensionList())
        if (KindBit(ext) & formatBits) out.push_back(ext);
}

std::int64_t FImageAccess::MaxPicturePixels() {
    // The allocation budget in megabytes as 4-byte pixels.
    constexpr std::int64_t limit = std::int64_t{platform::kImageAllocationLimitMb} * 1024 * 1024 / 4;
    // A picture the program takes must read back from the files it saves.
    static_assert(limit <= VQ::kMaxLayerPixels);
    return limit;
}

bool FImageAccess::PictureBeyondLimit(const std::string& path, int* width, int* height) {
    const std::optional<std::string> real = RealPath(path);
    platform::ImageFileInfo info;
    platform::PictureRefusal why = platform::PictureRefusal::None;
    // Without a real path there is no verdict and nothing is noted.
    if (!real) return false;
    ForgetPassingRefusal();
    // Only a size check: the read that follows tells why a file is refused
    // (a header refused here is not asked for again), unless the helper is
    // not there to read it or the check was stopped.
    if (!ProbeOnce(path, *real, &info, &why)) {
        // The program's own kinds are read without the helper.
        const ImageTypeRecord* type = TypeOfPath(path);
        // For the own kinds a helper's absence is not noted, since they are read without it; a
        // stop is noted for every kind.
        const bool own = type && type->formatBit != kImageFormatOther;
        if (why == platform::PictureRefusal::Stopped ||
            (!own && (why == platform::PictureRefusal::HelperMissing ||
                      why == platform::PictureRefusal::HelperNotStarted)))
            NoteRefusal(path, why);
        return false;
    }
    if (width) *width = info.width;
    if (height) *height = info.height;
    // Judged on the tiled footprint, as every read is.
    return PictureFootprint(info.width, info.height) > MaxPicturePixels();
}

std::string FImageAccess::TooLargeMessage(const std::string& path) {
    int width = 0, height = 0;
    // Empty whenever the picture is not known to be too large.
    if (!PictureBeyondLimit(path, &width, &height)) return {};
    const long long limit = MaxPicturePixels();
    const int side = LargestSquareTaken();
    char text[512];
    // The text takes width, height, the pixel limit and the largest square side twice.
    std::snprintf(text, sizeof text, VQ::Texts::PictureTooLarge, width, height, limit, side, side);
    return text;
}

std::string FImageAccess::RefusedPictureMessage(const std::string& path) {
    // A refusal met just now on this path is told as it was, without a
    // second probe of a file that may have cost its whole budget.
    platform::PictureRefusal why =
        lastPictureRefusal.path == path ? lastPictureRefusal.why : platform::PictureRefusal::None;
    // Only a path with no cause, or with TooLarge, is checked for size; the header remembered from
    // the read answers it without another probe.
    std::string told = why == platform::PictureRefusal::None || why == platform::PictureRefusal::TooLarge
                           ? TooLargeMessage(path)
                           : std::string();
    if (!told.empty()) return RefusalMessage(path, told.c_str(), FileRefusal::None);
    // Read again because the size check may just have noted a stop or a missing helper for this
    // path.
    why = lastPictureRefusal.path == path ? lastPictureRefusal.why : platform::PictureRefusal::None;
    told = VQ::Texts::PictureUnreadable;
    // The cause, when known, is added on its own line beneath the general text.
    if (why != platform::PictureRefusal::None) told += std::string("\n") + PictureRefusalText(why);
    return RefusalMessage(path, told.c_str(), FileRefusal::None);
}

platform::PictureRefusal FImageAccess::LastPictureRefusal(const std::string& path) {
    // A refusal met on another path answers None.
    return lastPictureRefusal.path == path ? lastPictureRefusal.why : platform::PictureRefusal::None;
}

bool FImageAccess::PictureReadStopped(const std::string& path) {
    return LastPictureRefusal(path) == platform::PictureRefusal::Stopped;
}

int FImageAccess::LargestSquareTaken() {
    // Starts at the square root and steps down while the tiled square exceeds the limit: a side of
    // 4000 counts as 4032 squared.
    int side = static_cast<int>(std::sqrt(static_cast<double>(MaxPicturePixels())));
    while (side > 0 && PictureFootprint(side, side) > MaxPicturePixels()) --side;
    return side;
}

std::int64_t FImageAccess::PictureFootprint(int width, int height) {
    // Each side is rounded up to whole 64-pixel tiles, and a negative side counts as 0: 100 x 1
    // counts as 128 x 64.
    const auto tiled = [](int n) { return (std::int64_t{std::max(n, 0)} + 63) / 64 * 64; };
    return tiled(width) * tiled(height);
}

ImageBuffer* FImageAccess::LoadImageFile(const std::string& path) {
    std::lock_guard<std::recursive_mutex> hold(ImageFormatLock());
    const std::string ext = ExtensionOf(path);
    // Registered extensions are read here first; anything else goes only to the plug-ins.
    if (!ext.empty() && ExtensionList().Find(ext) >= 0) {
        auto buffer = std::make_unique<ImageBuffer>();
        buffer->engineMode = true;
        bool loaded = false;
        {
            FileIO sink(buffer.get());
            try {
                int own = kImageFormatOther;
                for (const char* kind : {".vqf", ".vlb", ".vla", ".vls"})
                    if (EqualNoCase(ext, kind)) own = KindBit(kind);
                if (own == kImageFormatVls) {
                    // Label sheets fail this road and go on to the plug-ins.
                    loaded = false;  // label sheets are not offered to the loader
                } else if (own != kImageFormatOther) {
                    ReadOwnKind(path, own, sink);
                    loaded = true;
                } else {
                    loaded = ReadStandard(path, sink, 0, 0, nullptr);
                }
            } catch (const ImageLIB::Err&) {
                loaded = false;
            }
        }
        if (!loaded) buffer.reset();
        if (buffer) return buffer.release();
        // Stopped at Esc: no plug-in reads it again instead.
        if (lastPictureRefusal.path == path && lastPictureRefusal.why == platform::PictureRefusal::Stopped)
            return nullptr;
    }
    // The import plug-ins: their 24-bit picture becomes an engine layer, so
    // that every caller finds the layer it takes.
    SusiePluginList& plugins = GetSusiePluginList();
    if (!plugins.AnyHandles(path)) return nullptr;
    SusiePictureInfo info{};
    const bool haveInfo = plugins.GetPictureInfo(path, &info);
    ImageBuffer* bitmap = plugins.GetPicture(path);
    if (!bitmap) return nullptr;
    // Without the plug-in's densities the picture is taken as it is, at the bitmap's own
    // resolution.
    if (haveInfo) {
        bitmap->resolution = info.xDensity;
        MakePixelsSquare(*bitmap, info.xDensity, info.yDensity);
    }
    // Null when the conversion fails; the plug-in's bitmap is freed either way.
    return BitmapToEngine(bitmap);
}

ImageBuffer* FImageAccess::LoadImageThumbnail(const std::string& path, int boxWidth, int boxHeight,
                                              std::int32_t info[3]) {
    std::lock_guard<std::recursive_mutex> hold(ImageFormatLock());
    // A box under one pixel can hold nothing.
    if (boxWidth < 1 || boxHeight < 1) return nullptr;
    const std::string ext = ExtensionOf(path);
    // Unlike LoadImageFile there is no plug-in road: an unregistered extension is refused.
    if (ext.empty() || ExtensionList().Find(ext) < 0) return nullptr;
    ImageBuffer picture;  // bitmap mode, 32 bits
    FileIO sink(&picture);
    int fileWidth = 0, fileHeight = 0, fileBits = 0;
    try {
        int own = kImageFormatOther;
        for (const char* kind : {".vqf", ".vlb", ".vla", ".vls"})
            if (EqualNoCase(ext, kind)) own = KindBit(kind);
        if (own != kImageFormatOther) {
            std::unique_ptr<PreviewBlock> block;
            ImgFileInfo_t geometry;
            switch (own) {
            case kImageFormatVqf: {
                std::unique_ptr<VQ::FBitmap> thumb = EngineImageThumbnail(path);
                if (thumb) block = FlattenToPreview(thumb.get(), -1);
                // The flat form is asked for its size first, then the structured one.
                if (!GetVqfFileInfo(path, &geometry)) ProbeEngineImageFile(path.c_str(), &geometry);
                fileBits = 32;
                break;
            }
            case kImageFormatVlb:
                block = RenderLabelFilePreview(path, true, -1);
                GetLabelFileImageInfo(path, &geometry);
                fileBits = 32;
                break;
            case kImageFormatVla:
                block = RenderTemplateFilePreview(path, true, -1);
                GetTemplateFileImageInfo(path, &geometry);
                fileBits = 32;
                break;
            // Label sheets take this branch, so they get thumbnails although LoadImageFile refuses
            // them.
            default:
                block = RenderLabelSheetFilePreview(path, true, -1);
                GetLabelSheetImageInfo(path, &geometry);
                fileBits = 32;
                break;
            }
            DeliverPreview(block.get(), sink);
            fileWidth = geometry.width;
            fileHeight = geometry.height;
        } else {
            platform::ImageFileInfo declared;
            // The box is passed to the codec, so the decoded picture may be smaller; the declared
            // header still gives the file's full size.
            if (!ReadStandard(path, sink, boxWidth, boxHeight, nullptr, &declared)) return nullptr;
            fileWidth = declared.width;
            fileHeight = declared.height;
            fileBits = declared.bitsPerPixel;
        }
    } catch (const ImageLIB::Err&) {
        return nullptr;
    }
    // Fit into the box, aspect kept.
    const int w = picture.Width(), h = picture.Height();
    if (w < 1 || h < 1) return nullptr;
    int fw = w, fh = h;
    // A picture already inside the box is kept at its size. 400 x 200 into 100 x 100: 40,000 >=
    // 20,000, so it becomes 100 x 50.
    if (w > boxWidth || h > boxHeight) {
        if (std::int64_t{w} * boxHeight >= std::int64_t{h} * boxWidth) {
            fw = boxWidth;
            // At least one pixel, so a very thin picture keeps a row.
            fh = std::max(1, static_cast<int>(std::int64_t{h} * boxWidth / w));
        } else {
            fh = boxHeight;
            fw = std::max(1, static_cast<int>(std::int64_t{w} * boxHeight / h));
        }
        picture.Resample(fw, fh);
    }
    auto result = std::make_unique<ImageBuffer>();
    if (!result->Create(fw, fh, 24)) return nullptr;
    for (int y = 0; y < fh; ++y) result->PutRow(0, y, fw, picture.Row(y));
    // The file's width, height and bits per pixel, not the thumbnail's; the own kinds report 32
    // bits.
    if (info) {
        info[0] = fileWidth;
        info[1] = fileHeight;
        info[2] = fileBits;
    }
    return result.release();
}

bool FImageAccess::SaveImageFileQuietly(const std::string& path, ImageBuffer* buffer, int* error) {
    std::lock_guard<std::recursive_mutex> hold(ImageFormatLock());
    try {
        const ImageTypeRecord* type = TypeOfPath(path);
        if (!type) ImageLIB::Throw(ImageLIB::kErrWrite);
        if (type->formatBit != kImageFormatOther) {
            // The own kinds ignore the buffer and write the current label.
            WriteOwnKind(path, type->formatBit);
            return true;
        }
        // A buffer, a savable type and a codec name are all required.
        if (!buffer || !type->canSave || !type->codecFormat) ImageLIB::Throw(ImageLIB::kErrWrite);
        FileIO source(buffer);
        DocInfo_t doc;
        source.DescribeDocument(doc);
        if (doc.width < 1 || doc.height < 1) ImageLIB::Throw(ImageLIB::kErrWrite);
        const std::optional<std::string> real = RealPath(path);
        if (!real) ImageLIB::Throw(ImageLIB::kErrOpenForWrite);
        // Alpha is kept only for PNG and TIFF.
        const bool alpha = type->name == "PNG" || type->name == "TIFF";
        const bool written = platform::WriteImageFile(
            *real, type->codecFormat, doc.width, doc.height, CurrentSaveOptions().QualityFor(type->name), alpha, [&](int y, std::uint8_t* bgra, int) {
                int state = 0;
                source.ReadRows(y, 1, bgra, &state);
            });
        // Drops the read band the rows were pulled through.
        source.EndTransfer();
        if (!written) ImageLIB::Throw(ImageLIB::kErrWrite);
        return true;
    } catch (const ImageLIB::Err& e) {
        if (error) *error = e.code;
        return false;
    } catch (VQ::Err) {
        if (error) *error = ImageLIB::kErrWrite;
        return false;
    }
}

bool FImageAccess::SaveImageFile(const std::string& path, ImageBuffer* buffer) {
    int error = 0;
    if (SaveImageFileQuietly(path, buffer, &error)) return true;
    // The message is shown only when a host is there to show it; the failure is returned either
    // way.
    if (VQ::VQGlobal::Env* host = VQ::VQGlobal::GetHost()) host->InfoBox(ImageLIB::Err{error}.Message());
    return false;
}

VQ::FBitmap* FImageAccess::LoadImageAsRGB(const std::string& path) {
    if (path.empty()) return nullptr;
    WaitCursor wait;
    std::unique_ptr<VQ::FBitmap> tree;
    // Three roads in turn: a structured engine image file, an engine bitmap file, and last the
    // general loader.
    if (IsEngineImageFile(path.c_str())) {
        FBitmapFileIO metadata;
        tree.reset(ReadEngineImageFile(path.c_str(), &metadata, false));
    }
    if (!tree) tree.reset(LoadEngineBitmapFile(path, 0));
    if (!tree) {
        std::unique_ptr<ImageBuffer> buffer(LoadImageFile(path));
        if (!buffer || !buffer->engineMode || !buffer->layer) return nullptr;
        // Checked before the layer is taken or composed, so an oversized picture is never copied.
        if (PictureFootprint(buffer->layer->width, buffer->layer->height) > MaxPicturePixels()) return nullptr;
        // A layer that is already what the composing would make is returned as it is.
        if (VQ::FBitmap* picture = TakePictureLayer(*buffer)) return picture;
        // The root moves into the tree and the buffer no longer holds it.
        tree.reset(buffer->layer);
        buffer->layer = nullptr;
    }
    if (!tree || tree->width < 1 || tree->height < 1) return nullptr;
    // The first two roads are checked here against the same limit.
    if (PictureFootprint(tree->width, tree->height) > MaxPicturePixels()) return nullptr;
    try {
        // Every road ends in one new 8-bit RGB layer composed from the tree.
        std::unique_ptr<VQ::FBitmap> rgb(VQ::NewRGBLayer(tree->width, tree->height, true, false, 8));
        if (!rgb) return nullptr;
        rgb->ComposeFrom(VQ::TransferParams(VQ::TransferParams::kBlendNormal, -1), tree.get(), true);
        return rgb.release();
    } catch (VQ::Err) {
        return nullptr;
    }
}

// ---- pixel exchange --------------------------------------------------------------------

FImageAccess::DocIO::DocIO(ImageBuffer* buffer) : buffer_(buffer) {}

// Dropping the band may flush it, and a destructor must not throw, so any failure is swallowed.
FImageAccess::DocIO::~DocIO() {
    try {
        DropBand();
    } catch (...) {
    }
}

void FImageAccess::DocIO::DescribeDocument(DocInfo_t& info) {
    info = DocInfo_t{};
    if (buffer_) {
        // In engine mode the size is the layer's, not the buffer's own.
        if (buffer_->engineMode && buffer_->layer) {
            info.width = buffer_->layer->width;
            info.height = buffer_->layer->height;
        } else {
            info.width = buffer_->Width();
            info.height = buffer_->Height();
        }
    }
    const std::uint8_t white[4] = {0xFF, 0xFF, 0xFF, 0xFF};
    std::uint8_t cmyk[5];
    RgbToCmyk(white, cmyk);
    // The background is white as CMYK; only the first four bytes are kept.
    std::memcpy(info.backgroundCmyk, cmyk, 4);
    doc_ = info;
}

void FImageAccess::DocIO::DropBand() {
    if (!buffer_ || !buffer_->band) return;
    Strip* band = buffer_->band;
    // Detached before the flush, so a flush that throws leaves no band behind, and the owning
    // pointer frees it either way.
    buffer_->band = nullptr;
    std::unique_ptr<Strip> owned(band);
    if (band->mode == Strip::kModeWrite) band->Flush();
    // Restores the visibility the layer had before the band made it visible.
    if (VQ::FBitmap* layer = band->Layer()) layer->SetVisibleEx(band->ownerByte != 0, false);
}

VQ::BitmapStripBuffer* FImageAccess::DocIO::Band(VQ::FBitmap* layer, int mode) {
    Strip* band = buffer_->band;
    // The open band is kept only for the same layer in the same mode; anything else drops it
    // first, flushing a write band.
    if (band && band->Layer() == layer && band->mode == mode) return band;
    DropBand();
    auto fresh = std::make_unique<Strip>(layer, mode, 8, VQ::ColorModeRGB, true);
    // The layer's earlier visibility is kept in ownerByte while the band shows it, for DropBand to
    // restore.
    fresh->ownerByte = layer->visible ? 1 : 0;
    layer->SetVisibleEx(true, false);
    buffer_->band = fresh.release();
    return buffer_->band;
}

// The destination holds count rows of width*4 bytes in BGRA order; with a null buffer nothing is
// written.
int FImageAccess::DocIO::ReadRows(int row, int count, std::uint8_t* destination, int* state) {
    if (count <= 0 || !buffer_) return count;
    if (state) *state = 0;
    if (!buffer_->engineMode) {
        const int w = buffer_->Width();
        // Bitmap buffers are converted row by row and always report state 0.
        for (int i = 0; i < count; ++i) BitmapRowTo32(*buffer_, row + i, destination + std::size_t(i) * w * 4);
        return count;
    }
    VQ::FBitmap* layer = buffer_->layer;
    if (!layer) return count;
    const int w = layer->width;
    for (int i = 0; i < count; ++i) {
        const int y = row + i;
        std::uint8_t* out = destination + std::size_t(i) * std::size_t(w) * 4;
        // Rows outside the layer come out as zero bytes.
        if (y < 0 || y >= layer->height) {
            std::memset(out, 0, std::size_t(w) * 4);
            continue;
        }
        Strip* band = Band(layer, Strip::kModeRead);
        band->Load(0, y);
        const int by = y - band->BandY();
        // Plane 0 is alpha, planes 1 to 3 red, green and blue.
        const std::uint8_t* a = band->Row8(0, by);
        const std::uint8_t* r = band->Row8(1, by);
        const std::uint8_t* g = band->Row8(2, by);
        const std::uint8_t* b = band->Row8(3, by);
        for (int x = 0; x < w; ++x) {
            out[4 * x] = b[x];
            out[4 * x + 1] = g[x];
            out[4 * x + 2] = r[x];
            out[4 * x + 3] = a[x];
        }
        // Only the last row's state is left: 2 when its alpha is all 0, 1 when all 255, 0 when
        // mixed.
        if (state) {
            // Judged on the layer's own columns: the band's last tile
            // reaches past a width that is not a multiple of 64.
            const bool clear = std::all_of(a, a + w, [](std::uint8_t v) { return v == 0; });
            const bool full = std::all_of(a, a + w, [](std::uint8_t v) { return v == 0xFF; });
            *state = clear ? 2 : full ? 1 : 0;
        }
    }
    return count;
}

// The reading side starts nothing; FileIO supplies the writing side's start.
int FImageAccess::DocIO::BeginImage(DocInfo_t&) { return 0; }
void FImageAccess::DocIO::AbandonImage() {}

// Ends a transfer by dropping the band, which flushes any written rows into the layer.
void FImageAccess::DocIO::EndTransfer() { DropBand(); }

int FImageAccess::FileIO::BeginImage(DocInfo_t& info) {
    // Whatever the source, the sink takes 32-bit pixels in four 8-bit samples.
    info.colorType = 3;
    info.bitsPerPixel = 32;
    info.bitsPerSample = 8;
    info.samples = 4;
    DropBand();
    buffer_->Reset();
    buffer_->resolution = info.resolutionX;
    // The buffer is emptied and made again at the new size; an allocation that fails throws
    // kErrBuffer.
    if (!buffer_->Create(info.width, info.height, 32)) ImageLIB::Throw(ImageLIB::kErrBuffer);
    doc_ = info;
    return 1;
}

// Bitmap buffers take the row as it is; engine buffers write into the first child layer of the
// root.
void FImageAccess::FileIO::WriteRows(int x, int y, int count, const std::uint8_t* pixels) {
    if (count <= 0 || !buffer_) return;
    if (!buffer_->engineMode) {
        buffer_->PutRow(x, y, count, pixels);
        return;
    }
    VQ::FBitmap* layer = buffer_->layer ? buffer_->layer->GetChild(0) : nullptr;
    // A row outside the layer is ignored, and count is clipped to it: at width 100, x = 90 with
    // count 20 writes 10 pixels.
    if (!layer || y < 0 || y >= layer->height || x < 0 || x >= layer->width) return;
    count = std::min(count, layer->width - x);
    try {
        Strip* band = buffer_->band;
        const bool inside = band && band->Layer() == layer && band->mode == Strip::kModeWrite && band->IsLoaded() &&
                            y >= band->BandY() && y < band->BandY() + Strip::kBandRows;
        // Leaving the open band flushes it; the new band is loaded at y and every plane cleared,
        // so pixels never written stay transparent. Rows are expected band by band: returning to a
        // band already left clears its other rows.
        if (!inside) {
            if (band && band->IsLoaded() && band->Layer() == layer) band->Flush();
            band = Band(layer, Strip::kModeWrite);
            band->Load(0, y);
            for (int p = 0; p <= band->ChannelCount(); ++p) std::memset(band->Plane8(p), 0, std::size_t(band->PlaneSize()));
        }
        const int by = y - band->BandY();
        std::uint8_t* a = band->Row8(0, by) + x;
        std::uint8_t* r = band->Row8(1, by) + x;
        std::uint8_t* g = band->Row8(2, by) + x;
        std::uint8_t* b = band->Row8(3, by) + x;
        for (int i = 0; i < count; ++i) {
            b[i] = pixels[4 * i];
            g[i] = pixels[4 * i + 1];
            r[i] = pixels[4 * i + 2];
            a[i] = pixels[4 * i + 3];
        }
    } catch (VQ::Err) {
        ImageLIB::Throw(ImageLIB::kErrBuffer);
    }
}

void FImageAccess::FileIO::AbandonImage() {
    // Dropping the band flushes its rows first; the reset then leaves no partial picture in the
    // buffer.
    DropBand();
    buffer_->Reset();
}
