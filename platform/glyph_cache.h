#pragma once
// The process-wide cache of glyph outlines: text layout asks for the same
// glyphs again and again. 256 buckets, a least-recently-used list through all
// entries and a byte budget charged 8 bytes per stored contour point.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/geometry.h"

namespace platform {

// Which font, size and outline form a glyph belongs to. The face is the name
// as requested (CP932), a leading at sign included.
struct GlyphKey {
    std::string face;
    std::int32_t height = 0;
    std::uint8_t italic = 0;
    std::uint8_t variant = 0;  // 0 flattened, 1 Bezier
    std::int32_t step = 3;
    std::uint8_t hash = 0;

    // hash = (sum of the face's bytes, ASCII letters upper-cased, as signed values + (height >> 8) + step
    // + height + variant + italic) mod 256.
    static GlyphKey Make(std::string face, std::int32_t height, bool italic, std::uint8_t variant,
                         std::int32_t step);
};

class GlyphCache {
public:
    static constexpr std::int64_t kBudget = 300000;
    static constexpr int kBuckets = 256;

    struct Entry {
        GlyphKey key;
        std::uint32_t code = 0;
        float advance = 0.0f;
        std::int32_t nativeSize = 0;
        std::unique_ptr<VQ::TmpPolyPolygon<float>> contours;  // null until first asked for
        Entry* newer = nullptr;
        Entry* older = nullptr;
        std::uint8_t bucket = 0;
        std::int64_t charge = 0;
    };

    GlyphCache();
    ~GlyphCache();
    GlyphCache(const GlyphCache&) = delete;
    GlyphCache& operator=(const GlyphCache&) = delete;

    // The matching entry, made the most recent; null when there is none.
    // Faces match without regard to ASCII case.
    Entry* Find(const GlyphKey& key, std::uint32_t code);
    // A new entry; first evicts least recently used entries while the total
    // charge is above the budget.
    Entry* Insert(const GlyphKey& key, std::uint32_t code, float advance, std::int32_t nativeSize);
    // Keeps a copy of the contours in the entry and charges it.
    void StoreContours(Entry& entry, const VQ::TmpPolyPolygon<float>& contours);

    std::int64_t TotalCharge() const { return total_; }
    int Count() const { return count_; }
    void Clear();

    static std::uint8_t BucketOf(const GlyphKey& key, std::uint32_t code);

private:
    void Unlink(Entry* e);
    void LinkNewest(Entry* e);
    void EvictOldest();

    std::vector<std::vector<Entry*>> buckets_;
    Entry* newest_ = nullptr;
    Entry* oldest_ = nullptr;
    std::int64_t total_ = 0;
    int count_ = 0;
};

}  // namespace platform
