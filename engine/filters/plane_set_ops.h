#pragma once
// Operations on the channel blocks of one tile (PixBlk16Planes) that the
// filters use. Only the first `count` handles are in use; a count outside
// 0..4 (a plug-in may hand one over) is taken as the nearest bound.

#include "engine/pixels/pix_blk.h"

namespace VQ {

// The used handles, count clamped to 0..4.
int UsedPlaneCount(const PixBlk16Planes& planes);

// Copy construction: the same count, each used handle sharing the source's
// storage with its uniform value and dirty flag; the others empty.
void CopyPlanes(PixBlk16Planes& destination, const PixBlk16Planes& source);
// Assignment: nothing for the same set; otherwise the count and the used
// handles as in the copy, the handles past the count left alone.
void AssignPlanes(PixBlk16Planes& destination, const PixBlk16Planes& source);
// Every used handle shares the engine's uniform-0 block.
void SetPlanesEmpty(PixBlk16Planes& planes);
// Collapses every used handle that is uniform; true when there is any.
bool CollapseAllPlanes(PixBlk16Planes& planes);
void SetPlanesDirty(PixBlk16Planes& planes, bool dirty);
// Moves each used handle (up to the smaller count) toward the source's by
// the weight block: uniform 0 keeps, uniform 0xFFFF shares the source's
// blocks without copying samples.
void BlendPlanesToward(PixBlk16Planes& destination, const PixBlk16Planes& source, const PixBlk16& weight);

}  // namespace VQ
