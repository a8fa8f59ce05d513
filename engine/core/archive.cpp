/*
 * Implements the engine's little-endian archives. ARCBase builds typed values, skips and record
 * ends on each subclass's Read and Write. Where an archive can tell its Remaining, ARCBase uses it
 * to refuse reads past the data before any byte moves. BuffArc writes through ExpandBuff's
 * growable buffer, FixedArc and MemArc work inside a fixed block, ChainArc appends to a chain of
 * heap blocks, and WARC wraps a std::FILE. WARC::WritePieces can pass a large run of pieces to the
 * process-wide gathered writer while each piece still goes through the virtual Write, so an
 * archive derived from WARC sees every piece in order.
 */
#include "engine/core/archive.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <memory>
#include <system_error>
#include <utility>

#include "engine/core/heap_try.h"
#include "engine/core/vq_global.h"

namespace VQ {

namespace {

// Size of the stack scratch buffer Skip reads into, so any skip costs at most 16 KiB of stack
// however long it is.
constexpr std::int32_t kSkipPiece = 16384;
constexpr std::int32_t kRecordEnd = 99999999;
constexpr std::int32_t kRecordExtension = 99999998;
// Below this many bytes a run of pieces is cheaper copied into the stream's
// buffer than handed to the file in a call of its own.
constexpr std::int64_t kGatherMinBytes = 32 * 1024;
// Buffer size WARC gives a stream it opens itself.
constexpr std::size_t kStreamBufferBytes = 1 << 16;

// Null means no gathered writer. WritePieces copies the current value into its Gathering, so
// replacing it in the middle of a run does not change who receives that run.
GatheredFileWriter gGatheredWriter = nullptr;

[[noreturn]] void ThrowFileError(const char* what) {
    // Callers clear errno before the call they check; where the C library still left it at 0, EIO
    // is used so the exception never carries code 0.
    const int code = errno != 0 ? errno : EIO;
    throw std::system_error(code, std::generic_category(), what);
}

std::uint16_t LoadLe16(const std::uint8_t* p) {
    // Both bytes promote to int before the shift: {0x06, 0x05} gives 0x0506.
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

std::uint32_t LoadLe32(const std::uint8_t* p) {
    // Each byte is widened to uint32 before shifting, so a top byte of 0x80 or more does not shift
    // into an int's sign bit.
    return std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) |
           (std::uint32_t{p[3]} << 24);
}

void StoreLe32(std::uint8_t* p, std::uint32_t v) {
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
    p[2] = static_cast<std::uint8_t>(v >> 16);
    p[3] = static_cast<std::uint8_t>(v >> 24);
}

}  // namespace

// ---- ARCBase -------------------------------------------------------------

void ARCBase::ReadCounted(void* destination, std::int32_t length, std::int32_t& count) {
    // When the size is known (not -1) the length is clamped to what is left: with 10 bytes left, a
    // request for 16 reads 10 and reports 10. With an unknown size the full length goes to Read,
    // which throws if it cannot deliver.
    const std::int64_t left = Remaining();
    if (left >= 0 && length > left) length = static_cast<std::int32_t>(left);
    // A negative request reads nothing and reports 0.
    if (length < 0) length = 0;
    Read(destination, length);
    count = length;
}

void ARCBase::WritePieces(const ArchivePiece* pieces, std::int32_t count) {
    // Each piece goes through the virtual Write in order, so a size check or watcher in Write
    // applies to every piece.
    for (std::int32_t i = 0; i < count; ++i) Write(pieces[i].data, pieces[i].size);
}

// Archives that cannot seek answer false instead of throwing; ChainArc keeps this answer.
bool ARCBase::SetPos(std::int32_t) { return false; }

void ARCBase::Skip(std::int32_t n) {
    // Zero and negative counts are no-ops. When the size is known an overrun is refused before
    // reading, so a failed skip consumes nothing; with an unknown size Read throws once the data
    // runs out, after earlier pieces were consumed.
    if (n <= 0) return;
    const std::int64_t left = Remaining();
    if (left >= 0 && n > left) VQGlobal::Throw(ErrBadData);
    std::uint8_t scratch[kSkipPiece];
    while (n > 0) {
        // Example: 40000 bytes go as 16384, 16384 and 7232.
        const std::int32_t piece = std::min(n, kSkipPiece);
        Read(scratch, piece);
        n -= piece;
    }
}

void ARCBase::ReadByte(std::uint8_t& value) { Read(&value, 1); }

void ARCBase::ReadShort(std::int16_t& value) {
    std::uint8_t b[2];
    Read(b, 2);
    // The cast wraps in two's complement: bytes FE FF load as 0xFFFE and give -2.
    value = static_cast<std::int16_t>(LoadLe16(b));
}

void ARCBase::ReadInt(std::int32_t& value) {
    std::uint8_t b[4];
    Read(b, 4);
    value = static_cast<std::int32_t>(LoadLe32(b));
}

void ARCBase::ReadFloat(float& value) {
    std::int32_t bits;
    ReadInt(bits);
    // The bits are copied unchanged, so 1.0f goes to and from the bytes 00 00 80 3F.
    std::memcpy(&value, &bits, 4);
}

void ARCBase::WriteByte(std::uint8_t value) { Write(&value, 1); }

void ARCBase::WriteShort(std::int16_t value) {
    const auto v = static_cast<std::uint16_t>(value);
    const std::uint8_t b[2] = {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8)};
    Write(b, 2);
}

