#include "platform/image_codec.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QString>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "platform/atomic_file.h"
#include "platform/jpeg_picture.h"
#include "platform/picture_guard.h"
#include "platform/picture_structure.h"
#include "platform/png_text_filter.h"

namespace platform {
namespace {

// The picture limit counts four bytes a pixel; a decoder of 16-bit samples
// makes its picture at eight before it is handed on.
void SetLimit() {
    static const bool set = [] {
        QImageReader::setAllocationLimit(2 * kImageAllocationLimitMb);
        return true;
    }();
    (void)set;
}

// A regular file only, opened without waiting: a named pipe or a device
// given as a picture would block the reader for ever. Null when refused.
std::unique_ptr<QFile> OpenPicture(const std::string& realPath) {
    if (realPath.find('\0') != std::string::npos) return nullptr;
    const int fd = ::open(realPath.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return nullptr;
    struct stat info;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) ||
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
        ::close(fd);
        return nullptr;
    }
    auto file = std::make_unique<QFile>();
    if (!file->open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return nullptr;
    }
    return file;
}

std::uint32_t Le32(const unsigned char* p) {
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

// An uncompressed BMP must hold every row it declares: Qt's reader makes the
// missing ones up, so 146 bytes could stand for megapixels of nothing.
bool BmpRowsPresent(QFile& file) {
    unsigned char head[34];
    const qint64 got = file.peek(reinterpret_cast<char*>(head), sizeof head);
    if (got < qint64(sizeof head) || head[0] != 'B' || head[1] != 'M') return true;
    const std::uint32_t offset = Le32(head + 10);
    const std::uint32_t headerSize = Le32(head + 14);
    if (headerSize < 40) return true;  // the old core header: small fields only
    const std::int64_t width = std::int32_t(Le32(head + 18));
    const std::int64_t height = std::int32_t(Le32(head + 22));
    const unsigned bits = unsigned(head[28]) | unsigned(head[29]) << 8;
    const std::uint32_t compression = Le32(head + 30);
    if (compression != 0 && compression != 3) return true;  // coded rows: no fixed size
    if (width <= 0 || bits == 0 || bits > 32) return true;  // the reader refuses these itself
    const std::int64_t rowBytes = (width * bits + 31) / 32 * 4;
    const std::int64_t rows = height < 0 ? -height : height;
    if (rows == 0) return true;
    // rowBytes x rows within what follows the offset, without the product.
    const std::int64_t room = file.size() - std::int64_t{offset};
    return room >= 0 && rowBytes <= room / rows;
}

// A format the program reads: Qt's name for its reader, and the most
// pixels one byte of the file can stand for with the format's best coding
// (a file declaring more cannot hold its picture: it is damaged, and its
// decoder would fill a canvas of that size out of nothing).
struct PictureFormat {
    const char* name;
    std::int64_t pixelsPerByte;
    std::int64_t oneBitPixelsPerByte;  // for a picture of one-bit pixels
};

// PNG: one-bit pixels at deflate's best, 1032 to 1. JPEG: Huffman coding
// gives every 8 x 8 block at least a bit (512 pixels a byte); arithmetic
// coding may give less, so eight times that is allowed. GIF: see
// kGifPixelsPerByte. BMP: a run-length skip over 255 x 255 pixels in four
// bytes (uncompressed rows are checked whole). TIFF: LZW's best for bytes,
// and a fax row in a bit for one-bit pixels.
constexpr PictureFormat kPng{"png", 8 * 1032, 8 * 1032};
constexpr PictureFormat kJpeg{"jpeg", 4096, 4096};
constexpr PictureFormat kGif{"gif", kGifPixelsPerByte, kGifPixelsPerByte};
constexpr PictureFormat kBmp{"bmp", 255 * 255 / 4, 255 * 255 / 4};
constexpr PictureFormat kTiff{"tiff", 4096, 65536};

// The format the file's own first bytes name among those the program
// reads; null for any other (or none).
const PictureFormat* FormatOf(QFile& file) {
    unsigned char head[8] = {};
    const qint64 got = file.peek(reinterpret_cast<char*>(head), sizeof head);
    const auto starts = [&](const char* signature, int length) {
        return got >= length && std::memcmp(head, signature, std::size_t(length)) == 0;
    };
    if (starts("\x89PNG\r\n\x1a\n", 8)) return &kPng;
    if (starts("\xff\xd8\xff", 3)) return &kJpeg;
    if (starts("BM", 2)) return &kBmp;
    if (starts("GIF87a", 6) || starts("GIF89a", 6)) return &kGif;
    if (starts("II*\0", 4) || starts("MM\0*", 4)) return &kTiff;
    if (starts("II+\0", 4) || starts("MM\0+", 4)) return &kTiff;  // BigTIFF
    return nullptr;
}

// A reader over the opened file, bound to the one decoder its bytes name:
// Qt never guesses, so no decoder of another format (animations, icons,
// web formats with limits of their own) ever sees the bytes. Null when the
// file is refused.
const PictureFormat* OpenReader(const std::string& realPath, std::unique_ptr<QFile>& file, QImageReader& reader) {
    file = OpenPicture(realPath);
    if (!file) return nullptr;
    const PictureFormat* format = FormatOf(*file);
    if (!format || !BmpRowsPresent(*file)) return nullptr;
    reader.setAutoDetectImageFormat(false);
    reader.setDecideFormatFromContent(false);
    reader.setFormat(format->name);
    // Qt's PNG reader inflates every text chunk as it reads the header; the
    // program uses none, so its reader never sees them.
    QIODevice* device = file.get();
    if (format == &kPng) device = new PngWithoutTexts(*file, file.get());
    reader.setDevice(device);
    return format;
}

// No more pixels than the allocation limit holds at four bytes a pixel
// (the form every picture is handed on in).
bool WithinLimit(const QSize& size) {
    return size.width() >= 1 && size.height() >= 1 &&
           std::int64_t{size.width()} * size.height() <= std::int64_t{kImageAllocationLimitMb} * 1024 * 1024 / 4;
}

// The size of the picture the decoder makes: Qt's GIF reader tells the
// first frame's but draws the frames on a canvas of the size the header
// gives; its BMP reader tells a top-down picture's height as negative.
// Invalid when the file tells none.
QSize DeclaredSize(const PictureFormat& format, QFile& file, QImageReader& reader) {
    QSize size = reader.size();
    if (&format == &kBmp && size.height() < 0 && size.height() != INT_MIN) size.setHeight(-size.height());
    if (&format == &kGif && size.isValid()) {
        unsigned char head[10];
        if (file.peek(reinterpret_cast<char*>(head), sizeof head) != qint64(sizeof head)) return {};
        size = size.expandedTo(QSize(head[6] | head[7] << 8, head[8] | head[9] << 8));
    }
    return size;
}

// The file holds bytes enough for the pixels it declares.
bool HoldsItsPixels(const PictureFormat& format, const QFile& file, const QSize& size, QImage::Format pixels) {
    const bool oneBit = pixels == QImage::Format_Mono || pixels == QImage::Format_MonoLSB;
    return std::int64_t{size.width()} * size.height() / (oneBit ? format.oneBitPixelsPerByte : format.pixelsPerByte) <=
           file.size();
}

// Below this many pixels a picture is cheap whatever its data says.
constexpr std::int64_t kCheapPixels = std::int64_t{1} << 22;

// The file's coded data sets under half the pixels it declares: the decoder
// would make the rest up (skip codes, one-pixel frames, shared tiles).
// A JPEG of more scans than the limit is refused with them: each scan is a
// pass over the whole picture, so a few bytes each would hold the decoder.
bool MostlyMadeUp(const PictureFormat& format, QFile& file, const QSize& size) {
    if (&format == &kJpeg) {
        const std::optional<int> scans = JpegScanCount(file, kMaxJpegScans);
        return scans && *scans > kMaxJpegScans;
    }
    const std::optional<TiffBlocks> blocks = &format == &kTiff ? TiffBlockData(file) : std::nullopt;
    // Blocks whose byte ranges overlap make the decoder read the same bytes
    // again, at any picture size; a sound file reads each byte once.
    if (blocks && blocks->readBytes > 2 * file.size() + (std::int64_t{1} << 26)) return true;
    const std::int64_t declared = std::int64_t{size.width()} * size.height();
    if (declared <= kCheapPixels) return false;
    if (&format == &kBmp) {
        const std::optional<std::int64_t> set = BmpRunLengthPixels(file);
        return set && *set * 2 < declared;
    }
    if (&format == &kGif) {
        const std::optional<std::int64_t> covered = GifFramePixels(file);
        return covered && *covered * 2 < declared;
    }
    if (&format == &kTiff) {
        return blocks && (blocks->ownData * 2 < blocks->listed ||
                          (blocks->setPixels >= 0 && blocks->setPixels * 2 < declared));
    }
    return false;
}

// The decoder scales while it decodes, row by row, with no whole picture
// made: JPEG's, and PNG's for an opaque picture it reads as 32-bit and not
// interlaced. Any other PNG it reads whole, then scales through a 32-bit
// copy; and it averages transparent pixels' colours in unweighted, so that
// a clear pixel's colour would bleed into the thumbnail.
bool ScalesWhileDecoding(const PictureFormat& format, QFile& file, QImageReader& reader) {
    if (&format == &kJpeg) return true;
    if (&format != &kPng || reader.imageFormat() != QImage::Format_RGB32) return false;
    // The header's interlace field; the file is left where the decoder is.
    const qint64 at = file.pos();
    char interlace = 1;
    const bool read = file.seek(28) && file.getChar(&interlace);
    return file.seek(at) && read && interlace == 0;
}

int DepthOf(QImage::Format format) {
    switch (format) {
    case QImage::Format_Mono:
    case QImage::Format_MonoLSB: return 1;
    case QImage::Format_Indexed8:
    case QImage::Format_Grayscale8:
    case QImage::Format_Alpha8: return 8;
    case QImage::Format_RGB16:
    case QImage::Format_RGB555:
    case QImage::Format_Grayscale16: return 16;
    case QImage::Format_RGB888:
    case QImage::Format_BGR888: return 24;
    case QImage::Format_Invalid: return 0;
    default: return 32;
    }
}

// Beyond any scanner or printer: a larger field is damage, taken as this.
constexpr std::int64_t kMaxPictureDpi = 100000;

// Rounded, in 64 bits: a file's field may be near the int's limit.
int Dpi(int dotsPerMeter) {
    if (dotsPerMeter <= 0) return 0;
    return static_cast<int>(std::min((std::int64_t{dotsPerMeter} * 254 + 5000) / 10000, kMaxPictureDpi));
}

bool Beyond(const QSize& size, const QSize& box) { return size.width() > box.width() || size.height() > box.height(); }

QSize Fitted(const QSize& size, const QSize& box) {
    return size.scaled(box, Qt::KeepAspectRatio).expandedTo(QSize(1, 1)).boundedTo(size);
}

// Rows of the picture from top, as a picture of their own over the same bytes.
QImage BandOf(const QImage& image, int top, int rows) {
    QImage band(image.constScanLine(top), image.width(), rows, image.bytesPerLine(), image.format());
    band.setColorTable(image.colorTable());
    return band;
}

// Hands each row on as four-byte pixels (blue, green, red, alpha: ARGB32 on
// a little-endian machine): an ARGB32 picture's own rows, any other's
// converted a band at a time (a whole converted copy would double what a
// large picture costs). False when a band cannot be made.
template <class EachRow>
bool ForEachBgraRow(const QImage& image, EachRow&& each) {
    if (image.format() == QImage::Format_ARGB32) {
        for (int y = 0; y < image.height(); ++y) each(y, image.constScanLine(y));
        return true;
    }
    constexpr int kBandRows = 64;
    for (int top = 0; top < image.height(); top += kBandRows) {
        const int rows = std::min(kBandRows, image.height() - top);
        const QImage band = BandOf(image, top, rows).convertToFormat(QImage::Format_ARGB32);
        if (band.isNull()) return false;
        for (int y = 0; y < rows; ++y) each(top + y, band.constScanLine(y));
    }
    return true;
}

// One row of a smaller picture summed from the rows that fall on it: per
// pixel the colours weighted by alpha and the alpha; for an opaque picture
// the colours alone. Rows are first summed per source column (contiguous
// adds that vectorise; an opaque picture's in 16 bits, up to 257 rows),
// then the columns onto the target's: column x takes the source columns
// [starts_[x], starts_[x + 1]), those that x * width / sourceWidth rounds
// down to it.
class AveragedRow {
public:
    AveragedRow(int sourceWidth, int width, bool opaque)
        : opaque_(opaque),
          starts_(std::size_t(width) + 1),
          narrow_(opaque ? std::size_t(sourceWidth) * 4 : 0),
          wide_(opaque ? 0 : std::size_t(sourceWidth) * 4),
          sums_(std::size_t(width) * 4) {
        for (int x = 0; x <= width; ++x)
            starts_[std::size_t(x)] = int((std::int64_t{x} * sourceWidth + width - 1) / width);
    }
    void Add(const std::uint8_t* __restrict bgra) {
        if (opaque_) {
            std::uint16_t* __restrict c = narrow_.data();
            for (std::size_t i = 0, n = narrow_.size(); i < n; ++i) c[i] = std::uint16_t(c[i] + bgra[i]);
        } else {
            std::uint32_t* __restrict c = wide_.data();
            for (std::size_t i = 0, n = wide_.size(); i < n; i += 4) {
                const std::uint32_t a = bgra[i + 3];
                c[i] += bgra[i] * a, c[i + 1] += bgra[i + 1] * a, c[i + 2] += bgra[i + 2] * a, c[i + 3] += a;
            }
        }
        ++rows_;
        // Column sums stay within their bits: 255 x 257 in 16, 65025 x 2^16 in 32.
        if (++pending_ == (opaque_ ? 257u : 65536u)) Fold();
    }
    // Writes the averages and starts again.
    void Flush(std::uint8_t* out) {
        Fold();
        for (std::size_t x = 0; x + 1 < starts_.size(); ++x, out += 4) {
            const std::uint64_t* s = &sums_[x * 4];
            const std::uint64_t count = std::max<std::uint64_t>(std::uint64_t(starts_[x + 1] - starts_[x]) * rows_, 1);
            const std::uint64_t weight = opaque_ ? count : s[3];
            for (int c = 0; c < 3; ++c) out[c] = weight ? std::uint8_t((s[c] + weight / 2) / weight) : 0;
            out[3] = opaque_ ? 255 : std::uint8_t((s[3] + count / 2) / count);
        }
        std::fill(sums_.begin(), sums_.end(), 0);
        rows_ = 0;
    }

private:
    // Adds the column sums onto the target's columns and clears them.
    template <class Sum>
    void FoldFrom(std::vector<Sum>& columns) {
        for (std::size_t x = 0; x + 1 < starts_.size(); ++x) {
            std::uint64_t s[4] = {};
            for (std::size_t i = std::size_t(starts_[x]) * 4; i < std::size_t(starts_[x + 1]) * 4; i += 4)
                for (std::size_t k = 0; k < 4; ++k) s[k] += columns[i + k];
            for (std::size_t k = 0; k < 4; ++k) sums_[x * 4 + k] += s[k];
        }
        std::fill(columns.begin(), columns.end(), Sum{0});
    }
    void Fold() {
        if (pending_ == 0) return;
        if (opaque_) FoldFrom(narrow_);
        else FoldFrom(wide_);
        pending_ = 0;
    }

    const bool opaque_;
    std::vector<int> starts_;
    std::vector<std::uint16_t> narrow_;
    std::vector<std::uint32_t> wide_;
    std::vector<std::uint64_t> sums_;
    std::uint64_t rows_ = 0;
    std::uint32_t pending_ = 0;
};

// The picture averaged down to a size no larger, so that no whole 32-bit
// copy of a large picture is made: a 32-bit picture's rows are read where
// they lie (an opaque one's fourth byte unread), any other's a band at a
// time.
QImage AverageDown(const QImage& image, const QSize& to) {
    QImage result(to, QImage::Format_ARGB32);
    if (result.isNull()) return {};
    const bool opaque = !image.hasAlphaChannel();
    AveragedRow sums(image.width(), to.width(), opaque);
    int current = 0;
    const auto add = [&](int y, const std::uint8_t* bgra) {
        const int target = int(std::int64_t{y} * to.height() / image.height());
        if (target != current) sums.Flush(result.scanLine(std::exchange(current, target)));
        sums.Add(bgra);
    };
    if (opaque && image.format() == QImage::Format_RGB32) {
        for (int y = 0; y < image.height(); ++y) add(y, image.constScanLine(y));
    } else if (!ForEachBgraRow(image, add)) {
        return {};
    }
    sums.Flush(result.scanLine(current));
    return result;
}

}  // namespace

namespace {

void TellRefusal(PictureRefusal* why, PictureRefusal cause) {
    if (why) *why = cause;
}

// The cause of a file OpenReader refused: unopened or of no format read
// here, else a BMP without its rows.
PictureRefusal OpenRefusal(const std::unique_ptr<QFile>& file) {
    if (!file || !FormatOf(*file)) return PictureRefusal::NotAPicture;
    return PictureRefusal::Damaged;
}

}  // namespace

bool ProbeImageFileInProcess(const std::string& realPath, ImageFileInfo* info, PictureRefusal* why) {
    if (!PictureDecodeAllowedHere()) return TellRefusal(why, PictureRefusal::DecoderFailed), false;
    SetLimit();
    TellRefusal(why, PictureRefusal::None);
    std::unique_ptr<QFile> file;
    QImageReader reader;
    const PictureFormat* format = OpenReader(realPath, file, reader);
    if (!format) return TellRefusal(why, OpenRefusal(file)), false;
    if (!reader.canRead()) return TellRefusal(why, PictureRefusal::Damaged), false;
    const QSize size = DeclaredSize(*format, *file, reader);
    if (!size.isValid() || size.width() < 1 || size.height() < 1) return TellRefusal(why, PictureRefusal::Damaged), false;
    if (info) {
        info->width = size.width();
        info->height = size.height();
        info->bitsPerPixel = DepthOf(reader.imageFormat());
        info->dotsPerInchX = 0;
        info->dotsPerInchY = 0;
    }
    return true;
}

bool DecodeImageFileInProcess(const std::string& realPath, int boxWidth, int boxHeight, const ImageBegin& begin,
                              const ImageRow& row, PictureRefusal* why) {
    return DecodeImageFileInto(realPath, boxWidth, boxHeight, begin, row, why, ImageTarget());
}

bool DecodeImageFileInto(const std::string& realPath, int boxWidth, int boxHeight, const ImageBegin& begin,
                         const ImageRow& row, PictureRefusal* why, const ImageTarget& target) {
    if (!PictureDecodeAllowedHere()) return TellRefusal(why, PictureRefusal::DecoderFailed), false;
    SetLimit();
    TellRefusal(why, PictureRefusal::None);
    std::unique_ptr<QFile> file;
    QImageReader reader;
    const PictureFormat* format = OpenReader(realPath, file, reader);
    if (!format) return TellRefusal(why, OpenRefusal(file)), false;
    // Refused before any pixel is decoded: a few bytes can declare any size.
    const QSize size = DeclaredSize(*format, *file, reader);
    if (!size.isValid() || size.width() < 1 || size.height() < 1) return TellRefusal(why, PictureRefusal::Damaged), false;
    if (!WithinLimit(size)) return TellRefusal(why, PictureRefusal::TooLarge), false;
    if (!HoldsItsPixels(*format, *file, size, reader.imageFormat())) return TellRefusal(why, PictureRefusal::Damaged), false;
    // A JPEG's scans are valid however many; they only cost too much.
    if (MostlyMadeUp(*format, *file, size))
        return TellRefusal(why, format == &kJpeg ? PictureRefusal::TooCostly : PictureRefusal::Damaged), false;
    const QSize box(boxWidth, boxHeight);
    const bool boxed = boxWidth > 0 && boxHeight > 0;
    // Only some decoders scale while decoding; for the others Qt would
    // scale after a whole read, through a whole 32-bit copy.
    if (boxed && ScalesWhileDecoding(*format, *file, reader) && Beyond(size, box))
        reader.setScaledSize(Fitted(size, box));
    reader.setAutoTransform(true);
    // The decoder writes into the caller's memory when the picture it makes
    // is already of four-byte pixels and of the size it will hand on: the
    // picture is then held once. Qt's readers fill a picture given them
    // when its size and format are theirs.
    QImage image;
    std::uint8_t* given = nullptr;
    const QSize made = reader.scaledSize().isValid() ? reader.scaledSize() : size;
    const QImage::Format pixels = reader.imageFormat();
    if (target && (pixels == QImage::Format_RGB32 || pixels == QImage::Format_ARGB32) && (!boxed || !Beyond(made, box))) {
        ImageFileInfo planned;
        planned.width = made.width();
        planned.height = made.height();
        planned.bitsPerPixel = DepthOf(pixels);
        given = target(planned);
        if (given) image = QImage(given, made.width(), made.height(), made.width() * 4, pixels);
    }
    if (format == &kJpeg) {
        // libjpeg read here, not through Qt's reader: it counts the scans as
        // it reads them, so the decode stops where no count ahead could.
        const JpegPictureRead read =
            file->seek(0) ? ReadJpegPicture(*file, reader.scaledSize(), &image) : JpegPictureRead::Damaged;
        if (read == JpegPictureRead::TooManyScans) return TellRefusal(why, PictureRefusal::TooCostly), false;
        if (read != JpegPictureRead::Read) return TellRefusal(why, PictureRefusal::Damaged), false;
    } else if (!reader.read(&image) || image.isNull()) {
        return TellRefusal(why, PictureRefusal::Damaged), false;
    }
    // A reader may still give more than it declared: the picture keeps to
    // the limit and the box.
    if (!WithinLimit(image.size())) return TellRefusal(why, PictureRefusal::TooLarge), false;
    ImageFileInfo info;
    info.dotsPerInchX = Dpi(image.dotsPerMeterX());
    info.dotsPerInchY = Dpi(image.dotsPerMeterY());
    if (boxed && Beyond(image.size(), box)) image = AverageDown(image, Fitted(image.size(), box));
    if (image.isNull()) return TellRefusal(why, PictureRefusal::TooLarge), false;
    // Still the caller's memory, of the planned size and a format of four-byte pixels.
    const bool inPlace = given && image.constBits() == given && image.width() == made.width() &&
                         image.height() == made.height() && image.bytesPerLine() == image.width() * 4 &&
                         (image.format() == QImage::Format_RGB32 || image.format() == QImage::Format_ARGB32);
    info.width = image.width();
    info.height = image.height();
    info.bitsPerPixel = DepthOf(image.format());
    if (begin && !begin(info)) return false;
    if (inPlace) return true;
    if (!ForEachBgraRow(image, [&](int y, const std::uint8_t* bgra) { row(y, bgra, image.width()); }))
        return TellRefusal(why, PictureRefusal::TooLarge), false;
    return true;
}

bool WriteImageFile(const std::string& realPath, const char* format, int width, int height, int quality,
                    bool withAlpha, const ImageRowSource& source) {
    if (width < 1 || height < 1 || !format) return false;
    if (std::int64_t{width} * height > std::int64_t{kImageAllocationLimitMb} * 1024 * 1024 / 4) return false;
    QImage image(width, height, QImage::Format_ARGB32);
    if (image.isNull()) return false;
    for (int y = 0; y < height; ++y) source(y, image.scanLine(y), width);
    if (!withAlpha) image.convertTo(QImage::Format_RGB32);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, QByteArray(format));
    if (quality >= 0) writer.setQuality(quality);
    if (!writer.write(image)) return false;
    buffer.close();
    return WriteFileAtomically(realPath, std::string_view(bytes.constData(), std::size_t(bytes.size())));
}

bool CanReadImageFormat(const char* format) {
    return QImageReader::supportedImageFormats().contains(QByteArray(format));
}

bool CanWriteImageFormat(const char* format) {
    return QImageWriter::supportedImageFormats().contains(QByteArray(format));
}

}  // namespace platform
