// Reading a vector layer back from its object record, with the repairs the
// reader makes: objects nothing uses are dropped, stored ids become links.

#include <algorithm>
#include <memory>
#include <vector>

#include "engine/vector/fstroke_attr.h"
#include "engine/vector/fstroke_attr_string.h"
#include "engine/vector/fstroke_basis.h"
#include "engine/vector/fstroke_bitmap.h"
#include "engine/vector/fstroke_kind_readers.h"
#include "engine/vector/fstroke_pt.h"
#include "engine/vector/fstroke_unit.h"
#include "engine/vector/fstroke_unit_bez.h"
#include "engine/vector/fstroke_unit_mesh.h"

namespace VQ::FStroke {

namespace {

// Layers nest only through pictures holding layer trees; deeper is damage.
constexpr int kMaxLayerDepth = 8;
// Records are copied out in pieces of this size, so that a declared length
// costs memory only as far as the bytes are really there.
constexpr std::int32_t kBasisCopyPiece = 65536;

thread_local int gLayerDepth = 0;

class DepthGuard {
public:
    DepthGuard() {
        if (gLayerDepth >= kMaxLayerDepth) VQGlobal::Throw(ErrBadData);
        ++gLayerDepth;
    }
    ~DepthGuard() { --gLayerDepth; }
    DepthGuard(const DepthGuard&) = delete;
    DepthGuard& operator=(const DepthGuard&) = delete;
};

Base* ReadPt(ARCBase& archive, Basis* owner) { return new Pt(archive, owner); }

constexpr std::int32_t kStoredKinds[] = {KindPt,          KindUnitBez,    KindUnitMesh,
                                         KindAttrColor,   KindAttrString, KindAttrBitmap,
                                         KindAttrBitmapFrame, KindBitmap};

KindReader gReaders[std::size(kStoredKinds)] = {ReadPt,          ReadUnitBez,    ReadUnitMesh,
                                                ReadAttrColor,   ReadAttrString, ReadAttrBitmap,
                                                ReadAttrBitmapFrame, ReadBitmap};

int KindSlot(std::int32_t kind) {
    for (std::size_t i = 0; i < std::size(kStoredKinds); ++i)
        if (kStoredKinds[i] == kind) return static_cast<int>(i);
    return -1;
}

// Copies the next length bytes into an archive of their own; where the
// archive holds them all, in room made once.
std::unique_ptr<BuffArc> ReadRecordBytes(ARCBase& archive, std::int32_t length) {
    RequireStoredCount(archive, length, 1, INT32_MAX);
    const std::int32_t room = archive.Remaining() >= 0 ? length : std::min(length, kBasisCopyPiece);
    auto record = std::make_unique<BuffArc>(room, kBasisCopyPiece);
    record->CopySettingsFrom(archive);
    std::vector<std::uint8_t> piece(static_cast<std::size_t>(std::min(length, kBasisCopyPiece)));
    for (std::int32_t done = 0; done < length;) {
        const std::int32_t n = std::min(length - done, kBasisCopyPiece);
        archive.Read(piece.data(), n);
        record->Write(piece.data(), n);
        done += n;
    }
    record->SetPos(0);
    return record;
}

const Unit* AsBasisUnit(const Base* b) { return b && b->IsUnit() ? static_cast<const Unit*>(b) : nullptr; }

// Deletes the objects of one kind whose ids no unit names.
template <class IsKind, class ForEachUsedId>
void DropUnused(IdTable& table, IsKind isKind, ForEachUsedId forEachUsedId) {
    std::vector<bool> used(static_cast<std::size_t>(table.Count()), false);
    for (std::int32_t k = 0; k < table.Count(); ++k)
        if (const Unit* unit = AsBasisUnit(table(k)))
            forEachUsedId(unit, [&](std::int32_t id) {
                if (id >= 0 && id < table.Count()) used[static_cast<std::size_t>(id)] = true;
            });
    for (std::int32_t k = 0; k < table.Count(); ++k) {
        Base* b = table(k);
        if (b && isKind(b) && !used[static_cast<std::size_t>(k)]) {
            delete b;
            table.At(k) = nullptr;
        }
    }
}

// Path walks stop only at a null link or back at their start; a stored link
// its target does not return could send them round forever, so it is cut.
// With every link returned, paths are plain runs and rings.
void CutOneSidedPathLinks(const IdTable& table) {
    for (std::int32_t k = 0; k < table.Count(); ++k)
        if (Base* b = table(k); b && b->pathNext && b->pathNext->pathPrev != b) b->pathNext = nullptr;
    for (std::int32_t k = 0; k < table.Count(); ++k)
        if (Base* b = table(k); b && b->pathPrev && b->pathPrev->pathNext != b) b->pathPrev = nullptr;
}

// Keeps in a use list only the objects that really use the object: a
// removal follows these lists, and a stored entry naming the object itself
// or something that never refers to it would send it round without end.
// True when an entry was dropped.
template <class Uses>
bool KeepTrueUses(BaseList*& list, Base* object, Uses uses) {
    if (!list) return false;
    // Most lists are true throughout: they are only copied when not.
    const std::int32_t count = list->Count();
    std::int32_t first = 0;
    while (first < count && (*list)[first] != object && uses((*list)[first])) ++first;
    if (first == count) return false;
    BaseList kept(0, kArrayGrowStep);
    for (std::int32_t i = 0; i < first; ++i) kept.Add((*list)[i]);
    for (std::int32_t i = first + 1; i < count; ++i)
        if (Base* user = (*list)[i]; user != object && uses(user)) kept.Add(user);
    delete list;
    list = kept.IsEmpty() ? nullptr : new BaseList(kept);
    return true;
}

bool DropFalseUses(const IdTable& table) {
    bool dropped = false;
    // One list for every check: a layer's points are checked by the
    // thousand, each copy of a layer for printing among them.
    BaseList references(0, kArrayGrowStep);
    for (std::int32_t k = 0; k < table.Count(); ++k) {
        Base* b = table(k);
        if (!b) continue;
        dropped |= KeepTrueUses(b->referrers, b, [b, &references](Base* user) {
            references.RemoveAll();
            user->CollectReferences(references);
            return references.Find(b) >= 0;
        });
        dropped |= KeepTrueUses(b->holders, b, [b](Base* user) {
            const Unit* unit = AsBasisUnit(user);
            if (!unit) return false;
            for (int s = 0; s < kUnitAttributeSlots; ++s)
                if (unit->attributes[s] == b) return true;
            return false;
        });
    }
    return dropped;
}

}  // namespace

bool SetKindReader(std::int32_t kind, KindReader reader) {
    const int slot = KindSlot(kind);
    if (slot < 0) return false;
    gReaders[slot] = reader;
    return true;
}

KindReader GetKindReader(std::int32_t kind) {
    const int slot = KindSlot(kind);
    return slot < 0 ? nullptr : gReaders[slot];
}

Basis::Basis(ARCBase& archive, Basis* owner) : Base(archive, owner), mode(0) {
    prev = this;
    next = this;
    DepthGuard depth;
    // The layer's own path links name nothing.
    delete stored_;
    stored_ = nullptr;
    // A throwing constructor runs no destructor: free what was linked.
    try {
        ReadBody(archive);
    } catch (...) {
        for (Chain* c = next; c != static_cast<Chain*>(this);) {
            Chain* following = c->next;
            delete FromChain(c);
            c = following;
        }
        prev = next = this;
        throw;
    }
}

void Basis::ReadSettings(ARCBase& archive) {
    std::int32_t length = 0;
    archive.ReadInt(length);
    if (length <= 0) return;
    archive.ReadByte(hasCentre);
    hasCentre &= 1;
    archive.ReadByte(reservedFlag);
    reservedFlag &= 1;
    archive.ReadFloat(centre.x);
    archive.ReadFloat(centre.y);
    archive.ReadFloat(storedRect.x1);
    archive.ReadFloat(storedRect.y1);
    archive.ReadFloat(storedRect.x2);
    archive.ReadFloat(storedRect.y2);
    std::uint8_t rectTail[4];
    archive.Read(rectTail, 4);
    storedRect.flags = rectTail[0];
    archive.ReadFloat(resolution);
    std::int32_t reserved = 0;
    archive.ReadInt(reserved);
    archive.SkipBlock();
}

namespace {

// The bytes of an archive held in memory (positions index them), or null.
const std::uint8_t* InMemory(ARCBase& archive) {
    if (auto* buffer = dynamic_cast<BuffArc*>(&archive)) return buffer->Data();
    if (auto* memory = dynamic_cast<MemArc*>(&archive)) return memory->Data();
    return nullptr;
}

// The n object records into the table by their index; kinds without a
// reader are skipped.
void ReadObjectRecords(ARCBase& archive, IdTable& table, std::int32_t n, Basis* owner) {
    for (std::int32_t k = 0; k < n; ++k) {
        std::int32_t kind = 0;
        std::int32_t length = 0;
        archive.ReadInt(kind);
        archive.ReadInt(length);
        const KindReader reader = GetKindReader(kind);
        if (!reader) {
            if (length < 0) VQGlobal::Throw(ErrBadData);
            archive.Skip(length);
            continue;
        }
        if (const std::uint8_t* bytes = InMemory(archive)) {
            // In memory the record is read where it lies, bounded alike.
            RequireStoredCount(archive, length, 1);
            const std::int32_t at = archive.GetPos();
            MemArc record(static_cast<const void*>(bytes + at), length);
            record.CopySettingsFrom(archive);
            archive.SetPos(at + length);
            table.At(k) = reader(record, owner);
            continue;
        }
        std::unique_ptr<BuffArc> record = ReadRecordBytes(archive, length);
        table.At(k) = reader(*record, owner);
    }
}

}  // namespace

void Basis::ReadBody(ARCBase& archive) {
    std::int32_t leading = 0;
    archive.ReadInt(leading);
    ReadSettings(archive);
    archive.ReadRecordEnd();

    std::int32_t n = 0;
    archive.ReadInt(n);
    RequireStoredCount(archive, n, 8);  // every entry has at least its kind and length
    IdTable table(n);
    try {
        ReadObjectRecords(archive, table, n, this);
        DropUnused(
            table, [](const Base* b) { return b->IsAttr(); },
            [](const Unit* u, auto&& use) {
                for (int s = 0; s < kUnitAttributeSlots; ++s) use(u->StoredAttributeId(s));
            });
        DropUnused(
            table, [](const Base* b) { return b->IsPt(); },
            [](const Unit* u, auto&& use) {
                for (int i = 0; i < u->PointCount(); ++i) use(u->StoredPointId(i));
            });
        for (std::int32_t k = 0; k < n; ++k)
            if (Base* b = table(k)) b->ResolveLinks(table);
        CutOneSidedPathLinks(table);
        usesRepaired = DropFalseUses(table);
        for (std::int32_t k = 0; k < n; ++k)
            if (Base* b = table(k); b && b->Kind() == KindUnitMesh) RepairTextAnchor(*static_cast<UnitMesh*>(b));

        std::int32_t m = 0;
        archive.ReadInt(m);
        RequireStoredCount(archive, m, 4);
        std::vector<std::int32_t> activeIds(static_cast<std::size_t>(m));
        for (std::int32_t& id : activeIds) archive.ReadInt(id);
        archive.SkipBlock();
        archive.ReadRecordEnd();

        // Everything is read: the chain takes the objects over.
        std::vector<Base*> objects(static_cast<std::size_t>(n), nullptr);
        for (std::int32_t k = 0; k < n; ++k) {
            if (Base* b = table(k)) {
                objects[static_cast<std::size_t>(k)] = b;
                table.At(k) = nullptr;
                Insert(b);
            }
        }
        // Repeats would only cost time: the exclusive selection adds an object once.
        std::vector<bool> seen(static_cast<std::size_t>(n), false);
        for (std::int32_t id : activeIds) {
            if (id < 0 || id >= n || seen[static_cast<std::size_t>(id)]) continue;
            seen[static_cast<std::size_t>(id)] = true;
            if (Base* b = objects[static_cast<std::size_t>(id)]) SetActive(b, false, true);
        }
    } catch (...) {
        table.DeleteAll();
        throw;
    }
}

}  // namespace VQ::FStroke
