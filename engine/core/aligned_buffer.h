#pragma once
// A counted buffer whose data starts on a 32-byte boundary, for kernels that
// load whole aligned lines.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <new>
#include <type_traits>
#include <utility>

#include "engine/core/err.h"
#include "engine/core/vq_global.h"

namespace VQ {

inline constexpr std::size_t kBufferAlignment = 32;

template <class T>
class AlignedBuffer {
    static_assert(alignof(T) <= kBufferAlignment);

public:
    AlignedBuffer() = default;
    explicit AlignedBuffer(std::int32_t n) { Allocate(n); }
    AlignedBuffer(const AlignedBuffer& other) { CopyElementsFrom(other); }
    AlignedBuffer& operator=(const AlignedBuffer& other) {
        if (this != &other) CopyElementsFrom(other);
        return *this;
    }
    AlignedBuffer(AlignedBuffer&& other) noexcept { TakeFrom(other); }
    AlignedBuffer& operator=(AlignedBuffer&& other) noexcept {
        if (this != &other) {
            Free();
            TakeFrom(other);
        }
        return *this;
    }
    ~AlignedBuffer() { Free(); }

    // n elements at an aligned address; plain values are left uninitialised,
    // elements with a constructor are default-built. A failure leaves the
    // buffer empty so that a later call can try again.
    void Allocate(std::int32_t n) {
        Free();
        if (n <= 0) return;
        if (static_cast<std::size_t>(n) > (std::numeric_limits<std::size_t>::max() - kBufferAlignment) / sizeof(T))
            VQGlobal::Throw(ErrNoMemory);
        void* raw = VQGlobal::AllocBuffer(static_cast<std::size_t>(n) * sizeof(T) + kBufferAlignment);
        T* data = AlignUp(raw);
        if constexpr (!std::is_trivially_default_constructible_v<T>) {
            std::int32_t built = 0;
            try {
                for (; built < n; ++built) ::new (static_cast<void*>(data + built)) T();
            } catch (...) {
                for (std::int32_t i = 0; i < built; ++i) data[i].~T();
                VQGlobal::Free(raw);
                throw;
            }
        }
        raw_ = raw;
        data_ = data;
        count_ = n;
    }

    // Nothing when the count is unchanged; otherwise a fresh block without
    // the old contents.
    void Resize(std::int32_t n) {
        if (n != count_) Allocate(n);
    }

    // Copies Count() elements' bytes from source; nothing without data.
    void CopyFrom(const void* source)
        requires std::is_trivially_copyable_v<T>
    {
        if (data_ && count_ > 0) std::memcpy(data_, source, static_cast<std::size_t>(count_) * sizeof(T));
    }

    // Puts every element back to its empty state (releasing what it holds);
    // the storage stays.
    void DestroyElements() {
        if constexpr (!std::is_trivially_destructible_v<T>)
            for (std::int32_t i = 0; i < count_; ++i) data_[i] = T();
    }

    void Free() {
        if constexpr (!std::is_trivially_destructible_v<T>)
            for (std::int32_t i = 0; i < count_; ++i) data_[i].~T();
        VQGlobal::Free(raw_);
        raw_ = nullptr;
        data_ = nullptr;
        count_ = 0;
    }

    T* Data() { return data_; }
    const T* Data() const { return data_; }
    std::int32_t Count() const { return count_; }
    std::size_t ByteSize() const { return static_cast<std::size_t>(count_) * sizeof(T); }
    T& operator[](std::int32_t i) { return data_[i]; }
    const T& operator[](std::int32_t i) const { return data_[i]; }
    T* begin() { return data_; }
    T* end() { return data_ + count_; }

private:
    static T* AlignUp(void* raw) {
        const auto address = reinterpret_cast<std::uintptr_t>(raw);
        return reinterpret_cast<T*>((address + kBufferAlignment - 1) & ~(kBufferAlignment - 1));
    }

    void CopyElementsFrom(const AlignedBuffer& other) {
        AlignedBuffer fresh;
        fresh.Allocate(other.count_);
        for (std::int32_t i = 0; i < other.count_; ++i) fresh.data_[i] = other.data_[i];
        Free();
        TakeFrom(fresh);
    }

    void TakeFrom(AlignedBuffer& other) {
        raw_ = std::exchange(other.raw_, nullptr);
        data_ = std::exchange(other.data_, nullptr);
        count_ = std::exchange(other.count_, 0);
    }

    void* raw_ = nullptr;
    T* data_ = nullptr;
    std::int32_t count_ = 0;
};

}  // namespace VQ
