#pragma once
// A layer's samples through its pixel reads: for every pixel, row by row,
// the mask sample and then the channels.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/core/color_values.h"
#include "engine/layers/tree/fbitmap.h"

namespace VQ::testing_filters {

inline std::vector<std::uint16_t> PixelSamples(FBitmap& layer) {
    std::vector<std::uint16_t> out;
    out.reserve(static_cast<std::size_t>(layer.width) * layer.height * 4);
    ChannelValues v;
    for (int y = 0; y < layer.height; ++y)
        for (int x = 0; x < layer.width; ++x) {
            out.push_back(layer.GetMaskValue({x, y}));
            layer.GetPixelRaw({x, y}, v);
            for (int c = 0; c < v.count; ++c) out.push_back(v.values[c]);
        }
    return out;
}

}  // namespace VQ::testing_filters
