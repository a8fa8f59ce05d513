#include "engine/vector/fstroke_unit.h"

#include <algorithm>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/vector/fstroke_basis.h"
#include "engine/vector/fstroke_pt.h"
#include "engine/vector/fstroke_undo.h"

namespace VQ::FStroke {

namespace {

// Lengths of the two blocks of the unit part as written.
constexpr std::int32_t kSlotBlockBytes = 16;
constexpr std::int32_t kFlagBlockBytes = 8;
// Links a marking passes along beyond the unit marked.
constexpr int kMaxLinksMarked = 16;

void SkipCheckedBlock(ARCBase& archive) {
    std::int32_t n = 0;
    archive.ReadInt(n);
    const std::int64_t left = archive.Remaining();
    if (n < 0 || (left >= 0 && n > left)) VQGlobal::Throw(ErrBadData);
    archive.Skip(n);
}

}  // namespace

Unit::Unit(ARCBase& archive, Basis* owner) : Base(archive, owner) {
    idsPending_ = true;
    storedLinked_ = ArcReadRef(archive);
    storedAttributes_[0] = ArcReadRef(archive);
    std::int32_t length = 0;
    archive.ReadInt(length);
    if (length <= 0) return;
    std::int32_t count = 0;
    archive.ReadInt(count);
    count = std::min(count, kUnitAttributeSlots);
    for (int slot = 1; slot < count; ++slot) storedAttributes_[slot] = ArcReadRef(archive);
    archive.ReadInt(length);
    if (length <= 0) return;
    archive.ReadInt(flags);
    SkipCheckedBlock(archive);
}

void Unit::Write(ARCBase& archive) {
    // A link to an object that left the layer names nothing in the file.
    Base* link = Linked();
    ArcWriteRef(archive, link && link->owner == owner ? link : nullptr);
    ArcWriteRef(archive, attributes[0]);
    archive.WriteInt(kSlotBlockBytes);
    archive.WriteInt(kUnitAttributeSlots);
    ArcWriteRef(archive, attributes[1]);
    ArcWriteRef(archive, attributes[2]);
    archive.WriteInt(kFlagBlockBytes);
    archive.WriteInt(flags);
    archive.WriteInt(0);
}

void Unit::ResolveIds(const IdTable& table) {
    if (!idsPending_) return;
    idsPending_ = false;
    SetLinked(table(storedLinked_));
    storedLinked_ = -1;
    for (int slot = 0; slot < kUnitAttributeSlots; ++slot) {
        Base* b = table(storedAttributes_[slot]);
        // A stored id may name an object of any kind; only attributes fill a slot.
        attributes[slot] = b && b->IsAttr() ? static_cast<Attr*>(b) : nullptr;
        if (attributes[slot]) attributes[slot]->AddHolder(this);
        storedAttributes_[slot] = -1;
    }
}

void Unit::MarkDirty() {
    if (marking_) return;
    // The units the marking passes along to, this one first, followed in a
    // loop: a chain of links is as long as the data makes it. Only damaged
    // data links further than the bound, and every edit marks its units.
    Unit* chain[kMaxLinksMarked + 1];
    int n = 0;
    Base* last = nullptr;  // a linked object that is not a unit
    for (Unit* u = this;;) {
        u->marking_ = true;
        chain[n++] = u;
        Base* next = u->Linked();
        if (!next || n > kMaxLinksMarked) break;
        if (!next->IsUnit()) {
            last = next;
            break;
        }
        u = static_cast<Unit*>(next);
        if (u->marking_) break;
    }
    struct Reset {
        Unit** chain;
        int n;
        ~Reset() {
            for (int i = 0; i < n; ++i) chain[i]->marking_ = false;
        }
    } reset{chain, n};
    // The far end first, as each unit passes the marking on before its own.
    if (last) last->MarkDirty();
    for (int i = n - 1; i >= 0; --i) {
        chain[i]->boundsDirty = 1;
        if (chain[i]->owner) chain[i]->owner->NotifyDirtyObject(chain[i]);
    }
}

TmpRect<float> Unit::GetBounds() {
    if (boundsDirty) {
        bounds = ComputeBounds();
        boundsDirty = 0;
    }
    return bounds;
}

TmpRect<float> Unit::ComputeBounds() const {
    TmpRect<float> r;
    for (int i = 0; i < PointCount(); ++i) {
        const Pt* p = GetPoint(i);
        if (!p) continue;
        const TmpPoint<float> at = p->GetPosition(0);
        if (!r.IsValid()) {
            r.SetToPoint(at);
            continue;
        }
        r.x1 = std::min(r.x1, at.x);
        r.y1 = std::min(r.y1, at.y);
        r.x2 = std::max(r.x2, at.x);
        r.y2 = std::max(r.y2, at.y);
    }
    return r;
}

void Unit::CollectAttributes(BaseList& list) const {
    for (Attr* a : attributes)
        if (a && list.Find(a) < 0) list.Add(a);
}

void Unit::SetAttr(Attr* attribute, int slot) {
    if (slot < 0 || slot >= kUnitAttributeSlots || attributes[slot] == attribute) return;
    MarkDirty();
    Attr* old = attributes[slot];
    attributes[slot] = attribute;
    // The unit stays a holder while another slot still carries the old one.
    if (old && std::find(std::begin(attributes), std::end(attributes), old) == std::end(attributes))
        old->RemoveHolder(this);
    if (attribute) attribute->AddHolder(this);
    MarkDirty();
}

void Unit::GetReferencePoint(TmpPoint<float>& out, int which, bool useOwnAlignment, float u, float v) const {
    if (GetAlignPoint(out, which, !useOwnAlignment, u, v)) return;
    double sx = 0.0;
    double sy = 0.0;
    int k = 0;
    for (int i = 0; i < PointCount(); ++i) {
        const Pt* p = GetPoint(i);
        if (!p) continue;
        const TmpPoint<float> at = p->GetPosition(which);
        sx += at.x;
        sy += at.y;
        ++k;
    }
    if (k > 0) out = {static_cast<float>(sx / k), static_cast<float>(sy / k)};
}

std::int32_t Unit::GetDrawShape(DrawShape& record, int which) {
    record.attribute = GetOutline(record.paths, which, true);
    record.kind = Kind();
    return record.kind;
}

// ---- duplicating --------------------------------------------------------------

namespace {

// Source object -> its copy within one duplication; a copy may be none.
class CopyPairs {
public:
    bool Find(const Base* source, Base*& copy) const {
        const auto found = index_.find(source);
        if (found == index_.end()) return false;
        copy = pairs_[found->second].second;
        return true;
    }
    void Remember(Base* source, Base* copy) {
        // A first pair stays the one found, as a search in order would.
        pairs_.emplace_back(source, copy);
        index_.emplace(source, pairs_.size() - 1);
    }
    void AppendCopies(BaseList& out) const {
        for (const auto& pair : pairs_)
            if (pair.second) out.Add(pair.second);
    }
    template <class F>
    void ForEach(F f) const {
        for (const auto& [from, to] : pairs_) f(from, to);
    }
    void DeleteCopies() {
        for (auto& pair : pairs_) delete std::exchange(pair.second, nullptr);
    }

private:
    std::vector<std::pair<Base*, Base*>> pairs_;
    // Where each source stands in pairs_: copying a whole layer asks for
    // every point and unit.
    std::unordered_map<const Base*, std::size_t> index_;
};

Base* NamedClone(const Base* source) {
    Base* copy = source->Clone();
    if (copy) copy->SetName(source->name);
    return copy;
}

Base* CopyOf(CopyPairs& pairs, const Base* source) {
    Base* copy = nullptr;
    if (pairs.Find(source, copy)) return copy;
    copy = NamedClone(source);
    pairs.Remember(const_cast<Base*>(source), copy);
    return copy;
}

class Duplicator {
public:
    explicit Duplicator(bool copyPictures) : copyPictures_(copyPictures) {}

