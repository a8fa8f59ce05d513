#pragma once
// 64 x 64 pixel blocks of 16-bit and 8-bit samples: value handles over pooled,
// reference-counted storage that is copied on write and collapses to a single
// value when uniform.

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "engine/core/array.h"
#include "engine/core/geometry.h"

struct TransferParams;

namespace VQ {

class PixBlk1;
class PixBlk8;
class PixBlk16;
class PixBlkPool;
struct PixBlkPage;
struct PixBlkRecordPage;
class CoveragePlane8;
class CoveragePlane16;
class FColors;
class PixBlk16Planes;
class PixBlk8Planes;
struct WRGBColor;

// One sample area in use: which record page holds the record and where its
// samples live. Handles point here, so compaction can move the samples by
// changing only the page and slot.
struct PixBlkStorage {
    PixBlkRecordPage* recordPage;
    int16_t index;           // in the record page, 0..4095
    int16_t slot;            // in the data page, 0..127
    PixBlkPage* dataPage;    // null only while the record is unused
    int refCount;            // 0 while waiting on a free list
    void* samples;           // the slot's area, kept with page and slot

    void* Samples() const { return samples; }
};

// 128 sample areas of one pool in one allocation.
struct PixBlkPage {
    static constexpr int kSlots = 128;

    int used;                 // marked slots, free-listed records included
    uint32_t usedMap[4];      // slot i is bit 0x80000000 >> (i % 32) of word i / 32
    uint8_t* rawData;         // kSlots * area bytes + 32
    uint8_t* alignedData;     // rawData rounded up to 32
    PixBlkPool* owner;
    PixBlkStorage** back;     // the record owning each used slot
};

// 4096 storage records; record pages live until exit.
struct PixBlkRecordPage {
    static constexpr int kRecords = 4096;

    int used;
    uint32_t usedMap[kRecords / 32];
    void* rawBlock;
    PixBlkStorage* records;   // rawBlock rounded up to 32
};

// The pages and free list of one sample depth. Two exist, built before main
// and torn down once at exit.
class PixBlkPool {
public:
    static constexpr int kFreeListMax = 32;
    static constexpr int kRefillCount = 32;

    explicit PixBlkPool(int areaBytes);
    ~PixBlkPool();
    PixBlkPool(const PixBlkPool&) = delete;
    PixBlkPool& operator=(const PixBlkPool&) = delete;

    static PixBlkPool& Pool16();
    static PixBlkPool& Pool8();

    int AreaBytes() const { return areaBytes_; }

    // A record with reference count 1, from the free list (refilled first when empty).
    PixBlkStorage* Acquire();
    // Drops one reference; the last one parks the record on the free list or
    // gives its slot and record back.
    void Release(PixBlkStorage* s);
    // Puts n new records, with sample areas, on the free list.
    void Refill(int n);
    // Moves blocks from the emptiest partial page into the fullest one until
    // the tick count passes the deadline.
    bool Compact(uint32_t deadline);
    // Frees every page and list; later releases of surviving handles are ignored.
    void Teardown();
    // How many emptied pages stay for reuse instead of going back to the
    // heap at once (the idle compaction frees them); the rest go at once.
    void SetKeptEmptyPages(int pages) { keptEmptyPages_ = pages < 0 ? 0 : pages; }
    int KeptEmptyPages() const { return keptEmptyPages_; }
    // While pinned, compaction moves no samples: other threads write into
    // records handed to them by the address they had. Unpin may be called on
    // any thread, after its last write.
    void Pin() { pins_.fetch_add(1, std::memory_order_relaxed); }
    void Unpin() { pins_.fetch_sub(1, std::memory_order_release); }
    bool IsPinned() const { return pins_.load(std::memory_order_acquire) > 0; }

    // Inspection for tests.
    struct Stats {
        int dataPageEntries;   // length of the data page list, null entries included
        int dataPages;         // pages alive
        int usedSlots;         // slots marked in all pages
        int recordPages;
        int usedRecords;
        int freeList;
        int emptyPages;        // pages alive with no used slot
    };
    Stats GetStats() const;
    int DataPageIndex(const PixBlkPage* page) const {
        return dataPages_.Find(const_cast<PixBlkPage*>(page));
    }
    PixBlkPage* DataPageAt(int i) const { return dataPages_[i]; }
    // Empties the pool as at exit and makes it usable again; no handle may hold storage.
    void ResetForTest();
    // Replaces the engine tick count during compaction (null restores it).
    static void SetTickSourceForTest(uint32_t (*source)());

private:
    PixBlkPage* NewDataPage();
    void DestroyDataPage(PixBlkPage* page);
    void DropDataPageEntry(PixBlkPage* page);
    PixBlkRecordPage* NewRecordPage();
    int TakeRecords(PixBlkStorage** out, int n);
    void GiveSlot(PixBlkStorage* s, PixBlkPage* page, int slot);
    void ReturnRecord(PixBlkStorage* s);

