#pragma once
// What a vector layer needs of the drafter attached to it: the notice that
// its selection changed, and the back pointer the layer clears when it goes.

#include <cstdint>

namespace VQ::FStroke {

class Basis;

class Drafter {
public:
    Drafter() = default;
    Drafter(const Drafter&) = delete;
    Drafter& operator=(const Drafter&) = delete;
    virtual ~Drafter() = default;
    virtual void OnActiveChanged(Basis* /*layer*/, std::int32_t /*activeCount*/, std::int32_t /*reserved*/) {}

    Basis* layer = nullptr;
};

}  // namespace VQ::FStroke
