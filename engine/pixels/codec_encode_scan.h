#pragma once
// One pass over a square region that gathers, for each 8 x 8 cell, what the
// block encoder's choice of method needs: the cell's changes and differences
// along its rows, and what its first column shares with its neighbours. The
// encoder combines cells into quadrants of every split level from these,
// instead of scanning each level's quadrants again.
//
// Differences are clamped to the signed range of the sample size (-128..127
// for 8-bit samples, -32768..32767 for 16-bit ones): beyond every code width
// that a delta stream accepts, so the clamp never changes a choice, and it
// lets vector forms keep differences in lanes of the sample's own size.

#include <cstdint>

namespace VQ::codec_encode {

// Regions of 8 x 8 up to 64 x 64 samples: at most 8 x 8 cells.
inline constexpr int kCellSide = 8;
inline constexpr int kMaxCellsPerSide = 8;

// What one pass gathers for the cell at (column a, band r): x0 = 8a, y0 = 8r.
// Every min and max includes 0.
struct CellScan {
    // s[y][x] against s[y][x - 1] for x0 < x < x0 + 8 and all eight rows.
    std::int32_t changes[kMaxCellsPerSide][kMaxCellsPerSide];
    std::int32_t low[kMaxCellsPerSide][kMaxCellsPerSide];
    std::int32_t high[kMaxCellsPerSide][kMaxCellsPerSide];
    // The same across the cell's left edge, s[y][x0] against s[y][x0 - 1]
    // (all zero for the first column of cells).
    std::int32_t edgeChanges[kMaxCellsPerSide][kMaxCellsPerSide];
    std::int32_t edgeLow[kMaxCellsPerSide][kMaxCellsPerSide];
    std::int32_t edgeHigh[kMaxCellsPerSide][kMaxCellsPerSide];
    // s[y][x0] against s[y - 1][x0] for y0 < y < y0 + 8.
    std::int32_t columnLow[kMaxCellsPerSide][kMaxCellsPerSide];
    std::int32_t columnHigh[kMaxCellsPerSide][kMaxCellsPerSide];
    // Row ends in the cell's own scan order: s[y][x0] != s[y - 1][x0 + 7] for
    // y0 < y < y0 + 8.
    std::int32_t wraps[kMaxCellsPerSide][kMaxCellsPerSide];
};
// Indexing: field[r][a].

// side is 8, 16, 32 or 64; samples row by row, side wide.
void ScanCells8(int side, const std::uint8_t* samples, CellScan& out);
void ScanCells16(int side, const std::uint16_t* samples, CellScan& out);

// The same with AVX2, for processors that have it
// (BlockArithKernels::CpuHasAvx2); side 32 or 64. Same results.
void ScanCells8Avx2(int side, const std::uint8_t* samples, CellScan& out);
void ScanCells16Avx2(int side, const std::uint16_t* samples, CellScan& out);

// The form the processor flags allow.
void ScanCells(int side, const std::uint8_t* samples, CellScan& out);
void ScanCells(int side, const std::uint16_t* samples, CellScan& out);

}  // namespace VQ::codec_encode
