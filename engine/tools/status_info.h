#pragma once
// Status values that the engine posts to its host (position, size, angle,
// colour readouts). An empty value fills a slot that shows nothing.

#include <cstdint>

#include "engine/tools/pinsel.h"

namespace VQ {

class Pinsel::Info {
public:
    virtual ~Info() = default;
    // The status slot the value belongs to.
    virtual std::int32_t Slot() const { return -1; }
};

class Pinsel::InfoEmpty : public Pinsel::Info {};

}  // namespace VQ
