/*
 * Allocates a zero-filled block through the engine allocator (none for size zero, leaving the
 * pointer null), copies given bytes in for the second constructor, and keeps a lock count that
 * never drops below zero.
 */
#include "engine/core/global_memory.h"

#include <cstring>

#include "engine/core/vq_global.h"

namespace VQ {

GlobalMemory::GlobalMemory(std::size_t size) : size_(size) {
    if (size == 0) return;
    bytes_ = static_cast<std::uint8_t*>(VQGlobal::Alloc(size));
    std::memset(bytes_, 0, size);
}

GlobalMemory::GlobalMemory(const void* bytes, std::size_t size) : GlobalMemory(size) {
    if (size) std::memcpy(bytes_, bytes, size);
}

GlobalMemory::~GlobalMemory() { VQGlobal::Free(bytes_); }

std::span<std::uint8_t> GlobalMemory::Lock() {
    ++locks_;
    return {bytes_, size_};
}

void GlobalMemory::Unlock() {
    if (locks_ > 0) --locks_;
}

}  // namespace VQ
