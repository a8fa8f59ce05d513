#pragma once
// The one door through which the program reads and writes picture files.
// Standard pictures (BMP, JPEG, PNG, GIF, TIFF) go through the platform's
// image codec; the program's own kinds (engine image ".vqf", label ".vlb",
// template ".vla", label sheet ".vls") through four handlers; other
// extensions through the import plug-ins. Pixels reach an ImageBuffer
// through the pixel-exchange object FImageAccess::FileIO. Paths are system
// paths (CP932). One re-entrant lock keeps two threads out of the shared
// lists and the codecs.
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "document/image_buffer.h"
#include "platform/image_codec.h"

namespace VQ {
class FBitmap;
class BitmapStripBuffer;
}  // namespace VQ

// Errors of the picture front end, with the codes callers tell apart.
class ImageLIB {
public:
    static constexpr int kErrBuffer = 1000;        // pixel buffer not made
    static constexpr int kErrOpenForWrite = 2001;  // file not opened for writing
    static constexpr int kErrRead = 2003;          // reading failed
    static constexpr int kErrWrite = 2004;         // writing failed
    static constexpr int kErrLabelWriter = 2005;   // the label writer refused (disk full)

    struct Err {
        int code = 0;
        // The message (CP932) shown for the error.
        const char* Message() const;
    };
    [[noreturn]] static void Throw(int code) { throw Err{code}; }

    // The save options: the type last chosen in the save dialog and the
    // settings of the types that have any (JPEG: its quality).
    struct FileDLGOPT {
        static constexpr int kDefaultJpegQuality = 85;
        std::string saveType = "PNG";
        int jpegQuality = kDefaultJpegQuality;  // 1..100
        // The codec quality of a type name; -1 for the codec's default.
        int QualityFor(const std::string& typeName) const;
    };
    // Reads the options kept in the folder's "ImageOptions.ini" (system
    // path): [Save] Type, [JPEG] Quality; missing or bad values keep the
    // defaults.
    static FileDLGOPT ReadFileDLGOPT(const std::string& optionsFolder);
};

// Format bits of the extension list and the picture dialogs.
inline constexpr int kImageFormatVqf = 1;
inline constexpr int kImageFormatVlb = 2;
inline constexpr int kImageFormatVls = 4;
inline constexpr int kImageFormatVla = 8;
inline constexpr int kImageFormatOther = 0x10000;
inline constexpr int kImageFormatAll = -1;

// One type of the type table the dialogs list.
struct ImageTypeRecord {
    std::string name;         // "VQF", "PNG", ...
    std::string extension;    // without dot; empty: not listed
    std::string description;  // CP932
    std::int32_t code = 0;
    int formatBit = kImageFormatOther;
    bool canSave = false;
    const char* codecFormat = nullptr;  // the platform codec's format name
};

// The document description exchanged with the codecs.
struct DocInfo_t {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t colorType = 3;
    std::int32_t bitsPerPixel = 32;
    std::int32_t bitsPerSample = 8;
    std::int32_t samples = 4;
    std::int32_t one = 1;
    std::int32_t resolutionX = 180;
    std::int32_t resolutionY = 180;
    std::uint16_t backgroundRgb[3] = {0xFFFF, 0xFFFF, 0xFFFF};
    std::uint8_t backgroundCmyk[5] = {};
};

// The picture description a handler answers for a file (its Info).
struct ImageFileDescription {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t colorType = 0;
    std::int32_t bitsPerPixel = 0;
    std::int32_t bitsPerSample = 0;
    std::int32_t samples = 0;
    std::int32_t resolutionX = 0;
    std::int32_t resolutionY = 0;
    std::int32_t furtherWidth = 0;  // the thumbnail's, or the label's size
    std::int32_t furtherHeight = 0;
    std::int32_t flagA = 1;
    std::int32_t flagB = 0;
};

class FImageAccess {
public:
    class DocIO;
    class FileIO;

