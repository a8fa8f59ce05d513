#pragma once
// The cached, zoomed view of a layer tree: the part that drawing a rectangle
// of it relies on. The display pipeline completes this class; the layer node
// may name it FBitmap::CacheView through a member alias.

#include <cstdint>

#include "engine/core/geometry.h"

namespace VQ {

class CacheView {
public:
    virtual ~CacheView() = default;

    // Zoom factor: view pixels per engine pixel.
    virtual double GetScale() const = 0;
    // The grid of 64-pixel tiles of the zoomed view.
    virtual std::int32_t TileColumns() const = 0;
    virtual std::int32_t TileRows() const = 0;
    // The range of view tiles that drawing covers.
    virtual TmpRect<int> GetVisibleTiles() const = 0;
    // Stores a range clamped to the grid and moves the progressive-rendering
    // cursor into it when it lies outside.
    virtual void SetVisibleTiles(const TmpRect<int>& tiles) = 0;
};

}  // namespace VQ
