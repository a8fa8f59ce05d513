#pragma once
// A filter that works on one 64 x 64 tile at a time, and the merge of its
// result back into the tile under a coverage block. The filter layer calls
// both; the tile filters of engine/filters derive from it.

#include <algorithm>
#include <cstdint>

#include "engine/core/geometry.h"
#include "engine/layers/tree/filter.h"
#include "engine/pixels/pix_blk.h"

namespace VQ {

class FilterPixBlk : public Filter {
public:
    // How a block result goes back (MergeBlockResult): X old planes, A old
    // alpha, X' and A' the result, S the coverage, lerp(x, y, w) moving x
    // toward y by w / 0xFFFF.
    enum MergeKind : int {
        kMergeNone = 0,
        kMergeAlphaAndColour = 1,  // A := lerp(A, A', S); X := lerp(X, X', A'S / A)
        kMergeColour = 2,          // X := lerp(X, X', S)
        kMergeAlpha = 3,           // A := lerp(A, A', S)
        kMergeReplace = 4,         // X := X', A := A', the coverage not applied
        kMergeUnion = 5,           // A := A united with A'S; X := lerp(X, X', A'S / A)
    };

    // Runs the filter on one block at position (pixels). Planes, alpha and
    // coverage are the caller's work copies and may be changed; the answer
    // is a merge kind.
    virtual int ProcessBlock(Pinsel* engine, TmpPoint<int> position, PixBlk16Planes& planes, PixBlk16& alpha,
                             PixBlk16& coverage) = 0;
    // True lets a block that is uniform throughout go through as one
    // sample pair.
    virtual bool UniformShortcut() { return true; }
    // Where a plug-in entry's run record is prepared and closed around the
    // block loop; blockPixels is the block rectangle times 64. False from
    // BeginEntryRun ends the run before any block. Nothing here yet: the
    // plug-in host overrides them.
    virtual bool BeginEntryRun(Pinsel* /*engine*/, const TmpRect<int>& /*blockPixels*/) { return true; }
    virtual void EndEntryRun(Pinsel* /*engine*/) {}
    // Block filters save each block into a serial filter undo.
    int ExecutionMode(Pinsel* /*engine*/) override { return 1; }

    // The block loop lives in engine/filters, which installs it; without
    // it a run does nothing.
    using BlockExecutor = void (*)(FilterPixBlk& filter, Pinsel* engine, const Array<FBitmap*>& masks,
                                   const TmpRect<int>* clip, const TmpPoint<int>* offset);
    void Execute(Pinsel* engine, const Array<FBitmap*>& maskList, const TmpRect<int>* clip,
                 const TmpPoint<int>* offset) override {
        if (BlockExecutor run = BlockExecutorSlot()) run(*this, engine, maskList, clip, offset);
    }
    static BlockExecutor SetBlockExecutor(BlockExecutor executor) {
        BlockExecutor old = BlockExecutorSlot();
        BlockExecutorSlot() = executor;
        return old;
    }
    static BlockExecutor GetBlockExecutor() { return BlockExecutorSlot(); }

    // Merges a block result into (planes, alpha) under the coverage.
    // alphaWritable says whether the alpha may change; where it may not, the
    // colour is mixed by the result alpha instead.
    static void MergeBlockResult(int kind, PixBlk16Planes& planes, PixBlk16& alpha, const PixBlk16Planes& result,
                                 const PixBlk16& resultAlpha, const PixBlk16& coverage, bool alphaWritable) {
        if (coverage.IsEmpty()) return;
        const int n = std::clamp(std::min(planes.count, result.count), 0, PixBlk16Planes::kMaxPlanes);
        const auto mix = [&](const PixBlk16& weight) {
            for (int i = 0; i < n; ++i) planes.plane[i].LerpTowardBlock(result.plane[i], weight);
        };
        bool planesChanged = false;
        bool alphaChanged = false;
        switch (kind) {
        case kMergeAlphaAndColour:
        case kMergeUnion: {
            PixBlk16 share(resultAlpha);
            share.MultiplyByBlock(coverage);
            if (!alphaWritable) {
                mix(share);
                break;
            }
            if (kind == kMergeUnion) {
                PixBlk16 weight;
                alpha.UnionCoverage(share, weight);
                share = weight;
            } else {
                alpha.LerpTowardBlock(resultAlpha, coverage);
                share.DivideByBlock(alpha);
            }
            if (alpha.IsEmpty())
                for (int i = 0; i < n; ++i) planes.plane[i] = PixBlk16::EmptyBlock();
            else
                mix(share);
            planesChanged = alphaChanged = true;
            break;
        }
        case kMergeColour:
            mix(coverage);
            planesChanged = true;
            break;
        case kMergeAlpha:
            if (!alphaWritable) break;
            alpha.LerpTowardBlock(resultAlpha, coverage);
            alphaChanged = true;
            break;
        case kMergeReplace:
            if (alphaWritable) {
                for (int i = 0; i < n; ++i) planes.plane[i] = result.plane[i];
                alpha = resultAlpha;
                alphaChanged = true;
            } else {
                mix(resultAlpha);
            }
            planesChanged = true;
            break;
        default:
            break;
        }
        if (planesChanged)
            for (int i = 0; i < n; ++i) Settle(planes.plane[i]);
        if (alphaChanged) Settle(alpha);
    }

    static void MergeFilterBlock(int kind, PixBlk16Planes& planes, PixBlk16& alpha, const PixBlk16Planes& result,
                                 const PixBlk16& resultAlpha, const PixBlk16& coverage, bool alphaWritable) {
        MergeBlockResult(kind, planes, alpha, result, resultAlpha, coverage, alphaWritable);
    }

private:
    static BlockExecutor& BlockExecutorSlot() {
        static BlockExecutor executor = nullptr;
        return executor;
    }
    static void Settle(PixBlk16& block) {
        if (!block.HasStorage()) return;
        block.SetDirty(true);
        block.CollapseIfUniform();
    }
};

}  // namespace VQ
