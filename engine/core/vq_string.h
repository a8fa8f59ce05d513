#pragma once
// The engine's byte string (Shift-JIS text). Its size counts the terminating
// NUL; a string without a buffer has size 0.

#include <cstdint>

namespace VQ {

class ARCBase;

class String {
public:
    String() = default;
    explicit String(const char* text) { Assign(text); }
    String(const String& other) { Assign(other); }
    String(String&& other) noexcept;
    String& operator=(const String& other) {
        Assign(other);
        return *this;
    }
    String& operator=(String&& other) noexcept;
    ~String();

    // Copies a NUL-terminated text into a new buffer of strlen + 1 bytes;
    // null empties the string and frees its buffer. The new buffer is made
    // before the old one goes, so a string may be given its own text.
    void Assign(const char* text);
    // Copies length bytes and adds the NUL.
    void Assign(const char* bytes, std::int32_t length);
    void Assign(const String& other);
    void Clear();

    // Never null: "" for a string without a buffer.
    const char* Text() const { return text_ ? text_ : ""; }
    // Null for a string without a buffer.
    const char* Data() const { return text_; }
    std::int32_t Size() const { return size_; }
    std::int32_t Capacity() const { return capacity_; }
    // Bytes before the terminating NUL.
    std::int32_t Length() const { return size_ > 0 ? size_ - 1 : 0; }
    bool IsEmpty() const { return Length() == 0; }

    // int32 size, then exactly size bytes; a string without a buffer is 0.
    void Write(ARCBase& archive) const;
    // A declared size below 1 gives a string without a buffer. The size is
    // checked against the bytes the archive holds before anything is
    // allocated; a text stored without its NUL still ends in one here.
    void Read(ARCBase& archive);

    friend bool operator==(const String& a, const String& b);
    friend bool operator==(const String& a, const char* b);

private:
    char* text_ = nullptr;
    std::int32_t size_ = 0;
    std::int32_t capacity_ = 0;
};

}  // namespace VQ
