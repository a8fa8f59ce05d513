#pragma once
// Keeps a layer's own mask out of reach of a composition for one scope: the
// mask is made read-only and gets its editable flag back on every way out.
#include "engine/layers/tree/fbitmap.h"

namespace VQ {

class MaskLock {
public:
    explicit MaskLock(FBitmap* mask) : mask_(mask), saved_(mask && mask->editable) {
        if (mask_) mask_->editable = false;
    }
    ~MaskLock() {
        if (mask_) mask_->editable = saved_;
    }
    MaskLock(const MaskLock&) = delete;
    MaskLock& operator=(const MaskLock&) = delete;

private:
    FBitmap* mask_;
    bool saved_;
};

}  // namespace VQ
