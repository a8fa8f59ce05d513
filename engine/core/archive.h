#pragma once
// Archives: the byte streams behind all engine serialisation. Values are
// little-endian with no padding; every archive knows where its data ends and
// refuses a read past it with ErrBadData.

#include <cstdint>
#include <cstdio>
#include <memory>

#include "engine/core/array.h"
#include "engine/core/err.h"

namespace VQ {

// The data of a string read from an archive that cannot tell its size may
// not exceed this.
inline constexpr std::int32_t kMaxUnsizedStringBytes = 16 * 1024 * 1024;

// Bytes handed over for one write among several (WritePieces).
struct ArchivePiece {
    const void* data = nullptr;
    std::int32_t size = 0;
};

class ARCBase {
public:
    ARCBase() = default;
    ARCBase(const ARCBase&) = delete;
    ARCBase& operator=(const ARCBase&) = delete;
    virtual ~ARCBase() = default;

    // Reads what is there, up to length bytes, and reports how much.
    virtual void ReadCounted(void* destination, std::int32_t length, std::int32_t& count);
    virtual void Read(void* destination, std::int32_t length) = 0;
    virtual void Write(const void* source, std::int32_t length) = 0;
    // Writes the pieces in order, as Write would one after another (and
    // through Write: an archive that watches its writes sees every piece).
    // File archives may hand them to the file in one gathered write.
    virtual void WritePieces(const ArchivePiece* pieces, std::int32_t count);
    virtual bool CanSeek() const { return false; }
    virtual std::int32_t GetPos() { return 0; }
    // Seekable archives throw ErrBadData for a position outside their data.
    virtual bool SetPos(std::int32_t position);
    // Reads and discards n bytes in pieces of at most 16,384.
    virtual void Skip(std::int32_t n);
    virtual void ReadByte(std::uint8_t& value);
    virtual void ReadShort(std::int16_t& value);
    virtual void ReadInt(std::int32_t& value);
    // Bytes left to read, or -1 when the archive cannot tell.
    virtual std::int64_t Remaining() { return -1; }

    void ReadFloat(float& value);
    void WriteByte(std::uint8_t value);
    void WriteShort(std::int16_t value);
    void WriteInt(std::int32_t value);
    void WriteFloat(float value);

    // An int32 length, then that many bytes skipped.
    void SkipBlock();
    // The end of a record: 99999999, or 99999998 followed by an extension
    // (int32 length and bytes) that is skipped; anything else is bad data.
    void ReadRecordEnd();

    // Format version of the data in the stream; kArchiveVersionNewest for
    // clipboard and undo streams.
    std::int32_t Version() const { return version_; }
    void SetVersion(std::int32_t version) { version_ = version; }
    // Colour modes a layer may keep when written: bit (1 << mode); -1 all.
    std::int32_t AcceptedModes() const { return acceptedModes_; }
    void SetAcceptedModes(std::int32_t modes) { acceptedModes_ = modes; }
    void CopySettingsFrom(const ARCBase& other) {
        version_ = other.version_;
        acceptedModes_ = other.acceptedModes_;
    }

protected:
    // Throws ErrBadData unless n bytes can be read.
    void RequireReadable(std::int32_t n);

private:
    std::int32_t version_ = 0;
    std::int32_t acceptedModes_ = -1;
};

// Sets an archive's version and accepted modes for a nested store and puts
// the old ones back afterwards, also when the store throws.
class ArchiveSettingsScope {
public:
    ArchiveSettingsScope(ARCBase& archive, std::int32_t version, std::int32_t acceptedModes)
        : archive_(archive), version_(archive.Version()), modes_(archive.AcceptedModes()) {
        archive.SetVersion(version);
        archive.SetAcceptedModes(acceptedModes);
    }
    ~ArchiveSettingsScope() {
        archive_.SetVersion(version_);
        archive_.SetAcceptedModes(modes_);
    }
    ArchiveSettingsScope(const ArchiveSettingsScope&) = delete;
    ArchiveSettingsScope& operator=(const ArchiveSettingsScope&) = delete;

private:
    ARCBase& archive_;
    std::int32_t version_;
    std::int32_t modes_;
};

// Chainable reads.
ARCBase& ArcReadByte(ARCBase& archive, std::uint8_t& value);
ARCBase& ArcReadInt(ARCBase& archive, std::int32_t& value);

// A growable byte buffer. Growth goes to the needed end plus one grow step or
// to half as much again as before, the larger; size: the highest end written.
class ExpandBuff {
public:
    ExpandBuff(std::int32_t capacity, std::int32_t growStep);
    ExpandBuff(const ExpandBuff&) = delete;
    ExpandBuff& operator=(const ExpandBuff&) = delete;
    ~ExpandBuff();

