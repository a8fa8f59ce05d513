#pragma once
// Palettes for layers being turned indexed, and the pieces of kind
// conversion the layer kinds share. The per-layer operations (DeepCopy,
// ConvertedCopy, MakePalette, MapToIndexLayer, QuantizeToIndexLayer) are
// members of FBitmap.

#include <cstdint>

#include "engine/core/color_values.h"

namespace VQ {

class FBitmap;
class Palette;
class PaletteCloneMap;

// Palette request over several layers. Given colours are RGB triples; a
// given flag with bit 0 clear holds that colour out of the build and puts it
// back at its index afterwards, as does a valid transparent index. With
// reserveTransparency (and no transparent index and room left) one entry is
// kept for a black transparent entry at the end, reported in transparentOut.
// Without a background (or with reserved transparency) pixels take part
// when their alpha reaches threshold; with one, they are composited over it.
// exactOut gets 1 when every distinct colour found has an entry of its own.
struct LayersPaletteRequest {
    FBitmap* const* layers = nullptr;
    int count = 0;
    int maximum = 256;
    const std::uint8_t* givenColors = nullptr;
    int givenCount = 0;
    const std::uint8_t* givenFlags = nullptr;
    int transparentIndex = -1;
    int* transparentOut = nullptr;
    bool reserveTransparency = false;
    int ordering = 2;
    const PackedRGB* background = nullptr;
    std::uint8_t threshold = 128;
    int* exactOut = nullptr;
};

// A new palette owned by the caller.
Palette* MakeLayersPalette(const LayersPaletteRequest& request);

// One row of 8-bit red, green, blue and alpha (four planes of `count` bytes)
// made ready for the palette builder and the mapping: alpha becomes 255 or 0
// at threshold, or, with a background, the colour is composited over it and
// alpha becomes 255.
void PrepareRgbaRow(std::uint8_t* red, std::uint8_t* green, std::uint8_t* blue, std::uint8_t* alpha, int count,
                    std::uint8_t threshold, const PackedRGB* background);

// The copy's palette for an index layer copied to an index layer: the map's
// clone of the source's own palette (a fresh copy without a map), so that
// layers sharing a palette keep sharing one.
void ClonePaletteInto(FBitmap* source, FBitmap* copy, PaletteCloneMap* palettes);

}  // namespace VQ
