/*
 * String owns one NUL-terminated buffer from VQGlobal::Alloc, with text_ null for the empty
 * string, and every path that replaces the text releases the old buffer through VQGlobal::Free.
 * Assign builds the new buffer fully before giving up the old one. Write stores a byte count
 * followed by that many bytes, and Read reads them back.
 */
#include "engine/core/vq_string.h"

#include <cstring>
#include <limits>
#include <utility>

#include "engine/core/archive.h"
#include "engine/core/vq_global.h"

namespace VQ {

String::String(String&& other) noexcept
    : text_(std::exchange(other.text_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      capacity_(std::exchange(other.capacity_, 0)) {}

String& String::operator=(String&& other) noexcept {
    // The self check keeps a self-move from freeing the text it is about to keep.
    if (this != &other) {
        VQGlobal::Free(text_);
        text_ = std::exchange(other.text_, nullptr);
        size_ = std::exchange(other.size_, 0);
        capacity_ = std::exchange(other.capacity_, 0);
    }
    return *this;
}

String::~String() { VQGlobal::Free(text_); }

void String::Assign(const char* text) {
    if (text == nullptr) {
        Clear();
        return;
    }
    const std::size_t length = std::strlen(text);
    // The length plus its terminator must fit in the 32-bit size_.
    if (length >= static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))
        VQGlobal::Throw(ErrNoMemory);
    Assign(text, static_cast<std::int32_t>(length));
}

void String::Assign(const char* bytes, std::int32_t length) {
    if (length < 0 || length == std::numeric_limits<std::int32_t>::max()) VQGlobal::Throw(ErrNoMemory);
    // The new buffer is filled before the old one is freed, so bytes may point into this string's
    // own text, and a throwing Alloc leaves the string unchanged.
    auto* fresh = static_cast<char*>(VQGlobal::Alloc(static_cast<std::size_t>(length) + 1));
    if (length > 0) std::memcpy(fresh, bytes, static_cast<std::size_t>(length));
    fresh[length] = '\0';
    VQGlobal::Free(text_);
    text_ = fresh;
    // size_ counts the terminator: "abc" gives 4.
    size_ = capacity_ = length + 1;
}

void String::Assign(const String& other) {
    if (this == &other) return;
    if (other.text_ == nullptr)
        Clear();
    else
        Assign(other.text_, other.Length());
}

void String::Clear() {
    VQGlobal::Free(text_);
    text_ = nullptr;
    size_ = capacity_ = 0;
}

void String::Write(ARCBase& archive) const {
    // An empty string is written as a count of 0 and no bytes.
    archive.WriteInt(text_ ? size_ : 0);
    if (text_) archive.Write(text_, size_);
}

void String::Read(ARCBase& archive) {
    Clear();
    std::int32_t size;
    archive.ReadInt(size);
    if (size < 1) return;
    const std::int64_t left = archive.Remaining();
    // A negative Remaining means the archive cannot tell how much is left, so the fixed limit
    // applies instead.
    if (left >= 0 ? size > left : size > kMaxUnsizedStringBytes) VQGlobal::Throw(ErrBadData);
    // One guard byte beyond the stored ones keeps the text terminated.
    auto* fresh = static_cast<char*>(VQGlobal::Alloc(static_cast<std::size_t>(size) + 1));
    try {
        archive.Read(fresh, size);
    } catch (...) {
        // Nothing owns the buffer yet, so it is freed before the error goes on; the string stays
        // empty from Clear.
        VQGlobal::Free(fresh);
        throw;
    }
    fresh[size] = '\0';
    text_ = fresh;
    size_ = capacity_ = size;
}

bool operator==(const String& a, const String& b) {
    return a.Length() == b.Length() &&
           std::memcmp(a.Text(), b.Text(), static_cast<std::size_t>(a.Length())) == 0;
}

bool operator==(const String& a, const char* b) {
    // A null pointer compares as the empty string.
    const char* other = b ? b : "";
    const std::size_t length = std::strlen(other);
    return static_cast<std::size_t>(a.Length()) == length &&
           std::memcmp(a.Text(), other, length) == 0;
}

}  // namespace VQ
