#include "engine/tools/compositions.h"

#include "engine/layers/tree/fbitmap_group.h"

namespace VQ {

Pinsel::ComposeErase::ComposeErase() {
    ownedLayer = new FBitmapSimpleColor(WRGBColor(0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF));
}

// Built on first use, freed at exit; every engine object points at them.
Pinsel::ComposeBitmap* SharedPaintComposition() {
    static Pinsel::ComposeBitmap paint;
    return &paint;
}

Pinsel::ComposeErase* SharedEraseComposition() {
    static Pinsel::ComposeErase erase;
    return &erase;
}

}  // namespace VQ