void ARCBase::WriteInt(std::int32_t value) {
    std::uint8_t b[4];
    StoreLe32(b, static_cast<std::uint32_t>(value));
    Write(b, 4);
}

void ARCBase::WriteFloat(float value) {
    std::int32_t bits;
    std::memcpy(&bits, &value, 4);
    WriteInt(bits);
}

void ARCBase::SkipBlock() {
    std::int32_t n;
    ReadInt(n);
    // A negative length must be refused here, because Skip would return quietly for it.
    if (n < 0) VQGlobal::Throw(ErrBadData);
    Skip(n);
}

void ARCBase::ReadRecordEnd() {
    std::int32_t mark;
    ReadInt(mark);
    if (mark == kRecordEnd) return;
    // Any mark other than the two end markers throws before anything more is read.
    if (mark != kRecordExtension) VQGlobal::Throw(ErrBadData);
    SkipBlock();
}

void ARCBase::RequireReadable(std::int32_t n) {
    // An unknown size (-1) lets any non-negative n pass, leaving the archive's own Read to find
    // the end.
    if (n < 0) VQGlobal::Throw(ErrBadData);
    const std::int64_t left = Remaining();
    if (left >= 0 && n > left) VQGlobal::Throw(ErrBadData);
}

// Returning the archive lets calls nest: ArcReadInt(ArcReadByte(a, b), i) reads a byte, then an
// int.
ARCBase& ArcReadByte(ARCBase& archive, std::uint8_t& value) {
    archive.ReadByte(value);
    return archive;
}

ARCBase& ArcReadInt(ARCBase& archive, std::int32_t& value) {
    archive.ReadInt(value);
    return archive;
}

// ---- ExpandBuff and BuffArc ---------------------------------------------

ExpandBuff::ExpandBuff(std::int32_t capacity, std::int32_t growStep)
    : growStep_(std::max(growStep, 0)) {
    // With no positive capacity, data_ stays null and capacity_ stays 0; the first Put grows the
    // buffer from there.
    if (capacity > 0) {
        data_ = static_cast<std::uint8_t*>(VQGlobal::AllocWork(static_cast<std::size_t>(capacity)));
        capacity_ = capacity;
    }
}

ExpandBuff::~ExpandBuff() { VQGlobal::Free(data_); }

