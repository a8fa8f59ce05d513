// Block and pixel execution: the loop over the 64 x 64 blocks a run covers,
// the write-back of each result, and the sample arrays of pixel kernels.

#include <algorithm>
#include <atomic>
#include <cstring>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "engine/core/parallel_pieces.h"
#include "engine/core/transfer_params.h"
#include "engine/filters/filter_dot.h"
#include "engine/layers/compose/mask_list_selection.h"
#include "engine/layers/tree/fbitmap.h"
#include "engine/layers/tree/fbitmap_root.h"
#include "engine/layers/tree/mask_placement.h"
#include "engine/layers/undo/tile_stream_undo.h"
#include "engine/tools/pinsel.h"

namespace VQ {

namespace {

constexpr int kBlockSide = PixBlk16::kSide;

// 0xFFFF inside the layer's own bounds, 0 outside (unbounded layers: all).
void LayerBoundsBlock(PixBlk16& out, FBitmap* layer, TmpPoint<int> p) {
    if (layer->unbounded || (p.x >= 0 && p.y >= 0 && p.x + kBlockSide <= layer->width && p.y + kBlockSide <= layer->height)) {
        out.SetUniform(0xFFFF);
        return;
    }
    const int x0 = std::clamp(-p.x, 0, kBlockSide), x1 = std::clamp(layer->width - p.x, 0, kBlockSide);
    const int y0 = std::clamp(-p.y, 0, kBlockSide), y1 = std::clamp(layer->height - p.y, 0, kBlockSide);
    if (x0 >= x1 || y0 >= y1) {
        out.SetUniform(0);
        return;
    }
    out.SetUniform(0);
    std::uint16_t* s = out.WritableData(true);
    for (int y = y0; y < y1; ++y) std::fill(s + y * kBlockSide + x0, s + y * kBlockSide + x1, std::uint16_t{0xFFFF});
    out.CollapseIfUniform();
}

void ConvertPlanes(PixBlk16Planes& to, const FColors& toSpace, const PixBlk16Planes& from, const FColors& fromSpace) {
    const PixBlk16 full(0xFFFF);
    to.Compose(toSpace, from, fromSpace, full, TransferParams(), full, full);
}

void ThresholdHalf(PixBlk16& block) {
    if (!block.HasStorage()) {
        block.SetUniform(block.Uniform() >= 0x8000 ? 0xFFFF : 0);
        return;
    }
    std::uint16_t* s = block.WritableData(true);
    for (int i = 0; i < PixBlk16::kSamples; ++i) s[i] = s[i] >= 0x8000 ? 0xFFFF : 0;
    block.CollapseIfUniform();
}

// The same samples: one storage, or one uniform value.
bool SameBlock(const PixBlk16& a, const PixBlk16& b) {
    if (a.HasStorage() || b.HasStorage()) return a.Storage() == b.Storage();
    return a.Uniform() == b.Uniform();
}

// The colour merge under a full coverage: each plane becomes its result,
// sharing the result's samples where the merge would copy them, and settles
// as the merge settles it.
void TakeColourResult(PixBlk16Planes& planes, const PixBlk16Planes& result) {
    const int n = std::clamp(std::min(planes.count, result.count), 0, PixBlk16Planes::kMaxPlanes);
    for (int i = 0; i < n; ++i) {
        PixBlk16& plane = planes.plane[i];
        plane = result.plane[i];
        if (!plane.HasStorage()) {
            plane.SetDirty(false);
            continue;
        }
        plane.SetDirty(true);
        plane.CollapseIfUniform();
    }
}

}  // namespace

void ReadLayerMaskTile(FBitmap& mask, PixBlk16& out, TmpPoint<int> p) {
    const TmpPoint<int> at = MaskPoint(mask, p);
    out.SetUniform(0);
    if (!mask.IsUnbounded() &&
        (at.x + kBlockSide <= 0 || at.y + kBlockSide <= 0 || at.x >= mask.width || at.y >= mask.height))
        return;
    mask.GetTile(out, at);
}

void WriteLayerMaskTile(FBitmap& mask, const PixBlk16& block, TmpPoint<int> p, bool invalidate) {
    mask.PutTile(block, MaskPoint(mask, p), invalidate);
}

TmpRect<int> LayerMaskContent(FBitmap& mask) {
    TmpRect<int> content;
    mask.FindContentBounds(content, 0);
    if (content.IsValid()) content.Offset(mask.offset);
    return content;
}

namespace {

using CodedDelta = FBitmap::UndoFBitmapSerial::CodedDelta;

// ApplyFilterBlock with the undo deltas of the planes coded ahead (or null).
void ApplyBlock(int kind, const PixBlk16Planes& oldPlanes, const PixBlk16& oldAlpha,
                const PixBlk16Planes& resultPlanes, const PixBlk16& resultAlpha, const PixBlk16& coverage,
                FBitmap* layer, FBitmap* maskLayer, bool floating, TmpPoint<int> p, const TmpRect<int>* clip,
                bool redraw, CodedDelta* coded) {
    PixBlk16Planes planes = oldPlanes;
    PixBlk16 alpha(oldAlpha);
    const bool alphaWritable = maskLayer && maskLayer->editable && !floating;
    PixBlk16 resAlpha(resultAlpha);
    PixBlk16 cover(coverage);
    if (layer->colorSpace.Mode() == ColorModeIndexed) {
        ThresholdHalf(alpha);
        ThresholdHalf(resAlpha);
        ThresholdHalf(cover);
    }
    if (kind == FilterPixBlk::kMergeColour && cover.IsFullUniform()) {
        TakeColourResult(planes, resultPlanes);
    } else {
        FilterPixBlk::MergeFilterBlock(kind, planes, alpha, resultPlanes, resAlpha, cover, alphaWritable);
        coded = nullptr;
    }
    if (clip) redraw = false;
    // A serial filter undo takes the block's new content to keep a delta;
    // other recorders save the tile on the guarded write.
    if (auto* serial = dynamic_cast<FBitmap::UndoFBitmapSerial*>(layer->undoRecorder))
        serial->SaveForFilter(FloorDiv(p.x, kBlockSide), FloorDiv(p.y, kBlockSide), planes, alpha, coded);
    layer->PutTileChannels(planes, p, redraw);
    // An alpha the merge left as it was is not written back.
    if (alphaWritable && !SameBlock(alpha, oldAlpha)) WriteLayerMaskTile(*maskLayer, alpha, p, redraw);
    if (clip) {
        TmpRect<int> area(p.x, p.y, p.x + kBlockSide - 1, p.y + kBlockSide - 1);
        if (area.Intersect(*clip)) layer->InvalidateRect(area, true);
    }
}

}  // namespace

void ApplyFilterBlock(int kind, const PixBlk16Planes& oldPlanes, const PixBlk16& oldAlpha,
                      const PixBlk16Planes& resultPlanes, const PixBlk16& resultAlpha, const PixBlk16& coverage,
                      FBitmap* layer, FBitmap* maskLayer, bool floating, TmpPoint<int> p, const TmpRect<int>* clip,
                      bool redraw) {
    ApplyBlock(kind, oldPlanes, oldAlpha, resultPlanes, resultAlpha, coverage, layer, maskLayer, floating, p, clip,
               redraw, nullptr);
}

namespace {

// One block as the loop carries it from its read to its write.
struct BlockJob {
    TmpPoint<int> p;
    bool skipped = false;
    PixBlk16 coverage, alpha, workAlpha, workCoverage;
    PixBlk16Planes planes, work, converted;
    int mode = 0;
    int kind = FilterPixBlk::kMergeNone;
    bool pixels = false;
    FilterDot::BlockPixels arrays;
    // Set where the block's undo deltas may be coded with its kernel.
    bool codesDeltas = false;
    CodedDelta coded[PixBlk16Planes::kMaxPlanes];
};

// What every block of a run shares, and the read and write of one block.
struct BlockRun {
    FilterPixBlk& filter;
    Pinsel* engine;
    const Array<FBitmap*>& masks;
    const TmpRect<int>* clip;
    const TmpPoint<int>* offset;
    FBitmap* layer;
    FBitmap* maskLayer;
    bool floating;
    bool skipsTransparent;
    bool native;

