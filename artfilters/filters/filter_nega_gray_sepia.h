#pragma once
// The three filter commands without a dialog: negative, grey and sepia.
#include "artfilters/framework/filter_base.h"
#include "engine/filters/point_filters.h"

// A sepia tone: the luminance, with red raised and blue lowered. The tint
// values of the grey filter, whose record writer it shares, are not read.
class FilterSepia : public VQ::FilterMono {
public:
    const char* ClassName() const override { return "FilterSepia"; }
    const char* DisplayName() override;
    int ProcessPixels(VQ::Pinsel*, int width, int height, int, VQ::TmpPoint<int>, int planeCount,
                      std::uint16_t** planes, std::uint16_t*, std::uint16_t*) override;
};

class CFilterNega : public CFilterBase {
public:
    void Apply() override;
};

class CFilterGray : public CFilterBase {
public:
    void Apply() override;
};

class CFilterSepia : public CFilterBase {
public:
    void Apply() override;
};
