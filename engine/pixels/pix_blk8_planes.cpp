// 8-bit plane sets, the shared empty and full 8-bit blocks and the 8-bit
// coverage product of two masks.

#include <algorithm>
#include <cstdlib>

#include "engine/pixels/pix_blk.h"

namespace VQ {

namespace {

PixBlk8* gEmptyBlock8 = nullptr;
PixBlk8* gFullBlock8 = nullptr;

}  // namespace

const PixBlk8& PixBlk8::EmptyBlock() {
    if (!gEmptyBlock8) {
        gEmptyBlock8 = new PixBlk8(0);
        // Registered with every creation, so that a block built again while
        // the program exits is let go as well.
        std::atexit(&PixBlk8::DestroyEmptyBlock);
    }
    return *gEmptyBlock8;
}

void PixBlk8::DestroyEmptyBlock() {
    delete gEmptyBlock8;
    gEmptyBlock8 = nullptr;
}

const PixBlk8& PixBlk8::FullBlock() {
    if (!gFullBlock8) {
        gFullBlock8 = new PixBlk8(0xFFFF);
        std::atexit(&PixBlk8::DestroyFullBlock);
    }
    return *gFullBlock8;
}

void PixBlk8::DestroyFullBlock() {
    delete gFullBlock8;
    gFullBlock8 = nullptr;
}

void PixBlk8::MultiplyMask(const PixBlk8& other) {
    if (!other.HasStorage()) {
        const uint16_t v = other.Uniform();
        if (v == 0) SetUniform(0);
        else if (v != 0xFFFF) MultiplyByValue(v);
        return;
    }
    if (!storage_ && uniform_ == 0) return;
    if (!storage_ && uniform_ == 0xFFFF) {
        *this = other;
        return;
    }
    MultiplyByBlock(other);
}

PixBlk8Planes& PixBlk8Planes::operator=(const PixBlk8Planes& other) {
    if (this == &other) return *this;
    count = other.count;
    for (int i = 0; i < kMaxPlanes; ++i) plane[i] = other.plane[i];
    return *this;
}

int PixBlk8Planes::Add(const PixBlk8& block) {
    if (count < 0 || count >= kMaxPlanes) return -1;
    plane[count] = block;
    return count++;
}

void PixBlk8Planes::Reset(int n) {
    n = std::clamp(n, 0, kMaxPlanes);
    count = 0;
    for (int i = 0; i < n; ++i) Add(PixBlk8::EmptyBlock());
}

}  // namespace VQ
