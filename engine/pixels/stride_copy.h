#pragma once
// Row copies that take every s-th byte of a source row: the point-sampling
// reduction picks one sample per cell with them. For each of `rows` rows,
// dst[k] = src[k * s] for k < width; then src advances by width * s + srcSkip
// and dst by width + dstSkip. Stride 1 is a plain row copy.

#include <array>
#include <cstdint>

namespace VQ {

using StrideCopy = void (*)(std::uint8_t* dst, const std::uint8_t* src, int width, int rows,
                            int srcSkip, int dstSkip);

void CopyStride1(std::uint8_t* dst, const std::uint8_t* src, int width, int rows, int srcSkip, int dstSkip);
void CopyStride2(std::uint8_t* dst, const std::uint8_t* src, int width, int rows, int srcSkip, int dstSkip);
void CopyStride3(std::uint8_t* dst, const std::uint8_t* src, int width, int rows, int srcSkip, int dstSkip);
void CopyStride4(std::uint8_t* dst, const std::uint8_t* src, int width, int rows, int srcSkip, int dstSkip);
void CopyStride5(std::uint8_t* dst, const std::uint8_t* src, int width, int rows, int srcSkip, int dstSkip);
void CopyStride6(std::uint8_t* dst, const std::uint8_t* src, int width, int rows, int srcSkip, int dstSkip);
void CopyStride7(std::uint8_t* dst, const std::uint8_t* src, int width, int rows, int srcSkip, int dstSkip);
void CopyStride8(std::uint8_t* dst, const std::uint8_t* src, int width, int rows, int srcSkip, int dstSkip);
void CopyStride9(std::uint8_t* dst, const std::uint8_t* src, int width, int rows, int srcSkip, int dstSkip);
void CopyStride10(std::uint8_t* dst, const std::uint8_t* src, int width, int rows, int srcSkip, int dstSkip);
void CopyStride11(std::uint8_t* dst, const std::uint8_t* src, int width, int rows, int srcSkip, int dstSkip);
void CopyStride12(std::uint8_t* dst, const std::uint8_t* src, int width, int rows, int srcSkip, int dstSkip);
void CopyStride13(std::uint8_t* dst, const std::uint8_t* src, int width, int rows, int srcSkip, int dstSkip);
void CopyStride14(std::uint8_t* dst, const std::uint8_t* src, int width, int rows, int srcSkip, int dstSkip);
void CopyStride15(std::uint8_t* dst, const std::uint8_t* src, int width, int rows, int srcSkip, int dstSkip);
void CopyStride16(std::uint8_t* dst, const std::uint8_t* src, int width, int rows, int srcSkip, int dstSkip);
// Any stride s >= 1.
void CopyStrideN(std::uint8_t* dst, const std::uint8_t* src, int width, int rows, int srcSkip, int dstSkip,
                 int s);

// Entry s (1..16) is CopyStride<s>; entry 0 is null.
extern const std::array<StrideCopy, 17> StrideCopyTable;

// The table entry for s up to 16, CopyStrideN above; a stride below 1
// copies nothing.
void CopyStrided(std::uint8_t* dst, const std::uint8_t* src, int width, int rows, int srcSkip,
                 int dstSkip, int s);

}  // namespace VQ
