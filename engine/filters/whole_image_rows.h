#pragma once
// Row access of the whole-image filters inside their area (an inclusive
// rectangle), as the plug-in host's row services use it. Positions and
// lengths come from plug-ins, so every sum is taken in 64 bits.

#include <cstdint>

#include "engine/core/geometry.h"

namespace VQ {

// Clips the run of `length` pixels from `position` on row position.y to the
// area. False when the row is outside the area, the run is empty, or it
// ends before the left edge or starts after the right one. Otherwise the run
// is shortened at the right, a start left of the area moves to its left edge
// and `skipped` gets the number of pixels cut off there.
bool ClipRowToArea(const TmpRect<int>& area, TmpPoint<int>& position, int& length, int& skipped);

// Reads one channel of a row through a chip cursor: the whole buffer
// (`length` samples) becomes 0xFFFF, then the clipped run's samples go in at
// their offset. Channel -1 is the alpha plane. Outside the area the buffer
// is left untouched and the answer is false.
//
// The cursor offers X(), Y(), MoveX(dx), MoveY(dy) (relative moves) and
// Read(channel), the sample under it.
template <class Cursor>
bool ReadChannelRow(const TmpRect<int>& area, TmpPoint<int> position, int length, std::uint16_t* buffer,
                    Cursor& cursor, int channel) {
    TmpPoint<int> start = position;
    int run = length;
    int skipped = 0;
    if (!buffer || !ClipRowToArea(area, start, run, skipped)) return false;
    for (int i = 0; i < length; ++i) buffer[i] = 0xFFFF;
    cursor.MoveX(start.x - cursor.X());
    cursor.MoveY(start.y - cursor.Y());
    for (int i = 0; i < run; ++i) {
        buffer[skipped + i] = cursor.Read(channel);
        if (i + 1 < run) cursor.MoveX(1);
    }
    return true;
}

}  // namespace VQ
