#pragma once
// Coverage planes: rectangular working surfaces of 16-bit or 8-bit samples
// (shape coverage, brush dabs, masks, image channels being warped).
//
// A plane whose samples would all be equal keeps none: data is null and
// `uniform` stands for every sample. Operations compute on uniforms when they
// can and create samples only when the result is not uniform. The samples of
// a 16-bit plane live in one reference-counted block that several planes may
// share; a plane makes the block its own before it writes (copy on write).
// The count is a plain integer: planes that share samples stay on one thread.
//
// Rectangle operations name a position in each plane they touch and one
// width and height, and clip first; an empty rectangle does nothing.

#include <cstdint>

#include "engine/core/geometry.h"

namespace VQ {

class PixBlk16;

using PlanePoint = TmpPoint<int>;
using PlaneRect = TmpRect<int>;  // inclusive corners, valid flag

// Width and height, shared by both kinds so the clips serve both.
class CoveragePlaneExtent {
public:
    int width = 64;
    int height = 64;
    std::uint8_t modified = 0;  // set by writes; tells CollapseIfUniform a scan is worthwhile

    // Clips a rectangle at pos to this plane; false when nothing is left.
    bool ClipRect(PlanePoint& pos, int& w, int& h) const;
    // Clips to this plane and to src, moving both positions alike.
    bool ClipRectPair(PlanePoint& dstPos, PlanePoint& srcPos, const CoveragePlaneExtent& src, int& w, int& h) const;
    bool ClipRectTriple(PlanePoint& dstPos, PlanePoint& srcPos, const CoveragePlaneExtent& src,
                        PlanePoint& thirdPos, const CoveragePlaneExtent& third, int& w, int& h) const;
    // True when the rectangle at pos is the whole plane.
    bool Covers(PlanePoint pos, int w, int h) const { return pos.x == 0 && pos.y == 0 && w == width && h == height; }
};

class CoveragePlane16 : public CoveragePlaneExtent {
public:
    std::uint16_t* data = nullptr;
    std::uint16_t uniform = 0;

    CoveragePlane16() = default;
    CoveragePlane16(int w, int h, std::uint16_t value = 0);
    // Copies share the samples (count + 1).
    CoveragePlane16(const CoveragePlane16& other);
    CoveragePlane16& operator=(const CoveragePlane16& other);
    ~CoveragePlane16() { Release(); }

    // Storage ---------------------------------------------------------------
    // Points data at n fresh samples with a count of 1 (n >= 1).
    void NewData(int n);
    // Copies shared samples into a block of this plane's own.
    void MakeUnique();
    // Drops this plane's reference; data becomes null.
    void Release();
    // References held on the samples (0 without data); for tests and asserts.
    int ShareCount() const;
    // Gives a uniform plane samples, filled with the uniform when fill is set.
    void Allocate(bool fill);
    // Samples of this plane's own, created and filled when missing.
    std::uint16_t* WritableData();
    // Returns to uniform when modified and every sample is equal.
    bool CollapseIfUniform();
    // Resizes to w x h, uniform value, no samples.
    void Reset(int w, int h, std::uint16_t value);
    std::uint16_t At(int x, int y) const { return data ? data[y * width + x] : uniform; }

    // Combining -------------------------------------------------------------
    void MultiplyOpacity(std::uint16_t a);
    void MultiplyPlane(const CoveragePlane16& src);
    void Combine(PlanePoint dstPos, PlanePoint srcPos, int w, int h, const CoveragePlane16& src);
    void FillRect(const PlaneRect& rect, std::uint16_t value);
    void CopyRect(PlanePoint srcPos, PlanePoint dstPos, int w, int h, const CoveragePlane16& src);
    // Copies one 64 x 64 block's samples, or its uniform when it has no
    // storage, into the plane at the position, clipped.
    void PutBlock(PlanePoint dstPos, const PixBlk16& block);
    void PutBlock(PlanePoint dstPos, const std::uint16_t* samples, std::uint16_t blockUniform);
    void MixRect(PlanePoint srcPos, PlanePoint dstPos, PlanePoint maskPos, int w, int h, const CoveragePlane16& src,
                 const CoveragePlane16& mask);
    void MixRectAligned(PlanePoint srcPos, PlanePoint dstPos, int w, int h, const CoveragePlane16& src,
                        const CoveragePlane16& mask);
    void RaiseRect(PlanePoint maskPos, PlanePoint dstPos, int w, int h, const CoveragePlane16& mask);
    void Mix(const CoveragePlane16& src, const CoveragePlane16& mask);
    void Raise(const CoveragePlane16& mask);
    void UnionShare(PlanePoint srcPos, PlanePoint dstPos, PlanePoint sharePos, int w, int h,
                    const CoveragePlane16& src, CoveragePlane16& share, bool store);
    void Attenuate8Rect(PlanePoint dstPos, PlanePoint srcPos, int w, int h, const CoveragePlane16& src);
    void SetRectCoverage(PlanePoint pos, const PlaneRect& rect);

