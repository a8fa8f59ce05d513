// Portable run kernels: one per-sample definition applied along the run.

#include "engine/blend/blend_arith.h"
#include "engine/blend/blend_kernels.h"
#include "engine/pixels/block_arith_kernels.h"
#include "engine/blend/blend_plane.h"
#include "engine/core/vq_global.h"

namespace VQ {

namespace BlendReference {

// The per-sample oracle the vector runs are held to: every sample goes through Kernel16 alone,
// with mmx and sse picking which arithmetic form it models, so any length is written whole.
void BlendRun16(int type, bool complement, bool mmx, bool sse, std::uint16_t* r,
                const std::uint16_t* b, const std::uint16_t* t, int n) {
    for (int i = 0; i < n; ++i) r[i] = BlendArith::Kernel16(type, complement, mmx, sse, b[i], t[i]);
}

void BlendRun8(int type, bool complement, bool mmx, std::uint8_t* r, const std::uint8_t* b,
               const std::uint8_t* t, int n) {
    for (int i = 0; i < n; ++i) r[i] = BlendArith::Kernel8(type, complement, mmx, b[i], t[i]);
}

}  // namespace BlendReference

// The table's address, not its contents, picks the AVX2 kernel: the shared dodge and power tables
// go to their computed and packed lookups, any other table to the general lookup; without AVX2 the
// portable loop runs.
void TableRun16(const std::uint8_t* table, bool complement, std::uint16_t* r,
                const std::uint16_t* b, const std::uint16_t* t, int n) {
#if defined(VQ_HAVE_BLOCK_ARITH_AVX2)
    if (BlockArithKernels::RunsAvx2()) {
        if (table == VQGlobal::GetBlendTable(kBlendTableDodge)) DodgeRun16Avx2(complement, r, b, t, n);
        else if (table == VQGlobal::GetBlendTable(kBlendTablePower)) PowerRun16Avx2(complement, r, b, t, n);
        else TableRun16Avx2(table, complement, r, b, t, n);
        return;
    }
#endif
    BlendReference::TableRun16(table, complement, r, b, t, n);
}

void BlendReference::TableRun16(const std::uint8_t* table, bool complement, std::uint16_t* r,
                                const std::uint16_t* b, const std::uint16_t* t, int n) {
    // The complemented lookup reads the table backwards from its end.
    if (!complement) {
        // The index is the base's high byte times 256 plus the top's high byte, and the byte entry
        // times 257 fills both halves, so 0xAB becomes 0xABAB and 255 becomes 65535.
        for (int i = 0; i < n; ++i) r[i] = static_cast<std::uint16_t>(table[(b[i] & 0xFF00u) | (t[i] >> 8)] * 257u);
    } else {
        // 65535 minus the index is the index of both complemented high bytes: base 0x12xx with top
        // 0xFFxx reads entry 0xED00, then the entry is complemented back.
        for (int i = 0; i < n; ++i)
            r[i] = static_cast<std::uint16_t>((255u - table[65535u - ((b[i] & 0xFF00u) | (t[i] >> 8))]) * 257u);
    }
}

void TableRun8(const std::uint8_t* table, bool complement, std::uint8_t* r, const std::uint8_t* b,
               const std::uint8_t* t, int n) {
    if (!complement) {
        for (int i = 0; i < n; ++i) r[i] = table[b[i] * 256u + t[i]];
    } else {
        for (int i = 0; i < n; ++i) r[i] = static_cast<std::uint8_t>(255u - table[65535u - (b[i] * 256u + t[i])]);
    }
}

#if !(defined(__x86_64__) || defined(__i386__))
// Without x86 the public run names forward to the portable loops.
void BlendRun16(int type, bool complement, bool mmx, bool sse, std::uint16_t* r,
                const std::uint16_t* b, const std::uint16_t* t, int n) {
    BlendReference::BlendRun16(type, complement, mmx, sse, r, b, t, n);
}
void BlendRun8(int type, bool complement, bool mmx, std::uint8_t* r, const std::uint8_t* b,
               const std::uint8_t* t, int n) {
    BlendReference::BlendRun8(type, complement, mmx, r, b, t, n);
}
#endif

}  // namespace VQ