    // Reads the block and takes it up to its kernel; a block kernel runs
    // here, a pixel kernel of a split run is left to the caller.
    void Read(BlockJob& job, bool leavePixels) const {
        const TmpPoint<int> p = job.p;
        const TmpPoint<int> maskPoint = offset ? TmpPoint<int>{p.x + offset->x, p.y + offset->y} : p;
        // Empty selection and transparent blocks go before any read of the
        // layer.
        job.coverage = PixBlk16(0xFFFF);
        GetMaskListTile(job.coverage, masks, maskPoint);
        job.alpha = PixBlk16(0xFFFF);
        if (!job.coverage.IsEmpty() && maskLayer) ReadLayerMaskTile(*maskLayer, job.alpha, p);
        if (job.coverage.IsEmpty() || (skipsTransparent && job.alpha.IsEmpty())) {
            job.skipped = true;
            return;
        }
        PixBlk16 inside;
        LayerBoundsBlock(inside, layer, p);
        job.coverage.MultiplyByBlock(inside);
        layer->GetTileChannels(job.planes, p);
        job.work = job.planes;
        job.workAlpha = job.alpha;
        job.workCoverage = job.coverage;
        job.mode = native ? filter.workingMode : static_cast<int>(ColorModeRGB);
        PixBlk16Planes* target = &job.work;
        if (job.mode != 0) {
            ConvertPlanes(job.converted, FColors(job.mode), job.work, filter.workSpace);
            target = &job.converted;
        }
        if (leavePixels)
            job.pixels = static_cast<FilterDot&>(filter).PrepareBlockPixels(engine, p, *target, job.workAlpha,
                                                                             job.workCoverage, job.arrays, job.kind);
        else
            job.kind = filter.ProcessBlock(engine, p, *target, job.workAlpha, job.workCoverage);
    }

