/*
 * Keeps glyph entries in 256 buckets chosen by BucketOf, and threads every entry onto one doubly
 * linked list from newest_ to oldest_ that records use order. Find moves a hit to the newest end.
 * Insert evicts from the oldest end while the total charge is over kBudget. Only StoreContours
 * adds charge, so the total can stay above the budget until the next Insert. The buckets hold the
 * entries as raw pointers; EvictOldest and Clear free them.
 */
#include "platform/glyph_cache.h"

#include <algorithm>

#include "platform/cp932.h"

namespace platform {

GlyphKey GlyphKey::Make(std::string face, std::int32_t height, bool italic, std::uint8_t variant,
                        std::int32_t step) {
    GlyphKey k;
    std::uint32_t sum = 0;
    // Letter case is folded so that faces differing only in case share entries.
    for (char c : ToUpperAscii(face)) sum += static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<signed char>(c)));
    // The hash is summed before face is moved into the key below. Only the low 8 bits of the sum
    // survive.
    sum += static_cast<std::uint32_t>(height >> 8) + static_cast<std::uint32_t>(step) +
           static_cast<std::uint32_t>(height) + variant + (italic ? 1u : 0u);
    k.face = std::move(face);
    k.height = height;
    k.italic = italic ? 1 : 0;
    k.variant = variant;
    k.step = step;
    k.hash = static_cast<std::uint8_t>(sum & 0xFF);
    return k;
}

GlyphCache::GlyphCache() : buckets_(kBuckets) {
    for (auto& b : buckets_) b.reserve(8);
}

GlyphCache::~GlyphCache() { Clear(); }

void GlyphCache::Clear() {
    for (auto& b : buckets_) {
        for (Entry* e : b) delete e;
        b.clear();
    }
    newest_ = oldest_ = nullptr;
    total_ = 0;
    count_ = 0;
}

// Example: hash 245 and code 0x8140 give 245 + 0x81 + 0x8140 = 33462, whose low byte is 182.
std::uint8_t GlyphCache::BucketOf(const GlyphKey& key, std::uint32_t code) {
    return static_cast<std::uint8_t>((key.hash + (code >> 8) + code) & 0xFF);
}

GlyphCache::Entry* GlyphCache::Find(const GlyphKey& key, std::uint32_t code) {
    for (Entry* e : buckets_[BucketOf(key, code)]) {
        // The stored hash is compared before the face, so most misses in a shared bucket end
        // without a string compare.
        if (e->code == code && e->key.hash == key.hash && e->key.height == key.height &&
            e->key.italic == key.italic && e->key.variant == key.variant && e->key.step == key.step &&
            EqualNoCase(e->key.face, key.face)) {
            Unlink(e);
            LinkNewest(e);
            return e;
        }
    }
    return nullptr;
}

// There is no check for an existing entry. Inserting the same key and code twice gives two
// entries, and Find returns the one earlier in the bucket.
GlyphCache::Entry* GlyphCache::Insert(const GlyphKey& key, std::uint32_t code, float advance,
                                      std::int32_t nativeSize) {
    auto owned = std::make_unique<Entry>();
    owned->key = key;
    owned->code = code;
    owned->advance = advance;
    owned->nativeSize = nativeSize;
    owned->bucket = BucketOf(key, code);
    Entry* e = owned.get();
    buckets_[e->bucket].push_back(owned.release());
    ++count_;
    while (total_ > kBudget && oldest_) EvictOldest();
    LinkNewest(e);
    return e;
}

void GlyphCache::StoreContours(Entry& entry, const VQ::TmpPolyPolygon<float>& contours) {
    std::int64_t points = 0;
    for (const auto& poly : contours) points += poly.Count();
    // The old charge is removed first, so a second call replaces the contours without counting
    // them twice. At 8 bytes a point, 40000 points cost 320000.
    total_ -= entry.charge;
    entry.contours = std::make_unique<VQ::TmpPolyPolygon<float>>(contours);
    entry.charge = 8 * points;
    total_ += entry.charge;
}

// Each side either relinks the neighbour or, when e sits at that end, moves newest_ or oldest_. So
// e must already be on the list.
void GlyphCache::Unlink(Entry* e) {
    (e->newer ? e->newer->older : newest_) = e->older;
    (e->older ? e->older->newer : oldest_) = e->newer;
    e->newer = e->older = nullptr;
}

void GlyphCache::LinkNewest(Entry* e) {
    e->older = newest_;
    e->newer = nullptr;
    if (newest_) newest_->newer = e;
    newest_ = e;
    if (!oldest_) oldest_ = e;
}

// Called only while oldest_ is non-null. The bucket search is linear in the bucket's size.
void GlyphCache::EvictOldest() {
    Entry* e = oldest_;
    Unlink(e);
    total_ -= e->charge;
    auto& bucket = buckets_[e->bucket];
    bucket.erase(std::find(bucket.begin(), bucket.end(), e));
    --count_;
    delete e;
}

}  // namespace platform
