#pragma once
// The drawing context through which the engine draws into a window, a
// printer or a bitmap. The display pipeline completes this interface.

#include <cstdint>

#include "engine/core/geometry.h"

namespace VQ {

class CacheView;
class DCBase;

// Paints one margin piece instead of the default painting: (context,
// rectangle, pointer to an integer 0, piece number).
using BorderPainter = void (*)(DCBase& dc, const TmpRect<int>& rect, int* zero, int piece);

class DCBase {
public:
    virtual ~DCBase() = default;

    // Draws a cached view's layer tree with its device origin at view pixel
    // (0, 0), within a time budget; answers the number of tiles rendered.
    virtual int DrawCacheView(const TmpPoint<int>& origin, CacheView& view, int budgetMs,
                              BorderPainter painter) = 0;

    // Draws only the view tiles that cover a rectangle of engine pixels and
    // answers what DrawCacheView answers; 0 when the rectangle misses the
    // view. The view's own tile range is back in place afterwards, also when
    // drawing throws.
    int DrawCacheViewRect(const TmpPoint<int>& origin, CacheView& view, const TmpRect<int>& rect, int budgetMs,
                          BorderPainter painter);
};

}  // namespace VQ
