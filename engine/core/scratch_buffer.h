#pragma once
// Work buffers with an inline part, so that the usual sizes need no heap.

#include <cstddef>
#include <cstdint>
#include <limits>
#include <type_traits>

#include "engine/core/array.h"
#include "engine/core/err.h"
#include "engine/core/vq_global.h"

namespace VQ {

// Room for N elements inside the object, 32-byte aligned; a larger request
// takes an aligned heap block instead, freed by the destructor.
template <class T, std::int32_t N>
class ScratchBuffer {
    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);
    static_assert(N > 0 && alignof(T) <= 32);

public:
    ScratchBuffer() = default;
    explicit ScratchBuffer(std::int32_t count) { Reserve(count); }
    ScratchBuffer(const ScratchBuffer&) = delete;
    ScratchBuffer& operator=(const ScratchBuffer&) = delete;
    ~ScratchBuffer() { VQGlobal::Free(heap_); }

    // Points the buffer at room for count elements; earlier contents are not
    // kept once a heap block is involved.
    T* Reserve(std::int32_t count) {
        if (count < 0) count = 0;
        VQGlobal::Free(heap_);
        heap_ = nullptr;
        data_ = reinterpret_cast<T*>(inline_);
        count_ = count;
        if (count > N) {
            if (static_cast<std::size_t>(count) > (std::numeric_limits<std::size_t>::max() - 32) / sizeof(T))
                VQGlobal::Throw(ErrNoMemory);
            try {
                heap_ = VQGlobal::AllocBuffer(static_cast<std::size_t>(count) * sizeof(T) + 32);
            } catch (...) {
                count_ = 0;
                throw;
            }
            const auto address = reinterpret_cast<std::uintptr_t>(heap_);
            data_ = reinterpret_cast<T*>((address + 31) & ~std::uintptr_t{31});
        }
        return data_;
    }

    T* Data() { return data_; }
    const T* Data() const { return data_; }
    std::int32_t Count() const { return count_; }
    bool OnHeap() const { return heap_ != nullptr; }
    T& operator[](std::int32_t i) { return data_[i]; }
    T* At(std::int32_t i) { return data_ + i; }

private:
    alignas(32) unsigned char inline_[static_cast<std::size_t>(N) * sizeof(T)];
    T* data_ = reinterpret_cast<T*>(inline_);
    void* heap_ = nullptr;
    std::int32_t count_ = 0;
};

// A list whose first N elements lie inline and whose further ones lie in an
// overflow array: element i is inline when i < N.
template <class T, std::int32_t N>
class SplitScratchBuffer {
    static_assert(std::is_trivially_copyable_v<T>);

public:
    SplitScratchBuffer() = default;
    SplitScratchBuffer(const SplitScratchBuffer&) = delete;
    SplitScratchBuffer& operator=(const SplitScratchBuffer&) = delete;

    void Add(const T& element) {
        if (inlineCount_ < N)
            inline_[inlineCount_++] = element;
        else
            overflow_.Add(element);
    }
    T* At(std::int32_t i) { return i < inlineCount_ ? &inline_[i] : &overflow_[i - inlineCount_]; }
    std::int32_t Count() const { return inlineCount_ + overflow_.Count(); }
    void Clear() {
        inlineCount_ = 0;
        overflow_.RemoveAll();
    }

private:
    std::int32_t inlineCount_ = 0;
    T inline_[N];
    Array<T> overflow_;
};

}  // namespace VQ
