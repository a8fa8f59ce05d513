/*
 * Keeps a list of per-dialog records in memory and moves it to and from a file in the per-user
 * folder. LoadDialogPos and SaveDialogPos hand Load and Save to the user-file reader and to the
 * safe writer. Load appends to records_ as it reads, so records read before a failure remain.
 * Every setter goes through FindOrCreate, so a record made by a blob has no position and a record
 * made by a position has no blob. Both blob setters refuse lengths over kMaxDialogBlobBytes, so
 * the blobs Save writes stay within what Load reads in full.
 */
#include "document/dialog_pos_store.h"

#include <cstring>

#include "document/safe_save.h"
#include "document/user_folders.h"

namespace {

constexpr const char kFileName[] = "DialogPos.DAT";
// Load compares these 18 bytes of the 32-byte head, and Save writes them. Save zeroes the other 14
// bytes, and Load never checks them.
constexpr std::uint8_t kPrefix[18] = {'V', 'e', 'l', 'q', 'u', 'o', 'r', 0, 'u', 'k', 'd', 0, 0, 0, 0, 0, 1, 1};

}  // namespace

bool DialogPosStore::Load(VQ::ARCBase& archive) {
    std::uint8_t head[32];
    std::int32_t got = 0;
    // ReadCounted reports how many bytes it delivered. A file shorter than the 32-byte head is
    // refused here, before anything else is read.
    archive.ReadCounted(head, 32, got);
    if (got < 32 || std::memcmp(head, kPrefix, sizeof kPrefix) != 0) return false;
    try {
        std::int32_t count = 0;
        archive.ReadInt(count);
        const std::int64_t left = archive.Remaining();
        // Each record needs at least 16 bytes for its four int32 fields, so a count the remaining
        // bytes cannot hold is refused at once: a count of 3 with 40 bytes left gives 48 > 40.
        // When Remaining() is negative, this size test is passed over and only the fixed cap
        // applies.
        if (count < 0 || count > kMaxDialogRecords || (left >= 0 && std::int64_t{count} * 16 > left)) return false;
        for (std::int32_t i = 0; i < count; ++i) {
            auto record = std::make_unique<DialogPosRecord>();
            std::int32_t length = 0;
            archive.ReadInt(record->id);
            archive.ReadInt(record->x);
            archive.ReadInt(record->y);
            archive.ReadInt(length);
            // A zero or negative length means no blob, and the record is kept with empty data.
            if (length > 0) {
                const std::int64_t bytes = archive.Remaining();
                // Returning here keeps the records already appended, as the header promises.
                if (bytes >= 0 && length > bytes) return false;
                // A blob larger than any we store comes from elsewhere: it is
                // passed over so that the records after it still count.
                if (length > kMaxDialogBlobBytes) {
                    // Skip moves past the whole declared blob, so the next record starts at the
                    // right byte and this record is never appended.
                    archive.Skip(length);
                    continue;
                }
                record->data.resize(static_cast<std::size_t>(length));
                archive.Read(record->data.data(), length);
            }
            records_.push_back(std::move(record));
        }
    } catch (VQ::Err) {
        return false;
    }
    return true;
}

// Writes the layout Load reads, with records in stored order.
void DialogPosStore::Save(VQ::ARCBase& archive) const {
    std::uint8_t head[32] = {};
    std::memcpy(head, kPrefix, sizeof kPrefix);
    archive.Write(head, 32);
    archive.WriteInt(static_cast<std::int32_t>(records_.size()));
    for (const auto& r : records_) {
        archive.WriteInt(r->id);
        archive.WriteInt(r->x);
        archive.WriteInt(r->y);
        archive.WriteInt(static_cast<std::int32_t>(r->data.size()));
        if (!r->data.empty()) archive.Write(r->data.data(), static_cast<std::int32_t>(r->data.size()));
    }
}

bool DialogPosStore::LoadDialogPos() {
    bool loaded = false;
    // loaded stays false unless the callback ran and Load succeeded, so both conditions must hold.
    const bool opened = ReadUserFile(UserEnvFile(kFileName), [&](VQ::ARCBase& archive) { loaded = Load(archive); });
    return opened && loaded;
}

bool DialogPosStore::SaveDialogPos() {
    return SaveFileSafely(UserEnvFile(kFileName), [&](VQ::ARCBase& archive) { Save(archive); });
}

// Linear search that returns the first match. Load does not merge duplicate ids from a file, so a
// later record with the same id is never found.
const DialogPosRecord* DialogPosStore::Find(std::int32_t id) const {
    for (const auto& r : records_)
        if (r->id == id) return r.get();
    return nullptr;
}

DialogPosRecord& DialogPosStore::FindOrCreate(std::int32_t id) {
    // The const_cast is sound here, because records_ is owned by this non-const object.
    if (const DialogPosRecord* r = Find(id)) return *const_cast<DialogPosRecord*>(r);
    records_.push_back(std::make_unique<DialogPosRecord>());
    records_.back()->id = id;
    return *records_.back();
}

bool DialogPosStore::GetPosRecordData(std::int32_t id, const std::uint8_t** data, std::int32_t* length) const {
    const DialogPosRecord* r = Find(id);
    // A record with an empty blob counts as missing, so a record that only SetPosition created
    // answers false.
    const bool found = r && !r->data.empty();
    if (data) *data = found ? r->data.data() : nullptr;
    if (length) *length = found ? static_cast<std::int32_t>(r->data.size()) : 0;
    return found;
}

void DialogPosStore::SetPosRecordData(std::int32_t id, const void* data, std::int32_t length) {
    // A blob the next start could not read back would be lost with every
    // record after it: the one stored before stays instead.
    if (length > kMaxDialogBlobBytes) return;
    DialogPosRecord& r = FindOrCreate(id);
    r.data.clear();
    if (data && length > 0) {
        const auto* bytes = static_cast<const std::uint8_t*>(data);
        r.data.assign(bytes, bytes + length);
    }
}

bool DialogPosStore::GetPosition(std::int32_t id, std::int32_t* x, std::int32_t* y) const {
    const DialogPosRecord* r = Find(id);
    // Only x is tested against kNoDialogPosition; y is not checked.
    if (!r || r->x == kNoDialogPosition) return false;
    if (x) *x = r->x;
    if (y) *y = r->y;
    return true;
}

void DialogPosStore::SetPosition(std::int32_t id, std::int32_t x, std::int32_t y) {
    DialogPosRecord& r = FindOrCreate(id);
    r.x = x;
    r.y = y;
}

void DialogPosStore::FreeDialogPosRecords() {
    while (!records_.empty()) records_.pop_back();
}

// Answers true once a blob was handed over, whatever RestoreSettings returns.
bool DialogPosStore::RestoreDialogSettings(DialogSettings& dialog, std::int32_t id) const {
    const std::uint8_t* data = nullptr;
    std::int32_t length = 0;
    if (!GetPosRecordData(id, &data, &length)) return false;
    dialog.RestoreSettings(data, length);
    return true;
}

void DialogPosStore::SaveDialogSettings(DialogSettings& dialog, std::int32_t id) {
    DialogPosRecord& r = FindOrCreate(id);
    r.data.clear();
    const std::int32_t size = dialog.GetSettingsSize();
    // The old blob is already cleared, so a size of 0, a negative size or one over the limit
    // leaves the record without a blob. SetPosRecordData differs: it keeps the old blob.
    if (size < 1 || size > kMaxDialogBlobBytes) return;
    r.data.resize(static_cast<std::size_t>(size));
    // The result of StoreSettings is not checked; the buffer already has its final size.
    dialog.StoreSettings(r.data.data(), size);
}