    std::uint8_t* Data() { return data_; }
    const std::uint8_t* Data() const { return data_; }
    std::int32_t Size() const { return size_; }
    std::int32_t Capacity() const { return capacity_; }
    std::int32_t GrowStep() const { return growStep_; }

protected:
    // Copies bytes to the offset, growing the buffer as needed.
    void Put(std::int32_t offset, const void* source, std::int32_t length);

private:
    std::uint8_t* data_ = nullptr;
    std::int32_t size_ = 0;
    std::int32_t capacity_ = 0;
    std::int32_t growStep_ = 0;
};

// Archive over a growable memory buffer that it owns. Reads end at the
// highest end written.
class BuffArc : public ARCBase, public ExpandBuff {
public:
    BuffArc(std::int32_t capacity, std::int32_t growStep) : ExpandBuff(capacity, growStep) {}

    void Read(void* destination, std::int32_t length) override;
    void Write(const void* source, std::int32_t length) override;
    bool CanSeek() const override { return true; }
    std::int32_t GetPos() override { return position_; }
    bool SetPos(std::int32_t position) override;
    std::int64_t Remaining() override { return std::int64_t{Size()} - position_; }

private:
    std::int32_t position_ = 0;
};

// Archive over a fixed block of bytes: reads stop at the readable end and
// writes at the capacity; a write that does not fit throws ErrNoMemory, the
// code a memory archive that cannot grow throws.
class FixedArc : public ARCBase {
public:
    void Read(void* destination, std::int32_t length) override;
    void Write(const void* source, std::int32_t length) override;
    bool CanSeek() const override { return true; }
    std::int32_t GetPos() override { return position_; }
    bool SetPos(std::int32_t position) override;
    void ReadByte(std::uint8_t& value) override;
    void ReadShort(std::int16_t& value) override;
    void ReadInt(std::int32_t& value) override;
    std::int64_t Remaining() override { return std::int64_t{end_} - position_; }

    // End of the readable data.
    std::int32_t Size() const { return end_; }

protected:
    FixedArc(std::uint8_t* data, std::int32_t capacity, std::int32_t end, std::int32_t start);
    std::uint8_t* FixedData() const { return data_; }

private:
    std::uint8_t* data_;
    std::int32_t capacity_;  // writable bytes
    std::int32_t end_;       // readable bytes
    std::int32_t position_;
};

// Archive over caller-owned memory of a known size. Built over const memory
// it only reads: it has no room to write.
class MemArc : public FixedArc {
public:
    MemArc(void* data, std::int32_t size, std::int32_t start = 0);
    MemArc(const void* data, std::int32_t size, std::int32_t start = 0);

    std::uint8_t* Data() const { return FixedData(); }
};

// Archive over an inline buffer the size of one coded tile. Reads stop at the
// highest end written.
inline constexpr std::int32_t kStackArcBytes = 8448;

template <std::int32_t N = kStackArcBytes>
class StackArc : public FixedArc {
public:
    StackArc() : FixedArc(buffer_, N, 0, 0) {}
    std::uint8_t* Data() { return buffer_; }
    const std::uint8_t* Data() const { return buffer_; }

private:
    std::uint8_t buffer_[N];
};

// Hands pieces to a file in one gathered write, after whatever the stream
// still buffers, and leaves the stream positioned after them. Answers 0 when
// every byte was written, an errno value on failure (a full disk included,
// also after some bytes went), or -1 when the file takes no gathered writes
// (then nothing was written and the archive writes the pieces itself).
using GatheredFileWriter = int (*)(std::FILE* file, const ArchivePiece* pieces, std::int32_t count);
// Installs the platform's gathered writer (null: none) and answers the one
// it replaces. Without one, WARC writes every piece through its stream.
GatheredFileWriter SetGatheredFileWriter(GatheredFileWriter writer);
GatheredFileWriter GetGatheredFileWriter();

// Archive over a std::FILE. A short read throws ErrBadData; failures of the
// file itself throw std::system_error (no_space_on_device when the disk is
// full).
class WARC : public ARCBase {
public:
    // Over a file opened by the caller, flushed first so that bytes written
    // through the file and through the archive keep their order; not closed.
    explicit WARC(std::FILE* file);
    // Opens a file with std::fopen mode ("rb", "wb", "r+b", ...) and closes it
    // on destruction; throws std::system_error when it cannot be opened.
    WARC(const char* path, const char* mode);
    ~WARC() override;

