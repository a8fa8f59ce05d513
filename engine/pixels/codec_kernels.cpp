#include "engine/pixels/codec_kernels.h"

#include <bit>
#include <cstring>
#include <vector>

#include "engine/core/err.h"
#include "engine/core/vq_global.h"

namespace VQ {

namespace {

constexpr int MaskBytes(int n) { return (n + 7) / 8; }

inline std::uint16_t LoadLe16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}
inline void StoreLe16(std::uint8_t* p, std::uint16_t v) {
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}

template <class Sample, class Steps, class LoadValue>
const std::uint8_t* ExpandMaskRun(int n, const std::uint8_t* values, const std::uint8_t* mask,
                                  Sample* dst, const Steps& steps, LoadValue load) {
    if (n < 1) return values;
    Sample current = 0;
    const int whole = n / 8;
    for (int i = 0; i < whole; ++i) values = steps[mask[i]](dst + 8 * i, values, current);
    for (int i = 8 * whole; i < n; ++i) {
        if (mask[i / 8] & kMaskBits[i % 8]) {
            current = load(values);
            values += sizeof(Sample);
        }
        dst[i] = current;
    }
    return values;
}

// The values a method-2 payload needs, checked against its size; returns the
// mask's size.
int CheckMaskPayload(int n, const std::uint8_t* payload, std::size_t payloadSize,
                     std::size_t sampleSize) {
    const int maskSize = MaskBytes(n);
    if (payloadSize < static_cast<std::size_t>(maskSize)) VQGlobal::Throw(ErrBadData);
    const std::size_t need = static_cast<std::size_t>(maskSize) +
                             static_cast<std::size_t>(CountMaskValues(n, payload)) * sampleSize;
    if (payloadSize < need) VQGlobal::Throw(ErrBadData);
    return maskSize;
}

// Expands the coded change mask of a method-4 payload into maskOut (c bytes)
// and returns the offset of the sample values.
std::size_t ExpandCodedMask(int c, const std::uint8_t* payload, std::size_t payloadSize,
                            std::uint8_t* maskOut) {
    if (payloadSize < 2) VQGlobal::Throw(ErrBadData);
    const std::size_t q = LoadLe16(payload);
    if (q > payloadSize - 2) VQGlobal::Throw(ErrBadData);
    MaskDecode8(c, payload + 2, q, maskOut);
    return 2 + q;
}

template <class Sample, class Decode>
void MaskDecodeTwoLevel(int n, const std::uint8_t* payload, std::size_t payloadSize,
                        Sample* dst, Decode decode) {
    if (n < 1) return;
    const int c = MaskBytes(n);
    constexpr int kStackMask = 512;  // the mask of a whole 64 x 64 block
    std::uint8_t onStack[kStackMask];
    std::vector<std::uint8_t> onHeap;
    std::uint8_t* mask = onStack;
    if (c > kStackMask) {
        onHeap.resize(static_cast<std::size_t>(c));
        mask = onHeap.data();
    }
    const std::size_t valuesAt = ExpandCodedMask(c, payload, payloadSize, mask);
    const std::size_t valuesSize = payloadSize - valuesAt;
    if (static_cast<std::size_t>(CountMaskValues(n, mask)) * sizeof(Sample) > valuesSize)
        VQGlobal::Throw(ErrBadData);
    decode(n, payload + valuesAt, mask, dst);
}

template <class Sample, class StoreValue>
int MaskEncode(int n, const Sample* samples, std::uint8_t* out, int* maskSizeOut,
               StoreValue store) {
    if (n < 1) {
        if (maskSizeOut) *maskSizeOut = 0;
        return 0;
    }
    const int maskSize = MaskBytes(n);
    std::memset(out, 0, static_cast<std::size_t>(maskSize));
    std::uint8_t* v = out + maskSize;
    out[0] = 0x80;
    store(v, samples[0]);
    v += sizeof(Sample);
    for (int i = 1; i < n; ++i) {
        if (samples[i] != samples[i - 1]) {
            out[i / 8] |= kMaskBits[i % 8];
            store(v, samples[i]);
            v += sizeof(Sample);
        }
    }
    if (maskSizeOut) *maskSizeOut = maskSize;
    return static_cast<int>(v - out);
}

template <class Sample>
int CountChanges(int n, const Sample* s) {
    int changes = 0;
    for (int i = 1; i < n; ++i) changes += s[i] != s[i - 1];
    return changes;
}

template <class Writer>
int PackDeltas(int w, int h, const std::int32_t* differences, int b, Writer& writer) {
    const int codes = w * h - 1;
    const std::int32_t bias = (1 << (b - 1)) - 1;
    for (int i = 0; i < codes; ++i) writer.Put(static_cast<std::uint32_t>(differences[i] + bias), b);
    return codes;
}

// The w bits at bit position pos of a byte stream, reading only the bytes
// that hold them.
inline std::uint32_t ReadBits(const std::uint8_t* p, unsigned pos, unsigned w) {
    unsigned first = pos / 8, last = (pos + w - 1) / 8;
    std::uint32_t v = 0;
    for (unsigned i = first; i <= last; ++i) v |= static_cast<std::uint32_t>(p[i]) << (8 * (i - first));
    return (v >> (pos % 8)) & ((1u << w) - 1);
}

// Loads `bytes` (at most 16) bytes little-endian.
__extension__ typedef unsigned __int128 Bits128;
template <int Bytes>
inline Bits128 LoadBits(const std::uint8_t* p) {
    Bits128 v = 0;
    for (int i = 0; i < Bytes; ++i) v |= static_cast<Bits128>(p[i]) << (8 * i);
    return v;
}

template <class Sample>
bool IsUniform(int n, const Sample* s) {
    if (n < 2) return true;
    const Sample first = s[0];
    int i = 0;
    // Blocks without an early exit let the compiler use vector compares.
    constexpr int kChunk = 64;
    for (; i + kChunk <= n; i += kChunk) {
        unsigned diff = 0;
        for (int j = 0; j < kChunk; ++j) diff |= static_cast<unsigned>(s[i + j] ^ first);
        if (diff) return false;
    }
    for (; i < n; ++i)
        if (s[i] != first) return false;
    return true;
}

template <class Sample, int Side>
void MergeFixed(int quadrantX, int quadrantY, Sample* region, const Sample* quadrant) {
    constexpr int kHalf = Side / 2;
    Sample* d = region + (quadrantY ? kHalf * Side : 0) + (quadrantX ? kHalf : 0);
    for (int y = 0; y < kHalf; ++y) std::memcpy(d + y * Side, quadrant + y * kHalf, kHalf * sizeof(Sample));
}

template <class Sample>
void MergeAny(int w, int h, int quadrantX, int quadrantY, Sample* region, const Sample* quadrant) {
    const int hw = w / 2, hh = h / 2;
    if (hw < 1 || hh < 1) return;
    Sample* d = region + (quadrantY ? static_cast<std::ptrdiff_t>(hh) * w : 0) + (quadrantX ? hw : 0);
    for (int y = 0; y < hh; ++y)
        std::memcpy(d + static_cast<std::ptrdiff_t>(y) * w, quadrant + static_cast<std::ptrdiff_t>(y) * hw,
                    static_cast<std::size_t>(hw) * sizeof(Sample));
}

template <class Sample>
void Extract(int w, int h, int quadrantX, int quadrantY, const Sample* region, Sample* out) {
    const int hw = w / 2, hh = h / 2;
    if (hw < 1 || hh < 1) return;
    const Sample* s = region + (quadrantY ? static_cast<std::ptrdiff_t>(hh) * w : 0) + (quadrantX ? hw : 0);
    for (int y = 0; y < hh; ++y)
        std::memcpy(out + static_cast<std::ptrdiff_t>(y) * hw, s + static_cast<std::ptrdiff_t>(y) * w,
                    static_cast<std::size_t>(hw) * sizeof(Sample));
}

}  // namespace