    int areaBytes_;
    int keptEmptyPages_;
    int emptyPages_ = 0;
    bool tornDown_ = false;
    std::atomic<int> pins_{0};
    Array<PixBlkPage*> dataPages_;
    Array<PixBlkRecordPage*> recordPages_;
    Array<PixBlkStorage*> freeList_;
};

// Idle compaction of both pools within budgetMs; true when any work was done.
bool CompactBlockPages(int budgetMs);

// What the 16-bit and 8-bit handles share. T is the stored sample type.
template <class T>
class PixBlkHandle {
public:
    using Sample = T;
    static constexpr int kSide = 64;
    static constexpr int kSamples = 4096;
    static constexpr int kBytes = kSamples * int(sizeof(T));

    bool HasStorage() const { return storage_ != nullptr; }
    uint16_t Uniform() const { return uniform_; }
    bool IsDirty() const { return dirty_ != 0; }
    void SetDirty(bool dirty) { dirty_ = dirty ? 1 : 0; }
    int Depth() const { return depth_; }
    bool IsEmpty() const { return !storage_ && uniform_ == 0; }
    bool IsFullUniform() const { return !storage_ && uniform_ == 0xFFFF; }
    // The uniform value as a sample of this depth (8-bit: its high byte).
    T UniformSample() const { return SampleOf(uniform_); }
    PixBlkStorage* Storage() const { return storage_; }
    // References of the storage, 0 without storage.
    int RefCount() const { return storage_ ? storage_->refCount : 0; }

    void SetUniform(uint16_t value);
    int AddRef();
    void Acquire();
    void Release();
    void MakeUnique();
    void MakeWritable(bool fill);
    // Takes over a pool record of reference count 1 whose samples are filled
    // (decoded elsewhere), as a clean block keeping uniform as its value.
    void AdoptStorage(PixBlkStorage* s, uint16_t uniform);
    bool CollapseIfUniform();
    bool CollapseIfUniformArea(int w, int h);

    T* Data() const { return storage_ ? static_cast<T*>(storage_->Samples()) : nullptr; }
    const T* Pixels(T* buffer) const;
    T* WritableData(bool fill);
    T* UniqueData();
    // Storage of its own for samples about to be written whole: shared
    // samples stay with their other handles, uncopied (MakeUnique copies
    // them). Null without storage.
    T* FreshData();

    static const T* ZeroPixels();
    static const T* FullPixels();
    static PixBlkPool& Pool();
    // A 16-bit value as this depth stores it uniformly (8-bit: (v >> 8) x 257).
    static uint16_t NormalizeUniform(uint16_t v);
    static T SampleOf(uint16_t uniform);

protected:
    PixBlkHandle(uint16_t uniform, uint8_t depth) : uniform_(uniform), depth_(depth) {}
    PixBlkHandle(const PixBlkHandle& other);
    ~PixBlkHandle() { Release(); }
    void AssignFrom(const PixBlkHandle& other);
    void ShareFrom(const PixBlkHandle& other);
    bool CollapseRows(int w, int h);

    PixBlkStorage* storage_ = nullptr;
    uint16_t uniform_;
    uint8_t dirty_ = 0;
    uint8_t depth_;
};

extern template class PixBlkHandle<uint16_t>;
extern template class PixBlkHandle<uint8_t>;

// 64 x 64 block of 16-bit samples, row-major, sample (x, y) at y * 64 + x.
class PixBlk16 : public PixBlkHandle<uint16_t> {
public:
    PixBlk16() : PixBlkHandle(0, 16) {}
    explicit PixBlk16(uint16_t value) : PixBlkHandle(value, 16) {}
    PixBlk16(const PixBlk16& other) : PixBlkHandle(other) { depth_ = 16; }
    PixBlk16& operator=(const PixBlk16& other) {
        AssignFrom(other);
        return *this;
    }
    ~PixBlk16() = default;