    void ReadCounted(void* destination, std::int32_t length, std::int32_t& count) override;
    void Read(void* destination, std::int32_t length) override;
    void Write(const void* source, std::int32_t length) override;
    // Large runs of pieces go to the installed gathered writer: one call, no
    // copy through the stream's buffer.
    void WritePieces(const ArchivePiece* pieces, std::int32_t count) override;
    bool CanSeek() const override { return true; }
    std::int32_t GetPos() override;
    bool SetPos(std::int32_t position) override;
    std::int64_t Remaining() override;

    // Pushes buffered bytes to the file; throws std::system_error on failure.
    void Flush();
    // The caller may write through the file: the known size is forgotten.
    std::FILE* File() const {
        knownSize_ = -1;
        return file_;
    }

private:
    // The pieces of a WritePieces call that Write has seen so far and not
    // yet handed to the file.
    struct Gathering {
        GatheredFileWriter writer = nullptr;
        const ArchivePiece* pieces = nullptr;
        std::int32_t count = 0;
        std::int32_t seen = 0;
        std::int32_t handed = 0;
    };

    void PrepareFor(bool writing);
    std::int64_t FileSize();
    void PutToStream(const void* source, std::int32_t length);
    // Hands the pieces seen and not yet handed to the gathered writer.
    void HandOverSeen();

    std::FILE* file_;
    std::unique_ptr<char[]> buffer_;  // the stream's buffer, when it opened the file
    Gathering gathering_;
    bool owned_;
    bool lastWasWrite_ = false;
    // The file's size while only reading; -1 when unknown. Measuring it seeks,
    // which throws the stream's read buffer away.
    mutable std::int64_t knownSize_ = -1;
};

// Archive over a chain of equal heap blocks: writes append without copying.
// Reads go from the start of the chain (or where the last read stopped) up
// to the bytes written.
class ChainArc : public ARCBase {
public:
    explicit ChainArc(std::int32_t blockSize);
    ~ChainArc() override;

    void Read(void* destination, std::int32_t length) override;
    void Write(const void* source, std::int32_t length) override;
    std::int64_t Remaining() override { return std::int64_t{total_} - readPos_; }

    // Puts the read position back to the start.
    void Rewind() { readPos_ = 0; }
    // Cuts the last block down to its used length. A later write first gives
    // the block its full size back.
    void Close();
    bool IsClosed() const { return closed_; }

    std::int32_t Total() const { return total_; }
    std::int32_t BlockSize() const { return blockSize_; }
    std::int32_t BlockCount() const { return blocks_.Count(); }
    const std::uint8_t* Block(std::int32_t i) const { return blocks_[i]; }
    // Bytes held by block i: min(block size, total - i * block size).
    std::int32_t BlockBytes(std::int32_t i) const;
    // Copies every byte, block by block, to memory of Total() bytes.
    void CopyTo(void* destination) const;
    // Writes every byte, block by block, into another archive.
    void WriteTo(ARCBase& destination) const;
    // Room for length bytes at the write position, within the last block,
    // for a writer to fill in place; null where it has not that much (then
    // Write as usual). CommitRoom(n) then counts the first n bytes written.
    std::uint8_t* WriteRoom(std::int32_t length);
    void CommitRoom(std::int32_t length) {
        offset_ += length;
        total_ += length;
    }

private:
    void AppendBlock();

    Array<std::uint8_t*> blocks_;
    std::int32_t blockSize_;
    std::int32_t offset_ = 0;  // write offset in the last block
    std::int32_t total_ = 0;
    std::int32_t readPos_ = 0;
    bool closed_ = false;
};

}  // namespace VQ
