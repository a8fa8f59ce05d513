/*
 * Decodes a JPEG from a Qt device into a QImage through libjpeg with its own source, error
 * handling and progress monitor, then scales and turns the result. ReadJpegPicture wires up the
 * device reader and handlers, DecodeJpeg runs libjpeg under a setjmp recovery point and fills the
 * image row by row, and the APP1 bytes it saves go to ExifOrientation, whose value JpegUpright
 * applies after any scaling. The monitor aborts through the error handler once libjpeg's scan
 * number passes kMaxJpegScans, reported as TooManyScans rather than Damaged. State that must
 * survive a jump lives in JpegWork, owned by the caller.
 */
#include "platform/jpeg_picture.h"

#include <QIODevice>
#include <QTransform>
#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <vector>

#include <jerror.h>
#include <jpeglib.h>

#include "platform/picture_structure.h"

namespace platform {
namespace {

constexpr int kJpegBufferBytes = 4096;

// A fatal libjpeg error returns to the decode's recovery point.
struct JpegFailure {
    // Must stay the first member: libjpeg holds only a pointer to it, which JpegFail and
    // CountJpegScans cast back to the whole struct.
    jpeg_error_mgr base;
    std::jmp_buf recovery;
    // Set just before the monitor's abort, so the recovery point can tell a scan-limit stop from
    // damaged data.
    bool tooManyScans = false;
};

// Never returns: the jump lands in DecodeJpeg's setjmp, which destroys the decompressor and picks
// the result.
void JpegFail(j_common_ptr info) { std::longjmp(reinterpret_cast<JpegFailure*>(info->err)->recovery, 1); }

// Warnings (damaged data, a premature end) are read on, as Qt's reader does.
void JpegQuiet(j_common_ptr) {}

// The monitor runs before each step of input (the markers up to a scan, a
// row of blocks) and each row of output: a scan past the limit stops the
// decode before its pass over the blocks.
void CountJpegScans(j_common_ptr info) {
    if (reinterpret_cast<j_decompress_ptr>(info)->input_scan_number > kMaxJpegScans) {
        reinterpret_cast<JpegFailure*>(info->err)->tooManyScans = true;
        // ERREXIT goes through error_exit, that is JpegFail, so this abort unwinds like any fatal
        // error.
        ERREXIT(info, JERR_NOTIMPL);
    }
}

// ---- the device as libjpeg's source
struct JpegDeviceSource {
    // First member, so the source pointer libjpeg holds casts back to this struct in JpegFill.
    jpeg_source_mgr base;
    QIODevice* device;
    JOCTET buffer[kJpegBufferBytes];
};

void JpegInitSource(j_decompress_ptr) {}

// The file's end reads as an end-of-image marker: a cut file gives what it holds.
boolean JpegFill(j_decompress_ptr info) {
    auto* src = reinterpret_cast<JpegDeviceSource*>(info->src);
    const qint64 got = src->device->read(reinterpret_cast<char*>(src->buffer), kJpegBufferBytes);
    src->base.next_input_byte = src->buffer;
    // End of file and a read error are treated alike; returning TRUE in every case keeps libjpeg
    // from suspending.
    if (got <= 0) {
        WARNMS(info, JWRN_JPEG_EOF);
        src->buffer[0] = 0xFF;
        src->buffer[1] = JPEG_EOI;
        src->base.bytes_in_buffer = 2;
    } else {
        src->base.bytes_in_buffer = std::size_t(got);
    }
    return TRUE;
}

void JpegSkip(j_decompress_ptr info, long count) {
    jpeg_source_mgr* src = info->src;
    if (count <= 0) return;
    // At the device's end each fill still adds two bytes, so the count keeps falling and the loop
    // ends.
    while (count > long(src->bytes_in_buffer)) {
        count -= long(src->bytes_in_buffer);
        JpegFill(info);
    }
    src->next_input_byte += count;
    src->bytes_in_buffer -= std::size_t(count);
}

void JpegTermSource(j_decompress_ptr) {}

// ---- the EXIF turn, read as Qt's reader reads it: the APP1 segments' data
// joined, an "Exif" header, the orientation tag of one of the first ten
// directories, going forward only.
class JpegExifBytes {
public:
    // Holds a reference, so the vector must outlive this reader; ExifOrientation keeps both in one
    // scope.
    JpegExifBytes(const std::vector<std::uint8_t>& bytes, bool bigEndian) : bytes_(bytes), bigEndian_(bigEndian) {}
    bool Get(std::size_t at, int size, std::uint32_t* value) const {
        // Compares size with the bytes left after at, so at + size is never computed and cannot
        // overflow.
        if (at > bytes_.size() || std::size_t(size) > bytes_.size() - at) return false;
        std::uint32_t v = 0;
        // Byte i of the value comes from position i, or size - 1 - i for big-endian; big-endian 00
        // 2A gives 0x2A.
        for (int i = 0; i < size; ++i)
            v |= std::uint32_t(bytes_[at + std::size_t(bigEndian_ ? size - 1 - i : i)]) << (8 * i);
        *value = v;
        return true;
    }

private:
    const std::vector<std::uint8_t>& bytes_;
    bool bigEndian_;
};

int ExifOrientation(const std::vector<std::uint8_t>& exif) {
    constexpr std::size_t kHeader = 6;  // "Exif\0\0"
    // Needs the six-byte header plus the eight-byte TIFF header; -1 is what JpegUpright treats as
    // no turn.
    if (exif.size() < kHeader + 8 || !std::equal(exif.begin(), exif.begin() + 6, "Exif\0\0")) return -1;
    bool bigEndian;
    if (exif[kHeader] == 'I' && exif[kHeader + 1] == 'I') bigEndian = false;
    else if (exif[kHeader] == 'M' && exif[kHeader + 1] == 'M') bigEndian = true;
    else return -1;
    const JpegExifBytes in(exif, bigEndian);
    std::uint32_t value = 0, offset = 0;
    // Offsets count from the start of the TIFF data, that is from kHeader in the joined bytes.
    if (!in.Get(kHeader + 2, 2, &value) || value != 0x2A || !in.Get(kHeader + 4, 4, &offset)) return -1;
    std::size_t at = kHeader + 8;
    for (int directory = 0; directory < 10; ++directory) {
        // Each directory must start at or past where the previous one ended and inside the data,
        // so the walk only moves forward.
        if (std::uint64_t{offset} + kHeader < at || std::uint64_t{offset} + kHeader >= exif.size()) return -1;
        at = offset + kHeader;
        std::uint32_t entries = 0;
        if (!in.Get(at, 2, &entries)) return -1;
        at += 2;
        // Each entry is 12 bytes: tag, type, count, then a value field whose first two bytes hold
        // a short value.
        for (; entries > 0; --entries, at += 12) {
            std::uint32_t tag, type, components, orientation;
            if (!in.Get(at, 2, &tag) || !in.Get(at + 2, 2, &type) || !in.Get(at + 4, 4, &components) ||
                !in.Get(at + 8, 2, &orientation))
                return -1;
            if (tag == 0x0112) {
                // An orientation tag that is not a single type-3 value in 1..8 ends the search
                // with -1.
                if (components != 1 || type != 3 || orientation < 1 || orientation > 8) return -1;
                return int(orientation);
            }
        }
        // The entries are followed by the offset of the next directory; zero ends the chain.
        if (!in.Get(at, 4, &offset)) return -1;
        at += 4;
        if (offset == 0) break;
    }
    return -1;
}

// The picture turned upright as the EXIF orientation asks.
QImage JpegUpright(QImage image, int orientation) {
    const auto quarter = [](const QImage& from, qreal degrees) {
        return from.transformed(QTransform().rotate(degrees));
    };
    switch (orientation) {
    case 2: return std::move(image).mirrored(true, false);
    case 3: return std::move(image).mirrored(true, true);
    case 4: return std::move(image).mirrored(false, true);
    case 5: return quarter(std::move(image).mirrored(false, true), 90);
    case 6: return quarter(image, 90);
    case 7: return quarter(std::move(image).mirrored(true, false), 90);
    case 8: return quarter(image, 270);
    default: return image;
    }
}

// What the decode keeps outside the function holding the recovery point,
// so that a jump loses nothing of its own.
struct JpegWork {
    JpegDeviceSource source{};
    std::vector<JSAMPLE> row;
    std::vector<std::uint8_t> exif;
    jpeg_progress_mgr progress{CountJpegScans, 0, 0, 0, 0};
};

JpegPictureRead DecodeJpeg(jpeg_decompress_struct* info, JpegFailure* failure, const QSize& scaledSize, QImage* image,
                       JpegWork* work) {
    // Returns zero when armed; after a jump it returns non-zero here, the decompressor is freed
    // and the flag decides the result.
    if (setjmp(failure->recovery)) {
        jpeg_destroy_decompress(info);
        return failure->tooManyScans ? JpegPictureRead::TooManyScans : JpegPictureRead::Damaged;
    }
    // Creation clears every field except err, so progress and src are set only after it.
    jpeg_create_decompress(info);
    info->progress = &work->progress;
    info->src = &work->source.base;
    jpeg_save_markers(info, JPEG_APP0 + 1, 0xFFFF);
    jpeg_read_header(info, TRUE);
    for (jpeg_saved_marker_ptr m = info->marker_list; m; m = m->next)
        if (m->marker == JPEG_APP0 + 1) work->exif.insert(work->exif.end(), m->data, m->data + m->data_length);
    // libjpeg scales by eighths on the way; the rest is a smooth scale after.
    if (!scaledSize.isEmpty() && info->image_width > 0 && info->image_height > 0) {
        // 400 x 300 wanted at 100 x 75 gives factor 4 and scale 2/8, exactly 100 x 75; wanted at
        // 37 x 29 gives factor about 10.3, ceil(0.77) = 1, so libjpeg yields 1/8 and the smooth
        // scale finishes.
        const double factor = std::min(double(info->image_width) / scaledSize.width(),
                                       double(info->image_height) / scaledSize.height());
        // The ceiling keeps both of libjpeg's output sides at least the wanted size, so the later
        // scale only shrinks; a wanted size above the picture stays at 8/8.
        info->scale_num = unsigned(std::clamp(int(std::ceil(8 / factor)), 1, 8));
        info->scale_denom = 8;
    }
    const bool colour = info->num_components == 3 &&
                        (info->jpeg_color_space == JCS_YCbCr || info->jpeg_color_space == JCS_RGB);
    if (colour) info->out_color_space = Q_BYTE_ORDER == Q_LITTLE_ENDIAN ? JCS_EXT_BGRX : JCS_EXT_XRGB;
    jpeg_calc_output_dimensions(info);
    const int components = info->output_components;
    const bool cmyk = components == 4 && info->out_color_space == JCS_CMYK;
    // Any layout other than grey, three-component colour or CMYK is reported as Damaged before any
    // pixels are read.
    if (components != 1 && !cmyk && !colour) {
        jpeg_destroy_decompress(info);
        return JpegPictureRead::Damaged;
    }
    const QImage::Format format = components == 1 ? QImage::Format_Grayscale8 : QImage::Format_RGB32;
    // Only a size or format mismatch replaces the caller's image, so a matching one is written in
    // place.
    if (image->width() != int(info->output_width) || image->height() != int(info->output_height) ||
        image->format() != format)
        *image = QImage(int(info->output_width), int(info->output_height), format);
    if (image->isNull()) {
        jpeg_destroy_decompress(info);
        return JpegPictureRead::Damaged;
    }
    // CMYK rows go through a scratch row of four bytes per pixel; the other layouts decode
    // straight into the image.
    if (cmyk) work->row.resize(std::size_t(info->output_width) * 4);
    jpeg_start_decompress(info);
    while (info->output_scanline < info->output_height) {
        std::uint8_t* out = image->scanLine(int(info->output_scanline));
        JSAMPROW row = cmyk ? work->row.data() : out;
        if (jpeg_read_scanlines(info, &row, 1) != 1) break;
        if (!cmyk) continue;
        // Inverted CMYK, as written by the programs that write CMYK JPEGs.
        QRgb* rgb = reinterpret_cast<QRgb*>(out);
        const JSAMPLE* in = work->row.data();
        for (JDIMENSION x = 0; x < info->output_width; ++x, in += 4)
            rgb[x] = qRgb(in[3] * in[0] / 255, in[3] * in[1] / 255, in[3] * in[2] / 255);
    }
    // Finishing only after every row was read; a short read goes straight to destruction.
    if (info->output_scanline == info->output_height) jpeg_finish_decompress(info);
    // Unit 1 is per inch, so 300 becomes 100 * 300 / 2.54 = 11811 per metre; unit 2 is per
    // centimetre, times 100.
    if (info->density_unit == 1) {
        image->setDotsPerMeterX(int(100. * info->X_density / 2.54));
        image->setDotsPerMeterY(int(100. * info->Y_density / 2.54));
    } else if (info->density_unit == 2) {
        image->setDotsPerMeterX(int(100. * info->X_density));
        image->setDotsPerMeterY(int(100. * info->Y_density));
    }
    jpeg_destroy_decompress(info);
    return JpegPictureRead::Read;
}

}  // namespace

JpegPictureRead ReadJpegPicture(QIODevice& file, const QSize& scaledSize, QImage* image) {
    jpeg_decompress_struct info{};
    JpegFailure failure{};
    // The error handler must be in place before DecodeJpeg creates the decompressor.
    info.err = jpeg_std_error(&failure.base);
    failure.base.error_exit = JpegFail;
    failure.base.output_message = JpegQuiet;
    JpegWork work;
    work.source.base.init_source = JpegInitSource;
    work.source.base.fill_input_buffer = JpegFill;
    work.source.base.skip_input_data = JpegSkip;
    work.source.base.resync_to_restart = jpeg_resync_to_restart;
    work.source.base.term_source = JpegTermSource;
    work.source.device = &file;
    const JpegPictureRead read = DecodeJpeg(&info, &failure, scaledSize, image, &work);
    if (read != JpegPictureRead::Read) return read;
    // Scaling precedes the turn, so for orientation 6 a wanted 30 x 18 ends as 18 x 30.
    if (scaledSize.isValid() && scaledSize != image->size())
        *image = image->scaled(scaledSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    *image = JpegUpright(std::move(*image), ExifOrientation(work.exif));
    // A scale or turn that yields a null image is reported as Damaged.
    return image->isNull() ? JpegPictureRead::Damaged : JpegPictureRead::Read;
}

}  // namespace platform
