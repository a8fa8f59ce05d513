#include "engine/pixels/codec_encode_scan.h"

#include <algorithm>
#include <cstring>

#include "engine/pixels/block_arith_kernels.h"

namespace VQ::codec_encode {

namespace {

template <class T>
int ClampedDifference(T a, T b) {
    constexpr int kLow = sizeof(T) == 1 ? -128 : -32768;
    constexpr int kHigh = sizeof(T) == 1 ? 127 : 32767;
    return std::clamp(static_cast<int>(a) - static_cast<int>(b), kLow, kHigh);
}

template <class T>
void ScanCellsPortable(int side, const T* s, CellScan& out) {
    std::memset(&out, 0, sizeof out);
    const int cells = side / kCellSide;
    for (int r = 0; r < cells; ++r) {
        for (int a = 0; a < cells; ++a) {
            const int x0 = kCellSide * a, y0 = kCellSide * r;
            int changes = 0, low = 0, high = 0;
            int edgeChanges = 0, edgeLow = 0, edgeHigh = 0;
            int columnLow = 0, columnHigh = 0, wraps = 0;
            for (int y = y0; y < y0 + kCellSide; ++y) {
                const T* row = s + y * side;
                for (int x = x0 + 1; x < x0 + kCellSide; ++x) {
                    const int d = ClampedDifference(row[x], row[x - 1]);
                    changes += d != 0;
                    low = std::min(low, d);
                    high = std::max(high, d);
                }
                if (a > 0) {
                    const int d = ClampedDifference(row[x0], row[x0 - 1]);
                    edgeChanges += d != 0;
                    edgeLow = std::min(edgeLow, d);
                    edgeHigh = std::max(edgeHigh, d);
                }
                if (y > y0) {
                    const int d = ClampedDifference(row[x0], row[x0 - side]);
                    columnLow = std::min(columnLow, d);
                    columnHigh = std::max(columnHigh, d);
                    wraps += row[x0] != row[x0 - side + kCellSide - 1];
                }
            }
            out.changes[r][a] = changes;
            out.low[r][a] = low;
            out.high[r][a] = high;
            out.edgeChanges[r][a] = edgeChanges;
            out.edgeLow[r][a] = edgeLow;
            out.edgeHigh[r][a] = edgeHigh;
            out.columnLow[r][a] = columnLow;
            out.columnHigh[r][a] = columnHigh;
            out.wraps[r][a] = wraps;
        }
    }
}

}  // namespace

void ScanCells8(int side, const std::uint8_t* samples, CellScan& out) {
    ScanCellsPortable(side, samples, out);
}

void ScanCells16(int side, const std::uint16_t* samples, CellScan& out) {
    ScanCellsPortable(side, samples, out);
}

void ScanCells(int side, const std::uint8_t* samples, CellScan& out) {
#if defined(VQ_HAVE_BLOCK_ARITH_AVX2)
    if (side >= 32 && BlockArithKernels::RunsAvx2()) return ScanCells8Avx2(side, samples, out);
#endif
    ScanCells8(side, samples, out);
}

void ScanCells(int side, const std::uint16_t* samples, CellScan& out) {
#if defined(VQ_HAVE_BLOCK_ARITH_AVX2)
    if (side >= 32 && BlockArithKernels::RunsAvx2()) return ScanCells16Avx2(side, samples, out);
#endif
    ScanCells16(side, samples, out);
}

}  // namespace VQ::codec_encode
