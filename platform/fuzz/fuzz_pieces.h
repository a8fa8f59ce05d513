// The fuzz scripts' input: pieces ended by NUL, the last perhaps by the input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>

namespace platform_fuzz {

class Pieces {
public:
    Pieces(const std::uint8_t* data, std::size_t size) : data_(reinterpret_cast<const char*>(data)), size_(size) {}
    // The next piece, or none once the input is used up.
    std::optional<std::string> Next() {
        if (pos_ >= size_) return std::nullopt;
        const void* nul = std::memchr(data_ + pos_, 0, size_ - pos_);
        const std::size_t end = nul ? static_cast<std::size_t>(static_cast<const char*>(nul) - data_) : size_;
        std::string piece(data_ + pos_, end - pos_);
        pos_ = end + 1;
        return piece;
    }
    std::string NextOrEmpty() { return Next().value_or(std::string()); }

private:
    const char* data_;
    std::size_t size_;
    std::size_t pos_ = 0;
};

}  // namespace platform_fuzz