    void ShareStorage(const PixBlk16& other) { ShareFrom(other); }
    void SetPixel(int x, int y, uint16_t value);
    uint16_t GetPixel(int x, int y) const;

    static const PixBlk16& EmptyBlock();

    // Arithmetic and compositing
    // Every operation works in place on this block and decides on uniform
    // inputs first; results equal to an input share its storage.
    void MultiplyByValue(uint16_t f);
    void MultiplyByBlock(const PixBlk16& other);
    void DivideByValue(uint16_t d);
    void DivideByBlock(const PixBlk16& other);
    void AddValue(uint16_t v, bool wrap);
    void AddBlock(const PixBlk16& other, bool wrap);
    void MaxWithBlock(const PixBlk16& other);
    void UnionWithValue(uint16_t v);
    void UnionWithBlock(const PixBlk16& other);
    // This (destination coverage) becomes the union with source; ratioOut
    // gets source / new coverage, the weight of the source colour.
    void UnionCoverage(const PixBlk16& source, PixBlk16& ratioOut);
    // Lerp toward 4096 samples (or toward colour when samples is null) by mask.
    void BlendMasked(const uint16_t* samples, uint16_t colour, const PixBlk16& mask);
    void BlendBlockMasked(const PixBlk16& target, const PixBlk16& mask);
    void LerpTowardBlock(const PixBlk16& target, const PixBlk16& mask);
    // Blended colour mixed in by the ratio of the two coverages; this may be dst.
    void MergeBlended(const PixBlk16& dst, const PixBlk16& src, const PixBlk16& blended,
                      const PixBlk16& dstAlpha, const PixBlk16& srcAlpha);
    // The faster merge run used instead of the integer rule while the engine's
    // SSE flag is set (installed by the blending code; null: integer rule).
    using MergeKernel = void (*)(uint16_t* out, const uint16_t* dst, const uint16_t* src,
                                 const uint16_t* blended, const uint16_t* dstAlpha,
                                 const uint16_t* srcAlpha, int bytes);
    static void SetMergeKernelSse(MergeKernel kernel);
    static MergeKernel GetMergeKernelSse();
    // This block becomes the gray of three colour blocks:
    // (76 R + 151 G + 29 B) >> 8 per sample.
    void SetLuma(const PixBlk16& red, const PixBlk16& green, const PixBlk16& blue);
    // This coverage times another one: the block multiply, whose uniform 0
    // and full cases already decide without samples.
    void MultiplyMask(const PixBlk16& other) { MultiplyByBlock(other); }
    // Every sample, or the uniform value, becomes 0xFFFF minus itself.
    void Invert();

    // Conversions and copies
    void FromPixBlk8(const PixBlk8& src);
    void FromPixBlk1(const PixBlk1& src);
    void CopyShifted(PixBlk16& dst, int dx, int dy) const;
    void CopyShiftedTo8(PixBlk8& dst, int dx, int dy) const;
    void FromQuarters(const uint16_t* const quarters[4], const uint16_t values[4]);
    void FromRect(const TmpPoint<int>& origin, const TmpRect<int>& rect);
    void FlipHorizontal();
    void FlipVertical();
    void Rotate90(int quarterTurns);
    void Threshold(uint16_t t);
    int Histogram(int counts[256], const PixBlk16* mask) const;
    int Histogram256(int counts[256], const PixBlk16* mask) const { return Histogram(counts, mask); }
    // Rectangle exchange with coverage planes (defined with the planes, in
    // engine/layers): w x h samples, source position first. A rectangle that
    // leaves the block or the plane is clipped.
    void CopyAreaToPlane8(TmpPoint<int> blockPos, TmpPoint<int> planePos, int w, int h, CoveragePlane8& plane) const;
    void CopyAreaFromPlane8(TmpPoint<int> planePos, TmpPoint<int> blockPos, int w, int h, const CoveragePlane8& plane);
    void CopyAreaToPlane16(TmpPoint<int> blockPos, TmpPoint<int> planePos, int w, int h, CoveragePlane16& plane) const;
    void CopyAreaFromPlane16(TmpPoint<int> planePos, TmpPoint<int> blockPos, int w, int h,
                             const CoveragePlane16& plane);

    // Reduction
    void Reduce(int n, const PixBlk16* const* blocks, const PixBlk16* const* masks, bool pick);

