// Moving samples between one-bit blocks and the deeper blocks: widening bits
// to 0 or full, thresholds back to bits, and the shifted copies that go
// through a widened temporary.

#include <cstring>

#include "engine/core/vq_global.h"
#include "engine/pixels/pix_blk.h"
#include "engine/pixels/pix_blk1.h"

namespace VQ {

// ---- widening ----

void PixBlk8::FromPixBlk1(const PixBlk1& src) {
    uniform_ = NormalizeUniform(src.Value());
    dirty_ = src.IsDirty() ? 1 : 0;
    // Any old samples are let go first; a source without bit data leaves this block uniform at the
    // normalized value, with no storage.
    Release();
    if (!src.HasData()) return;
    Acquire();
    MakeUnique();
    const uint8_t* bits = src.Data();
    uint8_t* d = Data();
    // Each source byte holds eight samples and selects the eight-byte table row at offset 8 *
    // byte, so each byte fills eight consecutive samples of d.
    for (int i = 0; i < PixBlk1::kBytes; ++i)
        std::memcpy(d + 8 * i, VQGlobal::expandBits8Table.data() + 8 * bits[i], 8);
}

void PixBlk16::FromPixBlk1(const PixBlk1& src) {
    uniform_ = src.Value();
    dirty_ = src.IsDirty() ? 1 : 0;
    Release();
    if (!src.HasData()) return;
    Acquire();
    MakeUnique();
    const uint8_t* bits = src.Data();
    uint16_t* d = Data();
    // The same lookup at 16 bits: a row is eight uint16_t samples, 16 bytes, and d advances eight
    // samples for each source byte.
    for (int i = 0; i < PixBlk1::kBytes; ++i)
        std::memcpy(d + 8 * i, VQGlobal::expandBits16Table.data() + 8 * bits[i], 16);
}

// ---- thresholds ----

namespace {

template <class T>
void ThresholdBits(uint8_t* bits, const T* s, T t) {
    for (int i = 0; i < PixBlk1::kBytes; ++i) {
        const T* p = s + 8 * i;
        uint8_t b = 0;
        // The first sample of each group ends in the most significant bit, and a sample equal to t
        // counts as set.
        for (int k = 0; k < 8; ++k) b = static_cast<uint8_t>(b << 1 | (p[k] >= t ? 1 : 0));
        bits[i] = b;
    }
}

}  // namespace

void PixBlk1::FromThreshold(const PixBlk16& src, uint16_t t) {
    if (!src.HasStorage()) {
        FreeData();
        // A uniform source needs no samples: its value against t gives clear or full, and the
        // block stays clean.
        value_ = src.Uniform() >= t ? 0xFFFF : 0;
        dirty_ = 0;
        return;
    }
    ThresholdBits<uint16_t>(EnsureData(), src.Data(), t);
    value_ = 0;
    dirty_ = 1;
    // Marked dirty so CollapseIfUniform examines the new bits; a block that came out all clear or
    // all set can drop its data.
    CollapseIfUniform();
}

void PixBlk1::FromThreshold8(const PixBlk8& src, uint16_t t) {
    if (!src.HasStorage()) {
        FreeData();
        value_ = src.Uniform() >= t ? 0xFFFF : 0;
        dirty_ = 0;
        return;
    }
    // Bytes are compared with the threshold's high byte, so t = 0x8000 sets every sample from 0x80
    // up.
    ThresholdBits<uint8_t>(EnsureData(), src.Data(), static_cast<uint8_t>(t >> 8));
    value_ = 0;
    dirty_ = 1;
    CollapseIfUniform();
}

// ---- shifted copies ----

namespace {

// With a shift of 64 or more either way no sample overlaps, and the callers return with the
// destination untouched.
bool ShiftInRange(int dx, int dy) { return dx >= -63 && dx <= 63 && dy >= -63 && dy <= 63; }

}  // namespace

void PixBlk1::CopyShiftedTo8(PixBlk8& dst, int dx, int dy) const {
    if (!ShiftInRange(dx, dy)) return;
    PixBlk8 temp;
    temp.FromPixBlk1(*this);
    temp.CopyShifted(dst, dx, dy);   // (0, 0) shares temp's samples
}

void PixBlk1::CopyShiftedTo16(PixBlk16& dst, int dx, int dy) const {
    if (!ShiftInRange(dx, dy)) return;
    PixBlk16 temp;
    temp.FromPixBlk1(*this);
    temp.CopyShifted(dst, dx, dy);
}

// Widens these bits and copies the source over them with the shift negated, so samples the source
// does not cover keep their old values. It then thresholds at 0x8000: a copied 0x8000 sets its bit
// and 0x7FFF clears it.
void PixBlk1::CopyShiftedFrom16(const PixBlk16& src, int dx, int dy) {
    PixBlk16 temp;
    temp.FromPixBlk1(*this);
    temp.MakeUnique();
    src.CopyShifted(temp, -dx, -dy);
    FromThreshold(temp, 0x8000);
}

}  // namespace VQ
