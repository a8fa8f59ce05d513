#pragma once
// Palettes of indexed layers, shared by the colour spaces that use them, with
// nearest-colour maps built on demand, and the registries that write a shared
// palette once per archive.

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "engine/core/color_values.h"

namespace VQ {

class ARCBase;
class FBitmap;
class FColors;
class FColorsView;

// A point of the 32 x 32 x 32 cube of 5-bit colour cells.
struct CellPoint {
    std::int32_t red = 0, green = 0, blue = 0;
};

inline constexpr int kInverseMapCells = 32 * 32 * 32;

// Fills a 32,768-cell map with the slot nearest to each cell by region growing
// from the seeds in slot order; slots whose flag byte has bit 0 clear take no
// part. Cells stay 0 when no slot takes part.
void FillInverseMap(std::int16_t* map, const CellPoint* seeds, int count,
                    const std::uint8_t* flags = nullptr);
// The same from colours given as red, green, blue bytes every `stride` bytes.
void BuildInverseColorMap(const std::uint8_t* colors, int count, std::int16_t* map, int stride,
                          const std::uint8_t* flags = nullptr);

class Palette {
public:
    static constexpr int kEntries = 256;
    static constexpr int kTableSize = 1384;

    // The serial table, in stream order.
    struct Table {
        std::int32_t reserved = 0;
        std::int32_t transparent = -1;
        std::uint8_t used[32] = {};
        std::uint8_t entries[kEntries][4] = {};
        std::uint8_t flags[kEntries];
        std::uint8_t reserved2[64] = {};
        Table();
    };

    Palette();
    explicit Palette(const std::uint8_t table[kTableSize]);
    ~Palette();
    Palette(const Palette&) = delete;
    Palette& operator=(const Palette&) = delete;

    void Clear();
    void ResetDerived();

    bool GetEntry(int i, PackedRGB* out = nullptr) const;
    void SetEntry(int i, const PackedRGB* rgb = nullptr);
    void SetEntry(int i, PackedRGB rgb) { SetEntry(i, &rgb); }
    void ClearUsed();
    int CountUsed() const;
    void SetEntryNotify(int i, PackedRGB rgb);

    // Takes the serial table; a transparent index outside -1..255 becomes -1.
    void SetTable(const std::uint8_t table[kTableSize]);
    void GetTable(std::uint8_t table[kTableSize]) const;
    const Table& GetTableFields() const { return table_; }
    void SetEntryFlag(int i, std::uint8_t flag);

    // Entries 0..count-1 from RGB triples; with a 32-sided 16-bit map the
    // inverse map is taken from it instead of being built later.
    void SetEntries(int count, const std::uint8_t* rgbTriples, const std::int16_t* map = nullptr,
                    int side = 0);

    int Transparent() const { return table_.transparent; }
    // Indices outside -1..255 mean none.
    void SetTransparent(int i);

    // -1 when no entry is in use; exact grays through the gray map, other
    // colours through the inverse map of 5-bit cells.
    int NearestIndex(int r, int g, int b);
    int FindNearest(int r, int g, int b) const;
    void BuildMaps();
    void FreeMaps();
    bool HasMaps() const { return inverse_ != nullptr || gray_ != nullptr; }
    int UsedCount() const { return usedCount_; }
    int MemorySize() const;

    void NotifyAllChanged();
    void NotifyEntryChanged(int i);
    // Layers drawn through this palette, each once, with the observer that leads to it.
    std::vector<std::pair<FBitmap*, FColorsView*>> CollectLayers() const;
    // Asks every indexed layer using the palette to replace index a by b.
    void RemapLayers(int a, int b);

    bool operator==(const Palette& o) const;
    bool operator!=(const Palette& o) const { return !(*this == o); }

    void WriteTable(ARCBase& ar) const;
    void ReadTable(ARCBase& ar);
    void Write(ARCBase& ar) const;
    void Read(ARCBase& ar);
    // Bytes written by Write.
    static constexpr int kFormSize = kTableSize + 8;

    const std::vector<FColors*>& Users() const { return users_; }

    // Keeps a palette alive while no colour space uses it yet (a registry that
    // read or copied it). Release deletes it when neither users nor holds remain.
    void Hold() { ++holds_; }
    static void Release(Palette* p);

private:
    friend class FColors;
    void AddUser(FColors* user);
    // Returns true when the palette should now be deleted.
    bool RemoveUser(FColors* user);
    bool Unused() const { return users_.empty() && holds_ <= 0; }

    Table table_;
    std::int32_t reservedAfter_ = 0;
    std::int32_t usedCount_ = 0;
    std::unique_ptr<std::uint8_t[]> inverse_;
    std::unique_ptr<std::uint8_t[]> gray_;
    std::vector<FColors*> users_;
    int holds_ = 0;
};

// Palettes already written to one archive, in writing order.
class PaletteWriteRegistry {
public:
    // Writes a reference: tag 0 (none), 1 + position (written before), or
    // 2 + position + the palette form; then an end word 0.
    void Put(ARCBase& ar, Palette* palette);
    // Bytes that Put would write now for this palette.
    int ReferenceSize(const Palette* palette) const;
    int Count() const { return static_cast<int>(written_.size()); }

private:
    int Find(const Palette* p) const;
    std::vector<Palette*> written_;
};

// Palettes already read from one archive, in reading order. It keeps each
// palette it read alive until it is discarded, so a palette whose colour space
// was never built (damaged data further on) is freed with it.
class PaletteReadRegistry {
public:
    PaletteReadRegistry() = default;
    ~PaletteReadRegistry();
    PaletteReadRegistry(const PaletteReadRegistry&) = delete;
    PaletteReadRegistry& operator=(const PaletteReadRegistry&) = delete;

    // A reference to a position not yet read is bad data.
    Palette* Get(ARCBase& ar);
    int Count() const { return static_cast<int>(read_.size()); }

private:
    std::vector<Palette*> read_;
};

// Source palettes and their copies while a layer tree is cloned.
class PaletteCloneMap {
public:
    PaletteCloneMap() = default;
    ~PaletteCloneMap();
    PaletteCloneMap(const PaletteCloneMap&) = delete;
    PaletteCloneMap& operator=(const PaletteCloneMap&) = delete;

    Palette* Get(const Palette* source);

private:
    std::vector<std::pair<const Palette*, Palette*>> copies_;
};

}  // namespace VQ
