// Block handle life: sharing, copy-on-write, collapsing and the shared constant samples.

#include "engine/pixels/pix_blk.h"

#include <cstring>

#include "engine/pixels/packed_kernels.h"

namespace VQ {

namespace {

// Readers of empty and full uniform blocks get these instead of a filled
// buffer. Filled at compile time: threads of one filter run ask for them at
// once, and a lazy fill would race.
template <class T, T V>
struct ConstantSamples {
    // 4096 samples, one whole block, 32-byte aligned like the pooled sample areas.
    alignas(32) T samples[4096];
    // The member initialiser zeroes the array first, because a constexpr constructor must leave no
    // member uninitialised; the loop then writes V into every sample during constant evaluation.
    constexpr ConstantSamples() : samples() {
        for (T& s : samples) s = V;
    }
};
// constexpr objects are initialised before any code runs, so no first reader ever sees them
// half-filled.
constexpr ConstantSamples<uint16_t, 0> kZeroSamples16;
constexpr ConstantSamples<uint16_t, 0xFFFF> kFullSamples16;
constexpr ConstantSamples<uint8_t, 0> kZeroSamples8;
constexpr ConstantSamples<uint8_t, 0xFF> kFullSamples8;

// Fills one whole block through 32-bit stores: 4096 bytes as 1024 words, or 4096 16-bit samples as
// 2048 words. The sample is repeated to fill a word, so 0x80 becomes 0x80808080 and 0x1234 becomes
// 0x12341234.
template <class T>
void FillSamples(T* p, T v) {
    if constexpr (sizeof(T) == 1)
        FillWords(p, v * 0x01010101u, 1024);
    else
        FillWords(p, v * 0x00010001u, 2048);
}

}  // namespace

template <class T>
const T* PixBlkHandle<T>::ZeroPixels() {
    if constexpr (sizeof(T) == 2) return kZeroSamples16.samples;
    else return kZeroSamples8.samples;
}

template <class T>
const T* PixBlkHandle<T>::FullPixels() {
    if constexpr (sizeof(T) == 2) return kFullSamples16.samples;
    else return kFullSamples8.samples;
}

template <class T>
PixBlkPool& PixBlkHandle<T>::Pool() {
    // The pool is chosen by sample size, so each depth takes records from its own pool.
    return sizeof(T) == 2 ? PixBlkPool::Pool16() : PixBlkPool::Pool8();
}

template <class T>
uint16_t PixBlkHandle<T>::NormalizeUniform(uint16_t v) {
    // Keeps the high byte and repeats it: 0x12FF becomes 0x1212. 0 and 0xFFFF map to themselves,
    // so the empty and full tests still hold at 8 bits.
    if constexpr (sizeof(T) == 1) return static_cast<uint16_t>((v >> 8) * 257);
    return v;
}

template <class T>
T PixBlkHandle<T>::SampleOf(uint16_t uniform) {
    if constexpr (sizeof(T) == 1) return static_cast<T>(uniform >> 8);
    return static_cast<T>(uniform);
}

// The copy shares the storage and adds one reference, so both handles read the same samples until
// one of them asks for unique data.
template <class T>
PixBlkHandle<T>::PixBlkHandle(const PixBlkHandle& other)
    : storage_(other.storage_), uniform_(other.uniform_), dirty_(other.dirty_), depth_(other.depth_) {
    if (storage_) ++storage_->refCount;
}

template <class T>
void PixBlkHandle<T>::AssignFrom(const PixBlkHandle& other) {
    // Assignment copies value and dirty flag but not depth.
    if (this == &other) return;
    uniform_ = other.uniform_;
    dirty_ = other.dirty_;
    ShareFrom(other);
}

template <class T>
void PixBlkHandle<T>::ShareFrom(const PixBlkHandle& other) {
    // Also true when both handles have no storage; the uniform values copied by AssignFrom are
    // enough then.
    if (storage_ == other.storage_) return;
    // Take the new reference first: other may be held only through our storage.
    PixBlkStorage* s = other.storage_;
    if (s) ++s->refCount;
    Release();
    storage_ = s;
}

template <class T>
void PixBlkHandle<T>::SetUniform(uint16_t value) {
    // Dropping the storage makes the uniform value what readers see; the block counts as clean.
    uniform_ = NormalizeUniform(value);
    dirty_ = 0;
    Release();
}

template <class T>
int PixBlkHandle<T>::AddRef() {
    // The new count, or −1 when there is no storage to count.
    return storage_ ? ++storage_->refCount : -1;
}

template <class T>
void PixBlkHandle<T>::Acquire() {
    // The record arrives with one reference and unfilled samples; the old storage, if any, loses a
    // reference first.
    Release();
    storage_ = Pool().Acquire();
}

template <class T>
void PixBlkHandle<T>::Release() {
    if (!storage_) return;
    PixBlkStorage* s = storage_;
    // The handle lets go of its pointer before the pool drops the reference; afterwards uniform_
    // again decides what the block reads as.
    storage_ = nullptr;
    Pool().Release(s);
}

template <class T>
void PixBlkHandle<T>::MakeUnique() {
    if (storage_ && storage_->refCount > 1) {
        // The fresh record is taken before the shared one is let go, so a
        // failed allocation leaves this handle on intact shared samples.
        PixBlkStorage* fresh = Pool().Acquire();
        std::memcpy(fresh->Samples(), storage_->Samples(), kBytes);
        // Other handles still hold the old record, so its count stays at 1 or more and it never
        // goes back to the pool here.
        --storage_->refCount;
        storage_ = fresh;
    }
    dirty_ = 1;
}

template <class T>
void PixBlkHandle<T>::MakeWritable(bool fill) {
    // Storage already present, shared or not, is kept as it is.
    if (storage_) return;
    storage_ = Pool().Acquire();
    // Without fill the new record's samples are left as the pool handed them over.
    if (fill) FillSamples(Data(), SampleOf(uniform_));
    dirty_ = 1;
}

template <class T>
void PixBlkHandle<T>::AdoptStorage(PixBlkStorage* s, uint16_t uniform) {
    Release();
    storage_ = s;
    uniform_ = uniform;
    dirty_ = 0;
}

template <class T>
bool PixBlkHandle<T>::CollapseRows(int w, int h) {
    // A block without storage, or clean since its last collapse test, is not scanned again; it
    // returns false and is marked clean.
    if (!storage_ || !dirty_) {
        dirty_ = 0;
        return false;
    }
    if constexpr (sizeof(T) == 1) MakeUnique();
    // Cleared before the scan, so a block found not uniform also reads as clean, and later calls
    // skip it until it is written again.
    dirty_ = 0;
    const T* p = Data();
    const T first = p[0];
    if (w > kSide) w = kSide;
    if (h > kSide) h = kSide;
    if (w == kSide && h == kSide) {
        // Most non-uniform blocks differ by their last sample, so this rejects them before the
        // full scan.
        if (p[kSamples - 1] != first) return false;
        // A row at a time without an early exit inside, so the compiler can
        // test many samples per instruction; most blocks tested are uniform.
        for (int i = 0; i < kSamples; i += kSide) {
            unsigned diff = 0;
            for (int x = 0; x < kSide; ++x) diff |= static_cast<unsigned>(p[i + x] ^ first);
            if (diff) return false;
        }
    } else {
        // Only the top-left w x h area is compared; samples outside it are dropped by the
        // collapse.
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if (p[y * kSide + x] != first) return false;
    }
    Release();
    // An 8-bit sample becomes byte·257, so 0x40 is stored as 0x4040, the same form
    // NormalizeUniform gives.
    uniform_ = sizeof(T) == 1 ? static_cast<uint16_t>(first * 257) : static_cast<uint16_t>(first);
    return true;
}

template <class T>
bool PixBlkHandle<T>::CollapseIfUniform() {
    return CollapseRows(kSide, kSide);
}

template <class T>
bool PixBlkHandle<T>::CollapseIfUniformArea(int w, int h) {
    return CollapseRows(w, h);
}

// buffer must hold a whole block. It is written only for a uniform value other than 0 and 0xFFFF;
// those two get the shared constant tables.
template <class T>
const T* PixBlkHandle<T>::Pixels(T* buffer) const {
    if (storage_) return Data();
    if (uniform_ == 0) return ZeroPixels();
    if (uniform_ == 0xFFFF) return FullPixels();
    FillSamples(buffer, SampleOf(uniform_));
    return buffer;
}

template <class T>
T* PixBlkHandle<T>::WritableData(bool fill) {
    // Shared storage is copied first; a block without storage then gets a record, filled with its
    // uniform value when fill is set.
    MakeUnique();
    MakeWritable(fill);
    return Data();
}

template <class T>
T* PixBlkHandle<T>::UniqueData() {
    MakeUnique();
    return Data();
}

// Unlike MakeUnique, the new record's samples are not copied from the shared one, so the caller
// must write every sample.
template <class T>
T* PixBlkHandle<T>::FreshData() {
    if (!storage_) return nullptr;
    if (storage_->refCount > 1) {
        PixBlkStorage* fresh = Pool().Acquire();
        --storage_->refCount;
        storage_ = fresh;
    }
    dirty_ = 1;
    return Data();
}

// The only two instantiations, matching the extern declarations in the header.
template class PixBlkHandle<uint16_t>;
template class PixBlkHandle<uint8_t>;

// ---- 16-bit ----

void PixBlk16::SetPixel(int x, int y, uint16_t value) {
    // The unsigned casts turn negative coordinates into huge values, so a single comparison per
    // axis rejects both sides of 0..63.
    if (unsigned(x) >= unsigned(kSide) || unsigned(y) >= unsigned(kSide)) return;
    if (!storage_) {
        // Writing the block's own uniform value needs no storage.
        if (uniform_ == value) return;
        // Filled with the uniform value so every other sample keeps reading as before.
        MakeWritable(true);
    }
    MakeUnique();
    Data()[y * kSide + x] = value;
    dirty_ = 1;
}

uint16_t PixBlk16::GetPixel(int x, int y) const {
    // Coordinates are masked with 63, so x = 65 reads column 1 and x = −1 reads column 63, whereas
    // SetPixel ignores them.
    return storage_ ? Data()[(y & 63) * kSide + (x & 63)] : uniform_;
}

const PixBlk16& PixBlk16::EmptyBlock() {
    // A function-local static, built once on first call even when several threads call at once.
    static const PixBlk16 empty(0);
    return empty;
}

// ---- 8-bit ----

uint8_t PixBlk8::GetPixel(int x, int y) const {
    return storage_ ? Data()[(y & 63) * kSide + (x & 63)] : UniformSample();
}

// ---- plane sets ----

int PixBlk16Planes::Add(const PixBlk16& block) {
    // Also returns −1 for a negative count. The assignment shares the block's storage rather than
    // copying samples.
    if (count < 0 || count >= kMaxPlanes) return -1;
    plane[count] = block;
    return count++;
}

void PixBlk16Planes::Reset(int n) {
    if (n < 0) n = 0;
    if (n > kMaxPlanes) n = kMaxPlanes;
    count = 0;
    // The clamped n gives at most four planes: Reset(6) makes four.
    for (int i = 0; i < n; ++i) Add(PixBlk16::EmptyBlock());
}

}  // namespace VQ
