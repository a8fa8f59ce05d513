#pragma once
// Filters that work on whole blocks: two mosaics and the colour replacement.

#include <cstdint>
#include <memory>

#include "engine/filters/filter_dot.h"
#include "engine/layers/tree/fbitmap.h"

namespace VQ {

// Square cells of a size that divides 64.
class FilterMozaic2 : public FilterPixBlk {
public:
    const char* ClassName() const override { return "FilterMozaic2"; }
    const char* DisplayName() override;
    void WriteParameters(ARCBase& archive) override;
    // A stored size that does not divide 64 is bad data.
    void ReadParameters(ARCBase& archive);
    int ProcessBlock(Pinsel* engine, TmpPoint<int> position, PixBlk16Planes& planes, PixBlk16& alpha,
                     PixBlk16& coverage) override;
    std::int32_t cellSize = 8;
};

// A block split into columns x rows cells.
class FilterMozaic3 : public FilterPixBlk {
public:
    const char* ClassName() const override { return "FilterMozaic3"; }
    const char* DisplayName() override;
    void WriteParameters(ARCBase& archive) override;
    void ReadParameters(ARCBase& archive);
    int ProcessBlock(Pinsel* engine, TmpPoint<int> position, PixBlk16Planes& planes, PixBlk16& alpha,
                     PixBlk16& coverage) override;
    std::int32_t columns = 8;
    std::int32_t rows = 8;
};

// Replaces what the key region (second) shows by what the replacement
// region (first) shows; mode 0 replace, 1 remove, 2 fill from the region.
class FilterReplace : public FilterPixBlk {
public:
    // The parameter block: key value, tolerance, mode, and two zero
    // placeholders where the region pointers were; scalars only.
    static constexpr std::int32_t kParamBlockSize = 20;

    const char* ClassName() const override { return "FilterReplace"; }
    const char* DisplayName() override;
    bool SkipsTransparent() override { return mode != 2; }
    const char* GetParameters(std::int32_t& size) override;
    // Takes the scalars; the current regions stay.
    void SetParameters(const void* data, std::int32_t size) override;
    void WriteParameters(ARCBase& archive) override;
    void ReadParameters(ARCBase& archive);
    int ProcessBlock(Pinsel* engine, TmpPoint<int> position, PixBlk16Planes& planes, PixBlk16& alpha,
                     PixBlk16& coverage) override;

    std::uint16_t keyValue = 0xFFFF;
    float tolerance = 0.005f;
    std::int32_t mode = 0;
    std::unique_ptr<FBitmap> firstRegion;   // replacement
    std::unique_ptr<FBitmap> secondRegion;  // key

private:
    char block_[kParamBlockSize] = {};
};

}  // namespace VQ
