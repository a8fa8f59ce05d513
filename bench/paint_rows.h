#pragma once
// Filling a benchmark's layer row by row from a function of the position.

#include <cstdint>
#include <vector>

#include "engine/layers/tree/fbitmap.h"

// Fills the first `planes` planes of the layer from fn(x, y, plane).
template <class Fn>
void PaintRows(VQ::FBitmap& l, int planes, Fn fn) {
    std::vector<std::uint16_t> rows[3];
    const std::uint16_t* ptr[3] = {};
    for (int k = 0; k < planes; ++k) {
        rows[k].resize(l.width);
        ptr[k] = rows[k].data();
    }
    for (int y = 0; y < l.height; ++y) {
        for (int k = 0; k < planes; ++k)
            for (int x = 0; x < l.width; ++x) rows[k][x] = fn(x, y, k);
        l.PutRowRaw({0, y}, l.width, ptr, false);
    }
}
