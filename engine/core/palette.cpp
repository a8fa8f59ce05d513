/*
 * Maps RGB colours to palette indices and keeps a 256-entry palette with its users, plus the
 * registries that write, read and clone palettes by index. The nearest-colour map splits RGB into
 * a 32 × 32 × 32 cube of cells by the top five bits of each channel. Each cell gets the enabled
 * slot whose seed cell is nearest. Palette keeps this map and a 256-value gray lookup as derived
 * state: NearestIndex builds them on demand, and changes to entries, flags, transparency or the
 * whole table free them. Changes are passed on to the FColors users registered through AddUser.
 */
#include "engine/core/palette.h"

#include <algorithm>
#include <cstring>

#include "engine/core/color_stream.h"
#include "engine/core/fcolors.h"

namespace VQ {

using namespace color_stream;

// ---- nearest-colour maps ---------------------------------------------------

namespace {

// Red varies fastest: cell (1, 2, 3) is 1 + 64 + 3072 = 3137. Indices run from 0 to 32767.
int CellIndex(const CellPoint& p) { return p.red + 32 * p.green + 1024 * p.blue; }

int CellDistance2(const CellPoint& a, const CellPoint& b) {
    int dr = a.red - b.red, dg = a.green - b.green, db = a.blue - b.blue;
    return dr * dr + dg * dg + db * db;
}

// Grows slot k's region from its seed: a cell is claimed, and its neighbours
// visited, only while k's seed is strictly nearer than the seed holding it, so
// ties keep the earlier slot.
void FillColorCube(std::int16_t* map, const CellPoint* seeds, int k, std::vector<std::uint8_t>& visited,
                   std::vector<CellPoint>& queue) {
    // visited is cleared for each slot, so each slot's search costs a pass over the whole cube.
    std::fill(visited.begin(), visited.end(), 0);
    queue.clear();
    queue.push_back(seeds[k]);
    visited[CellIndex(seeds[k])] = 1;
    for (std::size_t head = 0; head < queue.size(); ++head) {
        const CellPoint q = queue[head];
        const int cell = CellIndex(q);
        const int holder = map[cell];
        // A cell the slot does not claim is a dead end, and its neighbours are not queued from it.
        // A seed in the same cell as an earlier seed claims nothing.
        if (CellDistance2(q, seeds[k]) >= CellDistance2(q, seeds[holder])) continue;
        static const int step[6][3] = {{-1, 0, 0}, {1, 0, 0}, {0, -1, 0}, {0, 1, 0}, {0, 0, -1}, {0, 0, 1}};
        for (const auto& s : step) {
            CellPoint n{q.red + s[0], q.green + s[1], q.blue + s[2]};
            // Neighbours outside 0..31 on any axis are skipped.
            if (n.red < 0 || n.red > 31 || n.green < 0 || n.green > 31 || n.blue < 0 || n.blue > 31) continue;
            std::uint8_t& seen = visited[CellIndex(n)];
            if (seen) continue;
            seen = 1;
            queue.push_back(n);
        }
        map[cell] = static_cast<std::int16_t>(k);
    }
}

}  // namespace

// When flags are given, slot k is enabled only if its low bit is set; null enables all. The first
// enabled slot takes every cell outright, and later slots carve their regions out of that. With no
// enabled slot, every cell maps to 0.
void FillInverseMap(std::int16_t* map, const CellPoint* seeds, int count, const std::uint8_t* flags) {
    std::fill(map, map + kInverseMapCells, std::int16_t{0});
    std::vector<std::uint8_t> visited(kInverseMapCells);
    std::vector<CellPoint> queue;
    queue.reserve(10000);
    bool first = true;
    for (int k = 0; k < count; ++k) {
        if (flags && !(flags[k] & 1)) continue;
        if (first) {
            std::fill(map, map + kInverseMapCells, static_cast<std::int16_t>(k));
            first = false;
            continue;
        }
        FillColorCube(map, seeds, k, visited, queue);
    }
}

void BuildInverseColorMap(const std::uint8_t* colors, int count, std::int16_t* map, int stride,
                          const std::uint8_t* flags) {
    // A negative count gives no seeds and an all-zero map.
    std::vector<CellPoint> seeds(static_cast<std::size_t>(std::max(count, 0)));
    for (int k = 0; k < count; ++k) {
        // stride is the byte distance between colours. The first three bytes are taken as red,
        // green and blue and cut to 5 bits, e.g. 200 → 25.
        const std::uint8_t* c = colors + static_cast<std::ptrdiff_t>(k) * stride;
        seeds[k] = CellPoint{c[0] >> 3, c[1] >> 3, c[2] >> 3};
    }
    FillInverseMap(map, seeds.data(), count, flags);
}

// ---- palette ---------------------------------------------------------------

Palette::Table::Table() { std::memset(flags, 1, sizeof flags); }

Palette::Palette() = default;

Palette::Palette(const std::uint8_t table[kTableSize]) { SetTable(table); }

Palette::~Palette() {
    FreeMaps();
    // Colour spaces still using this palette keep their mode without it.
    std::vector<FColors*> users;
    // The list is swapped out first, so if DetachPalette calls back into RemoveUser it finds an
    // empty list rather than changing the one being walked.
    users.swap(users_);
    for (FColors* u : users) u->DetachPalette();
}

void Palette::Clear() { table_ = Table(); }

// Unlike FreeMaps, this also zeroes reservedAfter_ and usedCount_.
void Palette::ResetDerived() {
    reservedAfter_ = 0;
    usedCount_ = 0;
    inverse_.reset();
    gray_.reset();
}

// The used bitmap is read high bit first: entry 10 is bit 0x20 of byte 1. An unused entry reports
// false and leaves out untouched.
bool Palette::GetEntry(int i, PackedRGB* out) const {
    if (i < 0 || i >= kEntries) return false;
    if (!(table_.used[i / 8] & (0x80 >> (i % 8)))) return false;
    if (out) *out = PackedRGB(table_.entries[i][0], table_.entries[i][1], table_.entries[i][2]);
    return true;
}

// Marks the entry used even when rgb is null, and then keeps the stored colour.
void Palette::SetEntry(int i, const PackedRGB* rgb) {
    if (i < 0 || i >= kEntries) return;
    table_.used[i / 8] |= static_cast<std::uint8_t>(0x80 >> (i % 8));
    if (rgb) {
        table_.entries[i][0] = rgb->Red();
        table_.entries[i][1] = rgb->Green();
        table_.entries[i][2] = rgb->Blue();
    }
}

void Palette::ClearUsed() { std::memset(table_.used, 0, sizeof table_.used); }

int Palette::CountUsed() const {
    int n = 0;
    // Counts every set bit of the bitmap, whatever the flags or the transparent index.
    for (std::uint8_t b : table_.used) n += __builtin_popcount(b);
    return n;
}

// Users are told first; the maps are freed and get rebuilt by the next NearestIndex.
void Palette::SetEntryNotify(int i, PackedRGB rgb) {
    SetEntry(i, &rgb);
    NotifyEntryChanged(i);
    FreeMaps();
}

void Palette::SetEntryFlag(int i, std::uint8_t flag) {
    if (i < 0 || i >= kEntries) return;
    table_.flags[i] = flag;
    FreeMaps();
}

namespace {

std::int32_t LoadI32(const std::uint8_t* p) {
    return static_cast<std::int32_t>(std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
                                     std::uint32_t(p[3]) << 24);
}

void StoreI32(std::uint8_t* p, std::int32_t v) {
    std::uint32_t u = static_cast<std::uint32_t>(v);
    p[0] = std::uint8_t(u), p[1] = std::uint8_t(u >> 8), p[2] = std::uint8_t(u >> 16), p[3] = std::uint8_t(u >> 24);
}

}  // namespace

// Form layout: reserved at 0 and transparent at 4 as little-endian 32-bit values, the used bitmap
// at 8 (32 bytes), entries at 40 (1024), flags at 1064 (256) and reserved2 at 1320 (64).
void Palette::SetTable(const std::uint8_t t[kTableSize]) {
    table_.reserved = LoadI32(t);
    table_.transparent = LoadI32(t + 4);
    // An index outside -1 through the last entry becomes -1, meaning no transparent entry.
    if (table_.transparent < -1 || table_.transparent >= kEntries) table_.transparent = -1;
    std::memcpy(table_.used, t + 8, 32);
    std::memcpy(table_.entries, t + 40, 1024);
    std::memcpy(table_.flags, t + 1064, 256);
    std::memcpy(table_.reserved2, t + 1320, 64);
    NotifyAllChanged();
    FreeMaps();
}

void Palette::GetTable(std::uint8_t t[kTableSize]) const {
    StoreI32(t, table_.reserved);
    StoreI32(t + 4, table_.transparent);
    std::memcpy(t + 8, table_.used, 32);
    std::memcpy(t + 40, table_.entries, 1024);
    std::memcpy(t + 1064, table_.flags, 256);
    std::memcpy(t + 1320, table_.reserved2, 64);
}

// count is clamped to the palette size, and entries from count on are left unused. rgb holds 3
// bytes per colour.
void Palette::SetEntries(int count, const std::uint8_t* rgb, const std::int16_t* map, int side) {
    ClearUsed();
    FreeMaps();
    count = std::clamp(count, 0, kEntries);
    for (int i = 0; i < count; ++i) {
        PackedRGB c(rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2]);
        SetEntry(i, &c);
    }
    // A supplied map is taken only when side is 32, with each cell truncated to 8 bits. BuildMaps
    // then keeps it and builds only the gray table.
    if (map && side == 32) {
        inverse_ = std::make_unique<std::uint8_t[]>(kInverseMapCells);
        for (int j = 0; j < kInverseMapCells; ++j) inverse_[j] = static_cast<std::uint8_t>(map[j]);
    }
    NotifyAllChanged();
}