    void CopyUnit(Unit* unit) {
        Base* known = nullptr;
        if (units_.Find(unit, known)) return;
        Base* clone = unit->Clone();
        if (!clone) return;
        units_.Remember(unit, clone);
        auto* copy = static_cast<Unit*>(clone);
        copy->SetName(unit->name);
        for (int j = 0; j < unit->PointCount(); ++j) {
            Pt* point = unit->GetPoint(j);
            if (!point) continue;
            auto* pointCopy = static_cast<Pt*>(CopyOf(points_, point));
            if (pointCopy) delete copy->SetPoint(j, pointCopy, false);
        }
        if (Attr* a = unit->GetAttribute(0))
            if (Attr* attributeCopy = CopyAttribute(a)) copy->SetAttr(attributeCopy, 0);
    }

    // Path links between units of the set carry over to their copies.
    void LinkPaths() {
        units_.ForEach([&](Base* unit, Base* copy) {
            Base* other = nullptr;
            if (unit->pathPrev && units_.Find(Base::FromChain(unit->pathPrev), other) && other) copy->pathPrev = other;
            if (unit->pathNext && units_.Find(Base::FromChain(unit->pathNext), other) && other) copy->pathNext = other;
        });
    }

    void Output(BaseList& out) const {
        points_.AppendCopies(out);
        units_.AppendCopies(out);
        attributes_.AppendCopies(out);
        pictures_.AppendCopies(out);
    }

    void DeleteAll() {
        units_.DeleteCopies();
        points_.DeleteCopies();
        attributes_.DeleteCopies();
        pictures_.DeleteCopies();
    }

private:
    Attr* CopyAttribute(Attr* a) {
        Base* known = nullptr;
        if (attributes_.Find(a, known)) return static_cast<Attr*>(known);
        Attr* copy = nullptr;
        if (copyPictures_ && a->IsPictureAttr()) {
            // Without a picture object there is nothing to show.
            if (const Base* picture = a->Picture()) {
                Base* pictureCopy = CopyOf(pictures_, picture);
                if (pictureCopy) copy = a->CloneOverPicture(pictureCopy);
            }
        } else {
            copy = a->Clone();
        }
        attributes_.Remember(a, copy);
        return copy;
    }

    bool copyPictures_;
    CopyPairs units_;
    CopyPairs points_;
    CopyPairs attributes_;
    CopyPairs pictures_;
};

}  // namespace

void DuplicateUnits(const BaseList& units, BaseList& out, bool copyPictures) {
    Duplicator duplicator(copyPictures);
    try {
        for (Base* b : units)
            if (b && b->IsUnit()) duplicator.CopyUnit(static_cast<Unit*>(b));
        duplicator.LinkPaths();
        duplicator.Output(out);
    } catch (...) {
        duplicator.DeleteAll();
        throw;
    }
}

}  // namespace VQ::FStroke
