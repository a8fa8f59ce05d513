// Marching ants: the root's stripe pattern, its two moving windows, and
// painting outline pixels into a display tile.

#include <algorithm>
#include <cstring>

#include "engine/layers/tree/fbitmap_root.h"
#include "engine/layers/compose/marching_ants.h"

namespace VQ {

// Allocated once and refilled on each call: 128 rows of 64 bytes, where byte (r, c) is
// kAntStripe[(c + r) & 15], giving diagonal stripes; the doubled height keeps a 64-row window
// inside whether it starts at row 0 or row 64.
void FBitmapRoot::BuildOutlinePattern() {
    if (!pattern_) pattern_ = new std::uint8_t[kPatternBytes];
    for (int r = 0; r < 128; ++r)
        for (int c = 0; c < 64; ++c) pattern_[r * 64 + c] = kAntStripe[(c + r) & 15];
}

const std::uint8_t* FBitmapRoot::OutlinePattern() const { return pattern_ + forwardPhase_ * 64; }

// Starts at row 64 - reversePhase_, so window row r shows stripe (c + r - phase) & 15 and moves
// against OutlinePattern; at phase 0 it is the second half, which matches the first because 16
// divides 64.
const std::uint8_t* FBitmapRoot::OutlinePatternReverse() const { return pattern_ + (64 - reversePhase_) * 64; }

// Both phases wrap after 64 steps, and the outlines are refreshed so they are redrawn with the new
// windows.
void FBitmapRoot::AdvanceMarchingAnts() {
    forwardPhase_ = (forwardPhase_ + 1) & 63;
    reversePhase_ = (reversePhase_ + 1) & 63;
    RefreshOutlinesDeep();
}

// Bits are read most significant first as pixel i * 8 + k; a uniform set block has no data and
// marks every one of the 4096 pixels.
void FBitmapRoot::PatternOutlinePlane(PixBlk8& plane, const std::uint8_t* pattern, const PixBlk1& bits) {
    if (!bits.HasData() && bits.Value() == 0) return;
    std::uint8_t* s = plane.WritableData(true);
    const std::uint8_t* b = bits.Data();
    for (int i = 0; i < 512; ++i) {
        const std::uint8_t byte = b ? b[i] : 0xFF;
        if (byte == 0) continue;
        for (int k = 0; k < 8; ++k) {
            if (!(byte & (0x80 >> k))) continue;
            const int at = i * 8 + k;
            const int d = pattern[at];
            const int v = s[at];
            // Stripe bytes up to 127 lighten by twice their value, higher ones darken by twice
            // their excess over 127, with clamping: 42 adds 84, 130 takes 6, 255 takes 256.
            s[at] = static_cast<std::uint8_t>(d <= 127 ? std::min(255, v + 2 * d) : std::max(0, v - 2 * (d - 127)));
        }
    }
}

// All three planes are painted from one copy of the window, so a pixel changes by the same amount
// in each plane; uniformly clear bits leave the planes untouched.
void FBitmapRoot::DrawWithWindow(PixBlk8 planes[3], const PixBlk1& bits, const std::uint8_t* window) const {
    if (!bits.HasData() && bits.Value() == 0) return;
    std::uint8_t copy[kWindowBytes];
    std::memcpy(copy, window, sizeof copy);
    for (int i = 0; i < 3; ++i) PatternOutlinePlane(planes[i], copy, bits);
}

void FBitmapRoot::DrawMarchingAnts(PixBlk8 planes[3], const PixBlk1& bits) const {
    DrawWithWindow(planes, bits, OutlinePattern());
}

void FBitmapRoot::DrawMarchingAntsReverse(PixBlk8 planes[3], const PixBlk1& bits) const {
    DrawWithWindow(planes, bits, OutlinePatternReverse());
}

}  // namespace VQ
