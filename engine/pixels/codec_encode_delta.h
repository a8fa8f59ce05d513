#pragma once
// An undo delta (before - after + 0x8000 per sample) formed in one pass that
// also answers what the record writer and the encoder ask of it next: are
// the samples all equal (the record collapses), are they all of the form
// v x 257 (the record codes their high bytes), and how many samples differ
// from their predecessor (the change mask's set bits, which price the mask
// method without building the mask).

#include <cstdint>

namespace VQ::codec_encode {

struct DeltaFacts {
    // Set bits of the delta's change mask: 1 for sample 0 and one for every
    // sample that differs from its predecessor; 1 means all samples agree.
    int changes = 0;
    // Every sample's high byte equals its low byte.
    bool equalBytes = false;
};

// Writes out[i] = before[i] - after[i] + 0x8000 (mod 65536) for n >= 1
// samples and answers its facts.
DeltaFacts FormDelta16(int n, const std::uint16_t* before, const std::uint16_t* after, std::uint16_t* out);
// The same with AVX2 (BlockArithKernels::CpuHasAvx2). Same results.
DeltaFacts FormDelta16Avx2(int n, const std::uint16_t* before, const std::uint16_t* after, std::uint16_t* out);
// The form the processor flags allow.
DeltaFacts FormDelta16Best(int n, const std::uint16_t* before, const std::uint16_t* after, std::uint16_t* out);

// EncodeBlock16 of a region whose change-mask count (as DeltaFacts::changes,
// at least 1) is known: the same stream, without counting it again; the
// mask itself is built only where the mask method is written.
int EncodeBlock16Counted(int width, int height, const std::uint16_t* samples, int level, int maxLevel, int version,
                         int changes, std::uint8_t* out);

}  // namespace VQ::codec_encode
