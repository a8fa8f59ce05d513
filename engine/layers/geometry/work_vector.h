#pragma once
// A std::vector whose storage comes from the engine allocator, so that work
// tables of the rasterizer and the warps fail with the engine's out-of-memory
// error and are freed on every way out of a call.

#include <cstddef>
#include <vector>

#include "engine/core/vq_global.h"

namespace VQ {

template <class T>
struct EngineAllocator {
    using value_type = T;
    EngineAllocator() = default;
    template <class U>
    EngineAllocator(const EngineAllocator<U>&) {}
    T* allocate(std::size_t n) { return static_cast<T*>(VQGlobal::Alloc(n * sizeof(T))); }
    void deallocate(T* p, std::size_t) { VQGlobal::Free(p); }
    template <class U>
    bool operator==(const EngineAllocator<U>&) const { return true; }
};

template <class T>
using WorkVector = std::vector<T, EngineAllocator<T>>;

}  // namespace VQ
