/*
 * Copies rows of bytes, taking every s-th source byte, with skips after each row on both sides.
 * CopyStrided uses StrideCopyTable for strides 1 to 16, where each entry has its stride fixed at
 * compile time. Larger strides go to CopyStrideN, which passes the stride at run time through the
 * same CopyRows template. CopyRows walks the rows and sends each one to memcpy for stride 1, or to
 * the unrolled CopyRow otherwise.
 */
#include "engine/pixels/stride_copy.h"

#include <cstddef>
#include <cstring>

namespace VQ {

namespace {

// One row, unrolled by four with the tail of width mod 4 after it.
inline void CopyRow(std::uint8_t* dst, const std::uint8_t* src, int width, int s) {
    // k is shared by both loops. The unrolled loop stops when fewer than four bytes remain, and
    // the second loop finishes them: width 7 copies k 0..3 first, then 4..6.
    int k = 0;
    for (; k + 4 <= width; k += 4) {
        dst[k] = src[k * s];
        dst[k + 1] = src[(k + 1) * s];
        dst[k + 2] = src[(k + 2) * s];
        dst[k + 3] = src[(k + 3) * s];
    }
    for (; k < width; ++k) dst[k] = src[k * s];
}

// S fixes the stride through the default of s. CopyStrideN instantiates S = 0 but always passes s
// explicitly, so the 0 never reaches the arithmetic.
template <int S>
void CopyRows(std::uint8_t* dst, const std::uint8_t* src, int width, int rows, int srcSkip, int dstSkip,
              int s = S) {
    // A zero or negative width or row count returns before either pointer is read or moved.
    if (width <= 0 || rows <= 0) return;
    // width is widened before the multiply, so width * s is formed in ptrdiff_t. With width 4, s
    // 3, srcSkip 5 and dstSkip 2, the source moves 17 bytes per row and the destination 6.
    const std::ptrdiff_t srcStep = static_cast<std::ptrdiff_t>(width) * s + srcSkip;
    const std::ptrdiff_t dstStep = static_cast<std::ptrdiff_t>(width) + dstSkip;
    for (int y = 0; y < rows; ++y, src += srcStep, dst += dstStep) {
        if (s == 1) std::memcpy(dst, src, static_cast<std::size_t>(width));
        else CopyRow(dst, src, width, s);
    }
}

}  // namespace

// clang-format off
void CopyStride1(std::uint8_t* d, const std::uint8_t* s, int w, int r, int ss, int ds) { CopyRows<1>(d, s, w, r, ss, ds); }
void CopyStride2(std::uint8_t* d, const std::uint8_t* s, int w, int r, int ss, int ds) { CopyRows<2>(d, s, w, r, ss, ds); }
void CopyStride3(std::uint8_t* d, const std::uint8_t* s, int w, int r, int ss, int ds) { CopyRows<3>(d, s, w, r, ss, ds); }
void CopyStride4(std::uint8_t* d, const std::uint8_t* s, int w, int r, int ss, int ds) { CopyRows<4>(d, s, w, r, ss, ds); }
void CopyStride5(std::uint8_t* d, const std::uint8_t* s, int w, int r, int ss, int ds) { CopyRows<5>(d, s, w, r, ss, ds); }
void CopyStride6(std::uint8_t* d, const std::uint8_t* s, int w, int r, int ss, int ds) { CopyRows<6>(d, s, w, r, ss, ds); }
void CopyStride7(std::uint8_t* d, const std::uint8_t* s, int w, int r, int ss, int ds) { CopyRows<7>(d, s, w, r, ss, ds); }
void CopyStride8(std::uint8_t* d, const std::uint8_t* s, int w, int r, int ss, int ds) { CopyRows<8>(d, s, w, r, ss, ds); }
void CopyStride9(std::uint8_t* d, const std::uint8_t* s, int w, int r, int ss, int ds) { CopyRows<9>(d, s, w, r, ss, ds); }
void CopyStride10(std::uint8_t* d, const std::uint8_t* s, int w, int r, int ss, int ds) { CopyRows<10>(d, s, w, r, ss, ds); }
void CopyStride11(std::uint8_t* d, const std::uint8_t* s, int w, int r, int ss, int ds) { CopyRows<11>(d, s, w, r, ss, ds); }
void CopyStride12(std::uint8_t* d, const std::uint8_t* s, int w, int r, int ss, int ds) { CopyRows<12>(d, s, w, r, ss, ds); }
void CopyStride13(std::uint8_t* d, const std::uint8_t* s, int w, int r, int ss, int ds) { CopyRows<13>(d, s, w, r, ss, ds); }
void CopyStride14(std::uint8_t* d, const std::uint8_t* s, int w, int r, int ss, int ds) { CopyRows<14>(d, s, w, r, ss, ds); }
void CopyStride15(std::uint8_t* d, const std::uint8_t* s, int w, int r, int ss, int ds) { CopyRows<15>(d, s, w, r, ss, ds); }
void CopyStride16(std::uint8_t* d, const std::uint8_t* s, int w, int r, int ss, int ds) { CopyRows<16>(d, s, w, r, ss, ds); }
// clang-format on

void CopyStrideN(std::uint8_t* dst, const std::uint8_t* src, int width, int rows, int srcSkip, int dstSkip,
                 int s) {
    // Strides of 0 or below stop here, so CopyStrided copies nothing for them.
    if (s < 1) return;
    CopyRows<0>(dst, src, width, rows, srcSkip, dstSkip, s);
}

// Entry 0 stays null because CopyStrided indexes the table only for strides 1 to 16.
const std::array<StrideCopy, 17> StrideCopyTable = {
    nullptr,      CopyStride1,  CopyStride2,  CopyStride3,  CopyStride4,  CopyStride5,
    CopyStride6,  CopyStride7,  CopyStride8,  CopyStride9,  CopyStride10, CopyStride11,
    CopyStride12, CopyStride13, CopyStride14, CopyStride15, CopyStride16,
};

void CopyStrided(std::uint8_t* dst, const std::uint8_t* src, int width, int rows, int srcSkip,
                 int dstSkip, int s) {
    if (s >= 1 && s <= 16) StrideCopyTable[static_cast<std::size_t>(s)](dst, src, width, rows, srcSkip, dstSkip);
    else CopyStrideN(dst, src, width, rows, srcSkip, dstSkip, s);
}

}  // namespace VQ