    // Writes the block back and counts its step.
    void Write(BlockJob& job) const {
        if (!job.skipped) {
            if (job.mode != 0) ConvertPlanes(job.work, filter.workSpace, job.converted, FColors(job.mode));
            ApplyBlock(job.kind, job.planes, job.alpha, job.work, job.workAlpha, job.coverage, layer, maskLayer,
                       floating, job.p, clip, true, job.codesDeltas ? job.coded : nullptr);
        }
        filter.ProgressStep(engine, 1);
    }

    // Codes the undo deltas of a block the kernel gave a colour result
    // under a full coverage, from the old blocks and the kernel's output:
    // the coding is then spread with the kernels instead of waiting for the
    // undo record's next flush.
    static void CodeDeltas(BlockJob& job, PixBlk16& scratch) {
        if (!job.codesDeltas || job.kind != FilterPixBlk::kMergeColour) return;
        const int n = std::min(job.planes.count, job.work.count);
        for (int i = 0; i < n; ++i) {
            const PixBlk16& before = job.planes.plane[i];
            const PixBlk16& after = job.work.plane[i];
            if (before.Storage() != after.Storage())
                FBitmap::UndoFBitmapSerial::CodeDelta(before, after, scratch, job.coded[i]);
        }
    }
};

// The blocks a run covers: the masks' area within the clip, cropped to the
// mask layer's content where transparent blocks are skipped; false when none.
bool BlocksOfRun(bool skipsTransparent, FBitmap* layer, FBitmap* maskLayer, const Array<FBitmap*>& masks,
                 const TmpRect<int>* clip, const TmpPoint<int>* offset, TmpRect<int>& blocks) {
    TmpRect<int> area, tiles;
    GetMaskListBounds(area, tiles, layer, masks, offset);
    if (!area.IsValid()) return false;
    if (clip && !area.Intersect(*clip)) return false;
    if (offset) area.Offset(TmpPoint<int>{-offset->x, -offset->y});
    blocks = area.Normalized();
    blocks.FloorDiv(kBlockSide, kBlockSide);
    if (skipsTransparent && maskLayer) {
        TmpRect<int> content = LayerMaskContent(*maskLayer);
        if (!content.IsValid() || !area.Intersect(content)) return false;
        TmpRect<int> contentBlocks = content.Normalized();
        contentBlocks.FloorDiv(kBlockSide, kBlockSide);
        if (!blocks.Intersect(contentBlocks)) return false;
    }
    return true;
}

void RunBlocksInOrder(const BlockRun& run, const TmpRect<int>& blocks) {
    for (int row = blocks.y1; row <= blocks.y2; ++row)
        for (int column = blocks.x1; column <= blocks.x2; ++column) {
            BlockJob job;
            job.p = {column * kBlockSide, row * kBlockSide};
            run.Read(job, false);
            run.Write(job);
        }
}

// The coded deltas the writes of a chunk place in the undo stream, copied
// there with the next chunk's kernels, a few to a piece (each is one coded
// block); copies a failure left waiting are made on the way out, before the
// stream can be read.
class PlacedCopies {
public:
    using Placed = FBitmap::UndoFBitmapSerial::PlacedBytes;
    explicit PlacedCopies(FBitmap::UndoFBitmapSerial* serial) : serial_(serial) {
        if (serial_) serial_->PlaceCodedBytes(true);
    }
    ~PlacedCopies() {
        for (Placed& p : waiting_) FBitmap::UndoFBitmapSerial::CopyPlaced(p);
        if (serial_) serial_->PlaceCodedBytes(false);
    }
    PlacedCopies(const PlacedCopies&) = delete;
    PlacedCopies& operator=(const PlacedCopies&) = delete;

