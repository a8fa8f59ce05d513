#pragma once
// The stored state of dialogs, "DialogPos.DAT" in the per-user folder: per
// integer id a screen position and an opaque settings blob. The application
// object owns one store for the whole run.
//
// File (little-endian): "Velquor\0", "ukd\0", four zero bytes, 0x01 0x01,
// fourteen bytes not examined; int32 record count; per record int32 id, x, y,
// length and length bytes of blob when length > 0.
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/archive.h"

inline constexpr std::int32_t kNoDialogPosition = 0xFFFF;
// Limits of what a stored file may declare.
inline constexpr std::int32_t kMaxDialogRecords = 65536;
inline constexpr std::int32_t kMaxDialogBlobBytes = 1 << 20;

struct DialogPosRecord {
    std::int32_t id = 0;
    std::int32_t x = kNoDialogPosition;
    std::int32_t y = kNoDialogPosition;
    std::vector<std::uint8_t> data;  // empty: no blob
};

// The settings a dialog keeps in its record (the dialog base implements it).
class DialogSettings {
public:
    virtual ~DialogSettings() = default;
    // Takes over a stored blob; the dialog checks the size it is given.
    virtual bool RestoreSettings(const std::uint8_t* data, std::int32_t size) = 0;
    virtual std::int32_t GetSettingsSize() = 0;
    virtual bool StoreSettings(std::uint8_t* buffer, std::int32_t size) = 0;
};

class DialogPosStore {
public:
    // Reads the file; false for a missing, foreign or damaged one. Records read
    // completely before damage stay.
    bool LoadDialogPos();
    // Writes the file safely; a failure is told to the user and the old file stays.
    bool SaveDialogPos();
    bool Load(VQ::ARCBase& archive);
    void Save(VQ::ARCBase& archive) const;

    // The blob of the record with that id; false (null, 0) without one.
    bool GetPosRecordData(std::int32_t id, const std::uint8_t** data, std::int32_t* length) const;
    // Replaces the blob with a copy (none for a length below 1); creates the
    // record without a position when missing. A blob over kMaxDialogBlobBytes
    // is refused and the record keeps its old one.
    void SetPosRecordData(std::int32_t id, const void* data, std::int32_t length);
    // The stored position; false when there is none.
    bool GetPosition(std::int32_t id, std::int32_t* x, std::int32_t* y) const;
    void SetPosition(std::int32_t id, std::int32_t x, std::int32_t y);
    void FreeDialogPosRecords();
    // Hands the record's blob to the dialog; false without one.
    bool RestoreDialogSettings(DialogSettings& dialog, std::int32_t id) const;
    // Replaces the record's blob by what the dialog stores (none for a size
    // below 1 or above kMaxDialogBlobBytes); creates the record when missing.
    void SaveDialogSettings(DialogSettings& dialog, std::int32_t id);

    const DialogPosRecord* Find(std::int32_t id) const;
    int Count() const { return static_cast<int>(records_.size()); }

private:
    DialogPosRecord& FindOrCreate(std::int32_t id);

    std::vector<std::unique_ptr<DialogPosRecord>> records_;
};
