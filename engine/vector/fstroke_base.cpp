/*
 * Reads the part shared by every stored object (its name, its two path neighbours and its holder
 * and referrer id lists) and later turns those ids into pointers through an IdTable. Reading keeps
 * the raw ids in a temporary StoredLinks until ResolveLinks runs with a filled table; then
 * pointers replace the ids and the temporary is freed. Each count read from the archive is checked
 * against the bytes left before anything is allocated, and bad input throws ErrBadData. It also
 * walks and edits the doubly linked path chains, including ones that close into a ring.
 */
#include "engine/vector/fstroke_base.h"

#include <algorithm>
#include <vector>

namespace VQ::FStroke {

namespace {

// Names longer than this are not names but damage.
constexpr std::int32_t kMaxNameBytes = 1 << 20;

// The stored bytes may run past the name: the name stops at the first NUL, so the 5 bytes
// "ab\0\0\0" give "ab". The caller frees the result with delete[].
char* ReadName(ARCBase& archive, std::int32_t n) {
    if (n > kMaxNameBytes) VQGlobal::Throw(ErrBadData);
    RequireStoredCount(archive, n, 1);
    std::vector<char> bytes(static_cast<std::size_t>(n));
    archive.Read(bytes.data(), n);
    const auto end = std::find(bytes.begin(), bytes.end(), '\0');
    const std::size_t length = static_cast<std::size_t>(end - bytes.begin());
    char* name = new char[length + 1];
    std::copy(bytes.begin(), end, name);
    name[length] = '\0';
    return name;
}

}  // namespace

// ---- reading ----------------------------------------------------------------

void RequireStoredCount(ARCBase& archive, std::int64_t n, std::int64_t itemBytes, std::int64_t unsizedCap) {
    const std::int64_t left = archive.Remaining();
    // The check works in 64 bits, so a count times the item size cannot overflow. When the archive
    // cannot tell how much is left (a negative value), the count is capped by unsizedCap instead;
    // 10 ids of 4 bytes with 36 bytes left throws.
    if (n < 0 || (left >= 0 ? n * itemBytes > left : n > unsizedCap)) VQGlobal::Throw(ErrBadData);
}

std::int32_t ArcReadRef(ARCBase& archive) {
    std::int32_t id = -1;
    archive.ReadInt(id);
    return id;
}

Array<std::int32_t>* ArcReadIdList(ARCBase& archive) {
    std::int32_t n = 0;
    archive.ReadInt(n);
    // A zero or negative count means no list, not an error.
    if (n <= 0) return nullptr;
    RequireStoredCount(archive, n, 4);
    auto* list = new Array<std::int32_t>(n, kArrayGrowStep);
    try {
        for (std::int32_t i = 0; i < n; ++i) list->Add(ArcReadRef(archive));
    } catch (...) {
        delete list;
        throw;
    }
    return list;
}

Base::Base(ARCBase& archive, Basis* owner) : owner(owner) {
    // A throwing constructor runs no destructor: free what was read so far.
    try {
        archive.SkipBlock();
        std::int32_t n = 0;
        archive.ReadInt(n);
        if (n > 0) name = ReadName(archive, n);
        stored_ = new StoredLinks;
        stored_->pathPrev = ArcReadRef(archive);
        stored_->pathNext = ArcReadRef(archive);
        stored_->holders = ArcReadIdList(archive);
        stored_->referrers = ArcReadIdList(archive);
        archive.ReadRecordEnd();
    } catch (...) {
        delete[] name;
        delete stored_;
        throw;
    }
}

IdTable::IdTable(std::int32_t n) : count_(n) {
    if (n > 0) {
        // With n of zero or less, no array is allocated.
        objects_ = new Base*[static_cast<std::size_t>(n)];
        std::fill(objects_, objects_ + n, nullptr);
    }
}

IdTable::~IdTable() { delete[] objects_; }

// Deletes the objects but keeps the array; the destructor frees only the array, never the objects.
void IdTable::DeleteAll() {
    for (std::int32_t i = 0; i < count_; ++i) {
        delete objects_[i];
        objects_[i] = nullptr;
    }
}

namespace {

// Each stored id once, in order, without the ones that name nothing.
BaseList* ResolveList(const Array<std::int32_t>* ids, const IdTable& table) {
    // Ids that the table maps to null are dropped, along with repeats: {3, 3, 9} with 9 unknown
    // gives a single entry. A list left empty becomes nullptr.
    if (!ids) return nullptr;
    auto* list = new BaseList(0, kArrayGrowStep);
    for (std::int32_t id : *ids) {
        Base* b = table(id);
        if (b && list->Find(b) < 0) list->Add(b);
    }
    if (list->IsEmpty()) {
        delete list;
        return nullptr;
    }
    return list;
}

}  // namespace

void Base::ResolveLinks(const IdTable& table) {
    // stored_ is freed once used, so a second call skips the id step and runs only ResolveIds.
    if (stored_) {
        Base* p = table(stored_->pathPrev);
        Base* n = table(stored_->pathNext);
        pathPrev = p;
        pathNext = n;
        delete holders;
        holders = nullptr;
        holders = ResolveList(stored_->holders, table);
        delete referrers;
        referrers = nullptr;
        referrers = ResolveList(stored_->referrers, table);
        delete stored_;
        stored_ = nullptr;
    }
    ResolveIds(table);
}

// ---- paths ------------------------------------------------------------------

Base* Base::PathFirst() {
    Base* b = this;
    // Follows the links backwards to the start. In a ring it comes back to this and returns this.
    while (b->pathPrev) {
        b = FromChain(b->pathPrev);
        if (b == this) return this;  // a ring starts wherever it is asked
    }
    return b;
}

bool Base::InSamePath(Base* other) {
    Base* b = PathFirst();
    if (b == other) return true;
    // Walks forward from the start; coming back to this means a whole ring was searched.
    while (b->pathNext) {
        b = FromChain(b->pathNext);
        if (b == this) return false;
        if (b == other) return true;
    }
    return false;
}

void Base::InsertInPathAfter(Base* other) {
    // other's old neighbours are not unlinked here, so other must not be in a path already.
    // MarkDirty runs on this and the old successor both before and after the links change.
    Base* successor = pathNext ? FromChain(pathNext) : nullptr;
    if (successor) successor->MarkDirty();
    MarkDirty();
    other->pathPrev = this;
    other->pathNext = pathNext;
    if (successor) successor->pathPrev = other;
    pathNext = other;
    if (successor) successor->MarkDirty();
    MarkDirty();
    other->MarkDirty();
}

void Base::AddPathTo(BaseList& list, bool toggle) {
    Base* first = PathFirst();
    Base* b = first;
    do {
        const std::int32_t at = list.Find(b);
        // With toggle set, members already in the list are removed; otherwise every member is
        // added, repeats included. The walk ends at the chain's end or when it gets back to the
        // start of a ring.
        if (toggle && at >= 0)
            list.RemoveAt(at);
        else
            list.Add(b);
        b = b->pathNext ? FromChain(b->pathNext) : nullptr;
    } while (b && b != first);
}

void Base::CollectPaths(BaseList& list, bool viaPoint) {
    BaseList starts(0, kArrayGrowStep);
    // For a point with viaPoint set, the walk starts from each object that refers to it; otherwise
    // it starts from this object's own path. Each object enters the list at most once.
    if (viaPoint && IsPt()) {
        if (referrers) starts = *referrers;
    } else {
        starts.Add(this);
    }
    for (Base* unit : starts) {
        BaseList path(0, kArrayGrowStep);
        unit->AddPathTo(path, false);
        for (Base* b : path)
            if (list.Find(b) < 0) list.Add(b);
    }
}

}  // namespace VQ::FStroke
