#pragma once
// Arithmetic of the 32-bit Windows runtime that stored results depend on.

#include <cstdint>

namespace VQ {

// The runtime's 15-bit linear congruential generator. Its state belongs to
// the calling thread and starts at 1 in every new thread.
int MsRand();
void MsSrand(std::uint32_t seed);
// The calling thread's state, for work that replays the sequence elsewhere.
std::uint32_t MsRandState();

// a * b / c rounded to the nearest integer, halves away from zero, computed
// on the exact 64-bit product; -1 when c is 0 or the result does not fit.
std::int32_t MulDiv(std::int32_t a, std::int32_t b, std::int32_t c);

// Float to int32 conversion toward zero as the processor does it: NaN and
// values outside the int32 range give INT32_MIN instead of undefined
// behaviour.
std::int32_t TruncToInt(double v);
std::int32_t TruncToInt(float v);

}  // namespace VQ