    // Archive form
    void Write(class ARCBase& archive, int splitDepth);
    void Read(class ARCBase& archive);
};

// The 8-bit twin; its uniform value is held as byte x 257.
class PixBlk8 : public PixBlkHandle<uint8_t> {
public:
    PixBlk8() : PixBlkHandle(0, 8) {}
    explicit PixBlk8(uint16_t value) : PixBlkHandle(NormalizeUniform(value), 8) {}
    explicit PixBlk8(const PixBlk16& src) : PixBlkHandle(0, 8) { FromPixBlk16(src); }
    PixBlk8(const PixBlk8& other) : PixBlkHandle(other) { depth_ = 8; }
    PixBlk8& operator=(const PixBlk8& other) {
        AssignFrom(other);
        return *this;
    }
    ~PixBlk8() = default;

    void ShareStorage(const PixBlk8& other) { ShareFrom(other); }
    uint8_t GetPixel(int x, int y) const;

    // Arithmetic and compositing
    void MultiplyByValue(uint16_t f);
    void MultiplyByBlock(const PixBlk8& other);
    void UnionCoverage(const PixBlk8& source, PixBlk8& ratioOut);
    // Lerp toward target by a weight block.
    void LerpToward(const PixBlk8& target, const PixBlk8& weight);
    // Lerp toward 4096 bytes (or toward the colour's high byte when null).
    void LerpTowardBytes(const uint8_t* bytes, uint16_t colour, const PixBlk8& weight);
    void MergeBlended(const PixBlk8& dst, const PixBlk8& src, const PixBlk8& blended,
                      const PixBlk8& dstAlpha, const PixBlk8& srcAlpha);
    // This coverage times another one; uniform 0 and full decide without samples.
    void MultiplyMask(const PixBlk8& other);
    // This block becomes the gray of three colour blocks:
    // (76 R + 151 G + 29 B) >> 8 per sample, on the stored values when all are uniform.
    void SetGrayFromTriple(const PixBlk8& red, const PixBlk8& green, const PixBlk8& blue);

    // The shared uniform-0 block, built on first use and let go at exit.
    static const PixBlk8& EmptyBlock();
    static void DestroyEmptyBlock();
    // The shared uniform 0xFFFF block, the copy mask of whole-tile copies;
    // built on first use and let go at exit.
    static const PixBlk8& FullBlock();
    static void DestroyFullBlock();

    // Conversions and copies
    void FromPixBlk16(const PixBlk16& src);
    void FromPixBlk1(const PixBlk1& src);
    void CopyShifted(PixBlk8& dst, int dx, int dy) const;
    void CopyShiftedTo16(PixBlk16& dst, int dx, int dy) const;
    void CopyShiftedFrom16(const PixBlk16& src, int dx, int dy);
    void FromQuarters(const uint8_t* const quarters[4], const uint16_t values[4]);
    void FromRect(const TmpPoint<int>& origin, const TmpRect<int>& rect);
    // Rectangle exchange with coverage planes, as for PixBlk16.
    void CopyAreaToPlane8(TmpPoint<int> blockPos, TmpPoint<int> planePos, int w, int h, CoveragePlane8& plane) const;
    void CopyAreaFromPlane8(TmpPoint<int> planePos, TmpPoint<int> blockPos, int w, int h, const CoveragePlane8& plane);
    void CopyAreaToPlane16(TmpPoint<int> blockPos, TmpPoint<int> planePos, int w, int h, CoveragePlane16& plane) const;
    void CopyAreaFromPlane16(TmpPoint<int> planePos, TmpPoint<int> blockPos, int w, int h,
                             const CoveragePlane16& plane);

    // Reduction
    void Reduce(int n, const PixBlk8* const* blocks, const PixBlk8* const* masks, bool pick);

    // Archive form
    void Write(class ARCBase& archive, int splitDepth);
    void Read(class ARCBase& archive);
};

// The red, green and blue planes of one tile.
class PixBlk16Triple {
public:
    PixBlk16Triple() = default;
    // Each plane uniform with the colour's component, clean.
    explicit PixBlk16Triple(const WRGBColor& color);
    PixBlk16Triple(uint16_t r, uint16_t g, uint16_t b) : red(r), green(g), blue(b) {}
    explicit PixBlk16Triple(uint16_t value) : red(value), green(value), blue(value) {}

    // Colour-space bridging (defined in plane_bridge.cpp).
    // Fills the triple with the red, green and blue of a plane set in the
    // colour space. Gray and RGB share the planes' storage; a plane count that
    // does not suit the mode reads as black; modes without an RGB reading
    // (multi-channel, named) leave the triple unchanged.
    void SetFromPlanes(const PixBlk16Planes& planes, const FColors& colours);

