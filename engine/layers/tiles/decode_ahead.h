#pragma once
// Decoding ahead: the kept records a just opened picture's first composite
// will unpack, decoded on worker threads while the window is being shown,
// straight into the block storage they end up in.
//
// Everything but the decoding runs on the thread working on the layers
// (one at a time, handed over as the block pools require): it takes the
// storage from the block pools before the workers start, and it
// takes a result when a block is next unpacked (TileGroup::DropKept): a
// finished one is installed as it is (no copy), one not yet started is left
// to the caller to decode as ever, one running is waited for. A kept record
// freed, swapped or replaced first takes its job along (DropDecodeAhead,
// RelinkDecodeAhead), so no block ever receives a result of other bytes.
// Workers read only the record bytes, which nobody changes while a job
// links them, and write only their job's storage, which the pools do not
// move while workers live (PixBlkPool::Pin).

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <thread>
#include <vector>

#include "engine/layers/tiles/block_packing.h"
#include "engine/pixels/pix_blk.h"
#include "engine/pixels/pix_blk1.h"

namespace VQ {

class FBitmap;
template <class Blk>
class TileGroup;

struct DecodeAheadJob {
    enum : std::uint8_t { kPending, kRunning, kDone, kLeft, kTaken };
    std::atomic<std::uint8_t> state{kPending};
    // Set before the workers start, read by them.
    const std::uint8_t* record = nullptr;
    std::int32_t size = 0;
    void* samples = nullptr;
    std::uint8_t depth = 0;
    bool wantHash = false;
    // Written by the worker before kDone.
    bool hasStorage = false;
    std::uint16_t uniform = 0;
    std::uint64_t hash = 0;
    // The owning thread's only.
    PixBlkStorage* storage = nullptr;
    PackedBlock* slot = nullptr;
};

class DecodeAhead {
public:
    static constexpr std::size_t kDefaultBudgetBytes = std::size_t(32) << 20;

    DecodeAhead() = default;
    // Cancels what is left.
    ~DecodeAhead();
    DecodeAhead(const DecodeAhead&) = delete;
    DecodeAhead& operator=(const DecodeAhead&) = delete;

    // Worker threads for the process: min(ParallelThreads() - 1, 3), none
    // where it may run on one CPU.
    static int DefaultThreads();

    // Offers are made and started in one go on the owning thread, nothing
    // changing the layers in between.
    //
    // Offers the kept records of the tree's tiled layers (their masks and
    // planes included) that lie off the block grid, where a tile read
    // unpacks them; until budgetBytes of block storage is taken.
    void AddOffGrid(FBitmap& tree, std::size_t budgetBytes = kDefaultBudgetBytes);
    // Offers one kept block, taking its storage from the pool now; false
    // once the budget is spent, or when the block is not kept or already offered.
    // order: where the block lies in the order tiles are drawn (top to
    // bottom, left to right); the workers start from the last, so that the
    // drawing thread, going from the first, meets them only once.
    template <class Blk>
    bool Add(TileGroup<Blk>& group, int i, std::size_t budgetBytes = kDefaultBudgetBytes, std::int64_t order = 0);
    // Starts threads workers on what was offered (none: the jobs wait to be
    // taken, and each is decoded by its taker as without this). The workers
    // are threads of the process kept for every open, so that an open
    // does not pay for starting threads and returning their stacks.
    void Start(int threads);
    // Blocks until every worker has left this batch (the window is up, say).
    void WaitForWorkers();
    // Stops the workers on this batch and waits for them; storage not taken
    // goes back to the pools.
    void Cancel();

    int Jobs() const { return count_; }
    // Jobs a worker decoded.
    int Decoded() const { return decoded_.load(std::memory_order_relaxed); }

private:
    friend class DecodeAheadWorkers;
    void Work();
    void JoinWorkers();

    // Jobs do not move once made; the workers only read the sequence.
    std::deque<DecodeAheadJob> jobs_;
    std::vector<std::int64_t> orders_;
    // Job numbers, last drawn first: the workers' order.
    std::vector<int> workOrder_;
    std::size_t taken_ = 0;
    bool started_ = false;
    int count_ = 0;
    std::atomic<int> next_{0};
    std::atomic<int> decoded_{0};
    // Workers on this batch, queued or running; the workers' lock guards it.
    int active_ = 0;
    std::atomic<bool> stop_{false};
};

// ---- for the tile groups (the owning thread)

// Takes the result for slot's block: true with out holding the block as the
// record reader would have made it (hash set when the job was asked for
// one, else hashed false); false when the caller decodes it itself. The
// slot's job goes either way.
bool TakeDecodedAhead(PackedBlock& slot, PixBlk16& out, std::uint64_t& hash, bool& hashed);
bool TakeDecodedAhead(PackedBlock& slot, PixBlk8& out, std::uint64_t& hash, bool& hashed);
inline bool TakeDecodedAhead(PackedBlock&, PixBlk1&, std::uint64_t&, bool&) { return false; }
// The slot's bytes are about to go: its job goes first.
void DropDecodeAhead(PackedBlock& slot);
// Two slots exchanged their contents: their jobs follow.
inline void RelinkDecodeAhead(PackedBlock& a, PackedBlock& b) {
    if (a.ahead) a.ahead->slot = &a;
    if (b.ahead) b.ahead->slot = &b;
}

}  // namespace VQ
