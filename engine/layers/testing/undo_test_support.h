#pragma once
// Helpers the undo record tests share: noisy and mapped blocks and the bytes of the
// filter undo record's streams.

#include <cstdint>
#include <random>
#include <vector>

#include "engine/core/archive.h"
#include "engine/layers/undo/tile_stream_undo.h"
#include "engine/layers/undo/undo_records.h"
#include "engine/pixels/pix_blk.h"

namespace VQ::testing_layers {

// A block of samples spread about base by up to spread either way.
inline PixBlk16 NoiseBlock(std::mt19937& rng, std::uint16_t base, int spread) {
    PixBlk16 b;
    std::uint16_t* p = b.WritableData(false);
    std::uniform_int_distribution<int> d(-spread, spread);
    for (int i = 0; i < PixBlk16::kSamples; ++i) p[i] = static_cast<std::uint16_t>(base + d(rng));
    b.SetDirty(true);
    return b;
}

// A block whose sample i is f(from's sample i, i).
inline PixBlk16 Mapped(const PixBlk16& from, std::uint16_t (*f)(std::uint16_t, int)) {
    PixBlk16 b;
    std::uint16_t* p = b.WritableData(false);
    for (int i = 0; i < PixBlk16::kSamples; ++i) p[i] = f(from.Data()[i], i);
    return b;
}

inline std::vector<std::uint8_t> StreamBytes(const ChainArc& stream) {
    std::vector<std::uint8_t> out(static_cast<std::size_t>(stream.Total()));
    stream.CopyTo(out.data());
    return out;
}

// The bytes of every tile-stream record of a step: delta stream, then swap
// stream.
inline std::vector<std::uint8_t> StepStreamBytes(FBitmap::UndoAry& group) {
    std::vector<std::uint8_t> out;
    for (int i = 0; i < group.Count(); ++i)
        if (auto* serial = dynamic_cast<FBitmap::UndoFBitmapSerial*>(group.At(i)))
            for (const ChainArc* stream : {serial->DeltaStream(), serial->SwapStream()}) {
                const std::vector<std::uint8_t> bytes = StreamBytes(*stream);
                out.insert(out.end(), bytes.begin(), bytes.end());
            }
    return out;
}

}  // namespace VQ::testing_layers
