#pragma once
// The engine's growable array with a grow step, and its index iterator.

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

inline constexpr std::int32_t kArrayGrowStep = 16;

// Elements live in one block from the engine allocator. Growth reserves a
// whole grow step beyond the need, so appends rarely reallocate. Pointer
// elements are not deleted by the array: owners clear them first (or call
// DeleteAll).
template <class T>
class Array {
    static_assert(alignof(T) <= alignof(std::max_align_t), "allocator alignment");

public:
    Array() = default;
    // A negative grow step means the default one.
    Array(std::int32_t capacity, std::int32_t growStep)
        : growStep_(growStep < 0 ? kArrayGrowStep : growStep) {
        if (capacity > 0) {
            data_ = AllocateElements(capacity);
            capacity_ = capacity;
        }
    }
    Array(const Array& other) : growStep_(other.growStep_) { CopyFrom(other); }
    Array(Array&& other) noexcept
        : data_(std::exchange(other.data_, nullptr)),
          count_(std::exchange(other.count_, 0)),
          capacity_(std::exchange(other.capacity_, 0)),
          growStep_(other.growStep_) {}
    // Copying an empty array keeps this array's elements and takes only the
    // grow step: stored structures and their owners are built on that rule.
    Array& operator=(const Array& other) {
        if (this != &other) CopyFrom(other);
        return *this;
    }
    ~Array() { Free(); }

    std::int32_t Count() const { return count_; }
    std::int32_t Capacity() const { return capacity_; }
    std::int32_t GrowStep() const { return growStep_; }
    void SetGrowStep(std::int32_t step) { growStep_ = step < 0 ? kArrayGrowStep : step; }
    bool IsEmpty() const { return count_ == 0; }

    T* Data() { return data_; }
    const T* Data() const { return data_; }
    T& operator[](std::int32_t i) { return data_[i]; }
    const T& operator[](std::int32_t i) const { return data_[i]; }
    T* begin() { return data_; }
    T* end() { return data_ + count_; }
    const T* begin() const { return data_; }
    const T* end() const { return data_ + count_; }

    // Appends and answers the new element's index. A failed growth leaves
    // the array as it was.
    std::int32_t Add(const T& element) {
        if (capacity_ < count_ + 1) {
            T copy(element);  // the element may live in the block being moved
            Grow(std::int64_t{count_} + growStep_ + 1);
            ::new (static_cast<void*>(data_ + count_)) T(std::move(copy));
        } else {
            ::new (static_cast<void*>(data_ + count_)) T(element);
        }
        return count_++;
    }

    // Inserts before index (clamped to 0 .. Count()).
    std::int32_t Insert(std::int32_t index, const T& element) {
        if (index < 0) index = 0;
        if (index > count_) index = count_;
        Add(element);
        for (std::int32_t i = count_ - 1; i > index; --i) std::swap(data_[i], data_[i - 1]);
        return index;
    }

    // Removes one element; an index outside the array changes nothing.
    void RemoveAt(std::int32_t index) {
        if (index < 0 || index >= count_) return;
        for (std::int32_t i = index; i + 1 < count_; ++i) data_[i] = std::move(data_[i + 1]);
        data_[--count_].~T();
    }

    // Makes room for n more elements.
    void Reserve(std::int32_t n) {
        if (n > 0 && capacity_ < std::int64_t{count_} + n) Grow(std::int64_t{count_} + n + growStep_);
    }

    // Index of the first element equal to value, or -1.
    std::int32_t Find(const T& value) const {
        for (std::int32_t i = 0; i < count_; ++i)
            if (data_[i] == value) return i;
        return -1;
    }

    // Count 0; the storage stays.
    void RemoveAll() {
        DestroyRange(0, count_);
        count_ = 0;
    }

    // Count 0 and the storage released.
    void Free() {
        RemoveAll();
        VQGlobal::Free(data_);
        data_ = nullptr;
        capacity_ = 0;
    }

    // For arrays of owned pointers: deletes every element through its
    // (virtual) destructor, then releases the storage.
    void DeleteAll()
        requires std::is_pointer_v<T>
    {
        for (std::int32_t i = 0; i < count_; ++i) delete data_[i];
        Free();
    }

private:
    static T* AllocateElements(std::int64_t n) {
        if (n > std::numeric_limits<std::int32_t>::max() ||
            static_cast<std::uint64_t>(n) > std::numeric_limits<std::size_t>::max() / sizeof(T))
            VQGlobal::Throw(ErrNoMemory);
        return static_cast<T*>(VQGlobal::Alloc(static_cast<std::size_t>(n) * sizeof(T)));
    }

    void Grow(std::int64_t newCapacity) {
        if constexpr (std::is_trivially_copyable_v<T>) {
            if (newCapacity > std::numeric_limits<std::int32_t>::max()) VQGlobal::Throw(ErrNoMemory);
            data_ = static_cast<T*>(
                VQGlobal::Realloc(data_, static_cast<std::size_t>(newCapacity) * sizeof(T)));
        } else {
            T* fresh = AllocateElements(newCapacity);
            for (std::int32_t i = 0; i < count_; ++i) {
                ::new (static_cast<void*>(fresh + i)) T(std::move(data_[i]));
                data_[i].~T();
            }
            VQGlobal::Free(data_);
            data_ = fresh;
        }
        capacity_ = static_cast<std::int32_t>(newCapacity);
    }

    void CopyFrom(const Array& other) {
        if (other.count_ > 0) {
            T* fresh = AllocateElements(other.count_);
            std::int32_t built = 0;
            try {
                for (; built < other.count_; ++built)
                    ::new (static_cast<void*>(fresh + built)) T(other.data_[built]);
            } catch (...) {
                for (std::int32_t i = 0; i < built; ++i) fresh[i].~T();
                VQGlobal::Free(fresh);
                throw;
            }
            Free();
            data_ = fresh;
            count_ = capacity_ = other.count_;
        }
        growStep_ = other.growStep_;
    }

    void DestroyRange(std::int32_t from, std::int32_t to) {
        if constexpr (!std::is_trivially_destructible_v<T>)
            for (std::int32_t i = from; i < to; ++i) data_[i].~T();
    }

    T* data_ = nullptr;
    std::int32_t count_ = 0;
    std::int32_t capacity_ = 0;
    std::int32_t growStep_ = kArrayGrowStep;
};

// Walks an array by index, forward or backward.
template <class T>
class ArrayIterator {
public:
    // A negative start means the last element going backward, else the first.
    ArrayIterator(Array<T>* array, std::int32_t start, bool reverse)
        : array_(array), step_(reverse ? -1 : 1) {
        index_ = start >= 0 ? start : (reverse ? array->Count() - 1 : 0);
    }

    bool HasNext() const { return index_ >= 0 && index_ < array_->Count(); }
    // The current element; moves by the step. Only after HasNext().
    T& Next() {
        T& element = (*array_)[index_];
        index_ += step_;
        return element;
    }
    std::int32_t Index() const { return index_; }
    std::int32_t Step() const { return step_; }

private:
    Array<T>* array_;
    std::int32_t index_;
    std::int32_t step_;
};

}  // namespace VQ
