#pragma once
// Selection coverage and bounds over a list of mask layers whose coverage
// multiplies: the root's selection-mask slots or any other list. An entry
// takes part when it is not null and visible; its offset places it.

#include "engine/core/array.h"
#include "engine/core/geometry.h"
#include "engine/layers/compose/coverage_plane.h"
#include "engine/layers/tree/fbitmap.h"
#include "engine/pixels/pix_blk.h"

namespace VQ {

// Product coverage of the list over the 64 x 64 tile at the position.
void GetMaskListTile(PixBlk16& out, const Array<FBitmap*>& list, TmpPoint<int> p);
// Product coverage of the list over width x height pixels at the position;
// a plane of 0xFFFF without samples when no entry takes part.
void GetMaskListPlane(CoveragePlane16& out, const Array<FBitmap*>& list, TmpPoint<int> p, int width, int height);
// False without a taking-part entry or with an unbounded one; otherwise
// sameArea tells whether all taking-part entries have the same area.
bool MaskListSameArea(bool& sameArea, const Array<FBitmap*>& list);
// The taking-part, bounded entry with the smallest area (first of equals).
bool MaskListSmallestIndex(int& index, const Array<FBitmap*>& list);
// Pixel output: the content rectangle of the last entry with content;
// tile output: the intersection of the entries' content tile rectangles.
void GetMaskListContentBounds(TmpRect<int>& pixels, TmpRect<int>& tiles, const Array<FBitmap*>& list,
                              const TmpPoint<int>* offset);
// The layer's bounds limited to the list's content; both invalid when the
// list selects nothing.
void GetMaskListBounds(TmpRect<int>& pixels, TmpRect<int>& tiles, FBitmap* layer, const Array<FBitmap*>& list,
                       const TmpPoint<int>* offset);

// A new layer holding the selected part of the layer, with the selection
// (times the layer's own mask) as its mask, placed where it was taken from;
// the caller owns it. Null outside a rooted tree, when nothing of the layer
// is selected, or when a layer cannot be made.
FBitmap* CopySelected(FBitmap* layer);

}  // namespace VQ