// ------------------------------------------------------------ change masks

const std::uint8_t* ExpandMaskRun8(int n, const std::uint8_t* values, const std::uint8_t* mask,
                                   std::uint8_t* dst) {
    return ExpandMaskRun(n, values, mask, dst, kExpandMask8Steps,
                         [](const std::uint8_t* p) { return *p; });
}

const std::uint8_t* ExpandMaskRun16(int byteCount, const std::uint8_t* values,
                                    const std::uint8_t* mask, std::uint16_t* dst) {
    return ExpandMaskRun(byteCount / 2, values, mask, dst, kExpandMask16Steps, LoadLe16);
}

int CountMaskValues(int n, const std::uint8_t* mask) {
    if (n < 1) return 0;
    int count = 0;
    for (int i = 0; i < n / 8; ++i) count += std::popcount(mask[i]);
    if (n % 8) count += std::popcount(static_cast<unsigned>(mask[n / 8] >> (8 - n % 8)));
    return count;
}

void MaskDecode8(int n, const std::uint8_t* payload, std::size_t payloadSize, std::uint8_t* dst) {
    if (n < 1) return;
    int maskSize = CheckMaskPayload(n, payload, payloadSize, 1);
    ExpandMaskRun8(n, payload + maskSize, payload, dst);
}

