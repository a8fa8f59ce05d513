#pragma once
// Glass: every pixel takes the colour and alpha of the source at a point
// displaced by one of nine kinds of glass (block patterns, a sphere, a
// twirl and a zigzag in every grid cell, four waves over the whole area),
// read with the 14-bit bilinear sampler. A whole-image filter.
#include <cstdint>
#include <vector>

#include "engine/core/geometry.h"
#include "engine/filters/filter_direct.h"

// The stored record: id, kind (0..8), value1..value4 (meanings by kind).
inline constexpr std::int32_t kGlassRecordId = 3480;
inline constexpr int kGlassRecordFields = 6;
inline constexpr int kGlassKinds = 9;
inline constexpr std::int32_t kGlassInitial[kGlassRecordFields] = {kGlassRecordId, 0, 50, 0, 0, 0};

// The range of value row (1..4) for a kind; false when the kind leaves the
// row unclamped (a row the kind does not show).
bool GlassValueRange(int kind, int row, int* minimum, int* maximum);
// The kind into 0..8 (else 0) and each value into its kind's range: a
// stored record may hold anything, and a size below 10 would divide by 0.
void ClampGlassRecord(std::int32_t* record);
// The record takes the kind and the kind's defaults (the dialog's rule).
void SetGlassKindDefaults(std::int32_t* record, int kind);

class FilterGlass : public VQ::FilterCommonFunction {
public:
    FilterGlass();
    const char* ClassName() const override { return "FilterGlass"; }
    bool ProcessWhole(VQ::Pinsel* engine, const VQ::TmpRect<int>& area, const VQ::TmpRect<int>& area2) override;

    // The displaced point of (x, y), both relative to the work area's corner.
    VQ::TmpPoint<float> Displace(int x, int y, int w, int h) const;
    // The same from a table of the cell's edge offsets, made once per run
    // by PrepareRun (the block kind's sines depend on the place in the cell
    // alone); Displace stays the reference it must equal.
    void PrepareRun();
    VQ::TmpPoint<float> DisplaceTabled(int x, int y, int w, int h) const;
    // The block kind's point at place (a, b) of its cell (x mod size, y mod
    // size), after PrepareRun.
    VQ::TmpPoint<float> DisplaceBlock(int x, int y, int a, int b) const;
    // The displaced points of row y (x from 0 to w - 1), after PrepareRun;
    // each equals Displace.
    void DisplaceRow(int y, int w, int h, float* dx, float* dy) const;

    // Reads the source and writes every row through the pools' chips, the
    // slower road the direct tile reads and writes must equal.
    bool throughChips = false;

    int kind = 0;
    float S = 30;  // cell size
    float F = 30;  // wave parameter
    float P = 0;
    float M = 0;
    float N = 0;

private:
    // Kinds 0 to 4 (in a grid of cells) and 5 to 8 (over the whole area).
    VQ::TmpPoint<float> DisplaceInCell(int x, int y) const;
    VQ::TmpPoint<float> DisplaceOverArea(int x, int y, int w, int h) const;

    // Block kind: per place in the cell, 0 inside, else 1 and the offsets.
    int tableSide_ = 0;
    std::vector<std::uint8_t> edge_;
    std::vector<double> edgeX_, edgeY_;
};

class FilterGlassWithData : public FilterGlass {
public:
    const char* ClassName() const override { return "FilterGlassWithData"; }
};

// The engine filter of a record: null unless its id is the glass's. The
// record's values are held to their kind's ranges first.
FilterGlassWithData* MakeGlassFilter(const std::int32_t* record);
