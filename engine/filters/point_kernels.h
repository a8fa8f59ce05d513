#pragma once
// Row kernels of the point filters, each in a portable form (the
// reference) and an SSE2 form with the same results; the plain name picks
// the form the build allows.

#include <cstdint>

namespace VQ {

// The monochrome tint of n pixels of three planes: f = (29 b + 151 g + 76 r)
// >> 8, each plane := Scale(its tint, f); with keepGrey, pixels whose three
// samples are equal stay as they are.
void MonoRowPortable(int n, std::uint16_t* r, std::uint16_t* g, std::uint16_t* b, std::uint16_t tintR,
                     std::uint16_t tintG, std::uint16_t tintB, bool keepGrey);
void MonoRowSse2(int n, std::uint16_t* r, std::uint16_t* g, std::uint16_t* b, std::uint16_t tintR,
                 std::uint16_t tintG, std::uint16_t tintB, bool keepGrey);
void MonoRow(int n, std::uint16_t* r, std::uint16_t* g, std::uint16_t* b, std::uint16_t tintR, std::uint16_t tintG,
             std::uint16_t tintB, bool keepGrey);
// The same, reading the samples from sr, sg, sb and writing r, g, b (each
// pair may be one array).
void MonoRowFromPortable(int n, const std::uint16_t* sr, const std::uint16_t* sg, const std::uint16_t* sb,
                         std::uint16_t* r, std::uint16_t* g, std::uint16_t* b, std::uint16_t tintR,
                         std::uint16_t tintG, std::uint16_t tintB, bool keepGrey);
void MonoRowFromSse2(int n, const std::uint16_t* sr, const std::uint16_t* sg, const std::uint16_t* sb,
                     std::uint16_t* r, std::uint16_t* g, std::uint16_t* b, std::uint16_t tintR, std::uint16_t tintG,
                     std::uint16_t tintB, bool keepGrey);
void MonoRowFrom(int n, const std::uint16_t* sr, const std::uint16_t* sg, const std::uint16_t* sb, std::uint16_t* r,
                 std::uint16_t* g, std::uint16_t* b, std::uint16_t tintR, std::uint16_t tintG, std::uint16_t tintB,
                 bool keepGrey);
// Whether MonoRowSse2 is the SSE2 code (else it is the portable form).
bool PointKernelsHaveSse2();

}  // namespace VQ
