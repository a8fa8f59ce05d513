#pragma once
// A pointer that owns one object and deletes it through its virtual
// destructor.

#include <type_traits>
#include <utility>

namespace VQ {

template <class T>
class OwnPtr {
public:
    OwnPtr() = default;
    explicit OwnPtr(T* object) : object_(object) {}
    OwnPtr(OwnPtr&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
    OwnPtr& operator=(OwnPtr&& other) noexcept {
        if (this != &other) Reset(std::exchange(other.object_, nullptr));
        return *this;
    }
    OwnPtr(const OwnPtr&) = delete;
    OwnPtr& operator=(const OwnPtr&) = delete;
    ~OwnPtr() {
        static_assert(std::has_virtual_destructor_v<T>, "held objects are deleted through their base");
        delete object_;
    }

    T* Get() const { return object_; }
    T* operator->() const { return object_; }
    T& operator*() const { return *object_; }
    explicit operator bool() const { return object_ != nullptr; }

    // Deletes the held object and holds the new one.
    void Reset(T* object = nullptr) {
        T* old = std::exchange(object_, object);
        delete old;
    }
    // Gives up ownership without deleting.
    T* Release() { return std::exchange(object_, nullptr); }

private:
    T* object_ = nullptr;
};

}  // namespace VQ