    // Takes what the last chunk's writes placed; answers its piece count.
    int TakePlaced() {
        if (serial_) {
            // Each was copied by the pieces run before (a no-op here).
            for (Placed& p : waiting_) FBitmap::UndoFBitmapSerial::CopyPlaced(p);
            waiting_ = serial_->TakePlaced();
        }
        return (static_cast<int>(waiting_.size()) + kPerPiece - 1) / kPerPiece;
    }
    void CopyPiece(int piece) {
        const std::size_t from = static_cast<std::size_t>(piece) * kPerPiece;
        const std::size_t to = std::min(waiting_.size(), from + kPerPiece);
        for (std::size_t k = from; k < to; ++k) FBitmap::UndoFBitmapSerial::CopyPlaced(waiting_[k], true);
    }
    // Every copy was made: their room goes to the blocks read next.
    void GiveRoom(std::vector<FBitmap::UndoFBitmapSerial::RecordBytes>& spare) {
        for (Placed& p : waiting_)
            if (p.from.empty() && p.from.capacity() > 0) spare.push_back(std::move(p.from));
    }

private:
    static constexpr std::size_t kPerPiece = 8;
    FBitmap::UndoFBitmapSerial* serial_;
    std::vector<Placed> waiting_;
};

// Three chunks in a ring: while the running chunk's kernels run over the
// threads, with the copies the chunk before placed, this thread writes that
// chunk, reads the next one, then does its own part of the running one. A
// failed read writes the running chunk all the same, as a run without the
// overlap would have written it before that read, and is thrown.
template <class Chunk, class Read, class Write, class Own, class Kernel>
void RunChunkRing(Chunk (&chunks)[3], PlacedCopies& copies, std::vector<FBitmap::UndoFBitmapSerial::RecordBytes>& spare,
                  bool copiesFirst, Read read, Write write, Own own, Kernel kernel) {
    Chunk* running = &chunks[0];
    Chunk* behind = &chunks[1];
    Chunk* next = &chunks[2];
    read(*running);
    while (!running->jobs.empty()) {
        Chunk& chunk = *running;
        const int kernels = static_cast<int>(chunk.jobs.size());
        const int copyPieces = copies.TakePlaced();
        std::exception_ptr readFailure;
        const std::function<void()> beside = [&] {
            write(*behind);
            try {
                read(*next);
            } catch (...) {
                readFailure = std::current_exception();
                next->jobs.clear();
            }
            own(chunk);
        };
        ParallelPiecesBeside(
            kernels + copyPieces,
            [&](int i) {
                const int k = copiesFirst ? i - copyPieces : i;
                if (k < 0 || k >= kernels)
                    copies.CopyPiece(copiesFirst ? i : i - kernels);
                else
                    kernel(chunk, k);
            },
            beside);
        if (readFailure) {
            write(chunk);
            std::rethrow_exception(readFailure);
        }
        copies.GiveRoom(spare);
        Chunk* written = behind;
        behind = running;
        running = next;
        next = written;
    }
    write(*behind);
}

// Scratch blocks for the threads of a split run, each held by one piece at
// a time. A thread takes the one it held last where it is free, so its
// deltas are formed in samples its own cache holds, not in a block per job
// passing between the cores.
class ScratchSlots {
public:
    explicit ScratchSlots(int count)
        : blocks_(static_cast<std::size_t>(std::max(count, 0))),
          busy_(std::make_unique<std::atomic<bool>[]>(blocks_.size())) {
        for (std::size_t i = 0; i < blocks_.size(); ++i) {
            blocks_[i].WritableData(false);
            busy_[i].store(false, std::memory_order_relaxed);
        }
    }

