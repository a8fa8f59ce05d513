#pragma once
// JPEG coding of layer pixels inside archives (libjpeg, 6b interface): the
// serializer record a layer carries to ask for it, the encoder and decoder of
// a layer's colour samples, and the codec the layer records call for layers
// that carry a JPEG serializer.
#include <cstdint>

#include "engine/core/archive.h"
#include "engine/layers/tree/fbitmap.h"

struct jpeg_compress_struct;
struct jpeg_decompress_struct;

namespace VQ {

// The settings of a JPEG-coded layer. Only flags (bit 0: apply quality) and
// quality take effect; the other settings are kept and written back as read.
class SerializerJpeg : public Serializer {
public:
    static constexpr std::int32_t kType = 1;
    static constexpr std::int32_t kBodyBytes = 48;
    static constexpr std::int32_t kApplyQuality = 1;

    SerializerJpeg() = default;
    // Reads a body of that many bytes (extension blocks skipped); the body
    // may not reach beyond its length: ErrBadData.
    SerializerJpeg(ARCBase& body, std::int32_t length);

    std::int32_t GetType() const { return kType; }
    void WriteBody(ARCBase& archive) const;

    std::int32_t flags = 0;
    std::int16_t quality = 100;
    std::int16_t setting6 = 100;
    std::int16_t setting8 = 100;
    std::int16_t setting10 = 0;
    std::uint8_t setting12 = 0;
    std::int16_t setting13 = 0;
    std::uint8_t setting15 = 1;
    std::uint8_t setting16 = 1;
    std::uint8_t setting17 = 1;
    std::uint8_t setting18 = 0;
    std::int16_t setting19 = 1;
    std::int16_t setting21 = 1;
    std::uint8_t setting23 = 0;
    std::int32_t setting24 = 2;
    std::int32_t setting28 = 0;
};

// Serializer record: int32 type, int32 body length, body.
void WriteSerializer(ARCBase& archive, const Serializer& serializer);
// A new serializer from its record, or null for a type other than JPEG (its
// body skipped). Lengths beyond the data: ErrBadData.
Serializer* ReadSerializer(ARCBase& archive);

// Compresses the colour samples of an 8-bit layer (grey: one component,
// CMYK: four, anything else RGB) into the archive; false on any failure.
bool JpegEncodeBitmap(FBitmap* layer, ARCBase& archive, const SerializerJpeg* settings);
// Decodes a stream of at most length bytes (negative: no limit) into the
// given layer, or into a new 8-bit layer of the stream's colour space; null
// on failure (a layer made here is deleted). A stream cut short ends as if
// its end-of-image marker had come.
FBitmap* JpegDecodeBitmap(ARCBase& archive, FBitmap* layer, std::int32_t length);

// How many decodes of this thread stopped at the scan limit: a stream whose
// reading would cost far more than its pixels, not a damaged one.
std::uint64_t JpegScanLimitsMet();

// libjpeg source and destination managers over an archive.
void JpegArchiveSource(jpeg_decompress_struct* decompressor, ARCBase* archive, std::int32_t limit);
void JpegArchiveDest(jpeg_compress_struct* compressor, ARCBase* archive);

// Makes the layer records store and read JPEG planes through this module.
void InstallJpegSerializerCodec();

}  // namespace VQ