void ExpandBuff::Put(std::int32_t offset, const void* source, std::int32_t length) {
    // Offset plus length is taken in 64 bits, so no int32 sum can overflow before the checks.
    const std::int64_t end = std::int64_t{offset} + length;
    if (end > capacity_) {
        // The needed end plus one step: capacity 4, step 8, writing to end 5 gives 13.
        const std::int64_t needed = end + growStep_;
        if (needed > std::numeric_limits<std::int32_t>::max()) VQGlobal::Throw(ErrNoMemory);
        // A fixed step alone would copy the whole buffer again every step, a
        // stream of n bytes costing n * n / step; growing by half at least
        // copies each byte a bounded number of times. The ample block is only
        // asked of the heap: a refusal falls back on the allocator's full
        // escalation for the needed end and step alone.
        const std::int64_t ample = std::min<std::int64_t>(std::numeric_limits<std::int32_t>::max(),
                                                          std::int64_t{capacity_} + capacity_ / 2);
        // Example: capacity 100, step 0, end 101 gives needed 101 and ample 150, so 150 is asked
        // of the heap. With step 8 and end 160, needed is 168 and ample 150 is not larger, so the
        // heap is skipped and ReallocWork takes 168.
        void* grown = ample > needed ? TryReallocOnHeap(data_, static_cast<std::size_t>(ample)) : nullptr;
        if (grown) {
            capacity_ = static_cast<std::int32_t>(ample);
        } else {
            grown = VQGlobal::ReallocWork(data_, static_cast<std::size_t>(needed));
            // capacity_ changes only after ReallocWork returns, so a throwing growth leaves the
            // capacity as it was.
            capacity_ = static_cast<std::int32_t>(needed);
        }
        data_ = static_cast<std::uint8_t*>(grown);
    }
    // size_ is the highest end written, so rewriting inside the data leaves it unchanged.
    size_ = std::max(size_, static_cast<std::int32_t>(end));
    // No copy is made for zero length, so a null source is then never passed to memcpy.
    if (length > 0) std::memcpy(data_ + offset, source, static_cast<std::size_t>(length));
}

void BuffArc::Read(void* destination, std::int32_t length) {
    // Remaining is Size minus position, so reads stop at the highest end written, not at the
    // capacity.
    RequireReadable(length);
    if (length == 0) return;
    std::memcpy(destination, Data() + position_, static_cast<std::size_t>(length));
    position_ += length;
}

void BuffArc::Write(const void* source, std::int32_t length) {
    if (length < 0) VQGlobal::Throw(ErrBadData);
    // Writes land at the current position: after SetPos back, bytes are overwritten in place.
    Put(position_, source, length);
    position_ += length;
}

bool BuffArc::SetPos(std::int32_t position) {
    // The end itself is a valid position (Remaining is 0 there); anything past Size or negative
    // throws.
    if (position < 0 || position > Size()) VQGlobal::Throw(ErrBadData);
    position_ = position;
    return true;
}

// ---- FixedArc, MemArc ----------------------------------------------------

FixedArc::FixedArc(std::uint8_t* data, std::int32_t capacity, std::int32_t end, std::int32_t start)
    : data_(data), capacity_(capacity), end_(end), position_(start) {
    // data may be null only when nothing is readable. capacity may be below end: the const MemArc
    // has capacity 0 and a positive end.
    if (capacity < 0 || end < 0 || start < 0 || start > end || (end > 0 && data == nullptr))
        VQGlobal::Throw(ErrBadData);
}

void FixedArc::Read(void* destination, std::int32_t length) {
    RequireReadable(length);
    if (length == 0) return;
    std::memcpy(destination, data_ + position_, static_cast<std::size_t>(length));
    position_ += length;
}

void FixedArc::Write(const void* source, std::int32_t length) {
    if (length < 0) VQGlobal::Throw(ErrBadData);
    // Written as capacity minus position so the check cannot overflow; with capacity 0, as over
    // const memory, every non-empty write throws ErrNoMemory.
    if (length > capacity_ - position_) VQGlobal::Throw(ErrNoMemory);
    if (length == 0) return;
    std::memcpy(data_ + position_, source, static_cast<std::size_t>(length));
    position_ += length;
    // A write past the readable end extends it, which is how StackArc's reads stop at the highest
    // end written.
    end_ = std::max(end_, position_);
}

bool FixedArc::SetPos(std::int32_t position) {
    if (position < 0 || position > end_) VQGlobal::Throw(ErrBadData);
    position_ = position;
    return true;
}

// One bound check, then a direct load from memory, without the virtual Read and temporary copy of
// the base form.
void FixedArc::ReadByte(std::uint8_t& value) {
    RequireReadable(1);
    value = data_[position_++];
}

void FixedArc::ReadShort(std::int16_t& value) {
    RequireReadable(2);
    value = static_cast<std::int16_t>(LoadLe16(data_ + position_));
    position_ += 2;
}

void FixedArc::ReadInt(std::int32_t& value) {
    RequireReadable(4);
    value = static_cast<std::int32_t>(LoadLe32(data_ + position_));
    position_ += 4;
}

// Writable and readable sizes are the same: the whole block can be read, and overwritten up to its
// end.
MemArc::MemArc(void* data, std::int32_t size, std::int32_t start)
    : FixedArc(static_cast<std::uint8_t*>(data), size, size, start) {}

