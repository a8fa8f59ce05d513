#pragma once
// Whole-run kernels of the per-channel blend types over flat sample arrays
// (a 64 x 64 block is one run of 4096 samples). Each writes r[i] from b[i]
// (base) and t[i] (top) and never reads r first; r may equal b or t.
//
// The form is chosen by the flags passed in, exactly as the engine's MMX and
// SSE flags choose it: without mmx the reference (scalar) forms, with mmx the
// packed forms, with mmx and sse the SSE product for types 2, 3 and 4.
// Type 15 has no packed form and always runs the reference form.

#include <cstdint>

namespace VQ {

// Types 2..10 and 15; any other type copies the base. n is a multiple of 16.
void BlendRun16(int type, bool complement, bool mmx, bool sse, std::uint16_t* r,
                const std::uint16_t* b, const std::uint16_t* t, int n);
void BlendRun8(int type, bool complement, bool mmx, std::uint8_t* r, const std::uint8_t* b,
               const std::uint8_t* t, int n);

// Lookup in a 256 x 256 table, row = base byte, column = top byte; with the
// flag the complemented lookup ~T[~b][~t]. 16-bit samples use their high
// byte and receive the table byte in both bytes.
void TableRun16(const std::uint8_t* table, bool complement, std::uint16_t* r,
                const std::uint16_t* b, const std::uint16_t* t, int n);
void TableRun8(const std::uint8_t* table, bool complement, std::uint8_t* r,
               const std::uint8_t* b, const std::uint8_t* t, int n);

// The portable forms, sample by sample from the per-sample definitions; the
// vector kernels above must give the same bytes.
namespace BlendReference {
void BlendRun16(int type, bool complement, bool mmx, bool sse, std::uint16_t* r,
                const std::uint16_t* b, const std::uint16_t* t, int n);
void BlendRun8(int type, bool complement, bool mmx, std::uint8_t* r, const std::uint8_t* b,
               const std::uint8_t* t, int n);
void TableRun16(const std::uint8_t* table, bool complement, std::uint16_t* r, const std::uint16_t* b,
                const std::uint16_t* t, int n);
}  // namespace BlendReference

// TableRun16 sixteen samples a step by AVX2 gathers (any n; the rest sample
// by sample). Only where BlockArithKernels::RunsAvx2() says so; TableRun16 picks it then.
void TableRun16Avx2(const std::uint8_t* table, bool complement, std::uint16_t* r, const std::uint16_t* b,
                    const std::uint16_t* t, int n);

// The dodge table's lookup (the burn's with the complement) computed from
// its definition instead of read, sixteen samples a step with AVX2: the same
// bytes as TableRun16 on VQGlobal's dodge table. TableRun16 takes it for that
// table where BlockArithKernels::RunsAvx2() says so.
void DodgeRun16Avx2(bool complement, std::uint16_t* r, const std::uint16_t* b, const std::uint16_t* t, int n);

// The power table's lookup read from a packed copy of it that stays in L1
// (see blend_table_avx2.cpp), sixteen samples a step with AVX2: the same
// bytes as TableRun16 on VQGlobal's power table. TableRun16 takes it for
// that table where BlockArithKernels::RunsAvx2() says so.
void PowerRun16Avx2(bool complement, std::uint16_t* r, const std::uint16_t* b, const std::uint16_t* t, int n);

// BlendRun16 sixteen samples a vector with AVX2, for every form and type
// BlendRun16 runs: false where it has no form (the caller then copies the
// base). Only where BlockArithKernels::RunsAvx2() says so; BlendRun16 picks it then.
bool BlendRun16Avx2(int type, bool complement, bool mmx, bool sse, std::uint16_t* r, const std::uint16_t* b,
                    const std::uint16_t* t, int n);

}  // namespace VQ
