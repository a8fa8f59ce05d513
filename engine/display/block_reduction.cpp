// Plane-by-plane reduction of block grids.

#include "engine/display/block_reduction.h"

#include "engine/core/vq_global.h"

namespace VQ {

namespace {

// Runs one reduction per colour plane, red, then green, then blue. For each member pointer it
// gathers that plane of every grid cell into a temporary pointer array, null where the cell is
// null, and hands the array to the matching destination plane's Reduce. A side outside
// 1..kMaxReduceSide or a null grid leaves dst untouched.
template <class Blk, class Triple>
void ReducePlanes(int n, const Triple* const* grid, Triple& dst, const Blk* const* masks, bool pick) {
    if (n < 1 || n > kMaxReduceSide || !grid) return;
    AlignedBuffer<const Blk*> plane(n * n);
    Blk Triple::*const members[3] = {&Triple::red, &Triple::green, &Triple::blue};
    for (Blk Triple::*member : members) {
        for (int i = 0; i < n * n; ++i) plane[i] = grid[i] ? &(grid[i]->*member) : nullptr;
        (dst.*member).Reduce(n, plane.Data(), masks, pick);
    }
}

}  // namespace

void ReduceTriple16(int n, const PixBlk16Triple* const* grid, PixBlk16Triple& dst, const PixBlk16* const* masks,
                    bool pick) {
    ReducePlanes<PixBlk16>(n, grid, dst, masks, pick);
}

void ReduceTriple8(int n, const PixBlk8Triple* const* grid, PixBlk8Triple& dst, const PixBlk8* const* masks,
                   bool pick) {
    ReducePlanes<PixBlk8>(n, grid, dst, masks, pick);
}

void ReduceBlock1(int n, const PixBlk1* const* grid, PixBlk1& dst, int w, int h, int mode) {
    if (n < 1 || n > kMaxReduceSide) return;
    dst.Reduce(n, grid, w, h, mode);
}

void UniformTriple8(std::uint16_t value, PixBlk8Triple& dst) {
    // Keeps only the high byte and repeats it in both bytes: 0xAB12 gives 0xAB * 257 = 0xABAB.
    const std::uint16_t v = static_cast<std::uint16_t>((value >> 8) * 257);
    dst.red.SetUniform(v);
    dst.green.SetUniform(v);
    dst.blue.SetUniform(v);
}

void FreeOwnedBlock(OwnedBlock& record) {
    VQGlobal::Free(record.block);
    // Nulled after freeing so the record no longer points at the released block.
    record.block = nullptr;
}

}  // namespace VQ