    // Holds a free block while it lives, or none: at most as many pieces
    // run at once as there are threads, so one is free but where the count
    // of threads changed under the run (its deltas are then left to the
    // undo record).
    class Hold {
    public:
        explicit Hold(ScratchSlots& slots) : slots_(slots), index_(slots.Take()) {}
        ~Hold() {
            if (index_ < slots_.blocks_.size()) slots_.busy_[index_].store(false, std::memory_order_release);
        }
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;
        PixBlk16* Block() const { return index_ < slots_.blocks_.size() ? &slots_.blocks_[index_] : nullptr; }

    private:
        ScratchSlots& slots_;
        std::size_t index_;
    };

private:
    // The slot taken, or the slot count when none is free.
    std::size_t Take() {
        static thread_local std::size_t last = 0;
        const std::size_t n = blocks_.size();
        for (std::size_t tried = 0; tried < n; ++tried) {
            const std::size_t i = (last + tried) % n;
            bool expected = false;
            if (busy_[i].compare_exchange_strong(expected, true, std::memory_order_acquire)) {
                last = i;
                return i;
            }
        }
        return n;
    }

    std::vector<PixBlk16> blocks_;
    std::unique_ptr<std::atomic<bool>[]> busy_;
};

// Pixel kernels that keep no state run rows of blocks at once over the
// threads; reads, conversions and writes stay on this thread, in order, so
// the layer, the undo record and the progress see the one-thread run. The
// write of the chunk before and the read of the chunk after go beside the
// kernels of a chunk: each block's read and write touch its own tiles
// alone, and the kernels touch samples only.
void RunBlocksSplit(const BlockRun& run, FilterDot& dot, const TmpRect<int>& blocks) {
    // Rows of blocks go together until this many blocks wait: each split
    // waits for its slowest thread, so fewer and larger splits lose less on
    // a busy machine.
    constexpr int kSplitBlocks = 32;
    const int columns = blocks.x2 - blocks.x1 + 1;
    // The undo deltas are coded with the kernels where the merge will take
    // the kernel's planes as they are: no conversion, a full coverage.
    auto* serial = dynamic_cast<FBitmap::UndoFBitmapSerial*>(run.layer->undoRecorder);
    const bool codeDeltas = serial && serial->TakesFilterDeltas() &&
                            run.layer->colorSpace.Mode() != ColorModeIndexed;
    struct Chunk {
        std::vector<BlockJob> jobs;
        std::vector<PixBlk16> scratch;  // one delta scratch block per job
    };
    // Room of coded deltas copied into the undo stream, coded into again
    // by later blocks instead of being given back and taken anew (from
    // threads that would wait on each other's memory arenas). This thread
    // alone touches it, between the kernels' runs and in its own work.
    std::vector<FBitmap::UndoFBitmapSerial::RecordBytes> spare;
    // Reads the next rows into a chunk (empty past the last row).
    int row = blocks.y1;
    const auto readChunk = [&](Chunk& chunk) {
        std::vector<BlockJob>& jobs = chunk.jobs;
        jobs.clear();
        // Room for the whole chunk first: the jobs' sample arrays stay put.
        jobs.reserve(static_cast<std::size_t>(std::max(kSplitBlocks, columns)));
        for (; row <= blocks.y2 && (jobs.empty() || static_cast<int>(jobs.size()) + columns <= kSplitBlocks); ++row)
            for (int column = blocks.x1; column <= blocks.x2; ++column) {
                BlockJob& job = jobs.emplace_back();
                job.p = {column * kBlockSide, row * kBlockSide};
                run.Read(job, true);
            }
        if (!codeDeltas) return;
        // Made here: the pool stays on this thread.
        if (chunk.scratch.size() < jobs.size()) chunk.scratch.resize(jobs.size());
        for (std::size_t i = 0; i < jobs.size(); ++i) {
            BlockJob& job = jobs[i];
            if (job.skipped || !job.pixels || job.mode != 0 || !job.coverage.IsFullUniform()) continue;
            chunk.scratch[i].WritableData(false);
            job.codesDeltas = true;
            for (int k = 0; k < job.planes.count && k < PixBlk16Planes::kMaxPlanes && !spare.empty(); ++k) {
                job.coded[k].block = std::move(spare.back());
                spare.pop_back();
            }
        }
    };
    const auto writeChunk = [&](Chunk& chunk) {
        for (BlockJob& job : chunk.jobs) {
            run.Write(job);
            // The room of a delta the record did not take.
            if (job.codesDeltas)
                for (CodedDelta& coded : job.coded)
                    if (coded.block.capacity() > 0) {
                        coded.block.clear();
                        spare.push_back(std::move(coded.block));
                    }
        }
        chunk.jobs.clear();
    };
    PlacedCopies copies(codeDeltas ? serial : nullptr);
    Chunk chunks[3];
    RunChunkRing(
        chunks, copies, spare, false, readChunk, writeChunk, [](Chunk&) {},
        [&](Chunk& chunk, int i) {
            BlockJob& job = chunk.jobs[static_cast<std::size_t>(i)];
            if (job.skipped || !job.pixels) return;
            job.kind = dot.RunBlockPixels(run.engine, job.p, job.arrays);
            if (job.codesDeltas) BlockRun::CodeDeltas(job, chunk.scratch[static_cast<std::size_t>(i)]);
        });
}

// The split road for few threads, where passing every block between the
// cores costs about what the threads gain: this thread takes the blocks of
// a chunk from its front and runs each one whole, its kernel then its write
// with the undo delta coded straight into the stream while its samples are
// warm; the other threads take blocks from the back, run the kernel and
// code the delta ahead, and this thread writes them after its own, with
// the next chunk. The writes stay in order: a chunk's front, then its back.
void RunBlocksFromBothEnds(const BlockRun& run, FilterDot& dot, const TmpRect<int>& blocks) {
    constexpr int kSplitBlocks = 32;
    const int columns = blocks.x2 - blocks.x1 + 1;
    const std::size_t room = static_cast<std::size_t>(std::max(kSplitBlocks, columns));
    auto* serial = dynamic_cast<FBitmap::UndoFBitmapSerial*>(run.layer->undoRecorder);
    const bool codeDeltas = serial && serial->TakesFilterDeltas() &&
                            run.layer->colorSpace.Mode() != ColorModeIndexed;
    struct Chunk {
        std::vector<BlockJob> jobs;
        // Who runs each block: set by the first to take it.
        std::unique_ptr<std::atomic<bool>[]> taken;
        // Blocks [0, front) ran and were written on this thread.
        std::size_t front = 0;
    };
    ScratchSlots scratch(codeDeltas ? ParallelThreads() : 0);
    std::vector<FBitmap::UndoFBitmapSerial::RecordBytes> spare;
    int row = blocks.y1;
    const auto readChunk = [&](Chunk& chunk) {
        std::vector<BlockJob>& jobs = chunk.jobs;
        jobs.clear();
        jobs.reserve(room);
        chunk.front = 0;
        for (; row <= blocks.y2 && (jobs.empty() || static_cast<int>(jobs.size()) + columns <= kSplitBlocks); ++row)
            for (int column = blocks.x1; column <= blocks.x2; ++column) {
                BlockJob& job = jobs.emplace_back();
                job.p = {column * kBlockSide, row * kBlockSide};
                run.Read(job, true);
            }
        for (std::size_t i = 0; i < jobs.size(); ++i) chunk.taken[i].store(false, std::memory_order_relaxed);
        if (!codeDeltas) return;
        for (BlockJob& job : jobs) {
            if (job.skipped || !job.pixels || job.mode != 0 || !job.coverage.IsFullUniform()) continue;
            job.codesDeltas = true;
            for (int k = 0; k < job.planes.count && k < PixBlk16Planes::kMaxPlanes && !spare.empty(); ++k) {
                job.coded[k].block = std::move(spare.back());
                spare.pop_back();
            }
        }
    };
    // The undo record codes the deltas not coded ahead at once, into its
    // stream, as on one thread.
    const auto write = [&](BlockJob& job) {
        const KeepOnThisThread here;
        run.Write(job);
        for (CodedDelta& coded : job.coded)
            if (coded.block.capacity() > 0) {
                coded.block.clear();
                spare.push_back(std::move(coded.block));
            }
    };
    // The blocks of a chunk this thread did not run, then the chunk goes.
    const auto writeBack = [&](Chunk& chunk) {
        for (std::size_t i = chunk.front; i < chunk.jobs.size(); ++i) write(chunk.jobs[i]);
        chunk.jobs.clear();
    };
    const auto runFront = [&](Chunk& chunk) {
        for (; chunk.front < chunk.jobs.size(); ++chunk.front) {
            if (chunk.taken[chunk.front].exchange(true, std::memory_order_acquire)) break;
            BlockJob& job = chunk.jobs[chunk.front];
            job.codesDeltas = false;
            if (!job.skipped && job.pixels) job.kind = dot.RunBlockPixels(run.engine, job.p, job.arrays);
            write(job);
        }
    };
    PlacedCopies copies(codeDeltas ? serial : nullptr);
    Chunk chunks[3];
    for (Chunk& chunk : chunks) chunk.taken = std::make_unique<std::atomic<bool>[]>(room);
    // The other threads take a chunk's blocks from its back, after the copies.
    RunChunkRing(chunks, copies, spare, true, readChunk, writeBack, runFront, [&](Chunk& chunk, int k) {
        const std::size_t at = chunk.jobs.size() - 1 - static_cast<std::size_t>(k);
        if (chunk.taken[at].exchange(true, std::memory_order_acquire)) return;
        BlockJob& job = chunk.jobs[at];
        if (job.skipped || !job.pixels) return;
        job.kind = dot.RunBlockPixels(run.engine, job.p, job.arrays);
        if (!job.codesDeltas || job.kind != FilterPixBlk::kMergeColour) return;
        const ScratchSlots::Hold held(scratch);
        if (held.Block()) BlockRun::CodeDeltas(job, *held.Block());
    });
}

}  // namespace

// Threads from which the split road finishes sooner than the road in
// order: on two, this thread's reads and writes beside one other thread's
// kernels and coding, with each block passing between the cores, take
// about as long as the road in order, for nearly twice its processor time.
// Below it the whole run, its undo record's coding too, stays on this
// thread, but for blocks taken from both ends of each chunk.
constexpr int kBlockSplitThreads = 3;
// Threads from which independent point kernels take each chunk from both
// ends, most blocks passing no core.
constexpr int kBothEndsThreads = 2;

void ExecuteFilterBlocks(FilterPixBlk& filter, Pinsel* engine, const Array<FBitmap*>& masks,
                         const TmpRect<int>* clip, const TmpPoint<int>* offset) {
    FBitmap* layer = filter.target;
    if (!layer && engine)
        layer = engine->composition ? engine->composition->GetTargetLayer(engine) : engine->target;
    if (!layer) return;
    FBitmap* maskLayer = layer->mask && layer->mask->editable ? layer->mask : nullptr;
    FBitmapRoot* root = engine ? engine->GetDocumentRoot() : nullptr;
    const bool floating = root && root->HasActiveChild(layer);
    const bool skipsTransparent = filter.SkipsTransparentFor(engine);
    TmpRect<int> blocks;
    if (!BlocksOfRun(skipsTransparent, layer, maskLayer, masks, clip, offset, blocks)) return;
    const BlockRun run{filter,    engine,   masks,           clip, offset, layer, maskLayer,
                       floating, skipsTransparent, !filter.RejectsColorMode(engine, layer)};

    const TmpRect<int> blockPixels(blocks.x1 * kBlockSide, blocks.y1 * kBlockSide, blocks.x2 * kBlockSide + kBlockSide,
                                   blocks.y2 * kBlockSide + kBlockSide);
    if (!filter.BeginEntryRun(engine, blockPixels)) return;
    filter.ProgressBegin(engine, (blocks.x2 - blocks.x1 + 1) * (blocks.y2 - blocks.y1 + 1));
    layer->SetProgressiveRedraw(1);
    bool failed = false;
    Err error = ErrNoMemory;
    auto* dot = dynamic_cast<FilterDot*>(&filter);
    const std::int64_t pixels = std::int64_t{blockPixels.Width()} * blockPixels.Height();
    const int threads = SplitPays(pixels, filter.SplitFloor(), ParallelThreads()) ? ParallelThreads() : 1;
    const bool independent = dot && dot->BlocksIndependent();
    const bool bothEnds = independent && threads >= kBothEndsThreads && threads < kBlockSplitThreads;
    // The road from both ends keeps its own writes on this thread.
    std::optional<KeepOnThisThread> alone;
    if (threads < kBlockSplitThreads && !bothEnds) alone.emplace();
    try {
        if (independent && threads >= kBlockSplitThreads)
            RunBlocksSplit(run, *dot, blocks);
        else if (bothEnds)
            RunBlocksFromBothEnds(run, *dot, blocks);
        else
            RunBlocksInOrder(run, blocks);
    } catch (Err e) {
        failed = true;
        error = e;
    }
    filter.ProgressEnd(engine);
    layer->SetProgressiveRedraw(0);
    if (auto* serial = dynamic_cast<FBitmap::UndoFBitmapSerial*>(layer->undoRecorder)) serial->CloseStreams();
    filter.EndEntryRun(engine);
    if (failed) VQGlobal::Throw(error);
}

bool FilterDot::PrepareBlockPixels(Pinsel* engine, TmpPoint<int> position, PixBlk16Planes& planes, PixBlk16& alpha,
                                   PixBlk16& coverage, BlockPixels& out, int& kind) {
    const int count = std::clamp(planes.count, 0, PixBlk16Planes::kMaxPlanes);
    bool uniform = !alpha.HasStorage() && !coverage.HasStorage();
    for (int i = 0; i < count && uniform; ++i) uniform = !planes.plane[i].HasStorage();
    if (uniform && UniformShortcut()) {
        std::uint16_t samples[PixBlk16Planes::kMaxPlanes][2];
        std::uint16_t* pointers[PixBlk16Planes::kMaxPlanes] = {};
        for (int i = 0; i < count; ++i) {
            samples[i][0] = samples[i][1] = planes.plane[i].Uniform();
            pointers[i] = samples[i];
        }
        std::uint16_t a[2] = {alpha.Uniform(), alpha.Uniform()};
        std::uint16_t s[2] = {coverage.Uniform(), coverage.Uniform()};
        kind = ProcessPixels(engine, 2, 1, 4, position, count, pointers, a, s);
        for (int i = 0; i < count; ++i) planes.plane[i].SetUniform(samples[i][0]);
        alpha.SetUniform(a[0]);
        return false;
    }
    out.count = count;
    for (int i = 0; i < count; ++i) {
        PixBlk16& block = planes.plane[i];
        // Shared samples are not copied here: the kernel reads them where
        // they are (or RunBlockPixels copies them, off this thread). Samples
        // another block of this call shares are copied at once, as they
        // may be written in place through it.
        bool sharedHere = block.Storage() == alpha.Storage() || block.Storage() == coverage.Storage();
        for (int j = 0; j < count; ++j)
            if (j != i && planes.plane[j].Storage() == block.Storage()) sharedHere = true;
        if (block.RefCount() > 1 && !sharedHere) {
            out.sources[i] = block.Data();
            out.planes[i] = block.FreshData();
        } else {
            out.planes[i] = block.WritableData(true);
            out.sources[i] = out.planes[i];
        }
    }
    const bool spread = UsesAlphaAndCoverage();
    out.alpha = spread || alpha.HasStorage() ? alpha.WritableData(true) : nullptr;
    out.selection = coverage;
    out.coverage = spread || coverage.HasStorage() ? out.selection.WritableData(true) : nullptr;
    return true;
}

int FilterDot::RunBlockPixels(Pinsel* engine, TmpPoint<int> position, const BlockPixels& pixels) {
    std::uint16_t* planes[PixBlk16Planes::kMaxPlanes] = {};
    std::copy(pixels.planes, pixels.planes + pixels.count, planes);
    if (ReadsPlanesApart())
        return ProcessPixelsFrom(engine, kBlockSide, kBlockSide, PixBlk16::kBytes, position, pixels.count,
                                 pixels.sources, planes, pixels.alpha, pixels.coverage);
    for (int i = 0; i < pixels.count; ++i)
        if (pixels.sources[i] != planes[i]) std::memcpy(planes[i], pixels.sources[i], PixBlk16::kBytes);
    return ProcessPixels(engine, kBlockSide, kBlockSide, PixBlk16::kBytes, position, pixels.count, planes,
                         pixels.alpha, pixels.coverage);
}

int FilterDot::ProcessPixelsFrom(Pinsel* engine, int width, int height, int bytesPerPlane, TmpPoint<int> position,
                                 int planeCount, const std::uint16_t* const* sources, std::uint16_t** planes,
                                 std::uint16_t* alpha, std::uint16_t* coverage) {
    const std::size_t bytes = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 2;
    for (int i = 0; i < planeCount; ++i)
        if (sources[i] != planes[i]) std::memcpy(planes[i], sources[i], bytes);
    return ProcessPixels(engine, width, height, bytesPerPlane, position, planeCount, planes, alpha, coverage);
}

int FilterDot::ProcessBlock(Pinsel* engine, TmpPoint<int> position, PixBlk16Planes& planes, PixBlk16& alpha,
                            PixBlk16& coverage) {
    BlockPixels pixels;
    int kind = kMergeNone;
    if (!PrepareBlockPixels(engine, position, planes, alpha, coverage, pixels, kind)) return kind;
    return RunBlockPixels(engine, position, pixels);
}

}  // namespace VQ
