// Complement of a 16-bit block: coverage outside a selection, the inverse of
// a mask.

#include "engine/pixels/pix_blk.h"

namespace VQ {

void PixBlk16::Invert() {
    if (!storage_) {
        uniform_ = static_cast<uint16_t>(0xFFFF - uniform_);  // stays uniform, no storage
        return;
    }
    MakeUnique();
    uint16_t* s = Data();
    for (int i = 0; i < kSamples; ++i) s[i] = static_cast<uint16_t>(s[i] ^ 0xFFFF);
    dirty_ = 1;
}

}  // namespace VQ
