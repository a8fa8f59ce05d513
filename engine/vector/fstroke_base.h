#pragma once
// The common part of every object a vector layer holds, and the object record
// every kind is stored in. Everything virtual here is defined in the header.

#include <cstdint>
#include <cstring>
#include <memory>

#include "engine/core/archive.h"
#include "engine/core/array.h"
#include "engine/core/geometry.h"
#include "engine/core/vq_global.h"

namespace VQ::FStroke {

class Base;
class Basis;

// Object records end their common part with one of these.
inline constexpr std::int32_t kMarkerExtension = 99999998;
inline constexpr std::int32_t kMarkerNone = 99999999;

// Kind codes.
enum Kind : std::int32_t {
    KindPt = 2,
    KindUnitBez = 257,
    KindUnitMesh = 260,
    KindAttrColor = 513,
    KindAttrString = 514,
    KindAttrBitmap = 515,
    KindAttrBitmapFrame = 516,
    KindBitmap = 768,
    KindBasis = 1024,
};

using BaseList = Array<Base*>;

// The four links of an object. Links point at the Chain part of another
// object; the layer is the sentinel of its own circular chain.
class Chain {
public:
    Chain* prev = nullptr;
    Chain* next = nullptr;
    Chain* pathPrev = nullptr;
    Chain* pathNext = nullptr;

    // Puts node just before this sentinel (as its newest entry); node's next
    // becomes ownerChain.
    void Link(Chain* ownerChain, Chain* node) {
        node->prev = prev;
        node->next = ownerChain;
        prev->next = node;
        prev = node;
    }
    // Joins the neighbours and sets both chain links to fill.
    void Unlink(Chain* fill) {
        if (prev) prev->next = next;
        if (next) next->prev = prev;
        prev = fill;
        next = fill;
    }
};

// Ids read from a record, kept until the whole layer is read.
struct StoredLinks {
    std::int32_t pathPrev = -1;
    std::int32_t pathNext = -1;
    Array<std::int32_t>* holders = nullptr;
    Array<std::int32_t>* referrers = nullptr;
    ~StoredLinks() {
        delete holders;
        delete referrers;
    }
};

// The table of a layer being read: index k holds object k, -1 none.
class IdTable {
public:
    explicit IdTable(std::int32_t n);
    IdTable(const IdTable&) = delete;
    IdTable& operator=(const IdTable&) = delete;
    ~IdTable();
    std::int32_t Count() const { return count_; }
    Base* operator()(std::int32_t id) const { return id >= 0 && id < count_ ? objects_[id] : nullptr; }
    Base*& At(std::int32_t id) { return objects_[id]; }
    // Deletes the objects still held.
    void DeleteAll();

private:
    Base** objects_ = nullptr;
    std::int32_t count_ = 0;
};

class Base : public Chain {
public:
    Base(Basis* owner, const char* name) : owner(owner) { SetName(name); }
    // Reads the common part of an object record.
    Base(ARCBase& archive, Basis* owner);
    Base(const Base&) = delete;
    Base& operator=(const Base&) = delete;

    virtual std::int32_t Kind() const = 0;
    virtual bool IsBasis() const { return false; }
    virtual bool IsPt() const { return false; }
    virtual bool IsHandle() const { return false; }
    virtual bool IsUnit() const { return false; }
    virtual bool IsAttr() const { return false; }
    virtual bool IsBitmap() const { return false; }
    virtual void FreeBuffer(void* block) { VQGlobal::Free(block); }
    virtual ~Base() {
        delete[] name;
        delete holders;
        delete referrers;
        delete stored_;
        if (linkHandle_) *linkHandle_ = nullptr;
    }
    virtual void CollectReferences(BaseList& /*list*/) {}
    virtual void OnReferenceRemoved(Base* /*object*/) {}
    virtual void OnReferenceRestored(Base* /*object*/) {}
    virtual void Reverse() {}
    virtual void MarkDirty() {}
    virtual bool IsDirty() const { return false; }
    virtual TmpRect<float> GetBounds() { return TmpRect<float>(); }
    virtual Base* Clone() const { return nullptr; }
    // The kind's body.
    virtual void Write(ARCBase& /*archive*/) {}
    // Turns the ids held in the kind's own fields into objects.
    virtual void ResolveIds(const IdTable& /*table*/) {}
    virtual void Hook() {}

    void SetName(const char* text) {
        char* copy = nullptr;
        if (text) {
            const std::size_t n = std::strlen(text) + 1;
            copy = new char[n];
            std::memcpy(copy, text, n);
        }
        delete[] name;
        name = copy;
    }