    // Start-up: the type table, the extension list, the save options of
    // the options folder and the import plug-ins of the plug-in folder
    // (system paths; empty: none).
    static void RegisterImageFormats(const std::string& optionsFolder, const std::string& pluginFolder);
    // Fills out (emptied first) with the extensions of the format bits.
    static void GetImageExtensions(FStringArray& out, int formatBits);
    // A 24-bit picture fitted into the box; info gets the file's width,
    // height and bits per pixel. Null on failure.
    static ImageBuffer* LoadImageThumbnail(const std::string& path, int boxWidth, int boxHeight,
                                           std::int32_t info[3]);
    // The picture as an engine layer tree (ImageBuffer::layer; the caller
    // owns the buffer), square pixels. Null on failure.
    static ImageBuffer* LoadImageFile(const std::string& path);
    // Standard pictures of up to this many pixels are read (the decoder's
    // memory limit at four bytes a pixel); a larger one fails to load and
    // gives no thumbnail.
    static std::int64_t MaxPicturePixels();
    // True for a standard picture file beyond MaxPicturePixels; width and
    // height get its size whenever the file gives one.
    static bool PictureBeyondLimit(const std::string& path, int* width, int* height);
    // The one answer to a standard picture beyond MaxPicturePixels, however
    // it comes (dropped, inserted, loaded as a background): the message
    // (CP932) with its size and the limit; empty for any other file.
    static std::string TooLargeMessage(const std::string& path);
    // The answer to a picture file a picture road could not take (CP932):
    // the file on its first line, then the too-large message or "cannot be
    // read", then the cause this thread met reading it, on a line of its own.
    static std::string RefusedPictureMessage(const std::string& path);
    // The cause this thread met when it last failed to read that standard
    // picture file (None when its last read of it worked or never failed).
    static platform::PictureRefusal LastPictureRefusal(const std::string& path);
    // True when this thread's last read or size check of the file was
    // stopped by whoever waited for it (Esc): nothing is to be told, the
    // status line has said it.
    static bool PictureReadStopped(const std::string& path);
    // The largest square picture taken: its side in pixels.
    static int LargestSquareTaken();
    // The pixels a picture of that size takes as a layer: whole 64 x 64
    // tiles, so a picture a few pixels high costs as much as 64 rows.
    static std::int64_t PictureFootprint(int width, int height);
    // Writes the buffer's picture (or, for the program's own kinds, the
    // current label); failures are shown and answer false.
    static bool SaveImageFile(const std::string& path, ImageBuffer* buffer);
    // The same, the failure's code in *error instead of a message.
    static bool SaveImageFileQuietly(const std::string& path, ImageBuffer* buffer, int* error);
    // A new 8-bit RGB layer with an all-clear mask holding the file's
    // composed picture; null on failure.
    static VQ::FBitmap* LoadImageAsRGB(const std::string& path);

    // The Info answer of the program's own kinds (".vqf", ".vlb", ".vla",
    // ".vls"); false for another kind or a file that cannot be probed.
    static bool DescribeOwnFile(const std::string& path, ImageFileDescription* out);
    // The engine image file's colour type for the probe's colour code.
    static std::int32_t VqfColorType(std::int32_t colorCode);

    // The options every save passes; replaced by each confirmed save dialog.
    static ImageLIB::FileDLGOPT& CurrentSaveOptions();

    static std::recursive_mutex& ImageFormatLock();
    static const FStringArray& OpenExtensionList();
    // The types in dialog order: the standard formats, then VQF, VLB, VLA, VLS.
    static const std::vector<ImageTypeRecord>& TypeTable();
    // The type whose extension the path carries (case ignored), or null.
    static const ImageTypeRecord* TypeOfPath(const std::string& path);
    // Name filters of the dialogs for the format bits ("PNG (*.png)" ...),
    // as UTF-8; saving lists only the types that can be saved.
    static std::vector<std::string> NameFilters(int formatBits, bool forSaving);
    // The type's patterns in a name filter: "*.png *.PNG".
    static std::string FilterPatterns(const ImageTypeRecord& type);
};

// The pixel-exchange object over an ImageBuffer: the source when saving,
// the sink when loading. Rows pass through one band of 64 full-width rows.
class FImageAccess::DocIO {
public:
    explicit DocIO(ImageBuffer* buffer);
    virtual ~DocIO();
    DocIO(const DocIO&) = delete;
    DocIO& operator=(const DocIO&) = delete;

    // The description of the buffer for saving (also kept in the object).
    void DescribeDocument(DocInfo_t& info);
    // count rows from row on, each Width() x 4 bytes (blue, green, red,
    // alpha) one after the other into destination. state: 2 when the band's
    // alpha is all 0, 1 when all full, else 0. Answers count (0 or less at once).
    int ReadRows(int row, int count, std::uint8_t* destination, int* state);
    virtual int BeginImage(DocInfo_t& info);
    virtual void AbandonImage();
    // Flushes the band, restores the layer's visibility, drops the band.
    void EndTransfer();

protected:
    void DropBand();
    VQ::BitmapStripBuffer* Band(VQ::FBitmap* layer, int mode);

    ImageBuffer* buffer_;
    DocInfo_t doc_;
};

class FImageAccess::FileIO : public FImageAccess::DocIO {
public:
    using DocIO::DocIO;
    // Empties the buffer and creates it at the description's size; throws
    // ImageLIB::Err 1000 when that fails.
    int BeginImage(DocInfo_t& info) override;
    // Receives count four-byte pixels of row y from column x; throws
    // ImageLIB::Err 1000 on an engine error.
    void WriteRows(int x, int y, int count, const std::uint8_t* pixels);
    void AbandonImage() override;
};
