#pragma once
// Whole rows of a filter's chip pool as plain 16-bit planes: the random-
// access filters copy what they read once, row after row (so a pool holds
// the tiles of a band at a time instead of thrashing on random reads), do
// their pixel work on plain memory, possibly on many threads, and write the
// rows back. Pools are not shared between threads: these run on the one
// thread that owns them.
#include <cstdint>
#include <functional>

#include "engine/core/geometry.h"
#include "engine/filters/chip_pool.h"

namespace chip_rows {

// Rows [y0, y1) of the area whose corner is origin, width columns, of the
// cursor's pool, channel `channel` (-1 the alpha), into out, which holds
// row y0 first (row pitch `pitch`).
void ReadRows(const VQ::ChipCursor& cursor, int channel, VQ::TmpPoint<int> origin, int width, int y0, int y1,
              std::uint16_t* out, std::ptrdiff_t pitch);
// The same rows written back from in; where `written` is given, only the
// pixels whose byte is nonzero (same pitch).
void WriteRows(const VQ::ChipCursor& cursor, int channel, VQ::TmpPoint<int> origin, int width, int y0, int y1,
               const std::uint16_t* in, std::ptrdiff_t pitch, const std::uint8_t* written = nullptr);

// The band runner of a split filter: `count` bands of the area, each made
// by work(band) on any thread, each handed to done(band) on the calling
// thread (the one that owns the pools) in band order, each followed by
// progress(bands handed over so far), which may throw (a stop): then no
// band is handed over after it, the bands running end and none starts, and
// the exception goes on. Answers whether all ran.
bool RunBands(int count, const std::function<void(int)>& work, const std::function<void(int)>& done,
              const std::function<void(int)>& progress);

}  // namespace chip_rows
