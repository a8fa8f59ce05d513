// Kept records decoded on worker threads into the block storage they end up in.
#include "engine/layers/tiles/decode_ahead.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <mutex>

#include "engine/core/archive.h"
#include "engine/core/parallel_pieces.h"
#include "engine/layers/tiles/tiled_bitmap.h"
#include "engine/pixels/block_codec.h"
#include "engine/pixels/block_record.h"
#include "engine/pixels/packed_kernels.h"

namespace VQ {

namespace {

constexpr int kAheadSamples = 4096;

std::uint16_t Widen8(std::uint8_t v) { return static_cast<std::uint16_t>(v * 257); }
std::uint16_t High8(std::uint16_t v) { return static_cast<std::uint16_t>((v >> 8) * 257); }

template <class T>
bool AllEqual(const T* p) {
    const T first = p[0];
    unsigned diff = 0;
    for (int i = 0; i < kAheadSamples; ++i) diff |= static_cast<unsigned>(p[i] ^ first);
    return diff == 0;
}

// What the block readers make of a kept record, for the methods the kept
// records carry; false (or a throw) leaves the record to the reader: another
// method, or bytes that do not decode, whose error the reader then gives.
bool DecodeJob(DecodeAheadJob& job) {
    MemArc arc(static_cast<const void*>(job.record), job.size);
    const BlockRecordHeader head = ReadBlockRecordHeader(arc);
    if (job.depth == 8) {
        if (head.method != BlockRecordMethod::kCoded) return false;
        auto* s = static_cast<std::uint8_t*>(job.samples);
        DecodeBlock8(64, 64, s, arc);
        job.hasStorage = !AllEqual(s);
        job.uniform = job.hasStorage ? High8(head.uniform) : Widen8(s[0]);
        return true;
    }
    auto* s = static_cast<std::uint16_t*>(job.samples);
    if (head.method == BlockRecordMethod::kCoded) {
        DecodeBlock16(64, 64, s, arc);
        job.hasStorage = !AllEqual(s);
        job.uniform = job.hasStorage ? head.uniform : s[0];
        return true;
    }
    if (head.method != BlockRecordMethod::kHighBytes) return false;
    // The samples' high bytes as a whole 8-bit record, widened as the reader does.
    const BlockRecordHeader inner = ReadBlockRecordHeader(arc);
    if (inner.method == BlockRecordMethod::kUniform) {
        job.hasStorage = false;
        job.uniform = High8(inner.uniform);
        return true;
    }
    if (inner.method != BlockRecordMethod::kCoded) return false;
    alignas(64) std::uint8_t high[kAheadSamples];
    DecodeBlock8(64, 64, high, arc);
    job.hasStorage = !AllEqual(high);
    if (!job.hasStorage) {
        job.uniform = Widen8(high[0]);
        return true;
    }
    job.uniform = High8(inner.uniform);
    ExpandBytesToWords(s, high, kAheadSamples);
    return true;
}

PixBlkPool& PoolOf(int depth) { return depth == 8 ? PixBlkPool::Pool8() : PixBlkPool::Pool16(); }

// Ends a job on the owning thread: it is no longer running, its storage
// goes back unless taken, and its slot forgets it.
void EndJob(DecodeAheadJob& job) {
    if (job.storage) PoolOf(job.depth).Release(job.storage);
    job.storage = nullptr;
    if (job.slot) job.slot->ahead = nullptr;
    job.slot = nullptr;
}

// The job as the owning thread finds it: kPending claimed for itself, or a
// finished state once the worker is done (waited for while it runs).
std::uint8_t SettleJob(DecodeAheadJob& job) {
    std::uint8_t s = job.state.load(std::memory_order_acquire);
    if (s == DecodeAheadJob::kPending &&
        job.state.compare_exchange_strong(s, DecodeAheadJob::kTaken, std::memory_order_acq_rel))
        return DecodeAheadJob::kPending;
    while (s == DecodeAheadJob::kRunning) {
        job.state.wait(DecodeAheadJob::kRunning, std::memory_order_acquire);
        s = job.state.load(std::memory_order_acquire);
    }
    return s;
}

template <class Blk>
bool TakeInto(PackedBlock& slot, Blk& out, std::uint64_t& hash, bool& hashed) {
    DecodeAheadJob& job = *slot.ahead;
    hashed = false;
    const bool done = SettleJob(job) == DecodeAheadJob::kDone;
    if (done) {
        if (job.hasStorage) {
            out.AdoptStorage(job.storage, job.uniform);
            job.storage = nullptr;
            hashed = job.wantHash;
            hash = job.hash;
        } else {
            out.SetUniform(job.uniform);
        }
    }
    EndJob(job);
    return done;
}

// Where a layer's block comes in the drawing's tile order.
template <class Blk>
std::int64_t DrawOrder(const TiledGrid<Blk>&, TmpPoint<int> at, int gx, int gy, int i) {
    const std::int64_t x = std::int64_t{at.x} + gx * 256 + (i & 3) * 64;
    const std::int64_t y = std::int64_t{at.y} + gy * 256 + (i >> 2) * 64;
    return ((y >> 6) << 32) + (x >> 6);
}

template <class Blk>
void OfferGrid(DecodeAhead& ahead, TiledGrid<Blk>& grid, TmpPoint<int> at, std::size_t budget, bool& full) {
    if (((at.x | at.y) & 63) == 0) return;  // tiles on the grid read kept blocks aside
    for (int gy = 0; gy < grid.Rows() && !full; ++gy)
        for (int gx = 0; gx < grid.Cols() && !full; ++gx) {
            TileGroup<Blk>& g = grid.GroupAt(gx, gy);
            if (g.IsUniform() || !g.HasKeptSlots()) continue;
            for (int i = 0; i < TileGroup<Blk>::kBlocks && !full; ++i)
                if (g.HasKept(i) && !g.Kept(i).ahead && !ahead.Add(g, i, budget, DrawOrder(grid, at, gx, gy, i)))
                    full = true;
        }
}

void OfferLayer(DecodeAhead& ahead, FBitmap& layer, TmpPoint<int> at, std::size_t budget, bool& full) {
    if (full) return;
    if (auto* l16 = dynamic_cast<FBitmapNBit16*>(&layer)) OfferGrid(ahead, l16->GetGrid(), at, budget, full);
    else if (auto* l8 = dynamic_cast<FBitmapNBit8*>(&layer)) OfferGrid(ahead, l8->GetGrid(), at, budget, full);
    if (layer.IsMLT()) {
        for (int i = 0; i < layer.GetChannelCount(); ++i)
            if (FBitmap* plane = layer.GetPlane(i)) OfferLayer(ahead, *plane, at + plane->offset, budget, full);
    }
    if (layer.mask) OfferLayer(ahead, *layer.mask, at + layer.mask->offset, budget, full);
    for (int i = 0; i < layer.Count(); ++i)
        if (FBitmap* child = layer[i]) OfferLayer(ahead, *child, at + child->offset, budget, full);
}

}  // namespace

// The process's decoding threads, started as first needed (at most three)
// and kept until exit; a batch is handed to them as tickets, one a worker.
class DecodeAheadWorkers {
public:
    static DecodeAheadWorkers& Get() {
        static DecodeAheadWorkers workers;
        return workers;
    }
    ~DecodeAheadWorkers() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            quit_ = true;
        }
        work_.notify_all();
        for (std::thread& t : threads_) t.join();
    }

    void Post(DecodeAhead* batch, int tickets) {
        std::lock_guard<std::mutex> lock(mutex_);
        while (static_cast<int>(threads_.size()) < std::min(tickets, kMaxThreads)) {
            try {
                threads_.emplace_back([this] { Run(); });
            } catch (...) {
                break;  // fewer workers; with none, every job waits for its taker
            }
        }
        tickets = std::min(tickets, static_cast<int>(threads_.size()));
        if (tickets <= 0) return;
        // The samples' addresses stay until the batch's last worker has left.
        PixBlkPool::Pool8().Pin();
        PixBlkPool::Pool16().Pin();
        batch->active_ = tickets;
        for (int t = 0; t < tickets; ++t) queue_.push_back(batch);
        work_.notify_all();
    }

    // Waits until no worker is on the batch; with cancel, tickets not yet
    // taken are withdrawn first.
    void Leave(DecodeAhead* batch, bool cancel) {
        std::unique_lock<std::mutex> lock(mutex_);
        if (cancel) {
            const auto mine = std::remove(queue_.begin(), queue_.end(), batch);
            const int withdrawn = static_cast<int>(queue_.end() - mine);
            queue_.erase(mine, queue_.end());
            if (withdrawn > 0) EndTickets(batch, withdrawn);
        }
        left_.wait(lock, [batch] { return batch->active_ == 0; });
    }