void MaskDecode16(int byteCount, const std::uint8_t* payload, std::size_t payloadSize,
                  std::uint16_t* dst) {
    const int n = byteCount / 2;
    if (n < 1) return;
    int maskSize = CheckMaskPayload(n, payload, payloadSize, 2);
    ExpandMaskRun16(byteCount, payload + maskSize, payload, dst);
}

void MaskDecodeTwoLevel8(int n, const std::uint8_t* payload, std::size_t payloadSize,
                         std::uint8_t* dst) {
    MaskDecodeTwoLevel(n, payload, payloadSize, dst,
                       [](int count, const std::uint8_t* values, const std::uint8_t* mask,
                          std::uint8_t* out) { ExpandMaskRun8(count, values, mask, out); });
}

void MaskDecodeTwoLevel16(int byteCount, const std::uint8_t* payload, std::size_t payloadSize,
                          std::uint16_t* dst) {
    MaskDecodeTwoLevel(byteCount / 2, payload, payloadSize, dst,
                       [](int count, const std::uint8_t* values, const std::uint8_t* mask,
                          std::uint16_t* out) { ExpandMaskRun16(2 * count, values, mask, out); });
}

int MaskEncode8(int n, const std::uint8_t* samples, std::uint8_t* out, int* maskSizeOut) {
    return MaskEncode(n, samples, out, maskSizeOut,
                      [](std::uint8_t* p, std::uint8_t v) { *p = v; });
}

int MaskEncode16(int byteCount, const std::uint16_t* samples, std::uint8_t* out,
                 int* maskSizeOut) {
    return MaskEncode(byteCount / 2, samples, out, maskSizeOut, StoreLe16);
}

int MaskSize8(int n, const std::uint8_t* samples) {
    return n < 1 ? 0 : MaskBytes(n) + 1 + CountChanges(n, samples);
}

int MaskSize16(int byteCount, const std::uint16_t* samples) {
    const int n = byteCount / 2;
    return n < 1 ? 0 : MaskBytes(n) + 2 * (1 + CountChanges(n, samples));
}

// ------------------------------------------------------------- bit packing

int PackDeltas8(int w, int h, const std::int32_t* differences, std::uint8_t* out, int b) {
    CodeWriter writer(out);
    PackDeltas(w, h, differences, b, writer);
    return static_cast<int>(writer.Finish8());
}

int PackDeltas16(int w, int h, const std::int32_t* differences, std::uint8_t* out, int b) {
    CodeWriter writer(out);
    PackDeltas(w, h, differences, b, writer);
    return static_cast<int>(writer.Finish16());
}

// Eight codes of W bits fill exactly W bytes, so whole groups load their
// bytes once and take every code with constant shifts.
template <int W>
void UnpackBits8(std::uint8_t* codes, const std::uint8_t* packed, int count) {
    static_assert(W >= 1 && W <= 7);
    constexpr std::uint64_t kMask = (1u << W) - 1;
    const int groups = count / 8;
    for (int g = 0; g < groups; ++g, packed += W, codes += 8) {
        const std::uint64_t bits = static_cast<std::uint64_t>(LoadBits<W>(packed));
        for (int j = 0; j < 8; ++j) codes[j] = static_cast<std::uint8_t>((bits >> (j * W)) & kMask);
    }
    for (int j = 0; j < count % 8; ++j) codes[j] = static_cast<std::uint8_t>(ReadBits(packed, j * W, W));
}

