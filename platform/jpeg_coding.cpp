/*
 * Connects libjpeg to the engine's archive streams and layers. ArchiveSource and ArchiveDest move
 * bytes between libjpeg and an ARCBase through a 4096-byte buffer. Encode copies each layer row
 * from a BitmapStripBuffer band into one interleaved sample row for jpeg_write_scanlines, and
 * Decode does the reverse, bounding the stream's size and creating a layer when none is given.
 * Fatal libjpeg errors longjmp to the setjmp in Encode or Decode, and engine exceptions are caught
 * around the same calls; both paths destroy the libjpeg object and fail. SerializerJpeg reads and
 * writes a 40-byte settings body framed by a type and a length, and JpegSerializerCodec exposes
 * all of this through SetSerializerCodec.
 */
#include "platform/jpeg_coding.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include <jerror.h>
#include <jpeglib.h>

#include "engine/core/fcolors.h"
#include "engine/layers/records/layer_records.h"
#include "engine/layers/records/standard_layer_trees.h"
#include "engine/layers/tiles/bitmap_strip_buffer.h"
#include "engine/layers/tiles/tiled_bitmap.h"
#include "engine/layers/tree/fbitmap_multi_plane.h"
#include "platform/picture_structure.h"

namespace VQ {
namespace {

// This one size is both the bytes FillInput requests per refill and the size of the buffer
// InitDest allocates.
constexpr int kIoBufferBytes = 4096;
constexpr std::int32_t kBodyArchiveBytes = 20000;
constexpr std::int32_t kGrowBytes = 0x10000;
// Side of a layer a stream may describe: JPEG's own limit.
constexpr int kMaxJpegSide = 65500;
// Pixels a decoded stream may make: a bounded layer of the records' size.
constexpr std::int64_t kMaxDecodedPixels = std::int64_t{1} << 26;

// The function never returns, so the bounds checks that call it need no fall-through path.
[[noreturn]] void BadData() { VQGlobal::Throw(ErrBadData); }

std::int32_t ReadI32(ARCBase& a) {
    std::int32_t v = 0;
    a.ReadInt(v);
    return v;
}
std::int16_t ReadI16(ARCBase& a) {
    std::int16_t v = 0;
    a.ReadShort(v);
    return v;
}
std::uint8_t ReadU8(ARCBase& a) {
    std::uint8_t v = 0;
    a.ReadByte(v);
    return v;
}

// ---- errors: a fatal libjpeg error returns to the coder's recovery point
struct RecoveringError {
    // base must be the first member: libjpeg keeps a pointer to it, and ErrorExit casts that
    // pointer back to the whole struct to reach recovery.
    jpeg_error_mgr base;
    std::jmp_buf recovery;
};

// libjpeg requires error_exit not to return, so control jumps to the setjmp in Encode or Decode,
// which then sees 1. The jump skips destructors of the frames in between, which is why CodingWork
// lives in the caller.
void ErrorExit(j_common_ptr info) {
    auto* error = reinterpret_cast<RecoveringError*>(info->err);
    std::longjmp(error->recovery, 1);
}

// Warnings (a premature end among them) are tolerated silently.
void OutputMessage(j_common_ptr) {}

// Every scan of a progressive stream is a pass over all its blocks, with or
// without data: a stream of more scans than any encoder writes is stopped
// as it reads them (the monitor runs between scans and rows).
thread_local std::uint64_t gScanLimitsMet = 0;

// This is installed as the progress monitor. Once input_scan_number passes kMaxJpegScans it counts
// the event and raises JERR_NOTIMPL, which reaches the recovery point, so Decode returns null.
void CountScans(j_common_ptr info) {
    if (info->is_decompressor &&
        reinterpret_cast<j_decompress_ptr>(info)->input_scan_number > platform::kMaxJpegScans) {
        ++gScanLimitsMet;
        ERREXIT(info, JERR_NOTIMPL);
    }
}

// ---- the archive source -----------------------------------------------------
struct ArchiveSource {
    // limit below 0 means unbounded, and consumed counts the bytes taken so far. atStart stays
    // true until the first refill, which separates an empty stream (fatal) from a stream that runs
    // out later (a warning).
    jpeg_source_mgr base;
    ARCBase* archive;
    std::int32_t limit;
    std::int64_t consumed;
    bool atStart;
    JOCTET* buffer;
};

void InitSource(j_decompress_ptr info) { reinterpret_cast<ArchiveSource*>(info->src)->atStart = true; }

// Up to 4096 bytes are asked for, clipped to what is left under limit. For example, with limit
// 5000 the refills give 4096, then 904, then nothing, which makes the fake end marker.
boolean FillInput(j_decompress_ptr info) {
    auto* src = reinterpret_cast<ArchiveSource*>(info->src);
    std::int32_t want = kIoBufferBytes;
    if (src->limit >= 0 && src->limit - src->consumed < want)
        want = static_cast<std::int32_t>(src->limit - src->consumed);
    std::int32_t got = 0;
    if (want > 0) {
        try {
            src->archive->ReadCounted(src->buffer, want, got);
        } catch (...) {
            got = 0;
        }
    }
    if (got <= 0) {
        if (src->atStart) ERREXIT(info, JERR_INPUT_EMPTY);
        WARNMS(info, JWRN_JPEG_EOF);
        // Feeding an EOI marker lets libjpeg finish the image with what it has. The JWRN_JPEG_EOF
        // warning goes to the silent OutputMessage.
        src->buffer[0] = 0xFF;
        src->buffer[1] = JPEG_EOI;
        got = 2;
    } else {
        src->consumed += got;
    }
    src->base.next_input_byte = src->buffer;
    src->base.bytes_in_buffer = static_cast<std::size_t>(got);
    src->atStart = false;
    return TRUE;
}

void SkipInput(j_decompress_ptr info, long count) {
    auto* src = reinterpret_cast<ArchiveSource*>(info->src);
    if (count <= 0) return;
    // Each refill replaces the buffer, so only what remains of the skip count carries over to the
    // next one.
    while (count > static_cast<long>(src->base.bytes_in_buffer)) {
        count -= static_cast<long>(src->base.bytes_in_buffer);
        FillInput(info);
    }
    src->base.next_input_byte += count;
    src->base.bytes_in_buffer -= static_cast<std::size_t>(count);
}

// Nothing to release: the manager and its buffer live in libjpeg's permanent pool.
void TermSource(j_decompress_ptr) {}

// ---- the archive destination ---------------------------------------------------
struct ArchiveDest {
    jpeg_destination_mgr base;
    ARCBase* archive;
    JOCTET* buffer;
};

void WriteOut(j_compress_ptr info, std::size_t bytes) {
    auto* dest = reinterpret_cast<ArchiveDest*>(info->dest);
    bool failed = false;
    try {
        if (bytes > 0) dest->archive->Write(dest->buffer, static_cast<std::int32_t>(bytes));
    } catch (...) {
        failed = true;
    }
    // ERREXIT runs after the catch block has ended, so the jump never leaves from inside an
    // exception handler.
    if (failed) ERREXIT(info, JERR_FILE_WRITE);
}

void InitDest(j_compress_ptr info) {
    auto* dest = reinterpret_cast<ArchiveDest*>(info->dest);
    // The buffer comes from the per-image pool, which libjpeg frees after each image, so every
    // image gets a new one.
    dest->buffer = static_cast<JOCTET*>(
        (*info->mem->alloc_small)(reinterpret_cast<j_common_ptr>(info), JPOOL_IMAGE, kIoBufferBytes));
    dest->base.next_output_byte = dest->buffer;
    dest->base.free_in_buffer = kIoBufferBytes;
}

boolean EmptyOutput(j_compress_ptr info) {
    auto* dest = reinterpret_cast<ArchiveDest*>(info->dest);
    // libjpeg calls this only when the buffer is full, so all 4096 bytes are written whatever
    // free_in_buffer now says.
    WriteOut(info, kIoBufferBytes);
    dest->base.next_output_byte = dest->buffer;
    dest->base.free_in_buffer = kIoBufferBytes;
    return TRUE;
}

void TermDest(j_compress_ptr info) {
    auto* dest = reinterpret_cast<ArchiveDest*>(info->dest);
    // Only the used part goes out: 4096 minus the bytes still free.
    WriteOut(info, kIoBufferBytes - dest->base.free_in_buffer);
}

int ComponentsOf(int mode) {
    // Any mode other than gray or CMYK is coded as three RGB components.
    if (mode == ColorModeGray) return 1;
    if (mode == ColorModeCMYK) return 4;
    return 3;
}

// Everything the coders own, so that the functions holding the recovery
// point have no locals of their own to lose on a jump.
struct CodingWork {
    // band is the strip buffer over the layer, and row is one interleaved row of samples.
    std::unique_ptr<BitmapStripBuffer> band;
    std::vector<JSAMPLE> row;
    // made holds a layer Decode creates, and owns it until Decode succeeds, so a failed decode
    // deletes it when the caller's CodingWork is destroyed.
    std::unique_ptr<FBitmap> made;
    // The braces set CountScans as the progress monitor, with the counters starting at zero.
    jpeg_progress_mgr progress{CountScans, 0, 0, 0, 0};
};

bool Encode(jpeg_compress_struct* cinfo, RecoveringError* error, FBitmap* layer, ARCBase* archive,
            const SerializerJpeg* settings, CodingWork* work) {
    // After a jump every local of this frame is gone or unreliable, so only the parameters are
    // touched here.
    if (setjmp(error->recovery)) {
        jpeg_destroy_compress(cinfo);
        return false;
    }
    jpeg_create_compress(cinfo);
    try {
        JpegArchiveDest(cinfo, archive);
        const int mode = layer->GetColorSpace().Mode();
        const int components = ComponentsOf(mode);
        const int bandMode = components == 1 ? ColorModeGray : components == 4 ? ColorModeCMYK : ColorModeRGB;
        cinfo->image_width = static_cast<JDIMENSION>(layer->width);
        cinfo->image_height = static_cast<JDIMENSION>(layer->height);
        cinfo->input_components = components;
        cinfo->in_color_space = components == 1 ? JCS_GRAYSCALE : components == 4 ? JCS_CMYK : JCS_RGB;
        jpeg_set_defaults(cinfo);
        // Quality is applied only when the flag says so; otherwise libjpeg's defaults stand. FALSE
        // leaves the quantization tables unforced to baseline.
        if (settings && (settings->flags & SerializerJpeg::kApplyQuality)) jpeg_set_quality(cinfo, settings->quality, FALSE);
        work->band = std::make_unique<BitmapStripBuffer>(layer, BitmapStripBuffer::kModeRead, 8, bandMode, false);
        work->row.assign(static_cast<std::size_t>(layer->width) * components, 0);
        jpeg_start_compress(cinfo, TRUE);
        for (int y = 0; y < layer->height; ++y) {
            // Load brings in the band that contains row y, and by is the row's index within that
            // band.
            work->band->Load(0, y);
            const int by = y - work->band->BandY();
            JSAMPLE* out = work->row.data();
            for (int c = 0; c < components; ++c) {
                // Planes are read from index 1 upward, one per component.
                const std::uint8_t* in = work->band->Row8(c + 1, by);
                // Sample x of component c lands at x * components + c. For example, in RGB the
                // green sample of x = 2 goes to index 7.
                for (int x = 0; x < layer->width; ++x) out[x * components + c] = in[x];
            }
            JSAMPROW rows[1] = {out};
            jpeg_write_scanlines(cinfo, rows, 1);
        }
        jpeg_finish_compress(cinfo);
    } catch (...) {
        jpeg_destroy_compress(cinfo);
        return false;
    }
    jpeg_destroy_compress(cinfo);
    return true;
}

FBitmap* NewLayerFor(J_COLOR_SPACE space, int width, int height) {
    if (space == JCS_GRAYSCALE) return new FBitmap8Bit(width, height, 1);
    // YCCK streams also get a CMYK layer, because Decode asks libjpeg for CMYK output for both.
    if (space == JCS_CMYK || space == JCS_YCCK) return NewCMYKLayer(width, height, false, false, 8);
    return NewRGBLayer(width, height, false, false, 8);
}

FBitmap* Decode(jpeg_decompress_struct* cinfo, RecoveringError* error, ARCBase* archive, FBitmap* given,
                std::int32_t length, CodingWork* work) {
    // Returning null here leaves any layer made by Decode in work->made, which the caller then
    // deletes.
    if (setjmp(error->recovery)) {
        jpeg_destroy_decompress(cinfo);
        return nullptr;
    }
    jpeg_create_decompress(cinfo);
    FBitmap* target = nullptr;
    try {
        cinfo->progress = &work->progress;
        // length becomes the source limit, so decoding never reads past the payload.
        JpegArchiveSource(cinfo, archive, length);
        jpeg_read_header(cinfo, TRUE);
        const int width = static_cast<int>(cinfo->image_width);
        const int height = static_cast<int>(cinfo->image_height);
        // The check runs before jpeg_start_decompress allocates anything for the image. For
        // example, 10000 by 10000 is 100,000,000 pixels, which is more than 2^26 (67,108,864), so
        // null is returned.
        if (width < 1 || height < 1 || width > kMaxJpegSide || height > kMaxJpegSide ||
            std::int64_t{width} * height > kMaxDecodedPixels) {
            jpeg_destroy_decompress(cinfo);
            return nullptr;
        }
        // Every stream color space is mapped to CMYK, gray or RGB, so components is 4, 1 or 3 and
        // matches NewLayerFor.
        if (cinfo->jpeg_color_space == JCS_CMYK || cinfo->jpeg_color_space == JCS_YCCK)
            cinfo->out_color_space = JCS_CMYK;
        else if (cinfo->jpeg_color_space == JCS_GRAYSCALE)
            cinfo->out_color_space = JCS_GRAYSCALE;
        else
            cinfo->out_color_space = JCS_RGB;
        jpeg_start_decompress(cinfo);
        const int components = cinfo->output_components;
        target = given;
        if (!target) {
            work->made.reset(NewLayerFor(cinfo->out_color_space, static_cast<int>(cinfo->output_width),
                                         static_cast<int>(cinfo->output_height)));
            if (!work->made) VQGlobal::Throw(ErrNoMemory);
            target = work->made.get();
        }
        const int bandMode = components == 1 ? ColorModeGray : components == 4 ? ColorModeCMYK : ColorModeRGB;
        work->band = std::make_unique<BitmapStripBuffer>(target, BitmapStripBuffer::kModeWrite, 8, bandMode, false);
        const int outWidth = static_cast<int>(cinfo->output_width);
        // A given layer may differ in size from the stream, so columns is clipped to the narrower
        // of the two.
        const int columns = std::min(outWidth, work->band->RowLength());
        work->row.assign(static_cast<std::size_t>(outWidth) * components, 0);
        while (cinfo->output_scanline < cinfo->output_height) {
            const int y = static_cast<int>(cinfo->output_scanline);
            JSAMPROW rows[1] = {work->row.data()};
            if (jpeg_read_scanlines(cinfo, rows, 1) != 1) break;
            // Rows below the target's height are still read, so libjpeg can reach the end of the
            // image, but are not stored.
            if (y >= target->height) continue;
            // Once y passes the rows of the loaded band, that band is written back before the next
            // one is loaded.
            if (work->band->IsLoaded() && y - work->band->BandY() >= BitmapStripBuffer::kBandRows) work->band->Flush();
            work->band->Load(0, y);
            const int by = y - work->band->BandY();
            for (int c = 0; c < components; ++c) {
                std::uint8_t* out = work->band->Row8(c + 1, by);
                for (int x = 0; x < columns; ++x) out[x] = work->row[static_cast<std::size_t>(x) * components + c];
            }
        }
        // This writes the last, possibly partial band.
        work->band->Flush();
        jpeg_finish_decompress(cinfo);
    } catch (...) {
        jpeg_destroy_decompress(cinfo);
        return nullptr;
    }
    jpeg_destroy_decompress(cinfo);
    // On success ownership passes to the caller; release keeps CodingWork's destructor from
    // deleting the returned layer.
    work->made.release();
    return target;
}

class JpegSerializerCodec final : public SerializerCodec {
public:
    Serializer* Read(ARCBase& archive) override { return ReadSerializer(archive); }
    void Write(ARCBase& archive, const Serializer& serializer) override { WriteSerializer(archive, serializer); }
    bool IsJpeg(const Serializer& serializer) override {
        return dynamic_cast<const SerializerJpeg*>(&serializer) != nullptr;
    }
    bool EncodeBitmap(FBitmap& layer, ARCBase& archive, const Serializer& serializer) override {
        // A serializer that is not SerializerJpeg becomes a null settings pointer, and Encode then
        // uses libjpeg's default quality.
        return JpegEncodeBitmap(&layer, archive, dynamic_cast<const SerializerJpeg*>(&serializer));
    }
    bool DecodeBitmap(ARCBase& archive, FBitmap& layer, std::int32_t payloadSize) override {
        // A given layer is filled in place, so success is just whether a layer came back.
        return JpegDecodeBitmap(archive, &layer, payloadSize) != nullptr;
    }
};

}  // namespace

SerializerJpeg::SerializerJpeg(ARCBase& body, std::int32_t length) {
    // The 16 fields read below take exactly 40 bytes, in the order WriteBody writes them.
    if (length < 40) BadData();
    flags = ReadI32(body);
    quality = ReadI16(body);
    setting6 = ReadI16(body);
    setting8 = ReadI16(body);
    setting10 = ReadI16(body);
    setting12 = ReadU8(body);
    setting13 = ReadI16(body);
    setting15 = ReadU8(body);
    setting16 = ReadU8(body);
    setting17 = ReadU8(body);
    setting18 = ReadU8(body);
    setting19 = ReadI16(body);
    setting21 = ReadI16(body);
    setting23 = ReadU8(body);
    setting24 = ReadI32(body);
    setting28 = ReadI32(body);
    // Two ints are read and ignored; WriteBody writes zeros in their place.
    ReadI32(body);
    ReadI32(body);
    // For the body WriteBody makes, length is 48, so left is 8. The two zero-length blocks use 4
    // bytes each, and left ends at 0.
    std::int64_t left = length - 40;
    // Two extension blocks, each an int32 length and its bytes, inside the body.
    for (int i = 0; i < 2 && left > 0; ++i) {
        if (left < 4) BadData();
        const std::int32_t n = ReadI32(body);
        left -= 4;
        // A block may not claim more bytes than the body has left.
        if (n < 0 || n > left) BadData();
        body.Skip(n);
        left -= n;
    }
}

void SerializerJpeg::WriteBody(ARCBase& a) const {
    a.WriteInt(flags);
    a.WriteShort(quality);
    a.WriteShort(setting6);
    a.WriteShort(setting8);
    a.WriteShort(setting10);
    a.WriteByte(setting12);
    a.WriteShort(setting13);
    a.WriteByte(setting15);
    a.WriteByte(setting16);
    a.WriteByte(setting17);
    a.WriteByte(setting18);
    a.WriteShort(setting19);
    a.WriteShort(setting21);
    a.WriteByte(setting23);
    a.WriteInt(setting24);
    a.WriteInt(setting28);
    // The 40 bytes end with the two ignored ints, and the next two are zero lengths for both
    // extension blocks, so a body is 48 bytes.
    a.WriteInt(0);
    a.WriteInt(0);
    a.WriteInt(0);
    a.WriteInt(0);
}

// The framing is the serializer type, then the body length, then the body bytes. A serializer that
// is not JPEG throws ErrJpegWrite.
void WriteSerializer(ARCBase& archive, const Serializer& serializer) {
    const auto* jpeg = dynamic_cast<const SerializerJpeg*>(&serializer);
    if (!jpeg) VQGlobal::Throw(ErrJpegWrite);
    BuffArc body(kBodyArchiveBytes, kGrowBytes);
    jpeg->WriteBody(body);
    archive.WriteInt(jpeg->GetType());
    archive.WriteInt(body.Size());
    archive.Write(body.Data(), body.Size());
}

Serializer* ReadSerializer(ARCBase& archive) {
    const std::int32_t type = ReadI32(archive);
    const std::int32_t length = ReadI32(archive);
    const std::int64_t left = archive.Remaining();
    // A negative Remaining skips the upper bound, which is read here as a stream whose size is
    // unknown.
    if (length < 0 || (left >= 0 && length > left)) BadData();
    if (type != SerializerJpeg::kType) {
        // Bodies of other serializer types are stepped over, and null is returned.
        archive.Skip(length);
        return nullptr;
    }
    // The body is read from its own bytes, so that its extension lengths
    // cannot reach into what follows.
    BuffArc body(length > 0 ? length : 1, kGrowBytes);
    std::vector<char> bytes(static_cast<std::size_t>(length));
    if (length > 0) archive.Read(bytes.data(), length);
    if (length > 0) body.Write(bytes.data(), length);
    body.SetPos(0);
    return new SerializerJpeg(body, length);
}

void JpegArchiveSource(jpeg_decompress_struct* cinfo, ARCBase* archive, std::int32_t limit) {
    // The manager and its buffer are allocated once, in the permanent pool, and reused on later
    // calls on the same object. The fields below are reset on every call.
    if (!cinfo->src) {
        cinfo->src = static_cast<jpeg_source_mgr*>((*cinfo->mem->alloc_small)(
            reinterpret_cast<j_common_ptr>(cinfo), JPOOL_PERMANENT, sizeof(ArchiveSource)));
        auto* src = reinterpret_cast<ArchiveSource*>(cinfo->src);
        src->buffer = static_cast<JOCTET*>((*cinfo->mem->alloc_small)(reinterpret_cast<j_common_ptr>(cinfo),
                                                                      JPOOL_PERMANENT, kIoBufferBytes));
    }
    auto* src = reinterpret_cast<ArchiveSource*>(cinfo->src);
    src->base.init_source = InitSource;
    src->base.fill_input_buffer = FillInput;
    src->base.skip_input_data = SkipInput;
    src->base.resync_to_restart = jpeg_resync_to_restart;
    src->base.term_source = TermSource;
    src->base.bytes_in_buffer = 0;
    src->base.next_input_byte = nullptr;
    src->archive = archive;
    src->limit = limit;
    src->consumed = 0;
    src->atStart = true;
}

void JpegArchiveDest(jpeg_compress_struct* cinfo, ARCBase* archive) {
    if (!cinfo->dest) {
        cinfo->dest = static_cast<jpeg_destination_mgr*>((*cinfo->mem->alloc_small)(
            reinterpret_cast<j_common_ptr>(cinfo), JPOOL_PERMANENT, sizeof(ArchiveDest)));
    }
    auto* dest = reinterpret_cast<ArchiveDest*>(cinfo->dest);
    dest->base.init_destination = InitDest;
    dest->base.empty_output_buffer = EmptyOutput;
    dest->base.term_destination = TermDest;
    dest->archive = archive;
    // buffer stays null until libjpeg calls InitDest.
    dest->buffer = nullptr;
}

bool JpegEncodeBitmap(FBitmap* layer, ARCBase& archive, const SerializerJpeg* settings) {
    // An empty, null or oversized layer is refused before libjpeg is touched.
    if (!layer || layer->width < 1 || layer->height < 1 || layer->width > kMaxJpegSide || layer->height > kMaxJpegSide)
        return false;
    // cinfo, error and work live in this frame, above the setjmp in Encode, so they survive a jump
    // back to it.
    jpeg_compress_struct cinfo{};
    RecoveringError error{};
    cinfo.err = jpeg_std_error(&error.base);
    // Only exit and message output are overridden; the rest of the standard error manager stays.
    error.base.error_exit = ErrorExit;
    error.base.output_message = OutputMessage;
    CodingWork work;
    return Encode(&cinfo, &error, layer, &archive, settings, &work);
}

FBitmap* JpegDecodeBitmap(ARCBase& archive, FBitmap* layer, std::int32_t length) {
    // This mirrors JpegEncodeBitmap: the state lives here so it outlives a jump, and work's
    // destructor frees a layer Decode made but did not return.
    jpeg_decompress_struct cinfo{};
    RecoveringError error{};
    cinfo.err = jpeg_std_error(&error.base);
    error.base.error_exit = ErrorExit;
    error.base.output_message = OutputMessage;
    CodingWork work;
    return Decode(&cinfo, &error, &archive, layer, length, &work);
}

// This counts only the decodes stopped by CountScans on the calling thread.
std::uint64_t JpegScanLimitsMet() { return gScanLimitsMet; }

void InstallJpegSerializerCodec() {
    // One codec exists for the whole program, built on the first call and registered again on
    // every call.
    static JpegSerializerCodec codec;
    SetSerializerCodec(&codec);
}

}  // namespace VQ
