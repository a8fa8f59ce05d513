#pragma once
// The engine's stand-in for a movable global memory block, the container in
// which pictures travel between the host (clipboard, picture conversions) and
// the engine: bytes of a fixed size, reached only while the block is locked.
// The platform layer fills one from the clipboard and hands it in.

#include <cstddef>
#include <cstdint>
#include <span>

namespace VQ {

class GlobalMemory {
public:
    // size zero bytes; throws ErrNoMemory.
    explicit GlobalMemory(std::size_t size);
    // A copy of the bytes.
    GlobalMemory(const void* bytes, std::size_t size);
    GlobalMemory(const GlobalMemory&) = delete;
    GlobalMemory& operator=(const GlobalMemory&) = delete;
    ~GlobalMemory();

    std::size_t Size() const { return size_; }
    // Every Lock needs its Unlock; the bytes stay where they are while locked.
    std::span<std::uint8_t> Lock();
    void Unlock();
    int LockCount() const { return locks_; }

private:
    std::uint8_t* bytes_ = nullptr;
    std::size_t size_ = 0;
    int locks_ = 0;
};

// Holds a block locked for the life of the scope.
class GlobalMemoryLock {
public:
    explicit GlobalMemoryLock(GlobalMemory& block) : block_(block), bytes_(block.Lock()) {}
    ~GlobalMemoryLock() { block_.Unlock(); }
    GlobalMemoryLock(const GlobalMemoryLock&) = delete;
    GlobalMemoryLock& operator=(const GlobalMemoryLock&) = delete;

    std::span<std::uint8_t> Bytes() const { return bytes_; }

private:
    GlobalMemory& block_;
    std::span<std::uint8_t> bytes_;
};

}  // namespace VQ