private:
    static constexpr int kMaxThreads = 3;

    void Run() {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            work_.wait(lock, [this] { return quit_ || !queue_.empty(); });
            if (quit_) return;
            DecodeAhead* batch = queue_.front();
            queue_.pop_front();
            lock.unlock();
            batch->Work();
            lock.lock();
            EndTickets(batch, 1);
        }
    }

    // Under the lock: the batch is not touched again once its count is 0.
    void EndTickets(DecodeAhead* batch, int n) {
        batch->active_ -= n;
        if (batch->active_ > 0) return;
        PixBlkPool::Pool8().Unpin();
        PixBlkPool::Pool16().Unpin();
        left_.notify_all();
    }

    std::mutex mutex_;
    std::condition_variable work_;
    std::condition_variable left_;
    std::deque<DecodeAhead*> queue_;
    std::vector<std::thread> threads_;
    bool quit_ = false;
};

DecodeAhead::~DecodeAhead() { Cancel(); }

int DecodeAhead::DefaultThreads() {
    return std::clamp(ParallelThreads() - 1, 0, 3);
}

template <class Blk>
bool DecodeAhead::Add(TileGroup<Blk>& group, int i, std::size_t budgetBytes, std::int64_t order) {
    if constexpr (std::is_same_v<Blk, PixBlk1>) {
        return false;
    } else {
        if (started_ || group.IsUniform() || !group.HasKept(i) || group.Kept(i).ahead) return false;
        constexpr int depth = TiledBlockTraits<Blk>::kDepth;
        const std::size_t bytes = std::size_t(TiledBlockTraits<Blk>::kRawBytes);
        if (taken_ + bytes > budgetBytes) return false;
        auto& slot = const_cast<PackedBlock&>(group.Kept(i));
        orders_.push_back(order);
        DecodeAheadJob& job = jobs_.emplace_back();
        job.record = slot.data;
        job.size = slot.size;
        job.depth = std::uint8_t(depth);
        job.wantHash = (group.Flags() & TileGroup<Blk>::kReadClean) != 0;
        try {
            job.storage = PoolOf(depth).Acquire();
        } catch (...) {
            jobs_.pop_back();
            orders_.pop_back();
            throw;
        }
        job.slot = &slot;
        slot.ahead = &job;
        taken_ += bytes;
        return true;
    }
}

