#pragma once
// Where a layer's pixels meet its mask.
//
// A mask is stored like every layer: its offset is the position of its
// origin in its parent, and a mask's parent is the layer it masks. Stored
// files keep that meaning, so a mask may sit anywhere over its layer (a
// moved or transformed mask keeps its samples and changes its offset), and
// the mask sample for layer point p is the mask's sample at p - offset.
// Code that reads or writes a layer's mask at a layer point maps it here.

#include "engine/core/geometry.h"
#include "engine/layers/tree/fbitmap.h"

namespace VQ {

inline TmpPoint<int> MaskPoint(const FBitmap& mask, TmpPoint<int> layerPoint) { return layerPoint - mask.offset; }

inline TmpRect<int> MaskRect(const FBitmap& mask, TmpRect<int> layerRect) {
    layerRect -= mask.offset;
    return layerRect;
}

}  // namespace VQ
