#pragma once
// 64 x 64 blocks of one-bit samples (masks, outlines, one-bit layers). The
// 512 bytes of bits are private to each block: copying a block copies them.
// Sample (x, y) is bit 0x80 >> (x % 8) of byte y * 8 + x / 8.

#include <cstdint>
#include <memory>

namespace VQ {

class ARCBase;
class PixBlk8;
class PixBlk16;

class PixBlk1 {
public:
    static constexpr int kSide = 64;
    static constexpr int kBytes = 512;
    static constexpr int kQuarterBytes = 128;     // 32 rows of 4 bytes
    static constexpr int kRunWorkBytes = 16384;   // longest packed-run data accepted

    // Archive record modes.
    static constexpr std::int32_t kModeUniform = 0;
    static constexpr std::int32_t kModeBits = 1;
    static constexpr std::int32_t kModePackedRuns = 2;   // read only

    struct BufferFree {
        void operator()(std::uint8_t* p) const;
    };
    using QuarterBits = std::unique_ptr<std::uint8_t[], BufferFree>;

    PixBlk1() = default;
    // All set for v >= 0x8000, all clear otherwise.
    explicit PixBlk1(std::uint16_t v) : value_(v >= 0x8000 ? 0xFFFF : 0) {}
    PixBlk1(const PixBlk1& other);
    PixBlk1& operator=(const PixBlk1& other);
    ~PixBlk1();

    std::uint8_t* Data() const { return data_; }
    bool HasData() const { return data_ != nullptr; }
    // Meaningful without data: 0 all clear, any other value all set.
    std::uint16_t Value() const { return value_; }
    bool IsDirty() const { return dirty_ != 0; }
    void SetDirty(bool dirty) { dirty_ = dirty ? 1 : 0; }
    int Depth() const { return depth_; }
    bool GetPixel(int x, int y) const;
    void SetPixel(int x, int y, bool set);

    void MakeWritable();
    bool CollapseIfUniform();
    bool CollapseIfUniformArea(int w, int h);
    void Invert();
    void Or(const PixBlk1& other);

    // Bits set where the deeper sample is >= t (8-bit: the byte >= t's high byte).
    void FromThreshold(const PixBlk16& src, std::uint16_t t);
    void FromThreshold8(const PixBlk8& src, std::uint16_t t);

    // Shifted copies through a widened temporary: d(X, Y) := s(X + dx, Y + dy).
    void CopyShiftedTo8(PixBlk8& dst, int dx, int dy) const;
    void CopyShiftedTo16(PixBlk16& dst, int dx, int dy) const;
    // This block takes src shifted by (dx, dy): this(X, Y) := src(X - dx, Y - dy),
    // thresholded at 0x8000.
    void CopyShiftedFrom16(const PixBlk16& src, int dx, int dy);

    // Reduces n x n blocks (row by row; null counts as clear) into the top-left
    // w x h samples: mode 0 any set, mode 1 all set, other modes clear.
    void Reduce(int n, const PixBlk1* const* blocks, int w, int h, int mode);
    // From four 32 x 32 quarters (top-left, top-right, bottom-left,
    // bottom-right); a null quarter is all set for values[q] >= 0x8000.
    void FromQuarters(const std::uint8_t* const quarters[4], const std::uint16_t values[4]);

    // Archive record: value, dirty, depth, mode, then the 512 bytes for mode 1.
    void Write(ARCBase& archive) const;
    // Replaces this block with a record; bad records throw ErrBadData.
    void Read(ARCBase& archive);
    // One quarter of the older 32 x 32 layout; null when it has no bits.
    static QuarterBits ReadQuarter(ARCBase& archive, std::uint16_t& valueOut);

private:
    void FreeData();
    std::uint8_t* EnsureData();   // data of this block, allocated (contents undefined) when missing
    void ReadPackedRuns(ARCBase& archive, std::uint8_t* bits);

    std::uint8_t* data_ = nullptr;
    std::uint16_t value_ = 0;
    std::uint8_t dirty_ = 0;
    std::uint8_t depth_ = 1;
};

}  // namespace VQ
