#pragma once
// Paint values of vector objects (fill, edge, underline, shadow): a colour
// table shared by reference count, a few numbers, a flag word choosing what
// takes part in comparisons, and an opaque data block.

#include <cstdint>
#include <vector>

#include "engine/core/aligned_buffer.h"

namespace VQ {

class ARCBase;

// A table of colours stored by channel planes: channel c of colour i is
// byte c * count + i. Every live table is listed process-wide.
class SharedColorTable {
public:
    // Tables read from outside stay within these.
    static constexpr int kMaxCount = 65536;

    SharedColorTable(int mode, int count, const std::uint8_t* samples);
    ~SharedColorTable();
    SharedColorTable(const SharedColorTable&) = delete;
    SharedColorTable& operator=(const SharedColorTable&) = delete;

    int Mode() const { return mode_; }
    int Count() const { return count_; }
    int Channels() const { return channels_; }
    int RefCount() const { return refs_; }
    std::uint8_t Flag() const { return flag_; }
    void SetFlag(std::uint8_t f) { flag_ = f; }
    std::int32_t Param(int i) const { return params_[i]; }
    void SetParam(int i, std::int32_t v) { params_[i] = v; }
    const std::uint8_t* Samples() const { return samples_.data(); }
    std::uint8_t* Samples() { return samples_.data(); }
    // Channel c of colour i from its channel plane; 0 outside the table.
    std::uint8_t Sample(int i, int c) const;

    // Same mode, count, channels, flag, parameters and samples.
    bool SameContent(const SharedColorTable& o) const;

    void AddRef() { ++refs_; }
    // Drops one reference and deletes the table when none is left.
    static void Release(SharedColorTable* t);

    void Write(ARCBase& ar) const;
    // Reads the tag-1 form; bad counts or channels throw the bad-data error.
    static SharedColorTable* Read(ARCBase& ar);

    // The process-wide list of live tables.
    static std::vector<SharedColorTable*> LiveTables();

private:
    SharedColorTable() = default;
    void Register();

    std::int32_t mode_ = 0;
    std::int32_t refs_ = 1;
    std::int32_t count_ = 0;
    std::int32_t channels_ = 0;
    std::uint8_t flag_ = 0;
    std::int32_t params_[3] = {0, 0, 0};
    std::vector<std::uint8_t> samples_;
};

class PaintValue {
public:
    // Comparison flags.
    enum : std::uint16_t {
        CompareTableIdentity = 0x01,
        CompareTableContent = 0x02,
        CompareExtra = 0x04,
        CompareData = 0x08,
        CompareParam = 0x10,
        CompareKind = 0x20,
        DefaultFlags = 0x31,
    };
    // Data blocks read from outside stay within this.
    static constexpr std::int32_t kMaxDataSize = 1 << 24;

    PaintValue();
    PaintValue(int mode, int count, const std::uint8_t* samples, float param, int kind, int extra,
               const void* data, int size);
    PaintValue(const PaintValue& o);
    PaintValue& operator=(const PaintValue& o);
    // Reads the archive form; `previous` is the value read just before in the same record.
    PaintValue(ARCBase& ar, const PaintValue* previous);
    ~PaintValue();

    // Compares the parts that this value's flags select.
    bool operator==(const PaintValue& o) const;
    bool operator!=(const PaintValue& o) const { return !(*this == o); }

    int TableCount() const;
    const std::uint8_t* TableSamples() const;
    int TableMode() const;
    std::uint8_t TableFlag() const;
    // Colour i of a three-channel table as red, green, blue; false without
    // such a table or with i outside it.
    bool TableRGB(int i, std::uint8_t rgb[3]) const;
    SharedColorTable* Table() const { return table_; }

    // The data block, aligned to 32 bytes; its size through `size` when given.
    const char* GetData(int* size = nullptr) const;
    int DataSize() const { return data_.Count(); }

    void Write(ARCBase& ar, const PaintValue* previous) const;

    float param = 0.0f;
    std::int32_t kind = 0;
    std::int32_t reserved[3] = {0, 0, 0};
    std::int32_t extra = 0;
    std::uint16_t flags = DefaultFlags;

private:
    void SetData(const void* data, int size);
    void Read(ARCBase& ar, const PaintValue* previous);
    void ReadBlock(ARCBase& ar, std::int32_t length);

    SharedColorTable* table_ = nullptr;
    AlignedBuffer<char> data_;
};

}  // namespace VQ
