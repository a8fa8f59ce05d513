// Feeds arbitrary bytes to the block decoder and the block and quarter record
// readers. The first byte picks the reader: bits 0-1 the region (64 x 64,
// 32 x 32, 8 x 8, 4 x 2), bit 2 the depth (8 or 16), bits 3-4 the form (codec
// stream, block record, quarter record). Whatever decodes must survive a
// round trip through the encoder unchanged.

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "engine/core/archive.h"
#include "engine/core/err.h"
#include "engine/pixels/block_codec.h"
#include "engine/pixels/pix_blk.h"

namespace {

using namespace VQ;

// Width and height chosen by the two low mode bits. Only the codec stream form uses them; block
// records take the block's own side and quarter records kQuarterSide.
constexpr int kSides[4][2] = {{64, 64}, {32, 32}, {8, 8}, {4, 2}};

// Re-encodes decoded samples with the chosen version and decodes them again; any difference
// aborts, which the fuzzer reports as a crash. Both buffers are sized for the largest region and
// the 16-bit worst-case stream.
template <class T>
void CheckRoundTrip(int w, int h, const T* samples, int version) {
    std::uint8_t stream[MaxStreamBytes16(kMaxCodecSamples)];
    int length = 0;
    T back[kMaxCodecSamples];
    if constexpr (sizeof(T) == 1) {
        length = EncodeBlock8(w, h, samples, 0, 3, version, stream);
        MemArc arc(stream, length);
        DecodeBlock8(w, h, back, arc);
    } else {
        length = EncodeBlock16(w, h, samples, 0, 3, version, stream);
        MemArc arc(stream, length);
        DecodeBlock16(w, h, back, arc);
    }
    if (std::memcmp(back, samples, sizeof(T) * static_cast<std::size_t>(w * h)) != 0) std::abort();
}

// Raw codec stream for the chosen region and depth; whatever decodes is then round-tripped.
template <class T>
void DecodeStream(int w, int h, ARCBase& arc, int version) {
    T samples[kMaxCodecSamples];
    if constexpr (sizeof(T) == 1) DecodeBlock8(w, h, samples, arc);
    else DecodeBlock16(w, h, samples, arc);
    CheckRoundTrip(w, h, samples, version);
}

// A whole block record; its pixels are expanded into a buffer before the round trip.
template <class Blk>
void ReadBlock(ARCBase& arc, int version) {
    Blk block;
    block.Read(arc);
    typename Blk::Sample buffer[Blk::kSamples];
    CheckRoundTrip(Blk::kSide, Blk::kSide, block.Pixels(buffer), version);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Empty input has no mode byte; inputs over 1 MiB are ignored.
    if (size < 1 || size > 1 << 20) return 0;
    const int mode = data[0];
    MemArc arc(data + 1, static_cast<std::int32_t>(size - 1));
    const int w = kSides[mode & 3][0], h = kSides[mode & 3][1];
    const bool sixteen = mode & 4;
    // Bit 7 picks encoder version 3 over 2 for the round trip; bits 5 and 6 are unused, and form
    // values 2 and 3 both read a quarter record.
    const int version = mode & 0x80 ? 3 : 2;
    try {
        switch ((mode >> 3) & 3) {
            case 0:
                if (sixteen) DecodeStream<std::uint16_t>(w, h, arc, version);
                else DecodeStream<std::uint8_t>(w, h, arc, version);
                break;
            case 1:
                if (sixteen) ReadBlock<PixBlk16>(arc, version);
                else ReadBlock<PixBlk8>(arc, version);
                break;
            default: {
                std::uint16_t value = 0;
                if (sixteen) {
                    // A null quarter record has nothing to check; the value read alongside it is
                    // not checked.
                    if (QuarterPixels16 q = ReadQuarterRecord16(arc, value))
                        CheckRoundTrip(kQuarterSide, kQuarterSide, q.get(), version);
                } else if (QuarterPixels8 q = ReadQuarterRecord8(arc, value)) {
                    CheckRoundTrip(kQuarterSide, kQuarterSide, q.get(), version);
                }
                break;
            }
        }
    } catch (Err e) {
        if (e != ErrBadData) std::abort();
    }
    return 0;
}