// Layers are remapped for the old transparent index before the new one.
void Palette::SetTransparent(int i) {
    if (i < -1 || i >= kEntries) i = -1;
    if (i == table_.transparent) return;
    const int old = table_.transparent;
    if (old >= 0) RemapLayers(-1, old);
    if (i >= 0) RemapLayers(i, -1);
    table_.transparent = i;
    FreeMaps();
}

int Palette::FindNearest(int r, int g, int b) const {
    // 0x30000 exceeds the largest squared distance, 3 × 255² = 195075, so any candidate wins. With
    // no candidate, index 0 is returned.
    int best = 0x30000;
    int found = 0;
    for (int i = 0; i < kEntries; ++i) {
        if (i == table_.transparent || !(table_.flags[i] & 1) || !GetEntry(i)) continue;
        int dr = r - table_.entries[i][0], dg = g - table_.entries[i][1], db = b - table_.entries[i][2];
        int d = dr * dr + dg * dg + db * db;
        // Strict < keeps the lowest index among equal distances.
        if (d < best) {
            best = d;
            found = i;
        }
    }
    return found;
}

void Palette::BuildMaps() {
    if (!inverse_) {
        std::uint8_t slotFlags[kEntries];
        // The slots enabled for the cube are the ones FindNearest considers, so both lookups skip
        // the same entries.
        for (int i = 0; i < kEntries; ++i)
            slotFlags[i] = (i != table_.transparent && (table_.flags[i] & 1) && GetEntry(i)) ? 1 : 0;
        std::vector<std::int16_t> cells(kInverseMapCells);
        // Entries are 4 bytes apart, hence stride 4.
        BuildInverseColorMap(&table_.entries[0][0], kEntries, cells.data(), 4, slotFlags);
        inverse_ = std::make_unique<std::uint8_t[]>(kInverseMapCells);
        for (int j = 0; j < kInverseMapCells; ++j) inverse_[j] = static_cast<std::uint8_t>(cells[j]);
    }
    if (!gray_) {
        gray_ = std::make_unique<std::uint8_t[]>(256);
        for (int v = 0; v < 256; ++v) gray_[v] = static_cast<std::uint8_t>(FindNearest(v, v, v));
    }
    // Recounted on each build, since SetEntries and SetTable change the used bits without touching
    // the count.
    usedCount_ = CountUsed();
}

