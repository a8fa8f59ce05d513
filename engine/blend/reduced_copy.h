#pragma once
// The reduction behind FBitmap::RenderReducedRGB, open to its tests: with
// sampled set, a point-sampled copy of a leaf gray or RGB layer reads only
// the picked pixels, and one of a group works out only the picked pixels of
// each source tile where the compositor's steps there are known; without,
// every source tile is composited whole and then picked. Both give the same
// copy.

#include "engine/core/geometry.h"

namespace VQ {

class FBitmap;

// How a sampled reduction of a group took its source tiles.
struct ReducedCopyStats {
    int sampledTiles = 0;  // worked out at the picked pixels
    int wholeTiles = 0;    // composited whole, then picked
    int maskWeightsAtSamples = 0;  // masked leaves' alphas read at the picked samples only
    int keptTiles = 0;     // taken from the reduced picture kept with the tree
};

FBitmap* RenderReducedRGBByTiles(FBitmap& layer, int factor, const TmpRect<int>* region, bool pointSample,
                                 bool sampled, ReducedCopyStats* stats = nullptr);

// The point-sampled reduction (factor 1 or more) of the tree's picture
// flattened into a fresh 8-bit RGB layer with a mask of the tree's size, as
// FBitmap::ComposeFrom flattens it, for a tree that has no bounds of its own
// (a root). With sampled set, a group tree is worked out at the picked
// pixels where it can be, as above; the copy is the same.
FBitmap* RenderReducedFlatRGB(FBitmap& tree, int factor, bool sampled, ReducedCopyStats* stats = nullptr);

// The thumbnail within maxWidth x maxHeight (aspect kept) of that flattened
// picture, as FBitmap::RenderThumbnailRGB makes it of the flat layer.
FBitmap* RenderFlatThumbnailRGB(FBitmap& tree, int maxWidth, int maxHeight, bool sampled = true,
                                ReducedCopyStats* stats = nullptr);

// The thumbnail a tree's document gives it (RenderThumbnailRGB of a bounded
// tree, RenderFlatThumbnailRGB of a root), worked out again only where the
// tree changed since the last one of the same size: a group tree keeps its
// reduced picture (one of its caches, told of every change, bounded in size,
// deleted with the tree). The copy is the one a fresh thumbnail gives.
FBitmap* RenderKeptThumbnailRGB(FBitmap& tree, int maxWidth, int maxHeight, ReducedCopyStats* stats = nullptr);

// Drops the reduced picture a tree keeps, if any.
void DropKeptReduction(FBitmap& tree);

}  // namespace VQ
