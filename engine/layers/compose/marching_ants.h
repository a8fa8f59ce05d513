#pragma once
// The animated stripes of selection and active-children outlines. The stripe
// pattern and its two phases live on the layer-tree root (fbitmap_root.h);
// this header names the stripe table they are built from.

#include <cstdint>

namespace VQ {

// One period of the diagonal stripes: light, then dark, then four pixels
// left alone.
inline constexpr std::uint8_t kAntStripe[16] = {0, 42, 85, 127, 170, 212, 255, 41, 84, 126, 169, 211, 0, 0, 0, 0};

}  // namespace VQ