void DecodeAhead::AddOffGrid(FBitmap& tree, std::size_t budgetBytes) {
    bool full = false;
    OfferLayer(*this, tree, tree.offset, budgetBytes, full);
}

void DecodeAhead::Start(int threads) {
    if (started_) return;
    started_ = true;
    count_ = static_cast<int>(jobs_.size());
    if (threads <= 0 || count_ == 0) {
        // Nothing ahead: every block is decoded by its taker as ever.
        for (DecodeAheadJob& job : jobs_) {
            SettleJob(job);
            EndJob(job);
        }
        count_ = 0;
        return;
    }
    // Samples' addresses from here on: the pools move none while pinned.
    for (DecodeAheadJob& job : jobs_)
        if (job.storage) job.samples = job.storage->Samples();
    workOrder_.resize(std::size_t(count_));
    for (int k = 0; k < count_; ++k) workOrder_[std::size_t(k)] = k;
    std::stable_sort(workOrder_.begin(), workOrder_.end(),
                     [this](int a, int b) { return orders_[std::size_t(a)] > orders_[std::size_t(b)]; });
    threads = std::min(threads, count_);
    DecodeAheadWorkers::Get().Post(this, threads);
}

void DecodeAhead::Work() {
    for (;;) {
        if (stop_.load(std::memory_order_relaxed)) break;
        const int k = next_.fetch_add(1, std::memory_order_relaxed);
        if (k >= count_) break;
        DecodeAheadJob& job = jobs_[std::size_t(workOrder_[std::size_t(k)])];
        std::uint8_t s = DecodeAheadJob::kPending;
        if (!job.state.compare_exchange_strong(s, DecodeAheadJob::kRunning, std::memory_order_acq_rel)) continue;
        bool ok = false;
        try {
            ok = DecodeJob(job);
            if (ok && job.hasStorage && job.wantHash) job.hash = HashBlockSamples(job.samples, job.depth);
        } catch (...) {
            ok = false;
        }
        if (ok) decoded_.fetch_add(1, std::memory_order_relaxed);
        job.state.store(ok ? DecodeAheadJob::kDone : DecodeAheadJob::kLeft, std::memory_order_release);
        job.state.notify_all();
    }
}

void DecodeAhead::WaitForWorkers() { JoinWorkers(); }

void DecodeAhead::JoinWorkers() { DecodeAheadWorkers::Get().Leave(this, false); }

void DecodeAhead::Cancel() {
    stop_.store(true, std::memory_order_relaxed);
    DecodeAheadWorkers::Get().Leave(this, true);
    for (DecodeAheadJob& job : jobs_) EndJob(job);
    started_ = true;
}

bool TakeDecodedAhead(PackedBlock& slot, PixBlk16& out, std::uint64_t& hash, bool& hashed) {
    return TakeInto(slot, out, hash, hashed);
}
bool TakeDecodedAhead(PackedBlock& slot, PixBlk8& out, std::uint64_t& hash, bool& hashed) {
    return TakeInto(slot, out, hash, hashed);
}

void DropDecodeAhead(PackedBlock& slot) {
    if (!slot.ahead) return;
    DecodeAheadJob& job = *slot.ahead;
    SettleJob(job);
    EndJob(job);
}

template bool DecodeAhead::Add(TileGroup<PixBlk16>&, int, std::size_t, std::int64_t);
template bool DecodeAhead::Add(TileGroup<PixBlk8>&, int, std::size_t, std::int64_t);
template bool DecodeAhead::Add(TileGroup<PixBlk1>&, int, std::size_t, std::int64_t);

}  // namespace VQ