    PixBlk16 red;
    PixBlk16 green;
    PixBlk16 blue;
};

// Per-channel kernel: result := blend of destination and source planes; the
// caller passes the result as a shared copy of the destination. Ink flag 1
// when both tiles are CMYK.
using BlendPlaneKernel = void (*)(PixBlk16& result, const PixBlk16& dst, const PixBlk16& src,
                                  const TransferParams& params, int inkFlag);
// Whole-colour kernels on RGB blocks.
using BlendColorKernel = void (*)(PixBlk16& rr, PixBlk16& rg, PixBlk16& rb, const PixBlk16& dr,
                                  const PixBlk16& dg, const PixBlk16& db, const PixBlk16& sr,
                                  const PixBlk16& sg, const PixBlk16& sb,
                                  const TransferParams& params);

// One block per channel of a colour space, at most four.
class PixBlk16Planes {
public:
    static constexpr int kMaxPlanes = 4;

    PixBlk16Planes() = default;

    // Shares block into the next plane; returns its index, or -1 when all four are taken.
    int Add(const PixBlk16& block);
    // n empty planes (n clamped to 0..4); planes beyond n keep their blocks.
    void Reset(int n);
    PixBlk16* At(int i) { return &plane[i]; }
    const PixBlk16* At(int i) const { return &plane[i]; }

    // Colour-space bridging and the tile compositor (defined in
    // plane_bridge.cpp, where the blending library installs the kernels).
    // Rebuilds the plane set as the colour space's planes for the triple. An
    // indexed plane holds index x 257. Multi-channel and named spaces leave the
    // plane set unchanged.
    void SetFromTriple(const PixBlk16Triple& triple, const FColors& colours);
    // Blends the source tile onto this one (in dstColours) under the weight
    // block and the two alpha blocks. Only the blend type and the module index
    // of params are read; params goes on to the kernels.
    void Compose(const FColors& dstColours, const PixBlk16Planes& src, const FColors& srcColours,
                 const PixBlk16& weight, const TransferParams& params, const PixBlk16& dstAlpha,
                 const PixBlk16& srcAlpha);
    // The per-channel route of Compose.
    void ComposeSeparable(const FColors& dstColours, const PixBlk16Planes& src,
                          const FColors& srcColours, const PixBlk16& weight,
                          BlendPlaneKernel kernel, const TransferParams& params,
                          const PixBlk16& dstAlpha, const PixBlk16& srcAlpha);
    // The whole-colour route; CMYK onto CMYK uses the installed CMYK kernel.
    void ComposeWholeColor(const FColors& dstColours, const PixBlk16Planes& src,
                           const FColors& srcColours, const PixBlk16& weight,
                           BlendColorKernel kernel, const TransferParams& params,
                           const PixBlk16& dstAlpha, const PixBlk16& srcAlpha);

    int count = 0;
    PixBlk16 plane[kMaxPlanes];
};

// The red, green and blue planes of one 8-bit tile.
class PixBlk8Triple {
public:
    // The 8-bit bridge (defined in plane_bridge.cpp). A plane set whose count
    // does not suit its mode, or a mode without an RGB reading, gives a black
    // triple.
    void SetFromPlanes(const PixBlk8Planes& planes, const FColors& colours);

    PixBlk8 red;
    PixBlk8 green;
    PixBlk8 blue;
};

// One 8-bit block per channel of a colour space, at most four. Copies share
// every block.
class PixBlk8Planes {
public:
    static constexpr int kMaxPlanes = 4;

    PixBlk8Planes() = default;
    PixBlk8Planes(const PixBlk8Planes& other) = default;
    PixBlk8Planes& operator=(const PixBlk8Planes& other);

    // Shares block into the next plane; returns its index, or -1 when all four are taken.
    int Add(const PixBlk8& block);
    // n planes sharing the empty block (n clamped to 0..4).
    void Reset(int n);
    PixBlk8* At(int i) { return &plane[i]; }
    const PixBlk8* At(int i) const { return &plane[i]; }
    // The colour space's planes for the triple (defined in plane_bridge.cpp);
    // a mode without planes of its own leaves the plane set unchanged.
    void SetFromTriple(const PixBlk8Triple& triple, const FColors& colours);

    int count = 0;
    PixBlk8 plane[kMaxPlanes];
};

}  // namespace VQ
