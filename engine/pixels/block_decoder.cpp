// Block decoder. Streams come from files and the clipboard, so every split,
// width and length is checked against what its method needs, what an encoder
// can write and what the archive still holds before anything is read.

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <typeinfo>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "engine/core/archive.h"
#include "engine/core/err.h"
#include "engine/core/vq_global.h"
#include "engine/pixels/block_codec.h"
#include "engine/pixels/block_codec_traits.h"
#include "engine/pixels/block_arith_kernels.h"
#include "engine/pixels/codec_kernels.h"

namespace VQ {

namespace {

using namespace block_codec;

[[noreturn]] void BadData() { VQGlobal::Throw(ErrBadData); }

// What a walk of a stream does with its samples. Both make the same reads and
// the same refusals in the same order; Checked stops each leaf once nothing
// left in it can refuse, so it writes no samples (its destination is null).
struct Decoded {
    static constexpr bool kSamples = true;
};
struct Checked {
    static constexpr bool kSamples = false;
};

// The payload's bytes, read in place or copied aside: on the stack up to
// what an encoder ever writes for a block, on the heap above.
class Payload {
public:
    template <class Source>
    Payload(Source& source, int length) : size_(length) {
        source.Bytes(length, *this);
    }
    const std::uint8_t* Data() const { return data_; }
    int Size() const { return size_; }

    // count bytes from offset followed by kUnpackPadding readable bytes, so
    // that the unpackers may run whole vector steps past the last code: in
    // place where the bytes after them can be read, else a copy with zeros.
    const std::uint8_t* Padded(int offset, int count) {
        if (std::int64_t{offset} + count + kUnpackPadding <= readable_) return data_ + offset;
        std::uint8_t* room = Room(count);
        if (count > 0) std::memcpy(room, data_ + offset, static_cast<std::size_t>(count));
        return room;
    }

    // The bytes in place, readable bytes from there on.
    void InPlace(const std::uint8_t* bytes, std::int64_t readable) {
        data_ = bytes;
        readable_ = readable;
    }
    // Room for a copy of the payload, its padding zeroed.
    std::uint8_t* Copied() {
        std::uint8_t* room = Room(size_);
        data_ = room;
        readable_ = std::int64_t{size_} + kUnpackPadding;
        return room;
    }

private:
    std::uint8_t* Room(int length) {
        std::uint8_t* room = stack_;
        if (length > kOnStack) {
            heap_.resize(static_cast<std::size_t>(length) + kUnpackPadding);
            room = heap_.data();
        }
        std::memset(room + length, 0, kUnpackPadding);
        return room;
    }

