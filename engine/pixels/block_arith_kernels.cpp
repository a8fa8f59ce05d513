#include "engine/pixels/block_arith_kernels.h"

#include <cstring>

#include "engine/core/vq_global.h"

namespace VQ::BlockArithKernels::Portable {

namespace {

inline std::uint32_t Pair(const std::uint16_t* p) {
    std::uint32_t w;
    std::memcpy(&w, p, 4);
    return w;
}

inline std::uint32_t Four(const std::uint8_t* p) {
    std::uint32_t w;
    std::memcpy(&w, p, 4);
    return w;
}

}  // namespace

void MultiplyValuePacked16(std::uint16_t* p, std::uint16_t f, int n) {
    for (int i = 0; i < n; ++i) p[i] = PackedMul16(p[i], f);
}

void MultiplyValueScalar16(std::uint16_t* p, std::uint16_t f, int n) {
    for (int i = 0; i + 1 < n; i += 2) {
        const std::uint32_t w = Pair(p + i);
        if (w == 0) continue;
        if (w == 0xFFFFFFFFu) {
            p[i] = p[i + 1] = f;
            continue;
        }
        p[i] = Mul16(p[i], f);
        p[i + 1] = Mul16(p[i + 1], f);
    }
}

void MultiplyValuePacked8(std::uint8_t* p, std::uint8_t c, int n) {
    for (int i = 0; i < n; ++i) p[i] = PackedMul8(p[i], c);
}

void MultiplyValueScalar8(std::uint8_t* p, std::uint8_t c, int n) {
    const std::uint8_t* row = VQGlobal::multiplyTable.data() + std::size_t(c) * 256;
    for (int i = 0; i + 3 < n; i += 4) {
        const std::uint32_t w = Four(p + i);
        if (w == 0) continue;
        if (w == 0xFFFFFFFFu) {
            std::memset(p + i, c, 4);
            continue;
        }
        for (int k = 0; k < 4; ++k) p[i + k] = row[p[i + k]];
    }
}

void MultiplyBlock16(std::uint16_t* s, const std::uint16_t* o, int n) {
    for (int i = 0; i + 1 < n; i += 2) {
        const std::uint32_t ow = Pair(o + i);
        if (ow == 0xFFFFFFFFu) continue;
        const std::uint32_t sw = Pair(s + i);
        if (ow == 0 || sw == 0) {
            s[i] = s[i + 1] = 0;
        } else if (sw == 0xFFFFFFFFu) {
            s[i] = o[i];
            s[i + 1] = o[i + 1];
        } else {
            s[i] = Mul16(o[i], s[i]);
            s[i + 1] = Mul16(o[i + 1], s[i + 1]);
        }
    }
}

void UnionBlock16(std::uint16_t* s, const std::uint16_t* o, int n) {
    for (int i = 0; i + 1 < n; i += 2) {
        const std::uint32_t ow = Pair(o + i);
        if (ow == 0) continue;
        const std::uint32_t sw = Pair(s + i);
        if (sw == 0xFFFFFFFFu) continue;
        if (ow == 0xFFFFFFFFu) {
            s[i] = s[i + 1] = 0xFFFF;
        } else if (sw == 0) {
            s[i] = o[i];
            s[i + 1] = o[i + 1];
        } else {
            s[i] = Union16(o[i], s[i]);
            s[i + 1] = Union16(o[i + 1], s[i + 1]);
        }
    }
}

}  // namespace VQ::BlockArithKernels::Portable