// Capacity 0 makes every non-empty write throw, so the const_cast pointer is only ever read
// through.
MemArc::MemArc(const void* data, std::int32_t size, std::int32_t start)
    : FixedArc(const_cast<std::uint8_t*>(static_cast<const std::uint8_t*>(data)), 0, size, start) {}

// ---- WARC ----------------------------------------------------------------

GatheredFileWriter SetGatheredFileWriter(GatheredFileWriter writer) {
    // Answers the previous writer so a caller can put it back, as the test scope does.
    return std::exchange(gGatheredWriter, writer);
}

GatheredFileWriter GetGatheredFileWriter() { return gGatheredWriter; }

WARC::WARC(std::FILE* file) : file_(file), owned_(false) {
    if (file_ == nullptr) {
        // EBADF gives the system_error a code for the null file.
        errno = EBADF;
        ThrowFileError("archive file");
    }
    Flush();
}

WARC::WARC(const char* path, const char* mode) : file_(nullptr), owned_(true) {
    // Cleared so that a failing fopen that sets no errno maps to EIO rather than to a stale code.
    errno = 0;
    file_ = std::fopen(path, mode);
    if (file_ == nullptr) ThrowFileError("open");
    // Records are read and written in pieces of many kilobytes. The buffer
    // is given: a stream told only a size keeps its default one (4 KB).
    buffer_ = std::make_unique<char[]>(kStreamBufferBytes);
    // setvbuf must come before any other operation on the stream, so it follows fopen directly.
    std::setvbuf(file_, buffer_.get(), _IOFBF, kStreamBufferBytes);
}

WARC::~WARC() {
    if (owned_) std::fclose(file_);  // before the buffer goes
}

// A stream open for update needs a positioning call between a write and a
// following read.
void WARC::PrepareFor(bool writing) {
    if (lastWasWrite_ && !writing) std::fseek(file_, 0, SEEK_CUR);
    lastWasWrite_ = writing;
}

void WARC::ReadCounted(void* destination, std::int32_t length, std::int32_t& count) {
    count = 0;
    if (length <= 0) return;
    PrepareFor(false);
    // fread's count is short at end of file or on a read error; the two are not told apart here.
    count = static_cast<std::int32_t>(std::fread(destination, 1, static_cast<std::size_t>(length), file_));
}

void WARC::Read(void* destination, std::int32_t length) {
    if (length < 0) VQGlobal::Throw(ErrBadData);
    std::int32_t count;
    ReadCounted(destination, length, count);
    // Any shortfall, end of file or error, becomes ErrBadData.
    if (count != length) VQGlobal::Throw(ErrBadData);
}

void WARC::Write(const void* source, std::int32_t length) {
    if (length < 0) VQGlobal::Throw(ErrBadData);
    if (gathering_.pieces != nullptr) {
        Gathering& g = gathering_;
        // A piece matches only by identity: the same pointer and size as the next piece of the
        // run. Example: WatchingArc's extra "!" after a one-byte piece matches nothing, so the
        // pieces seen so far are handed over, gathering ends, and the "!" and every later piece go
        // through the stream.
        if (g.seen < g.count && source == g.pieces[g.seen].data && length == g.pieces[g.seen].size) {
            ++g.seen;  // written when handed over
            return;
        }
        // Other bytes (an archive built on this one wrote its own): what was
        // seen goes first, the rest follows through the stream in order.
        HandOverSeen();
        // With gathering cleared, the remaining pieces reach this Write on the normal path, and
        // the final HandOverSeen in WritePieces finds nothing to hand.
        g = Gathering{};
    }
    if (length == 0) return;
    PutToStream(source, length);
}

void WARC::PutToStream(const void* source, std::int32_t length) {
    PrepareFor(true);
    // The write may extend the file, so the cached size is dropped.
    knownSize_ = -1;
    errno = 0;
    if (std::fwrite(source, 1, static_cast<std::size_t>(length), file_) !=
        static_cast<std::size_t>(length))
        ThrowFileError("write");
}

