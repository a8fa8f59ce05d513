// The colour form of the three-plane tile: kept apart from the handle code so
// that only this file needs the colour records.

#include "engine/core/color_values.h"
#include "engine/pixels/pix_blk.h"

namespace VQ {

PixBlk16Triple::PixBlk16Triple(const WRGBColor& color) : red(color.red), green(color.green), blue(color.blue) {}

}  // namespace VQ
