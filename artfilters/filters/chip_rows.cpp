/*
 * Moves runs of rows between a filter's tiled chip pool and caller-owned 16-bit buffers, and runs
 * banded work. ForTilePieces cuts the rows into pieces that each lie inside one 64-by-64 tile.
 * ReadRows and WriteRows copy each piece with memcpy straight from the tile's plane when samples
 * are 16-bit and a pool is present, and otherwise sample by sample through a copy of the cursor.
 * RunBands lets bands finish on any thread but hands them over in band order on the caller's
 * thread.
 */
#include "artfilters/filters/chip_rows.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <mutex>
#include <vector>

#include "engine/core/parallel_pieces.h"

namespace chip_rows {

namespace {

constexpr int kChipRowsSide = 64;

// Calls fn(chip plane, first row in chip, rows, first column in chip,
// columns, out offset) for every tile piece of the rows; chip plane is
// null when the pool's samples are not 16-bit (the caller then goes pixel
// by pixel through a cursor).
template <class Fn>
void ForTilePieces(VQ::TmpPoint<int> origin, int width, int y0, int y1, Fn fn) {
    if (width <= 0 || y1 <= y0) return;
    const int ax0 = origin.x, ax1 = origin.x + width;
    const int ay0 = origin.y + y0, ay1 = origin.y + y1;
    // Coordinates here are absolute, and FloorDiv keeps negative corners in the right tile. With
    // origin.y 10 and rows 50..80, absolute rows 60..90 split into tile 0 rows 60..64 and tile 1
    // rows 64..90, and fn gets those absolute ranges along with the tile indices.
    for (int ty = VQ::FloorDiv(ay0, kChipRowsSide); ty * kChipRowsSide < ay1; ++ty) {
        const int r0 = std::max(ay0, ty * kChipRowsSide), r1 = std::min(ay1, (ty + 1) * kChipRowsSide);
        for (int tx = VQ::FloorDiv(ax0, kChipRowsSide); tx * kChipRowsSide < ax1; ++tx) {
            const int c0 = std::max(ax0, tx * kChipRowsSide), c1 = std::min(ax1, (tx + 1) * kChipRowsSide);
            fn(tx, ty, r0, r1, c0, c1);
        }
    }
}

}  // namespace

void ReadRows(const VQ::ChipCursor& cursor, int channel, VQ::TmpPoint<int> origin, int width, int y0, int y1,
              std::uint16_t* out, std::ptrdiff_t pitch) {
    VQ::ChipCursor c = cursor;
    c.channel = channel;
    // Channel -1, the alpha, sits at plane offset 0, and each colour channel sits one plane
    // further on.
    c.planeOffset = (channel + 1) * c.planeSize;
    const bool direct = c.depth == 16 && c.pool;
    ForTilePieces(origin, width, y0, y1, [&](int tx, int ty, int r0, int r1, int c0, int c1) {
        if (direct) {
            // Each sample takes two bytes, at row-in-tile times 64 plus column-in-tile; out is
            // indexed from row y0.
            const std::uint8_t* data = c.pool->Get(tx, ty, 0)->data.data() + c.planeOffset;
            for (int r = r0; r < r1; ++r) {
                const std::uint8_t* from =
                    data + 2 * ((r - ty * kChipRowsSide) * kChipRowsSide + (c0 - tx * kChipRowsSide));
                std::memcpy(out + (r - origin.y - y0) * pitch + (c0 - origin.x), from,
                            2 * static_cast<std::size_t>(c1 - c0));
            }
            return;
        }
        for (int r = r0; r < r1; ++r)
            for (int x = c0; x < c1; ++x) {
                c.MoveTo(x, r);
                out[(r - origin.y - y0) * pitch + (x - origin.x)] = c.GetSample(c.channel, true);
            }
    });
}

void WriteRows(const VQ::ChipCursor& cursor, int channel, VQ::TmpPoint<int> origin, int width, int y0, int y1,
               const std::uint16_t* in, std::ptrdiff_t pitch, const std::uint8_t* written) {
    VQ::ChipCursor c = cursor;
    c.channel = channel;
    c.planeOffset = (channel + 1) * c.planeSize;
    const bool direct = c.depth == 16 && c.pool;
    ForTilePieces(origin, width, y0, y1, [&](int tx, int ty, int r0, int r1, int c0, int c1) {
        if (direct) {
            std::uint8_t* data = c.pool->Get(tx, ty, 0)->data.data() + c.planeOffset;
            for (int r = r0; r < r1; ++r) {
                std::uint8_t* to = data + 2 * ((r - ty * kChipRowsSide) * kChipRowsSide + (c0 - tx * kChipRowsSide));
                const std::ptrdiff_t at = (r - origin.y - y0) * pitch + (c0 - origin.x);
                if (!written) {
                    std::memcpy(to, in + at, 2 * static_cast<std::size_t>(c1 - c0));
                    continue;
                }
                // With a mask, only samples whose mask byte at the same index is nonzero are
                // copied.
                for (int i = 0; i < c1 - c0; ++i)
                    if (written[at + i]) std::memcpy(to + 2 * i, in + at + i, 2);
            }
            return;
        }
        for (int r = r0; r < r1; ++r)
            for (int x = c0; x < c1; ++x) {
                const std::ptrdiff_t at = (r - origin.y - y0) * pitch + (x - origin.x);
                if (written && !written[at]) continue;
                c.MoveTo(x, r);
                c.SetSample(in[at], c.channel, true);
            }
    });
}

bool RunBands(int count, const std::function<void(int)>& work, const std::function<void(int)>& done,
              const std::function<void(int)>& progress) {
    std::mutex mutex;
    std::vector<std::uint8_t> ended(static_cast<std::size_t>(std::max(count, 0)), 0);
    int next = 0;  // the first band not handed over yet (caller only)
    std::exception_ptr stopped;
    // Hands over the bands made so far in order; false once stopped.
    const auto handOver = [&] {
        // ended is read under the mutex because workers set it; done and progress run unlocked,
        // and progress gets the count handed over so far.
        while (!stopped && next < count) {
            {
                std::lock_guard lock(mutex);
                if (!ended[static_cast<std::size_t>(next)]) break;
            }
            done(next++);
            try {
                progress(next);
            } catch (...) {
                stopped = std::current_exception();
            }
        }
        return !stopped;
    };
    const bool all = VQ::ParallelPieces(
        count,
        [&](int band) {
            work(band);
            std::lock_guard lock(mutex);
            ended[static_cast<std::size_t>(band)] = 1;
        },
        [&](int) { return handOver(); });
    // Hands over bands that ended after the last callback; after a stop it does nothing.
    handOver();
    // The stop is raised only once ParallelPieces has returned.
    if (stopped) std::rethrow_exception(stopped);
    return all;
}

}  // namespace chip_rows