// Sixteen codes of W bits fill exactly W words, taken as two runs of eight
// codes in W bytes each.
template <int W>
void UnpackBits16(std::uint16_t* codes, const std::uint8_t* packedWords, int count) {
    static_assert(W >= 1 && W <= 15);
    constexpr Bits128 kMask = (1u << W) - 1;
    const int groups = count / 16;
    for (int g = 0; g < groups; ++g, packedWords += 2 * W, codes += 16) {
        for (int half = 0; half < 2; ++half) {
            const Bits128 bits = LoadBits<W>(packedWords + half * W);
            for (int j = 0; j < 8; ++j)
                codes[8 * half + j] = static_cast<std::uint16_t>((bits >> (j * W)) & kMask);
        }
    }
    for (int j = 0; j < count % 16; ++j) {
        const int pos = j * W;
        codes[j] = static_cast<std::uint16_t>(GetBits16(packedWords + 2 * (pos / 16), pos % 16, W));
    }
}

std::uint32_t GetBits16(const std::uint8_t* words, int p, int w) {
    std::uint32_t v = LoadLe16(words);
    if (p + w > 16) v |= static_cast<std::uint32_t>(LoadLe16(words + 2)) << 16;
    return (v >> p) & ((1u << w) - 1);
}

#define VQ_UNPACK_INSTANCE8(W) template void UnpackBits8<W>(std::uint8_t*, const std::uint8_t*, int);
#define VQ_UNPACK_INSTANCE16(W) \
    template void UnpackBits16<W>(std::uint16_t*, const std::uint8_t*, int);
VQ_UNPACK_INSTANCE8(1) VQ_UNPACK_INSTANCE8(2) VQ_UNPACK_INSTANCE8(3) VQ_UNPACK_INSTANCE8(4)
VQ_UNPACK_INSTANCE8(5) VQ_UNPACK_INSTANCE8(6) VQ_UNPACK_INSTANCE8(7)
VQ_UNPACK_INSTANCE16(1) VQ_UNPACK_INSTANCE16(2) VQ_UNPACK_INSTANCE16(3) VQ_UNPACK_INSTANCE16(4)
VQ_UNPACK_INSTANCE16(5) VQ_UNPACK_INSTANCE16(6) VQ_UNPACK_INSTANCE16(7) VQ_UNPACK_INSTANCE16(8)
VQ_UNPACK_INSTANCE16(9) VQ_UNPACK_INSTANCE16(10) VQ_UNPACK_INSTANCE16(11)
VQ_UNPACK_INSTANCE16(12) VQ_UNPACK_INSTANCE16(13) VQ_UNPACK_INSTANCE16(14)
VQ_UNPACK_INSTANCE16(15)
#undef VQ_UNPACK_INSTANCE8
#undef VQ_UNPACK_INSTANCE16

const std::array<UnpackBits8Fn, 8> kUnpackBits8 = {
    nullptr,         &UnpackBits8<1>, &UnpackBits8<2>, &UnpackBits8<3>,
    &UnpackBits8<4>, &UnpackBits8<5>, &UnpackBits8<6>, &UnpackBits8<7>};
const std::array<UnpackBits16Fn, 16> kUnpackBits16 = {
    nullptr,           &UnpackBits16<1>,  &UnpackBits16<2>,  &UnpackBits16<3>,
    &UnpackBits16<4>,  &UnpackBits16<5>,  &UnpackBits16<6>,  &UnpackBits16<7>,
    &UnpackBits16<8>,  &UnpackBits16<9>,  &UnpackBits16<10>, &UnpackBits16<11>,
    &UnpackBits16<12>, &UnpackBits16<13>, &UnpackBits16<14>, &UnpackBits16<15>};

// ------------------------------------------------------------------ quadrants

void ExtractQuadrant8(int w, int h, int quadrantX, int quadrantY, const std::uint8_t* region,
                      std::uint8_t* out) {
    Extract(w, h, quadrantX, quadrantY, region, out);
}
void ExtractQuadrant16(int w, int h, int quadrantX, int quadrantY, const std::uint16_t* region,
                       std::uint16_t* out) {
    Extract(w, h, quadrantX, quadrantY, region, out);
}

