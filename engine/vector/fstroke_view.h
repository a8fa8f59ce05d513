#pragma once
// The observer of a vector layer, as the layer calls it. A view registers on
// its layer and removes itself; the layer clears `layer` when it goes first.

#include <cstdint>

namespace VQ {
class GStroke;
}

namespace VQ::FStroke {

class Base;
class Basis;

class View {
public:
    View() = default;
    View(const View&) = delete;
    View& operator=(const View&) = delete;
    virtual ~View() = default;
    virtual void SetDirtyAll(bool /*redrawAll*/) {}
    virtual void Refresh() {}
    virtual void AddObject(GStroke* /*shape*/) {}
    virtual void RebuildItems() {}
    virtual void AddDirtyObject(Base* /*object*/) {}

    Basis* layer = nullptr;
    std::uint8_t viewFlag = 0;
};

}  // namespace VQ::FStroke
