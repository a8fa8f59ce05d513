#pragma once
// A request that is only a wish: asked of the heap behind the allocator (the
// one tests may replace) and nothing more, without host release, reserves or
// warnings, so that a refusal costs the caller nothing but a smaller request
// of its own through the allocator.
#include <cstddef>

namespace VQ {

// Resizes the block (null: a new one) on the heap alone. Null when the heap
// refuses; the block is then as it was.
void* TryReallocOnHeap(void* p, std::size_t n);

}  // namespace VQ