template <int Side>
void MergeQuadrant8(int quadrantX, int quadrantY, std::uint8_t* region,
                    const std::uint8_t* quadrant) {
    MergeFixed<std::uint8_t, Side>(quadrantX, quadrantY, region, quadrant);
}
template <int Side>
void MergeQuadrant16(int quadrantX, int quadrantY, std::uint16_t* region,
                     const std::uint16_t* quadrant) {
    MergeFixed<std::uint16_t, Side>(quadrantX, quadrantY, region, quadrant);
}
template void MergeQuadrant8<8>(int, int, std::uint8_t*, const std::uint8_t*);
template void MergeQuadrant8<16>(int, int, std::uint8_t*, const std::uint8_t*);
template void MergeQuadrant8<32>(int, int, std::uint8_t*, const std::uint8_t*);
template void MergeQuadrant8<64>(int, int, std::uint8_t*, const std::uint8_t*);
template void MergeQuadrant16<8>(int, int, std::uint16_t*, const std::uint16_t*);
template void MergeQuadrant16<16>(int, int, std::uint16_t*, const std::uint16_t*);
template void MergeQuadrant16<32>(int, int, std::uint16_t*, const std::uint16_t*);
template void MergeQuadrant16<64>(int, int, std::uint16_t*, const std::uint16_t*);

void MergeQuadrant8Any(int w, int h, int quadrantX, int quadrantY, std::uint8_t* region,
                       const std::uint8_t* quadrant) {
    MergeAny(w, h, quadrantX, quadrantY, region, quadrant);
}
void MergeQuadrant16Any(int w, int h, int quadrantX, int quadrantY, std::uint16_t* region,
                        const std::uint16_t* quadrant) {
    MergeAny(w, h, quadrantX, quadrantY, region, quadrant);
}

void MergeQuadrant8(int w, int h, int quadrantX, int quadrantY, std::uint8_t* region,
                    const std::uint8_t* quadrant) {
    if (w == h) {
        switch (w) {
            case 64: return MergeQuadrant8<64>(quadrantX, quadrantY, region, quadrant);
            case 32: return MergeQuadrant8<32>(quadrantX, quadrantY, region, quadrant);
            case 16: return MergeQuadrant8<16>(quadrantX, quadrantY, region, quadrant);
            case 8: return MergeQuadrant8<8>(quadrantX, quadrantY, region, quadrant);
            default: break;
        }
    }
    MergeQuadrant8Any(w, h, quadrantX, quadrantY, region, quadrant);
}

void MergeQuadrant16(int w, int h, int quadrantX, int quadrantY, std::uint16_t* region,
                     const std::uint16_t* quadrant) {
    if (w == h) {
        switch (w) {
            case 64: return MergeQuadrant16<64>(quadrantX, quadrantY, region, quadrant);
            case 32: return MergeQuadrant16<32>(quadrantX, quadrantY, region, quadrant);
            case 16: return MergeQuadrant16<16>(quadrantX, quadrantY, region, quadrant);
            case 8: return MergeQuadrant16<8>(quadrantX, quadrantY, region, quadrant);
            default: break;
        }
    }
    MergeQuadrant16Any(w, h, quadrantX, quadrantY, region, quadrant);
}

// ----------------------------------------------------------------- uniformity

bool IsUniform8(int n, const std::uint8_t* samples) { return IsUniform(n, samples); }

bool IsUniform16(int byteCount, const std::uint16_t* samples) {
    return IsUniform(byteCount / 2, samples);
}

bool HasEqualBytes16(const std::uint16_t* samples, int n) {
    constexpr int kChunk = 64;
    int i = 0;
    for (; i + kChunk <= n; i += kChunk) {
        unsigned diff = 0;
        for (int j = 0; j < kChunk; ++j) {
            unsigned v = samples[i + j];
            diff |= (v ^ (v >> 8)) & 0xFF;
        }
        if (diff) return false;
    }
    for (; i < n; ++i)
        if ((samples[i] >> 8) != (samples[i] & 0xFF)) return false;
    return true;
}

}  // namespace VQ
