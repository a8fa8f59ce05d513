// Block decoder. Streams come from files and the clipboard, so every split,
// width and length is checked against what its method needs, what an encoder
// can write and what the archive still holds before anything is read.

#include <algorithm>
#include <bit>
#include <cstring>
#include <vector>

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

std::uint8_t ReadU8(ARCBase& archive) {
    std::uint8_t v = 0;
    archive.ReadByte(v);
    return v;
}

std::uint16_t ReadU16(ARCBase& archive) {
    std::int16_t v = 0;
    archive.ReadShort(v);
    return static_cast<std::uint16_t>(v);
}

// Refuses a length outside [least, most] or beyond the archive's end.
void CheckLength(ARCBase& archive, std::int64_t length, std::int64_t least, std::int64_t most) {
    if (length < least || length > most) BadData();
    const std::int64_t left = archive.Remaining();
    if (left >= 0 && length > left) BadData();
}

template <class T>
T ReadSample(ARCBase& archive) {
    std::uint8_t bytes[2] = {};
    archive.Read(bytes, Twin<T>::kS);
    return Twin<T>::Load(bytes);
}

template <class T>
void ReadSamples(ARCBase& archive, T* dst, int n) {
    CheckLength(archive, std::int64_t{n} * Twin<T>::kS, 0, kMaxCodecSamples * Twin<T>::kS);
    archive.Read(dst, n * Twin<T>::kS);
    if constexpr (Twin<T>::kS == 2 && std::endian::native == std::endian::big) {
        for (int i = 0; i < n; ++i) dst[i] = static_cast<T>((dst[i] >> 8) | (dst[i] << 8));
    }
}

// The bytes of one payload: on the stack up to what an encoder ever writes
// for a block, on the heap above; kPadding zero bytes follow them, so that
// the unpackers may run whole vector steps past the last code.
class Payload {
public:
    static constexpr int kPadding = kUnpackPadding;

    Payload(ARCBase& archive, int length) : size_(length) {
        if (length > kOnStack) {
            heap_.resize(static_cast<std::size_t>(length) + kPadding);
            data_ = heap_.data();
        }
        archive.Read(data_, length);
        std::memset(data_ + length, 0, kPadding);
    }
    const std::uint8_t* Data() const { return data_; }
    int Size() const { return size_; }

private:
    static constexpr int kOnStack = 2 * kMaxCodecSamples + 512;
    std::uint8_t stack_[kOnStack + kPadding];
    std::vector<std::uint8_t> heap_;
    std::uint8_t* data_ = stack_;
    int size_;
};

// ---- the kernels of each twin under one name

