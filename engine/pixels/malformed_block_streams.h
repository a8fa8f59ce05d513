/*
 * Lists byte streams, each paired with the width, height and sample depth it is decoded for, every
 * one of which must be refused as bad data. Bytes are written as space-separated hex pairs that
 * the tests turn into the stream. The cases follow the stream's layout: split flags, the method
 * byte, then each method's length fields and payload, cut short or out of range.
 */
#pragma once
// Block streams the decoder refuses as bad data, each with the region it is
// read for: one table for the decoder's tests and the validator's.

namespace VQ::block_codec_testdata {

// name labels a failing case; depth is 8 or 16 bits per sample throughout the table.
struct BadStream {
    const char* name;
    int w, h, depth;
    const char* bytes;
};

// The region is part of each case, so the same bytes can fail for one region and not another: the
// two split cases at 7 x 8 and 1 x 8 share their bytes and are refused because of the region.
inline constexpr BadStream kMalformedStreams[] = {
    {"empty", 64, 64, 8, ""},
    {"split flag only", 64, 64, 8, "01"},
    {"splits nested four deep", 64, 64, 8, "01 01 01 01 00 7F 00"},
    {"endless split flags", 64, 64, 16, "01 01 01 01 01 01 01 01 01 01 01 01"},
    {"split of an odd region", 7, 8, 8, "01 00 7F 00"},
    {"split of a one-wide region", 1, 8, 8, "01 00 7F 00"},
    {"method 5", 4, 4, 8, "00 05 00 00"},
    {"method 126", 4, 4, 8, "00 7E 00"},
    {"method with top bit", 4, 4, 8, "00 80 00"},
    {"method 255", 4, 4, 16, "00 FF 00"},
    {"uniform without value", 4, 4, 8, "00 7F"},
    {"uniform 16 with one byte", 4, 4, 16, "00 7F 01"},
    {"raw short", 4, 4, 8, "00 00 01 02 03"},
    {"raw 16 short", 2, 2, 16, "00 00 01 02 03 04 05 06 07"},
    {"delta width 0", 4, 2, 8, "00 01 00 05 00 00 00"},
    {"delta width 8 at 8 bits", 4, 2, 8, "00 01 08 05 00 00 00 00 00 00 00"},
    {"delta width 16 at 16 bits", 2, 2, 16, "00 01 10 05 00 00 00 00 00 00 00"},
    {"delta codes short", 4, 2, 8, "00 01 03 05 DB BF"},
    {"mask length below the mask", 16, 1, 8, "00 02 01 00 80"},
    {"mask length beyond the archive", 4, 2, 8, "00 02 05 00 90 05 09"},
    {"mask values missing", 4, 2, 8, "00 02 02 00 90 05"},
    {"mask values missing at 16 bits", 4, 2, 16, "00 02 04 00 90 05 00 09"},
    {"mask length beyond any encoder", 2, 2, 8, "00 02 06 00 F0 01 02 03 04 05"},
    {"planar length negative", 4, 4, 8, "00 03 FF FF FF FF 04 00"},
    {"planar length huge", 64, 64, 8, "00 03 FF FF FF 7F 04 00"},
    {"planar length below width and first", 4, 4, 8, "00 03 01 00 00 00 04"},
    {"planar width 0", 4, 4, 8, "00 03 0B 00 00 00 00 00 AA BA BB 77 77 77 77 0F F0"},
    {"planar width 8 at 8 bits", 4, 4, 8, "00 03 0B 00 00 00 08 00 AA BA BB 77 77 77 77 0F F0"},
    {"planar width 16 at 16 bits", 2, 2, 16, "00 03 05 00 00 00 10 00 00 00 00"},
    {"planar codes cut", 4, 4, 8, "00 03 08 00 00 00 04 00 AA BA BB 77 77 77"},
    {"planar escape value missing", 4, 4, 8, "00 03 0A 00 00 00 04 00 AA BA BB 77 77 77 77 0F"},
    {"two-level without Q", 4, 2, 8, "00 04 01 00 00"},
    {"two-level Q beyond payload", 4, 2, 8, "00 04 04 00 09 00 80 90"},
    {"two-level values missing", 64, 1, 8, "00 04 05 00 02 00 80 90 05"},
};

}  // namespace VQ::block_codec_testdata