void WARC::WritePieces(const ArchivePiece* pieces, std::int32_t count) {
    std::int64_t total = 0;
    // Only positive sizes count, summed in 64 bits so many large pieces cannot overflow.
    for (std::int32_t i = 0; i < count; ++i) total += std::max(pieces[i].size, 0);
    // The plain path is taken when no writer is installed, when a run is already being gathered (a
    // WritePieces from inside a derived Write), or below 32 KiB. Example: pieces of 8, 4 and 8199
    // bytes total 8211 and go through the stream.
    if (gGatheredWriter == nullptr || gathering_.pieces != nullptr || total < kGatherMinBytes) {
        ARCBase::WritePieces(pieces, count);
        return;
    }
    gathering_ = Gathering{gGatheredWriter, pieces, count, 0, 0};
    try {
        // Each piece still passes through Write (which may be another
        // archive's), and Write only notes it.
        ARCBase::WritePieces(pieces, count);
        HandOverSeen();
    } catch (...) {
        // As with writes one by one, what came before the failure is written.
        try {
            // A second failure here is swallowed so that the first exception is the one rethrown.
            HandOverSeen();
        } catch (...) {
        }
        // Cleared on both paths, so no later Write treats its bytes as pieces of a finished run.
        gathering_ = Gathering{};
        throw;
    }
    gathering_ = Gathering{};
}

void WARC::HandOverSeen() {
    Gathering& g = gathering_;
    // Only the slice from handed to seen is passed. handed moves before the call, so a throw below
    // never hands the same pieces twice.
    const std::int32_t from = g.handed, n = g.seen - g.handed;
    if (n <= 0) return;
    g.handed = g.seen;
    PrepareFor(true);
    knownSize_ = -1;
    const int result = g.writer(file_, g.pieces + from, n);
    // -1 means the writer wrote nothing, so the slice goes through the stream in order, empty
    // pieces skipped.
    if (result == -1) {
        for (std::int32_t i = from; i < from + n; ++i)
            if (g.pieces[i].size > 0) PutToStream(g.pieces[i].data, g.pieces[i].size);
        return;
    }
    if (result != 0) {
        // A positive answer is an errno value; under generic_category, ENOSPC compares equal to
        // errc::no_space_on_device. Other negative answers become EIO.
        errno = result > 0 ? result : EIO;
        ThrowFileError("write");
    }
}

std::int32_t WARC::GetPos() {
    const long pos = std::ftell(file_);
    // Positions beyond int32 cannot be answered and throw as a tell failure.
    if (pos < 0 || pos > std::numeric_limits<std::int32_t>::max()) ThrowFileError("tell");
    return static_cast<std::int32_t>(pos);
}

std::int64_t WARC::FileSize() {
    // The cached size serves only while there has been no write since it was measured.
    if (knownSize_ >= 0 && !lastWasWrite_) return knownSize_;
    const long here = std::ftell(file_);
    errno = 0;
    // here is taken first and restored after measuring, so the caller's position is kept.
    if (here < 0 || std::fseek(file_, 0, SEEK_END) != 0) ThrowFileError("seek");
    const long end = std::ftell(file_);
    if (std::fseek(file_, here, SEEK_SET) != 0) ThrowFileError("seek");
    // The seeks count as the positioning call a read after a write needs, so none is due.
    lastWasWrite_ = false;
    knownSize_ = end;
    return end;
}

bool WARC::SetPos(std::int32_t position) {
    // The end of the file is a valid position; past it throws ErrBadData, not a system error.
    if (position < 0 || position > FileSize()) VQGlobal::Throw(ErrBadData);
    errno = 0;
    if (std::fseek(file_, position, SEEK_SET) != 0) ThrowFileError("seek");
    lastWasWrite_ = false;
    return true;
}

std::int64_t WARC::Remaining() {
    const std::int64_t size = FileSize();
    // Example: a file of 8 bytes at position 0 leaves 8; while only reading, the size comes from
    // the cache and only ftell runs.
    return size - GetPos();
}

void WARC::Flush() {
    // Bytes may have gone through File() or the caller's own stream, so the size is measured again
    // next time.
    knownSize_ = -1;
    errno = 0;
    if (std::fflush(file_) != 0) ThrowFileError("flush");
}

// ---- ChainArc -------------------------------------------------------------

ChainArc::ChainArc(std::int32_t blockSize)
    : blocks_(0, kArrayGrowStep), blockSize_(blockSize > 0 ? blockSize : 65536) {}

ChainArc::~ChainArc() {
    for (std::uint8_t* block : blocks_) VQGlobal::Free(block);
}

