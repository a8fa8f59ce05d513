#pragma once
// The per-plane blend: one per-channel blend type applied to one plane of one
// 64 x 64 tile, at 16 and at 8 bits. The result block arrives as a shared
// copy of the base and leaves holding the blend result (uniform when the
// result is uniform by construction). Coverage enters only the fused form
// (BlendMergePlane16), which also merges.

#include <cstdint>

#include "engine/blend/blend_record.h"
#include "engine/pixels/pix_blk.h"

namespace VQ {

// Blend-table slots of VQGlobal::GetBlendTable.
enum BlendTableSlot : int {
    kBlendTableProduct = 0,
    kBlendTableMix = 1,
    kBlendTableDodge = 2,
    kBlendTableContrast = 3,
    kBlendTablePower = 4,
};

// The table BlendPlane16 looks up for a table type, or null for the others;
// invert says the complement flag is turned over for it.
const std::uint8_t* BlendTable16(int type, bool mmx, bool* invert);

// The type whose shortcut rules hold on complemented samples: 2 <-> 4 and
// 5 <-> 6; every other type maps to 0 (no shortcut).
int DualBlendType(int type);

// Settles the result without touching samples when an operand is uniform 0
// or 65535 and the type allows it; false (nothing changed) otherwise.
bool BlendShortcut16(int type, PixBlk16& result, const PixBlk16& base, const PixBlk16& top);
bool BlendShortcut8(int type, PixBlk8& result, const PixBlk8& base, const PixBlk8& top);

// Whole-tile lookup: T[b][t] (16-bit: high bytes, the byte spread to both
// bytes), or ~T[~b][~t] with the flag; two uniform operands give a uniform result.
void BlendTableLookup16(const PixBlk16& base, const PixBlk16& top, PixBlk16& result,
                        const std::uint8_t* table, bool complement);
void BlendTableLookup8(const PixBlk8& base, const PixBlk8& top, PixBlk8& result,
                       const std::uint8_t* table, bool complement);

// The per-plane operation. complement is 1 when both tiles are CMYK.
void BlendPlane16(PixBlk16& result, const PixBlk16& base, const PixBlk16& top,
                  const BlendRecord& record, std::uint8_t complement);
void BlendPlane8(PixBlk8& result, const PixBlk8& base, const PixBlk8& top,
                 const BlendRecord& record, std::uint8_t complement);

// BlendPlane16 and then out.MergeBlended(base, top, result, baseCoverage,
// topCoverage) in one pass, giving the same samples, where the base
// coverage is uniformly full, the top coverage has samples and the merge
// runs the AVX2 compositor kernel (the program's path with the SSE flag);
// false, with nothing changed, anywhere else. out may be base.
bool BlendMergePlane16(PixBlk16& out, const PixBlk16& base, const PixBlk16& top, const BlendRecord& record,
                       std::uint8_t complement, const PixBlk16& baseCoverage, const PixBlk16& topCoverage);
// The same for the n planes (1 to 4) of a tile under one pair of coverages,
// the coverage's terms taken once for all planes: the mask of the planes it
// merged (bit p for plane p; 0 where it has no form, and planes whose blend
// settles without samples are left out); the others are unchanged. out[p]
// may be base[p].
int BlendMergePlanes16(PixBlk16* const out[], const PixBlk16* const base[], const PixBlk16* const top[], int n,
                       const BlendRecord& record, std::uint8_t complement, const PixBlk16& baseCoverage,
                       const PixBlk16& topCoverage);

// Fresh writable samples for a result that will be overwritten in full:
// shared storage is let go instead of copied.
std::uint16_t* OverwritableSamples(PixBlk16& block);
std::uint8_t* OverwritableSamples(PixBlk8& block);

}  // namespace VQ