void Palette::FreeMaps() {
    inverse_.reset();
    gray_.reset();
}

// Returns -1 when no entry is marked used. Exact grays use the gray table, and other colours use
// the cell of their top five bits. Example: (200, 16, 8) gives 25 + 64 + 1024 = 1113.
int Palette::NearestIndex(int r, int g, int b) {
    if (!inverse_ || !gray_) BuildMaps();
    if (usedCount_ == 0) return -1;
    // Inputs are cut to their low 8 bits.
    r &= 0xFF, g &= 0xFF, b &= 0xFF;
    if (r == g && g == b) return gray_[r];
    return inverse_[(r >> 3) + 32 * (g >> 3) + 1024 * (b >> 3)];
}

int Palette::MemorySize() const {
    return 1416 + (inverse_ ? kInverseMapCells : 0) + (gray_ ? 256 : 0);
}

void Palette::NotifyAllChanged() {
    // Walks a copy, so a user's callback may add or remove users.
    std::vector<FColors*> users = users_;
    for (FColors* u : users) u->NotifyAllChanged();
}

void Palette::NotifyEntryChanged(int i) {
    std::vector<FColors*> users = users_;
    for (FColors* u : users) u->NotifyEntryChanged(i);
}

// Each layer appears once, paired with the first view found for it.
std::vector<std::pair<FBitmap*, FColorsView*>> Palette::CollectLayers() const {
    std::vector<std::pair<FBitmap*, FColorsView*>> layers;
    for (FColors* u : users_) {
        for (FColorsView* v : u->Views()) {
            FBitmap* layer = v->OwnerLayer();
            if (!layer) continue;
            bool known = std::any_of(layers.begin(), layers.end(), [&](const auto& e) { return e.first == layer; });
            if (!known) layers.emplace_back(layer, v);
        }
    }
    return layers;
}

void Palette::RemapLayers(int a, int b) {
    if (a == b) return;
    for (auto& [layer, view] : CollectLayers()) view->RemapLayerIndex(a, b);
}