    // Pen operations --------------------------------------------------------
    void TilePattern(PlanePoint origin, const CoveragePlane16& pattern);
    TmpPoint<float> RotateInto(CoveragePlane16& dst, double angle) const;
    void ScaleInto(CoveragePlane16& dst, float sx, float sy, float ox, float oy) const;
    void Threshold(std::uint16_t t);
    void Widen8();
    void Narrow8();
    void SubtractValue(std::uint16_t a);

private:
    template <class F>
    void MapValues(F f);
    void MixUniformMask(PlanePoint srcPos, PlanePoint dstPos, int w, int h, const CoveragePlane16& src,
                        std::uint16_t m);
};

class CoveragePlane8 : public CoveragePlaneExtent {
public:
    std::uint8_t* data = nullptr;
    std::uint8_t uniform = 0;

    CoveragePlane8() = default;
    CoveragePlane8(int w, int h, std::uint8_t value = 0);
    // Copies are deep.
    CoveragePlane8(const CoveragePlane8& other);
    CoveragePlane8& operator=(const CoveragePlane8& other);
    ~CoveragePlane8() { Release(); }

    void Release();
    void Allocate(bool fill);
    std::uint8_t* WritableData();
    bool CollapseIfUniform();
    void Reset(int w, int h, std::uint8_t value);
    std::uint8_t At(int x, int y) const { return data ? data[y * width + x] : uniform; }

    void Threshold(std::uint8_t a);
    void AddValue(std::uint8_t a);
    void SubtractValue(std::uint8_t a);
    void MultiplyOpacity(std::uint8_t a);
    void AddPlane(const CoveragePlane8& src);
    void SubtractPlane(const CoveragePlane8& src);
    void AddRect(PlanePoint dstPos, PlanePoint srcPos, int w, int h, const CoveragePlane8& src);
    void SubtractRect(PlanePoint dstPos, PlanePoint srcPos, int w, int h, const CoveragePlane8& src);
    void FillRect(const PlaneRect& rect, std::uint8_t value);
    void CopyRect(PlanePoint srcPos, PlanePoint dstPos, int w, int h, const CoveragePlane8& src);
    void Combine(PlanePoint srcPos, PlanePoint dstPos, PlanePoint maskPos, int w, int h, const CoveragePlane8& src,
                 const CoveragePlane8& mask);
    void CombineMasked(PlanePoint srcPos, PlanePoint dstPos, PlanePoint sharePos, int w, int h,
                       const CoveragePlane8& src, CoveragePlane8& share, bool store);

private:
    template <class F>
    void MapValues(F f);
    template <class F>
    void ApplyRect(PlanePoint dstPos, PlanePoint srcPos, int w, int h, const CoveragePlane8& src, F f);
};

// The channel planes of one image (up to four) and the image's size.
class CoveragePlane8Set {
public:
    static constexpr int kMaxPlanes = 4;
    int count = 0;
    CoveragePlane8 planes[kMaxPlanes];
    int width = 0;
    int height = 0;

    CoveragePlane8* At(int i) { return &planes[i]; }
    const CoveragePlane8* At(int i) const { return &planes[i]; }
    // Deep-copies a plane into the next slot; the caller keeps count below 4.
    void AddCopy(const CoveragePlane8& plane);
    // Frees every plane's samples; count 0.
    void Clear();
    // Appends a plane of the set's size without samples; null when full.
    CoveragePlane8* AddEmpty(std::uint8_t value = 0);
};

// The 16-bit twin. Copies into a slot share the samples (copy on write).
class CoveragePlane16Set {
public:
    static constexpr int kMaxPlanes = 4;
    int count = 0;
    CoveragePlane16 planes[kMaxPlanes];
    int width = 0;
    int height = 0;

    CoveragePlane16* At(int i) { return &planes[i]; }
    const CoveragePlane16* At(int i) const { return &planes[i]; }
    // Puts a shared copy of a plane into the next slot; nothing when full.
    void AddCopy(const CoveragePlane16& plane);
    void Clear();
    CoveragePlane16* AddEmpty(std::uint16_t value = 0);
};

}  // namespace VQ