    void AddHolder(Base* unit) { AddTo(holders, unit); }
    void RemoveHolder(Base* unit) { RemoveFrom(holders, unit); }
    std::int32_t HolderCount() const { return holders ? holders->Count() : 0; }
    void AddReferrer(Base* object) { AddTo(referrers, object); }
    void RemoveReferrer(Base* object) { RemoveFrom(referrers, object); }
    std::int32_t ReferrerCount() const { return referrers ? referrers->Count() : 0; }

    static Base* FromChain(Chain* c) { return static_cast<Base*>(c); }

    // What a unit's link to this object holds: it names the object until
    // the object is destroyed, and nothing after, so a link never dangles.
    const std::shared_ptr<Base*>& LinkHandle() {
        if (!linkHandle_) linkHandle_ = std::make_shared<Base*>(this);
        return linkHandle_;
    }

    // Path operations.
    Base* PathFirst();
    bool InSamePath(Base* other);
    void InsertInPathAfter(Base* other);
    void AddPathTo(BaseList& list, bool toggle);
    void CollectPaths(BaseList& list, bool viaPoint);

    // The whole object record: common part, then the body.
    void WriteRecord(ARCBase& archive) {
        archive.WriteInt(0);
        const std::int32_t n = name ? static_cast<std::int32_t>(std::strlen(name) + 1) : 0;
        archive.WriteInt(n);
        if (n > 0) archive.Write(name, n);
        WriteRef(archive, pathPrev ? FromChain(pathPrev) : nullptr);
        WriteRef(archive, pathNext ? FromChain(pathNext) : nullptr);
        WriteIdList(archive, holders);
        WriteIdList(archive, referrers);
        archive.WriteInt(kMarkerExtension);
        archive.WriteInt(0);
        Write(archive);
    }
    // Turns the ids read with the record into links, then the kind's own.
    void ResolveLinks(const IdTable& table);

    static void WriteRef(ARCBase& archive, const Base* object) { archive.WriteInt(object ? object->id : -1); }
    // Only entries inside a layer are written.
    static void WriteIdList(ARCBase& archive, const BaseList* list) {
        std::int32_t n = 0;
        if (list)
            for (const Base* b : *list)
                if (b && b->owner) ++n;
        archive.WriteInt(n);
        if (!list) return;
        for (const Base* b : *list)
            if (b && b->owner) WriteRef(archive, b);
    }

    std::uint8_t inLayer = 1;
    // Bits a walk over the objects sets to visit each once (kMark...); the
    // walk clears them before it returns.
    std::uint8_t mark = 0;
    // How many entries of its layer's selection name the object (kept by
    // the selection list), so that no search is needed to ask.
    std::int32_t activeEntries = 0;
    char* name = nullptr;
    Basis* owner = nullptr;
    BaseList* holders = nullptr;
    BaseList* referrers = nullptr;
    std::int32_t id = 0;

protected:
    // Ids of the record's links until ResolveLinks; null otherwise.
    StoredLinks* stored_ = nullptr;

private:
    std::shared_ptr<Base*> linkHandle_;

    static void AddTo(BaseList*& list, Base* b) {
        if (!list) list = new BaseList(0, kArrayGrowStep);
        if (list->Find(b) < 0) list->Add(b);
    }
    static void RemoveFrom(BaseList*& list, Base* b) {
        if (!list) return;
        list->RemoveAt(list->Find(b));
        if (list->IsEmpty()) {
            delete list;
            list = nullptr;
        }
    }
};

// Where an archive cannot tell what is left, counts read from it stay within
// this, unless what they count is copied in pieces.
inline constexpr std::int64_t kMaxUnsizedStoredCount = std::int64_t{1} << 24;
// Refuses (bad data) a stored count of n items of itemBytes each that is
// negative or beyond the bytes the archive still holds: a record is as long
// as its writer made it, with no fixed cap below that. An archive that cannot
// tell what is left holds n within unsizedCap.
void RequireStoredCount(ARCBase& archive, std::int64_t n, std::int64_t itemBytes,
                        std::int64_t unsizedCap = kMaxUnsizedStoredCount);
// Reads an int32 reference, unresolved.
std::int32_t ArcReadRef(ARCBase& archive);
// Reads an id list: count, then ids; none for a count of 0 or below. The
// count is checked against the bytes left.
Array<std::int32_t>* ArcReadIdList(ARCBase& archive);

inline void ArcWriteRef(ARCBase& archive, const Base* object) { Base::WriteRef(archive, object); }
inline void ArcWriteIdList(ARCBase& archive, const BaseList* list) { Base::WriteIdList(archive, list); }

}  // namespace VQ::FStroke
