#pragma once
// Per-pixel filters: each block becomes arrays of 16-bit samples for a
// kernel; a block uniform throughout goes through as one sample pair.

#include <cstdint>

#include "engine/layers/tree/filter_pix_blk.h"

namespace VQ {

class FBitmap;

class FilterDot : public FilterPixBlk {
public:
    int ProcessBlock(Pinsel* engine, TmpPoint<int> position, PixBlk16Planes& planes, PixBlk16& alpha,
                     PixBlk16& coverage) override;
    // The kernel: planeCount planes of width x height samples (rows of
    // width), bytesPerPlane apart in size; answers a merge kind.
    virtual int ProcessPixels(Pinsel* engine, int width, int height, int bytesPerPlane, TmpPoint<int> position,
                              int planeCount, std::uint16_t** planes, std::uint16_t* alpha,
                              std::uint16_t* coverage) = 0;
    // True when ProcessPixels reads nothing but its arguments and settings
    // that stay put during a run, and touches no block or layer: the blocks
    // of a run may then go through it on several threads at once.
    virtual bool BlocksIndependent() { return false; }
    // False for kernels that neither read nor write the alpha and selection
    // samples (they change every sample; the merge applies the selection):
    // a uniform alpha or selection then reaches them as null instead of
    // being spread into samples first.
    virtual bool UsesAlphaAndCoverage() { return true; }
    // True for kernels that read each plane's old samples from one array
    // and write the new ones into another (ProcessPixelsFrom): a block
    // shared with the layer is then written straight into fresh storage
    // instead of being copied first. A kernel answers it for its own class
    // only, so that a subclass with a ProcessPixels of its own is called.
    virtual bool ReadsPlanesApart() { return false; }
    // ProcessPixels reading plane i from sources[i] (which may be
    // planes[i]) and writing planes[i]; only called when ReadsPlanesApart.
    virtual int ProcessPixelsFrom(Pinsel* engine, int width, int height, int bytesPerPlane, TmpPoint<int> position,
                                  int planeCount, const std::uint16_t* const* sources, std::uint16_t** planes,
                                  std::uint16_t* alpha, std::uint16_t* coverage);

    // A full block's samples made ready for ProcessPixels.
    struct BlockPixels {
        int count = 0;
        std::uint16_t* planes[PixBlk16Planes::kMaxPlanes] = {};
        // The old samples of each plane: planes[i], or the samples of a
        // shared block planes[i] is not a copy of yet (kept alive by the
        // caller's own handle of the old block).
        const std::uint16_t* sources[PixBlk16Planes::kMaxPlanes] = {};
        std::uint16_t* alpha = nullptr;
        std::uint16_t* coverage = nullptr;
        PixBlk16 selection;  // the coverage's own copy
    };
    // ProcessBlock in two halves: false when the block went through as one
    // sample pair (kind holds the answer); true when out holds the arrays
    // for RunBlockPixels, the planes and alpha made writable. Only the pool
    // is touched here; RunBlockPixels touches the samples alone, so it may
    // run on another thread.
    bool PrepareBlockPixels(Pinsel* engine, TmpPoint<int> position, PixBlk16Planes& planes, PixBlk16& alpha,
                            PixBlk16& coverage, BlockPixels& out, int& kind);
    // The kernel over a full block PrepareBlockPixels made ready.
    int RunBlockPixels(Pinsel* engine, TmpPoint<int> position, const BlockPixels& pixels);
};

// A layer's mask over the 64 x 64 layer area at p, the mask placed by its
// offset: 0 where the mask does not reach.
void ReadLayerMaskTile(FBitmap& mask, PixBlk16& out, TmpPoint<int> p);
// Writes block into the mask over the layer area at p, where it reaches.
void WriteLayerMaskTile(FBitmap& mask, const PixBlk16& block, TmpPoint<int> p, bool invalidate);
// The mask's content (samples not 0) in layer pixels; invalid when none.
TmpRect<int> LayerMaskContent(FBitmap& mask);

// Merges one block result into the layer at p (pixels) and writes it back,
// saving the block into the layer's undo first.
void ApplyFilterBlock(int kind, const PixBlk16Planes& oldPlanes, const PixBlk16& oldAlpha,
                      const PixBlk16Planes& resultPlanes, const PixBlk16& resultAlpha, const PixBlk16& coverage,
                      FBitmap* layer, FBitmap* maskLayer, bool floating, TmpPoint<int> p, const TmpRect<int>* clip,
                      bool redraw);

// The block loop of block and pixel filters over the masks' area.
void ExecuteFilterBlocks(FilterPixBlk& filter, Pinsel* engine, const Array<FBitmap*>& masks,
                         const TmpRect<int>* clip, const TmpPoint<int>* offset);

// Installs the block loop and the built-in filter reader; answers nothing.
void InstallEngineFilters();

}  // namespace VQ
