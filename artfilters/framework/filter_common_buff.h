#pragma once
// The base of the art filters that work band by band: the engine's band
// filter, created with the name the filter shows.
#include "engine/filters/filter_buff.h"

class FilterCommonBuff : public VQ::FilterBuff {
public:
    // displayName: CP932, kept as the engine filter's name.
    explicit FilterCommonBuff(const char* displayName);
    ~FilterCommonBuff() override;
    const char* ClassName() const override { return "FilterCommonBuff"; }
};