// Packed codes in a Payload: followed by its padding.
void Unpack(std::uint8_t* codes, const std::uint8_t* packed, int count, int b) {
    const auto& unpack = BlockArithKernels::RunsAvx2() ? kUnpackPaddedBits8Avx2 : kUnpackBits8;
    unpack[static_cast<std::size_t>(b)](codes, packed, count);
}
void Unpack(std::uint16_t* codes, const std::uint8_t* packed, int count, int b) {
    const auto& unpack = BlockArithKernels::RunsAvx2() ? kUnpackPaddedBits16Avx2 : kUnpackBits16;
    unpack[static_cast<std::size_t>(b)](codes, packed, count);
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
template <class T>
void MaskDecode(int n, const std::uint8_t* payload, int size, T* dst) {
    const int maskBytes = MaskBytes(n);
    if (size < maskBytes) BadData();
    if (maskBytes + CountMaskValues(n, payload) * Twin<T>::kS > size) BadData();
    ExpandMask(n, payload + maskBytes, payload, dst);
}

// A method-4 payload: Q, the mask coded as an 8-bit method-2 payload of Q
// bytes, then the values.
template <class T>
void MaskDecodeTwoLevel(int n, const std::uint8_t* payload, int size, T* dst) {
    if (size < 2) BadData();
    const int q = payload[0] | (payload[1] << 8);
    if (q > size - 2) BadData();
    std::uint8_t mask[MaskBytes(kMaxCodecSamples)];
    MaskDecode(MaskBytes(n), payload + 2, q, mask);
    const int valuesSize = size - 2 - q;
    if (CountMaskValues(n, mask) * Twin<T>::kS > valuesSize) BadData();
    ExpandMask(n, payload + 2 + q, mask, dst);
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

template <class T>
int Count(const T* codes, int count, T value) {
    if (BlockArithKernels::RunsAvx2()) {
        if constexpr (sizeof(T) == 1) return CountEqual8Avx2(codes, count, value);
        else return CountEqual16Avx2(codes, count, value);
    }
    int found = 0;
    for (int i = 0; i < count; ++i) found += codes[i] == value;
    return found;
}

// Rebuilds the samples from the first one and n - 1 codes in delta order.
void DeltaDecode(int w, int h, std::uint8_t first, const std::uint8_t* codes, int bias, std::uint8_t* dst,
                 int stride) {
    if (BlockArithKernels::RunsAvx2()) DeltaRebuild8Avx2(w, h, first, codes, bias, dst, stride);
    else DeltaRebuild8(w, h, first, codes, bias, dst, stride);
}
void DeltaDecode(int w, int h, std::uint16_t first, const std::uint16_t* codes, int bias, std::uint16_t* dst,
                 int stride) {
    if (BlockArithKernels::RunsAvx2()) DeltaRebuild16Avx2(w, h, first, codes, bias, dst, stride);
    else DeltaRebuild16(w, h, first, codes, bias, dst, stride);
}

template <class T>
void ReadDeltaLeaf(int w, int h, T* dst, int stride, ARCBase& archive) {
    using Tw = Twin<T>;
    const int n = w * h;
    const int b = ReadU8(archive);
    if (b < 1 || b > Tw::kMaxWidth) BadData();
    const T first = ReadSample<T>(archive);
    const int packedBytes = Tw::CodeBytes(n - 1, b);
    CheckLength(archive, packedBytes, 0, packedBytes);
    const Payload packed(archive, packedBytes);
    alignas(32) T codes[kMaxCodecSamples + kUnpackOverrun];
    Unpack(codes, packed.Data(), n - 1, b);
    DeltaDecode(w, h, first, codes, (1 << (b - 1)) - 1, dst, stride);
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

template <class T>
void PlanarDecode(int w, int h, const Payload& p, T* dst) {
    using Tw = Twin<T>;
    const int n = w * h;
    const std::uint8_t* bytes = p.Data();
    const int b = bytes[0];
    if (b < 1 || b > Tw::kMaxWidth) BadData();
    const int escapesAt = 1 + Tw::kS + Tw::CodeBytes(n - 1, b);
    if (escapesAt > p.Size()) BadData();
    alignas(32) T codes[kMaxCodecSamples + kUnpackOverrun];
    Unpack(codes, bytes + 1 + Tw::kS, n - 1, b);
    const T escape = static_cast<T>((1u << b) - 1);
    const int escapes = Count(codes, n - 1, escape);
    if (escapesAt + escapes * Tw::kS > p.Size()) BadData();
    PlanarRebuild(w, h, Tw::Load(bytes + 1), codes, b, escapes > 0, bytes + escapesAt, bytes + p.Size(), dst);
}

// ---- leaves and splits

// The methods that write their samples contiguously.
template <class T>
void DecodeContiguousLeaf(std::uint8_t method, int w, int h, T* dst, ARCBase& archive) {
    using Tw = Twin<T>;
    constexpr int S = Tw::kS;
    const int n = w * h;
    const int maskBytes = MaskBytes(n);
    switch (method) {
        case kMethodRaw:
            ReadSamples(archive, dst, n);
            return;
        case kMethodMask: {
            const int length = ReadU16(archive);
            CheckLength(archive, length, maskBytes, maskBytes + n * S);
            const Payload payload(archive, length);
            MaskDecode(n, payload.Data(), payload.Size(), dst);
            return;
        }
        case kMethodPlanar: {
            std::int32_t length = 0;
            archive.ReadInt(length);
            CheckLength(archive, length, 1 + S,
                        1 + S + Tw::CodeBytes(n - 1, Tw::kMaxWidth) + (n - 1) * S);
            PlanarDecode(w, h, Payload(archive, length), dst);
            return;
        }
        case kMethodTwoLevelMask: {
            const int length = ReadU16(archive);
            CheckLength(archive, length, 2, 2 + MaskBytes(maskBytes) + maskBytes + n * S);
            const Payload payload(archive, length);
            MaskDecodeTwoLevel(n, payload.Data(), payload.Size(), dst);
            return;
        }
        default:
            BadData();
    }
}

// A leaf whose rows lie stride samples apart in dst: delta and uniform
// leaves write in place, the others through a contiguous copy when the rows
// are apart.
template <class T>
void DecodeLeaf(int w, int h, T* dst, int stride, ARCBase& archive) {
    const std::uint8_t method = ReadU8(archive);
    if (method == kMethodDelta) {
        ReadDeltaLeaf(w, h, dst, stride, archive);
    } else if (method == kMethodUniform) {
        const T value = ReadSample<T>(archive);
        for (int y = 0; y < h; ++y) std::fill_n(dst + static_cast<std::ptrdiff_t>(y) * stride, w, value);
    } else if (stride == w) {
        DecodeContiguousLeaf(method, w, h, dst, archive);
    } else {
        T leaf[kMaxCodecSamples];
        DecodeContiguousLeaf(method, w, h, leaf, archive);
        for (int y = 0; y < h; ++y)
            std::memcpy(dst + static_cast<std::ptrdiff_t>(y) * stride, leaf + y * w, static_cast<std::size_t>(w) * sizeof(T));
    }
}

// level counts the splits above this region. A split needs an even region
// and stays within the depth an encoder produces, so a run of split flags
// cannot recurse without end. Quadrants are decoded in place, rows stride
// samples apart.
template <class T>
void DecodeRegion(int w, int h, T* dst, int stride, ARCBase& archive, int level) {
    if (ReadU8(archive) == kLeaf) {
        DecodeLeaf(w, h, dst, stride, archive);
        return;
    }
    if (level >= kMaxSplitLevels || w % 2 != 0 || h % 2 != 0) BadData();
    for (int q = 0; q < 4; ++q) {
        T* quadrant = dst + (q >> 1) * static_cast<std::ptrdiff_t>(h / 2) * stride + (q & 1) * (w / 2);
        DecodeRegion(w / 2, h / 2, quadrant, stride, archive, level + 1);
    }
}

template <class T>
void Decode(int w, int h, T* dst, ARCBase& archive) {
    if (w < 1 || h < 1 || w > kMaxCodecSamples || h > kMaxCodecSamples ||
        w * h > kMaxCodecSamples)
        BadData();
    DecodeRegion(w, h, dst, w, archive, 0);
}

}  // namespace

void DecodeBlock8(int width, int height, std::uint8_t* destination, ARCBase& archive) {
    Decode(width, height, destination, archive);
}

void DecodeBlock16(int width, int height, std::uint16_t* destination, ARCBase& archive) {
    Decode(width, height, destination, archive);
}

}  // namespace VQ
