#pragma once
// A growable first-in first-out queue of fixed-size items over one ring of
// storage. The fills push pixel records far faster than they grow the ring,
// so growth is by a fixed step and keeps the queue order.
//
// One slot always stays free: head == tail means empty, and a push that
// would fill the last slot grows the ring first.

#include <algorithm>
#include <cstdint>
#include <memory>

#include "engine/core/err.h"
#include "engine/core/vq_global.h"

namespace VQ {

template <class T>
class RingQueue {
public:
    RingQueue(std::int32_t capacity, std::int32_t growStep)
        : capacity_(std::max(capacity, 1)), growStep_(std::max(growStep, 1)) {
        storage_ = std::make_unique<T[]>(static_cast<std::size_t>(capacity_));
    }
    RingQueue(const RingQueue&) = delete;
    RingQueue& operator=(const RingQueue&) = delete;
    ~RingQueue() { Clear(); }

    void Push(const T& item) {
        if (count_ + 1 >= capacity_) Regrow(std::int64_t{capacity_} + growStep_ + 1);
        storage_[tail_] = item;
        if (++tail_ == capacity_) tail_ = 0;
        ++count_;
    }
    // Room for n more items without a further regrowth.
    void Reserve(std::int32_t n) {
        if (std::int64_t{n} + count_ >= capacity_) Regrow(std::int64_t{n} + capacity_ + growStep_);
    }
    // Takes the oldest item; false when the queue is empty.
    bool Pop(T& out) {
        if (head_ == tail_) return false;
        out = storage_[head_];
        if (++head_ == capacity_) head_ = 0;
        if (--count_ == 0) head_ = tail_ = 0;
        return true;
    }
    void Clear() { head_ = tail_ = count_ = 0; }

    bool IsEmpty() const { return head_ == tail_; }
    std::int32_t Count() const { return count_; }
    std::int32_t Capacity() const { return capacity_; }
    // The i-th item from the oldest (for inspection).
    const T& Peek(std::int32_t i) const { return storage_[(head_ + i) % capacity_]; }

private:
    void Regrow(std::int64_t newCapacity) {
        if (newCapacity > INT32_MAX) VQGlobal::Throw(ErrNoMemory);
        auto fresh = std::make_unique<T[]>(static_cast<std::size_t>(newCapacity));
        for (std::int32_t i = 0; i < count_; ++i) fresh[i] = storage_[(head_ + i) % capacity_];
        storage_ = std::move(fresh);
        capacity_ = static_cast<std::int32_t>(newCapacity);
        head_ = 0;
        tail_ = count_;
    }

    std::int32_t head_ = 0;
    std::int32_t tail_ = 0;
    std::unique_ptr<T[]> storage_;
    std::int32_t count_ = 0;
    std::int32_t capacity_;
    std::int32_t growStep_;
};

}  // namespace VQ