void ChainArc::AppendBlock() {
    blocks_.Reserve(1);  // so that adding the new block cannot fail and leak it
    auto* block = static_cast<std::uint8_t*>(VQGlobal::Alloc(static_cast<std::size_t>(blockSize_)));
    blocks_.Add(block);
    offset_ = 0;
}

void ChainArc::Write(const void* source, std::int32_t length) {
    if (length < 0) VQGlobal::Throw(ErrBadData);
    // Checked before any copy, so total_ stays within int32 and a refused write copies nothing.
    if (length > std::numeric_limits<std::int32_t>::max() - total_) VQGlobal::Throw(ErrNoMemory);
    // A closed chain's last block was cut to its used length, so it gets its full size back before
    // anything is appended. A block that was full when closed was not cut, and this asks for the
    // same size.
    if (closed_ && blocks_.Count() > 0) {
        const std::int32_t last = blocks_.Count() - 1;
        blocks_[last] = static_cast<std::uint8_t*>(
            VQGlobal::Realloc(blocks_[last], static_cast<std::size_t>(blockSize_)));
    }
    closed_ = false;
    const auto* from = static_cast<const std::uint8_t*>(source);
    while (length > 0) {
        // Every block but the last is full, which Read relies on to find bytes by division.
        if (blocks_.Count() == 0 || offset_ == blockSize_) AppendBlock();
        const std::int32_t piece = std::min(blockSize_ - offset_, length);
        std::memcpy(blocks_[blocks_.Count() - 1] + offset_, from, static_cast<std::size_t>(piece));
        offset_ += piece;
        total_ += piece;  // counted as copied, so a failed growth leaves no unwritten bytes
        from += piece;
        length -= piece;
    }
}

std::uint8_t* ChainArc::WriteRoom(std::int32_t length) {
    // Null when closed (the last block may be cut short), before the first block exists, when the
    // last block lacks the room, or when total_ would pass int32; the writer then uses Write.
    if (closed_ || blocks_.Count() == 0 || length < 0 || blockSize_ - offset_ < length ||
        length > std::numeric_limits<std::int32_t>::max() - total_)
        return nullptr;
    return blocks_[blocks_.Count() - 1] + offset_;
}

void ChainArc::Read(void* destination, std::int32_t length) {
    RequireReadable(length);
    auto* to = static_cast<std::uint8_t*>(destination);
    while (length > 0) {
        // Example with blocks of 7: readPos_ 10 is block 1, offset 3.
        const std::int32_t block = readPos_ / blockSize_;
        const std::int32_t offset = readPos_ % blockSize_;
        const std::int32_t piece = std::min(blockSize_ - offset, length);
        std::memcpy(to, blocks_[block] + offset, static_cast<std::size_t>(piece));
        readPos_ += piece;
        to += piece;
        length -= piece;
    }
}

void ChainArc::Close() {
    if (closed_) return;
    closed_ = true;
    // There is nothing to cut when there are no blocks or the last one is full.
    if (blocks_.Count() == 0 || offset_ == blockSize_) return;
    const std::int32_t last = blocks_.Count() - 1;
    blocks_[last] = static_cast<std::uint8_t*>(
        VQGlobal::Realloc(blocks_[last], static_cast<std::size_t>(offset_)));
}

std::int32_t ChainArc::BlockBytes(std::int32_t i) const {
    // Taken in 64 bits so i * blockSize_ cannot overflow. Example: total 70000 with blocks of
    // 65536: block 0 holds 65536, block 1 holds 4464, and any later index holds 0.
    const std::int64_t left = std::int64_t{total_} - std::int64_t{i} * blockSize_;
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(left, 0, blockSize_));
}

void ChainArc::CopyTo(void* destination) const {
    auto* to = static_cast<std::uint8_t*>(destination);
    for (std::int32_t i = 0; i < blocks_.Count(); ++i) {
        const std::int32_t n = BlockBytes(i);
        if (n > 0) std::memcpy(to, blocks_[i], static_cast<std::size_t>(n));
        to += n;
    }
}

void ChainArc::WriteTo(ARCBase& destination) const {
    // Each block's used bytes go through the destination's Write, so this works on a closed chain
    // too.
    for (std::int32_t i = 0; i < blocks_.Count(); ++i) destination.Write(blocks_[i], BlockBytes(i));
}

}  // namespace VQ
