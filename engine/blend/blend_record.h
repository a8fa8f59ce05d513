#pragma once
// Blend type codes and the record that travels with every tile blend.

#include <cstdint>

#include "engine/core/transfer_params.h"

namespace VQ {

// A layer's blend type: 0..15 per channel, 1024..1032 whole colour, 4096 a
// registered blend module; any other code leaves the base as it is.
using BlendType = std::int32_t;

// Each code's result R from the base b and the top t, at 16 bits:
//   mul(x, y) = p + (p >> 15), p = (x y) >> 16;   screen(x, y) = ~mul(~x, ~y)
//   DODGE, CONTRAST and POWER are the engine's 256 x 256 blend tables, read
//   with the high bytes of b and t, their byte spread to both bytes of R;
//   ~x = 65535 - x.
// On ink planes (both sides CMYK) a per-channel type gives ~R(~b, ~t).
// Whole-colour codes give (R, G, B) from the base (R1, G1, B1) and the top
// (R2, G2, B2) with Y, cr, cb, K, colour(Y, cr, cb), L, w and mix() as
// whole_color_types.h defines them; M+ and M- are the base's largest and
// smallest channel. whole_color_cmyk.h gives the CMYK rules.
enum : BlendType {
    // R = b
    kBlendNone = 0,
    // R = t
    kBlendCopy = 1,
    // R = mul(t, b)
    kBlendMultiply = 2,
    // R = mul(b, ~t)
    kBlendBaseTimesInverseTop = 3,
    // R = screen(t, b)
    kBlendScreen = 4,
    // R = max(b, t)
    kBlendLighten = 5,
    // R = min(b, t)
    kBlendDarken = 6,
    // R = min(b + t, 65535)
    kBlendAdd = 7,
    // R = max(b - t, 0)
    kBlendSubtract = 8,
    // R = M + (((S - M) (b + (b >> 15))) >> 16), M = mul(t, b), S = screen(t, b)
    kBlendMixByBase = 9,
    // R = (15 mul(t, b)) >> 4
    kBlendDimmedMultiply = 10,
    // R = DODGE[b][t], the table's b / (1 - t)
    kBlendDodge = 11,
    // R = ~DODGE[~b][~t]
    kBlendBurn = 12,
    // R = CONTRAST[b][t]: multiply for a dark top, screen for a light one
    kBlendMixByTop = 13,
    // R = POWER[b][t] = 255 (b / 255) ^ (1.5 - t / 255)
    kBlendPower = 14,
    // R = |b - t|
    kBlendDifference = 15,
    kBlendLastPerChannel = 15,

    kBlendFirstWholeColor = 1024,
    // R = G = B = trunc((2 R2 + 3 G2 + B2) / 6); the base is not read
    kBlendGrayOfTop = 1024,
    // colour(Y1, trunc(K1 ur / 16384), trunc(K1 ub / 16384)) with the top's
    // direction ur = trunc(cr2 16384 / K2), ub = trunc(cb2 16384 / K2) (0, 0 when K2 = 0)
    kBlendHue = 1025,
    // as hue with direction and magnitude exchanged: the base's direction
    // (from cr1, cb1, K1) scaled by the top's magnitude K2
    kBlendSaturation = 1026,
    // colour(Y1, R2 - Y2, B2 - Y2)
    kBlendColor = 1027,
    // colour(Y2, R1 - Y1, B1 - Y1)
    kBlendLuminosity = 1028,
    // per channel: min(base + min(top, M+), 65535)
    kBlendCappedAdd = 1029,
    // per channel: max(base - min(~top, ~M-), 0), the capped add on complements
    kBlendCappedSubtract = 1030,
    // per channel: mix(mul(base, top), screen(base, top), w)
    kBlendMultiplyScreenMix = 1031,
    // per channel: mix(capped add, capped subtract, w)
    kBlendAddSubtractMix = 1032,
    kBlendLastWholeColor = 1032,

    // the registered module chosen by the record's module index
    kBlendModule = 4096,
};

// The eleven words handed with every tile blend are the transfer record
// the composer builds: one record from the caller down to the kernels.
using BlendRecord = TransferParams;

inline BlendRecord MakeBlendRecord(BlendType type, std::int32_t moduleIndex = -1) {
    return BlendRecord(type, moduleIndex);
}

// The module's parameter data: word 2 holds its address.
inline const void* ModuleData(const BlendRecord& record) {
    return reinterpret_cast<const void*>(record.moduleParam1);
}

}  // namespace VQ
