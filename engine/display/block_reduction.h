#pragma once
// Plane-by-plane reduction of block grids and the aligned tables the view's
// resampler works with.

#include <cstdint>
#include <cstring>

#include "engine/core/aligned_buffer.h"
#include "engine/pixels/pix_blk.h"
#include "engine/pixels/pix_blk1.h"

namespace VQ {

// One resampling position: the source index and its fraction.
struct ScalePos {
    std::int32_t index = 0;
    std::int32_t fraction = 0;
};

// The largest grid side a reduction takes; larger grids are refused.
inline constexpr int kMaxReduceSide = 64;

// Reduces an n x n grid of triples (row by row) into dst, red, then green,
// then blue; masks (n x n, or null) and pick are passed on.
void ReduceTriple16(int n, const PixBlk16Triple* const* grid, PixBlk16Triple& dst, const PixBlk16* const* masks,
                    bool pick);
void ReduceTriple8(int n, const PixBlk8Triple* const* grid, PixBlk8Triple& dst, const PixBlk8* const* masks,
                   bool pick);
void ReduceBlock1(int n, const PixBlk1* const* grid, PixBlk1& dst, int w, int h, int mode);
// All three planes uniform with the value's high byte, at depth 8.
void UniformTriple8(std::uint16_t value, PixBlk8Triple& dst);

// n cells of a record at an aligned address, the first word of each zeroed.
template <class T>
void AllocateCellTable(AlignedBuffer<T>& table, std::int32_t n) {
    table.Allocate(n);
    for (std::int32_t i = 0; i < table.Count(); ++i) std::memset(static_cast<void*>(&table[i]), 0, sizeof(void*));
}

// A small record whose first word holds a block it owns.
struct OwnedBlock {
    void* block = nullptr;
};
inline void InitOwnedBlock(OwnedBlock& record) { record.block = nullptr; }
void FreeOwnedBlock(OwnedBlock& record);

}  // namespace VQ