    static constexpr int kOnStack = 2 * kMaxCodecSamples + 512;
    std::uint8_t stack_[kOnStack + kUnpackPadding];
    std::vector<std::uint8_t> heap_;
    const std::uint8_t* data_ = nullptr;
    std::int64_t readable_ = 0;
    int size_;
};

// Room for the codes of a leaf, placed half a page from the leaf's samples
// (modulo 4096): a load whose address matches a store in flight in its low
// 12 bits waits for that store, and the running sums load codes while they
// store samples, at nearly the same pace.
template <class T>
class CodeRoom {
public:
    explicit CodeRoom(const T* dst) {
        const auto samples = reinterpret_cast<std::uintptr_t>(dst);
        const auto room = reinterpret_cast<std::uintptr_t>(room_);
        codes_ = reinterpret_cast<T*>(room_ + ((samples + 2048 - room) & 0xFE0));
    }
    T* Codes() { return codes_; }

private:
    alignas(32) std::uint8_t room_[(kMaxCodecSamples + kUnpackOverrun) * sizeof(T) + 4096];
    T* codes_;
};

// The stream read through the archive's own calls.
class ArchiveSource {
public:
    explicit ArchiveSource(ARCBase& archive) : archive_(archive) {}
    std::uint8_t U8() {
        std::uint8_t v = 0;
        archive_.ReadByte(v);
        return v;
    }
    std::uint16_t U16() {
        std::int16_t v = 0;
        archive_.ReadShort(v);
        return static_cast<std::uint16_t>(v);
    }
    std::int32_t I32() {
        std::int32_t v = 0;
        archive_.ReadInt(v);
        return v;
    }
    std::int64_t Remaining() { return archive_.Remaining(); }
    void Read(void* destination, int length) { archive_.Read(destination, length); }
    void Bytes(int length, Payload& payload) { archive_.Read(payload.Copied(), length); }
    void Skip(int length) { archive_.Skip(length); }

private:
    ARCBase& archive_;
};

// A copy through the C library's own routine: with the lengths' bounds in
// sight the compiler inlines a string move, several times slower on
// unaligned bytes.
[[gnu::noinline]] void CopyBytes(void* destination, const void* source, int length) {
    std::memcpy(destination, source, static_cast<std::size_t>(length));
}

// The stream of a memory archive read in place: no call and no copy per
// read, and a payload with enough readable bytes after it is used where it
// lies. Reads past the end throw ErrBadData, as the archive's do.
class MemorySource {
public:
    MemorySource(const std::uint8_t* at, const std::uint8_t* end) : at_(at), end_(end) {}
    std::uint8_t U8() {
        Need(1);
        return *at_++;
    }
    std::uint16_t U16() {
        Need(2);
        const auto v = static_cast<std::uint16_t>(at_[0] | (at_[1] << 8));
        at_ += 2;
        return v;
    }
    std::int32_t I32() {
        Need(4);
        const std::uint32_t v = at_[0] | (at_[1] << 8) | (at_[2] << 16) | (std::uint32_t{at_[3]} << 24);
        at_ += 4;
        return static_cast<std::int32_t>(v);
    }
    std::int64_t Remaining() const { return end_ - at_; }
    void Read(void* destination, int length) {
        Need(length);
        if (length > 0) CopyBytes(destination, at_, length);
        at_ += length;
    }
    void Bytes(int length, Payload& payload) {
        Need(length);
        payload.InPlace(at_, end_ - at_);
        at_ += length;
    }
    void Skip(int length) {
        Need(length);
        at_ += length;
    }
    const std::uint8_t* At() const { return at_; }

private:
    void Need(int length) const {
        if (length < 0 || length > end_ - at_) BadData();
    }
    const std::uint8_t* at_;
    const std::uint8_t* end_;
};

// Refuses a length outside [least, most] or beyond the stream's end.
template <class Source>
void CheckLength(Source& source, std::int64_t length, std::int64_t least, std::int64_t most) {
    if (length < least || length > most) BadData();
    const std::int64_t left = source.Remaining();
    if (left >= 0 && length > left) BadData();
}

template <class T, class Source>
T ReadSample(Source& source) {
    if constexpr (std::is_same_v<Source, MemorySource>) {
        if constexpr (Twin<T>::kS == 1) return source.U8();
        else return source.U16();
    }
    std::uint8_t bytes[2] = {};
    source.Read(bytes, Twin<T>::kS);
    return Twin<T>::Load(bytes);
}

template <class Walk, class T, class Source>
void ReadSamples(Source& source, T* dst, int n) {
    CheckLength(source, std::int64_t{n} * Twin<T>::kS, 0, kMaxCodecSamples * Twin<T>::kS);
    if constexpr (!Walk::kSamples) {
        source.Skip(n * Twin<T>::kS);
        return;
    }
    source.Read(dst, n * Twin<T>::kS);
    if constexpr (Twin<T>::kS == 2 && std::endian::native == std::endian::big) {
        for (int i = 0; i < n; ++i) dst[i] = static_cast<T>((dst[i] >> 8) | (dst[i] << 8));
    }
}

// ---- the kernels of each twin under one name

// Unpacks count codes of b bits from a Payload (its padding after them) and
// returns how many of them are the escape, all b bits set.
template <class T, class Portable, class Padded>
int UnpackCounting(T* codes, const std::uint8_t* packed, int count, int b, const Portable& portable,
                   const Padded& padded) {
    if (BlockArithKernels::RunsAvx2()) return padded[static_cast<std::size_t>(b)](codes, packed, count);
    portable[static_cast<std::size_t>(b)](codes, packed, count);
    const T escape = static_cast<T>((1u << b) - 1);
    int found = 0;
    for (int i = 0; i < count; ++i) found += codes[i] == escape;
    return found;
}
int Unpack(std::uint8_t* codes, const std::uint8_t* packed, int count, int b) {
    return UnpackCounting(codes, packed, count, b, kUnpackBits8, kUnpackPaddedBits8Avx2);
}
int Unpack(std::uint16_t* codes, const std::uint8_t* packed, int count, int b) {
    return UnpackCounting(codes, packed, count, b, kUnpackBits16, kUnpackPaddedBits16Avx2);
}
const auto& Steps(std::uint8_t) { return kExpandMask8Steps; }
const auto& Steps(std::uint16_t) { return kExpandMask16Steps; }

// Expands n samples through the step table; a zero mask byte, eight repeats
// of the current value, is the common case of flat areas and skips the call.
template <class T>
void ExpandMask(int n, const std::uint8_t* values, const std::uint8_t* mask, T* dst) {
    const auto& steps = Steps(T{});
    T current = 0;
    const int whole = n / 8;
    for (int i = 0; i < whole; ++i, dst += 8) {
        if (mask[i] == 0) std::fill_n(dst, 8, current);
        else values = steps[mask[i]](dst, values, current);
    }
    for (int j = 0; j < n % 8; ++j) {
        if (mask[whole] & kMaskBits[j]) {
            current = Twin<T>::Load(values);
            values += Twin<T>::kS;
        }
        dst[j] = current;
    }
}

// A method-2 payload: the mask of ceil(n / 8) bytes, then its values.
template <class Walk, class T>
void MaskDecode(int n, const std::uint8_t* payload, int size, T* dst) {
    const int maskBytes = MaskBytes(n);
    if (size < maskBytes) BadData();
    if (maskBytes + CountMaskValues(n, payload) * Twin<T>::kS > size) BadData();
    if constexpr (Walk::kSamples) ExpandMask(n, payload + maskBytes, payload, dst);
}

// A method-4 payload: Q, the mask coded as an 8-bit method-2 payload of Q
// bytes, then the values.
// The mask itself is decoded by either walk: its values are what is counted.
template <class Walk, class T>
void MaskDecodeTwoLevel(int n, const std::uint8_t* payload, int size, T* dst) {
    if (size < 2) BadData();
    const int q = payload[0] | (payload[1] << 8);
    if (q > size - 2) BadData();
    std::uint8_t mask[MaskBytes(kMaxCodecSamples)];
    MaskDecode<Decoded>(MaskBytes(n), payload + 2, q, mask);
    const int valuesSize = size - 2 - q;
    if (CountMaskValues(n, mask) * Twin<T>::kS > valuesSize) BadData();
    if constexpr (Walk::kSamples) ExpandMask(n, payload + 2 + q, mask, dst);
}


// ---- delta

void AccumulateRow(std::uint8_t* row, const std::uint8_t* codes, int count, int bias) {
    AccumulateRow8(row, codes, count, bias);
}
void AccumulateRow(std::uint16_t* row, const std::uint16_t* codes, int count, int bias) {
    AccumulateRow16(row, codes, count, bias);
}
void AccumulatePlanarRow(std::uint8_t* row, const std::uint8_t* up, const std::uint8_t* codes,
                         int w, int bias) {
    AccumulatePlanarRow8(row, up, codes, w, bias);
}
void AccumulatePlanarRow(std::uint16_t* row, const std::uint16_t* up,
                         const std::uint16_t* codes, int w, int bias) {
    AccumulatePlanarRow16(row, up, codes, w, bias);
}

const std::uint8_t* AccumulateEscapedRow(std::uint8_t* row, const std::uint8_t* up,
                                         const std::uint8_t* codes, int count, int b,
                                         const std::uint8_t* escapes, const std::uint8_t* end) {
    if (BlockArithKernels::RunsAvx2()) return AccumulateEscapedRow8Avx2(row, up, codes, count, b, escapes, end);
    return AccumulateEscapedRow8(row, up, codes, count, b, escapes);
}
const std::uint8_t* AccumulateEscapedRow(std::uint16_t* row, const std::uint16_t* up,
                                         const std::uint16_t* codes, int count, int b,
                                         const std::uint8_t* escapes, const std::uint8_t* end) {
    if (BlockArithKernels::RunsAvx2()) return AccumulateEscapedRow16Avx2(row, up, codes, count, b, escapes, end);
    return AccumulateEscapedRow16(row, up, codes, count, b, escapes);
}

// Rebuilds the samples from the first one and n - 1 codes in delta order.
void DeltaDecode8(int w, int h, std::uint8_t first, const std::uint8_t* codes, int bias, std::uint8_t* dst,
                 int stride) {
    if (BlockArithKernels::RunsAvx2()) DeltaRebuild8Avx2(w, h, first, codes, bias, dst, stride);
    else DeltaRebuild8(w, h, first, codes, bias, dst, stride);
}
void DeltaDecode16(int w, int h, std::uint16_t first, const std::uint16_t* codes, int bias, std::uint16_t* dst,
                 int stride) {
    if (BlockArithKernels::RunsAvx2()) DeltaRebuild16Avx2(w, h, first, codes, bias, dst, stride);
    else DeltaRebuild16(w, h, first, codes, bias, dst, stride);
}

template <class Walk, class T, class Source>
[[gnu::noinline]] void ReadDeltaLeaf(int w, int h, T* dst, int stride, Source& source) {
    using Tw = Twin<T>;
    const int n = w * h;
    const int b = source.U8();
    if (b < 1 || b > Tw::kMaxWidth) BadData();
    const T first = ReadSample<T>(source);
    const int packedBytes = Tw::CodeBytes(n - 1, b);
    CheckLength(source, packedBytes, 0, packedBytes);
    // Any codes make samples: nothing after the length can refuse.
    if constexpr (!Walk::kSamples) {
        source.Skip(packedBytes);
        return;
    }
    Payload payload(source, packedBytes);
    const std::uint8_t* packed = payload.Padded(0, packedBytes);
    if (BlockArithKernels::RunsAvx2()) {
        const bool done = sizeof(T) == 1
            ? DeltaLeafPacked8Avx2(w, h, static_cast<std::uint8_t>(first), packed, b,
                                   reinterpret_cast<std::uint8_t*>(dst), stride)
            : DeltaLeafPacked16Avx2(w, h, static_cast<std::uint16_t>(first), packed, b,
                                    reinterpret_cast<std::uint16_t*>(dst), stride);
        if (done) return;
    }
    CodeRoom<T> room(dst);
    T* codes = room.Codes();
    Unpack(codes, packed, n - 1, b);
    if constexpr (sizeof(T) == 1)
        DeltaDecode8(w, h, first, codes, (1 << (b - 1)) - 1, dst, stride);
    else
        DeltaDecode16(w, h, first, codes, (1 << (b - 1)) - 1, dst, stride);
}

// ---- planar

// Rebuilds the samples in planar order from the first sample, n - 1 codes and
// the escaped samples (already counted against the payload): running sums
// along the rows, the left column sample by sample.
template <class T>
void PlanarRebuild(int w, int h, T first, const T* codes, int b, bool anyEscape,
                   const std::uint8_t* escapes, const std::uint8_t* end, T* dst) {
    const int bias = (1 << (b - 1)) - 1;
    dst[0] = first;
    if (anyEscape) escapes = AccumulateEscapedRow(dst, static_cast<const T*>(nullptr), codes, w - 1, b, escapes, end);
    else AccumulateRow(dst, codes, w - 1, bias);
    codes += w - 1;
    // The left column is a running sum down its codes like a row's: summed
    // in a row of its own, then put in place.
    T column[kMaxCodecSamples];
    column[0] = first;
    if (anyEscape) escapes = AccumulateEscapedRow(column, static_cast<const T*>(nullptr), codes, h - 1, b, escapes, end);
    else AccumulateRow(column, codes, h - 1, bias);
    codes += h - 1;
    for (int y = 1; y < h; ++y) dst[y * w] = column[y];
    if (BlockArithKernels::RunsAvx2()) {
        if constexpr (sizeof(T) == 1) AccumulateEscapedRows8Avx2(dst, w, h, codes, b, escapes, end);
        else AccumulateEscapedRows16Avx2(dst, w, h, codes, b, escapes, end);
        return;
    }
    for (int y = 1; y < h; ++y, codes += w - 1) {
        T* row = dst + y * w;
        if (anyEscape) escapes = AccumulateEscapedRow(row, row - w, codes, w - 1, b, escapes, end);
        else AccumulatePlanarRow(row, row - w, codes, w, bias);
    }
}

template <class Walk, class T>
void PlanarDecode8(int w, int h, Payload&& p, T* dst) {
    using Tw = Twin<T>;
    const int n = w * h;
    const std::uint8_t* bytes = p.Data();
    const int b = bytes[0];
    if (b < 1 || b > Tw::kMaxWidth) BadData();
    const int escapesAt = 1 + Tw::kS + Tw::CodeBytes(n - 1, b);
    if (escapesAt > p.Size()) BadData();
    CodeRoom<T> room(dst);
    T* codes = room.Codes();
    const int escapes = Unpack(codes, p.Padded(1 + Tw::kS, Tw::CodeBytes(n - 1, b)), n - 1, b);
    if (escapesAt + escapes * Tw::kS > p.Size()) BadData();
    if constexpr (Walk::kSamples) PlanarRebuild(w, h, Tw::Load(bytes + 1), codes, b, escapes > 0, bytes + escapesAt, bytes + p.Size(), dst);
}

// ---- leaves and splits

// The methods that write their samples contiguously.
template <class Walk, class T, class Source>
[[gnu::noinline]] void DecodeContiguousLeaf(std::uint8_t method, int w, int h, T* dst, Source& source) {
    using Tw = Twin<T>;
    constexpr int S = Tw::kS;
    const int n = w * h;
    const int maskBytes = MaskBytes(n);
    switch (method) {
        case kMethodRaw:
            ReadSamples<Walk>(source, dst, n);
            return;
        case kMethodMask: {
            const int length = source.U16();
            CheckLength(source, length, maskBytes, maskBytes + n * S);
            const Payload payload(source, length);
            MaskDecode<Walk>(n, payload.Data(), payload.Size(), dst);
            return;
        }
        case kMethodPlanar: {
            const std::int32_t length = source.I32();
            CheckLength(source, length, 1 + S,
                        1 + S + Tw::CodeBytes(n - 1, Tw::kMaxWidth) + (n - 1) * S);
            PlanarDecode8<Walk>(w, h, Payload(source, length), dst);
            return;
        }
        case kMethodTwoLevelMask: {
            const int length = source.U16();
            CheckLength(source, length, 2, 2 + MaskBytes(maskBytes) + maskBytes + n * S);
            const Payload payload(source, length);
            MaskDecodeTwoLevel<Walk>(n, payload.Data(), payload.Size(), dst);
            return;
        }
        default:
            BadData();
    }
}

// Fills h rows of w samples, stride samples apart: short rows (a split's
// uniform quadrants) with plain stores, not one library call a row.
template <class T>
void FillRows(int w, int h, T value, T* dst, int stride) {
    if (stride == w) {
        std::fill_n(dst, w * h, value);
        return;
    }
#if defined(__SSE2__)
    const __m128i v = sizeof(T) == 1 ? _mm_set1_epi8(static_cast<char>(value)) : _mm_set1_epi16(static_cast<short>(value));
    const int bytes = w * static_cast<int>(sizeof(T));
    for (int y = 0; y < h; ++y) {
        T* row = dst + static_cast<std::ptrdiff_t>(y) * stride;
        auto* p = reinterpret_cast<std::uint8_t*>(row);
        int x = 0;
        for (; x + 16 <= bytes; x += 16) _mm_storeu_si128(reinterpret_cast<__m128i*>(p + x), v);
        if (x + 8 <= bytes) {
            _mm_storel_epi64(reinterpret_cast<__m128i*>(p + x), v);
            x += 8;
        }
        for (int i = x / static_cast<int>(sizeof(T)); i < w; ++i) row[i] = value;
    }
#else
    for (int y = 0; y < h; ++y) std::fill_n(dst + static_cast<std::ptrdiff_t>(y) * stride, w, value);
#endif
}

// The other methods' leaves decoded aside and copied in, kept out of line so
// that the others do not carry its frame.
template <class T, class Source>
[[gnu::noinline]] void DecodeLeafAside(std::uint8_t method, int w, int h, T* dst, int stride, Source& source) {
    T leaf[kMaxCodecSamples];
    DecodeContiguousLeaf<Decoded>(method, w, h, leaf, source);
    // Rows of a split's quadrants are short: copied in pieces of a known
    // size, not one library call a row.
    const int bytes = w * static_cast<int>(sizeof(T));
    for (int y = 0; y < h; ++y) {
        auto* to = reinterpret_cast<std::uint8_t*>(dst + static_cast<std::ptrdiff_t>(y) * stride);
        const auto* from = reinterpret_cast<const std::uint8_t*>(leaf + y * w);
        int x = 0;
        for (; x + 16 <= bytes; x += 16) std::memcpy(to + x, from + x, 16);
        for (; x + 8 <= bytes; x += 8) std::memcpy(to + x, from + x, 8);
        for (; x < bytes; ++x) to[x] = from[x];
    }
}

// A leaf whose rows lie stride samples apart in dst: delta and uniform
// leaves write in place, the others through a contiguous copy when the rows
// are apart.
template <class Walk, class T, class Source>
void DecodeLeaf(int w, int h, T* dst, int stride, Source& source) {
    const std::uint8_t method = source.U8();
    if (method == kMethodDelta) {
        ReadDeltaLeaf<Walk>(w, h, dst, stride, source);
    } else if (method == kMethodUniform) {
        const T value = ReadSample<T>(source);
        if constexpr (Walk::kSamples) FillRows(w, h, value, dst, stride);
    } else if (!Walk::kSamples || stride == w) {
        DecodeContiguousLeaf<Walk>(method, w, h, dst, source);
    } else {
        DecodeLeafAside(method, w, h, dst, stride, source);
    }
}

// level counts the splits above this region. A split needs an even region
// and stays within the depth an encoder produces, so a run of split flags
// cannot recurse without end. Quadrants are decoded in place, rows stride
// samples apart.
template <class Walk, class T, class Source>
void DecodeRegion(int w, int h, T* dst, int stride, Source& source, int level) {
    if (source.U8() == kLeaf) {
        DecodeLeaf<Walk>(w, h, dst, stride, source);
        return;
    }
    if (level >= kMaxSplitLevels || w % 2 != 0 || h % 2 != 0) BadData();
    for (int q = 0; q < 4; ++q) {
        T* quadrant = nullptr;
        if constexpr (Walk::kSamples)
            quadrant = dst + (q >> 1) * static_cast<std::ptrdiff_t>(h / 2) * stride + (q & 1) * (w / 2);
        DecodeRegion<Walk>(w / 2, h / 2, quadrant, stride, source, level + 1);
    }
}

template <class Walk, class T>
void Decode(int w, int h, T* dst, ARCBase& archive) {
    if (w < 1 || h < 1 || w > kMaxCodecSamples || h > kMaxCodecSamples ||
        w * h > kMaxCodecSamples)
        BadData();
    // A memory archive is read in place, and moved past what was read also
    // when a bad stream throws.
    if (typeid(archive) == typeid(MemArc)) {
        auto& memory = static_cast<MemArc&>(archive);
        const std::uint8_t* data = memory.Data();
        MemorySource source(data + memory.GetPos(), data + memory.Size());
        struct Advance {
            MemArc& memory;
            const MemorySource& source;
            const std::uint8_t* data;
            ~Advance() { memory.SetPos(static_cast<std::int32_t>(source.At() - data)); }
        } advance{memory, source, data};
        DecodeRegion<Walk>(w, h, dst, w, source, 0);
        return;
    }
    ArchiveSource source(archive);
    DecodeRegion<Walk>(w, h, dst, w, source, 0);
}

}  // namespace

void DecodeBlock8(int width, int height, std::uint8_t* destination, ARCBase& archive) {
    Decode<Decoded>(width, height, destination, archive);
}

void DecodeBlock16(int width, int height, std::uint16_t* destination, ARCBase& archive) {
    Decode<Decoded>(width, height, destination, archive);
}

void ValidateBlock8(int width, int height, ARCBase& archive) {
    Decode<Checked>(width, height, static_cast<std::uint8_t*>(nullptr), archive);
}

void ValidateBlock16(int width, int height, ARCBase& archive) {
    Decode<Checked>(width, height, static_cast<std::uint16_t*>(nullptr), archive);
}

}  // namespace VQ