// Compares the used bitmaps and the 4 bytes of each used entry. Flags, transparency and the
// reserved fields take no part.
bool Palette::operator==(const Palette& o) const {
    if (this == &o) return true;
    if (std::memcmp(table_.used, o.table_.used, sizeof table_.used) != 0) return false;
    for (int i = 0; i < kEntries; ++i)
        if (GetEntry(i) && std::memcmp(table_.entries[i], o.table_.entries[i], 4) != 0) return false;
    return true;
}

void Palette::AddUser(FColors* user) {
    // Adding a user that is already listed has no effect.
    if (std::find(users_.begin(), users_.end(), user) == users_.end()) users_.push_back(user);
}

// Returns whether the palette is now unused and leaves deletion to the caller.
bool Palette::RemoveUser(FColors* user) {
    auto it = std::find(users_.begin(), users_.end(), user);
    if (it != users_.end()) users_.erase(it);
    return Unused();
}

// Drops one hold and deletes the palette when Unused reports true.
void Palette::Release(Palette* p) {
    if (!p) return;
    --p->holds_;
    if (p->Unused()) delete p;
}

// ---- archive forms ---------------------------------------------------------

void Palette::WriteTable(ARCBase& ar) const {
    std::uint8_t t[kTableSize];
    GetTable(t);
    ar.Write(t, kTableSize);
    // 0 marks an empty extension, which ReadTable passes over with SkipBlockChecked.
    WriteI32(ar, 0);
}

void Palette::ReadTable(ARCBase& ar) {
    std::uint8_t t[kTableSize];
    ar.Read(t, kTableSize);
    SetTable(t);
    SkipBlockChecked(ar);
}

void Palette::Write(ARCBase& ar) const {
    WriteTable(ar);
    WriteI32(ar, 0);
}

void Palette::Read(ARCBase& ar) {
    // The outer extension that Write adds is skipped after the table.
    ReadTable(ar);
    SkipBlockChecked(ar);
    FreeMaps();
    NotifyAllChanged();
}

int PaletteWriteRegistry::Find(const Palette* p) const {
    auto it = std::find(written_.begin(), written_.end(), p);
    return it == written_.end() ? -1 : static_cast<int>(it - written_.begin());
}

// Sizes match Put: the tag byte, then nothing, an index, or an index with the full form, plus the
// trailing empty extension.
int PaletteWriteRegistry::ReferenceSize(const Palette* p) const {
    if (!p) return 1 + 4;
    if (Find(p) >= 0) return 1 + 4 + 4;
    return 1 + 4 + Palette::kFormSize + 4;
}

// Palettes are numbered in the order they are first written; a later Put of the same pointer
// writes only that number.
void PaletteWriteRegistry::Put(ARCBase& ar, Palette* p) {
    if (!p) {
        WriteU8(ar, 0);
    } else if (int n = Find(p); n >= 0) {
        WriteU8(ar, 1);
        WriteI32(ar, n);
    } else {
        WriteU8(ar, 2);
        WriteI32(ar, static_cast<std::int32_t>(written_.size()));
        written_.push_back(p);
        p->Write(ar);
    }
    WriteI32(ar, 0);
}

PaletteReadRegistry::~PaletteReadRegistry() {
    // Each palette read is released once, matching the single Hold taken when it was read; back
    // references add no hold.
    for (Palette* p : read_) Palette::Release(p);
}

Palette* PaletteReadRegistry::Get(ARCBase& ar) {
    const std::uint8_t tag = ReadU8(ar);
    if (tag == 1) {
        const std::int32_t n = ReadI32(ar);
        // A back reference must name a palette already read.
        if (n < 0 || n >= Count()) VQGlobal::Throw(ErrBadData);
        SkipBlockChecked(ar);
        return read_[static_cast<std::size_t>(n)];
    }
    if (tag == 2) {
        ReadI32(ar);  // the position; reading order says the same
        auto* p = new Palette();
        p->Hold();
        read_.push_back(p);
        p->Read(ar);
        SkipBlockChecked(ar);
        return p;
    }
    // Tag 0 and any other tag give null.
    SkipBlockChecked(ar);
    return nullptr;
}

PaletteCloneMap::~PaletteCloneMap() {
    for (auto& [source, copy] : copies_) Palette::Release(copy);
}

// The copy is made through the table form, so it has the entries, flags and transparency but no
// users or maps. Each source is copied once, and later calls return the same copy.
Palette* PaletteCloneMap::Get(const Palette* source) {
    if (!source) return nullptr;
    for (auto& [s, copy] : copies_)
        if (s == source) return copy;
    std::uint8_t t[Palette::kTableSize];
    source->GetTable(t);
    auto* copy = new Palette(t);
    copy->Hold();
    copies_.emplace_back(source, copy);
    return copy;
}

}  // namespace VQ
