#pragma once
// Standard picture files (BMP, PNG, JPEG, GIF, TIFF) through Qt's image
// reader and writer (JPEG read with libjpeg itself, as Qt's reader reads it,
// so that its scans are counted as they are read: jpeg_picture.h), with an
// explicit allocation limit. A file is read by
// the decoder its own first bytes name, whatever its name says; a file of
// any other format is refused, and so is one declaring more pixels than the
// limit or than its bytes could hold, or one whose coded data sets under half
// the pixels it declares (see picture_structure.h), before anything is
// decoded. Pixels
// travel as rows of four bytes a pixel: blue, green, red, alpha. Paths are
// real (UTF-8) paths.
#include <cstdint>
#include <functional>
#include <string>

namespace platform {

// Largest picture read, in megabytes of decoded pixels.
inline constexpr int kImageAllocationLimitMb = 512;

struct ImageFileInfo {
    int width = 0;
    int height = 0;
    int bitsPerPixel = 0;
    int dotsPerInchX = 0;  // 0 when the file gives none
    int dotsPerInchY = 0;
};

// Why a picture was not read (the cause told to the user).
enum class PictureRefusal {
    None,
    Damaged,        // its data is not what its format says
    NotAPicture,    // missing, not a regular file, or not a format read here
    TooLarge,       // more pixels than the program's limit
    TooCostly,      // reading it took more time or memory than its pixels allow
    DecoderFailed,  // the decoder crashed, answered nonsense or stopped making progress
    HelperMissing,  // the picture helper program file is missing or cannot be run
    HelperNotStarted,  // the picture helper did not start (refused at once for a while after)
    Stopped,        // the one waiting for it stopped the read (Esc, a list closed): no fault of the file
};

// Width, height and depth without decoding the pixels (the size declared,
// also beyond the limit); false when the file is missing or not a picture
// of the formats above. Runs in the picture helper (picture_process.h)
// within a time budget; why (when given) receives the cause of a false.
bool ProbeImageFile(const std::string& realPath, ImageFileInfo* info, PictureRefusal* why = nullptr);

// Called once with the picture's description before any row; false stops
// the read (the read then fails).
using ImageBegin = std::function<bool(const ImageFileInfo& info)>;
// Row y (top first) of width pixels.
using ImageRow = std::function<void(int y, const std::uint8_t* bgra, int width)>;

// Decodes the whole file; with boxWidth and boxHeight above 0 the picture is
// fitted into the box (aspect kept): a JPEG scaled while decoding, any other
// averaged down a band of rows at a time. False when the file cannot be read
// or begin refused it (why then None). The decode runs in the picture
// helper within a budget of time and memory; the rows handed to row are
// the helper's shared pixels.
bool ReadImageFile(const std::string& realPath, int boxWidth, int boxHeight, const ImageBegin& begin,
                   const ImageRow& row, PictureRefusal* why = nullptr);

// What a read may tell its caller on the way (each optional).
struct ImageReadHooks {
    // The size the file's header declares, before any pixel is decoded
    // (one header read serves the caller's size checks and the read);
    // false stops the read, why then TooLarge.
    std::function<bool(const ImageFileInfo& declared)> declared;
    // Now and then while the decoder works: the thousandths of the file it
    // has read so far.
    std::function<void(int permille)> working;
};
bool ReadImageFileHooked(const std::string& realPath, int boxWidth, int boxHeight, const ImageBegin& begin,
                         const ImageRow& row, PictureRefusal* why, const ImageReadHooks& hooks);

// The same two in this process, without a budget: what the picture helper
// itself runs (and the fuzz target).
bool ProbeImageFileInProcess(const std::string& realPath, ImageFileInfo* info, PictureRefusal* why = nullptr);
bool DecodeImageFileInProcess(const std::string& realPath, int boxWidth, int boxHeight, const ImageBegin& begin,
                              const ImageRow& row, PictureRefusal* why = nullptr);

// Where the decoder may write the picture itself: for the picture info
// describes, width x height four-byte pixels, rows packed; null when there
// is none. A picture decoded there is not handed to row (begin is still
// called); one the decoder could not make there (another pixel format, a
// size or turn it learns only while decoding, a box it averages down) goes
// to begin and row as without a target.
using ImageTarget = std::function<std::uint8_t*(const ImageFileInfo& info)>;
bool DecodeImageFileInto(const std::string& realPath, int boxWidth, int boxHeight, const ImageBegin& begin,
                        const ImageRow& row, PictureRefusal* why, const ImageTarget& target);

// Supplies row y (top first) of width pixels into bgra.
using ImageRowSource = std::function<void(int y, std::uint8_t* bgra, int width)>;

// Encodes a picture in the format named by Qt ("bmp", "png", "jpg", "gif",
// "tif") and writes it safely (temporary file and rename). quality -1 is the
// format's default. False on any failure.
bool WriteImageFile(const std::string& realPath, const char* format, int width, int height, int quality,
                    bool withAlpha, const ImageRowSource& source);

// True when Qt has a reader for the format ("tif", "gif", ...).
bool CanReadImageFormat(const char* format);
bool CanWriteImageFormat(const char* format);

}  // namespace platform
