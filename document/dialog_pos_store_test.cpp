// "DialogPos.DAT": the byte layout, records and blobs, and the files the
// store refuses or reads only in part.
#include "document/dialog_pos_store.h"

#include <gtest/gtest.h>

#include <cstring>

#include "document/testing/document_test_env.h"
#include "document/user_folders.h"
#include "platform/win_path.h"

namespace {

using document_testing::Bytes;

// Appends v as four bytes, low byte first, the order the store's file uses.
void PutInt(Bytes& b, std::int32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(static_cast<std::uint32_t>(v) >> (8 * i)));
}

// Serializes the store into a memory archive and copies its bytes out.
Bytes Saved(const DialogPosStore& store) {
    VQ::BuffArc arc(256, 256);
    store.Save(arc);
    return Bytes(arc.Data(), arc.Data() + arc.Size());
}

// Loads from a memory view of b. Load appends, so the store should start empty.
bool LoadBytes(DialogPosStore& store, const Bytes& b) {
    VQ::MemArc arc(b.data(), static_cast<std::int32_t>(b.size()));
    return store.Load(arc);
}

TEST(DialogPos, LayoutByteForByte) {
    DialogPosStore store;
    // Records are written in creation order: 216 by its position, 128 by a three-byte blob, and
    // 103 by an empty blob, which still creates the record.
    store.SetPosition(216, 10, -20);
    const std::uint8_t blob[3] = {7, 8, 9};
    store.SetPosRecordData(128, blob, 3);
    store.SetPosRecordData(103, blob, 0);
    // The file is built by hand: the 18 prefix bytes, zeros up to byte 32, then the count and the
    // records.
    Bytes expected(32, 0);
    std::memcpy(expected.data(), "Velquor\0ukd", 11);
    expected[16] = 1;
    expected[17] = 1;
    PutInt(expected, 3);
    for (std::int32_t v : {216, 10, -20, 0}) PutInt(expected, v);
    // A record created by its blob carries kNoDialogPosition in both x and y.
    for (std::int32_t v : {128, 0xFFFF, 0xFFFF, 3}) PutInt(expected, v);
    expected.insert(expected.end(), {7, 8, 9});
    for (std::int32_t v : {103, 0xFFFF, 0xFFFF, 0}) PutInt(expected, v);
    EXPECT_EQ(Saved(store), expected);
    // The same bytes are kept as a seed under dialog_pos.
    document_testing::WriteSeed("dialog_pos", "three_records", expected);

    DialogPosStore back;
    ASSERT_TRUE(LoadBytes(back, expected));
    EXPECT_EQ(back.Count(), 3);
    const std::uint8_t* data = nullptr;
    std::int32_t length = -1;
    ASSERT_TRUE(back.GetPosRecordData(128, &data, &length));
    EXPECT_EQ(length, 3);
    EXPECT_EQ(data[2], 9);
    // A record with an empty blob, and one that is missing, are not found.
    EXPECT_FALSE(back.GetPosRecordData(103, &data, &length));
    EXPECT_EQ(data, nullptr);
    EXPECT_EQ(length, 0);
    EXPECT_FALSE(back.GetPosRecordData(999, &data, &length));
    std::int32_t x = 0, y = 0;
    EXPECT_TRUE(back.GetPosition(216, &x, &y));
    EXPECT_EQ(y, -20);
    EXPECT_FALSE(back.GetPosition(128, &x, &y));  // created by its blob: no position
}

TEST(DialogPos, ForeignAndDamagedFiles) {
    DialogPosStore source;
    const std::uint8_t blob[4] = {1, 2, 3, 4};
    source.SetPosRecordData(1, blob, 4);
    source.SetPosRecordData(2, blob, 4);
    const Bytes good = Saved(source);

    // Byte 17 is the last compared prefix byte, so changing it makes the head foreign and nothing
    // is read.
    Bytes version = good;
    version[17] = 2;
    DialogPosStore a;
    EXPECT_FALSE(LoadBytes(a, version));
    EXPECT_EQ(a.Count(), 0);

    Bytes tail = good;
    tail[20] = 0x5A;  // bytes 18 to 31 are not examined
    DialogPosStore b;
    EXPECT_TRUE(LoadBytes(b, tail));
    EXPECT_EQ(b.Count(), 2);

    // Dropping 2 bytes leaves the second blob short: the read throws after record 1 was appended.
    DialogPosStore c;  // cut inside the second blob: the first record stays
    EXPECT_FALSE(LoadBytes(c, Bytes(good.begin(), good.end() - 2)));
    EXPECT_EQ(c.Count(), 1);

    // Byte 35 is the high byte of the count at 32, which gives 0x7F000002, over kMaxDialogRecords,
    // so no record is read.
    Bytes count = good;
    count[35] = 0x7F;  // a huge record count
    DialogPosStore d;
    EXPECT_FALSE(LoadBytes(d, count));
    EXPECT_EQ(d.Count(), 0);

    // The first record starts at 36 and its length at 48. Setting the high byte gives 0x40000004,
    // more than the bytes left, so Load returns before appending that record.
    Bytes length = good;
    length[36 + 12 + 3] = 0x40;  // a huge blob length
    DialogPosStore e;
    EXPECT_FALSE(LoadBytes(e, length));
    EXPECT_EQ(e.Count(), 0);

    DialogPosStore f;
    // Twenty bytes are fewer than the 32-byte head that ReadCounted must deliver.
    EXPECT_FALSE(LoadBytes(f, Bytes(good.begin(), good.begin() + 20)));
    document_testing::WriteSeed("dialog_pos", "huge_blob", length);
}

TEST(DialogPos, AnOversizedBlobIsPassedOverAndNeverStored) {
    // A file whose first blob is over the limit: the record after it still loads.
    DialogPosStore source;
    const std::uint8_t small[2] = {5, 6};
    source.SetPosRecordData(7, small, 2);
    Bytes file = Saved(source);
    // The count at 32 becomes 2, and a record with id 103 and a blob one byte over the limit goes
    // in before record 7. Its bytes are all present, so it passes the Remaining test and is
    // skipped.
    file[35] = 0;
    file[32] = 2;  // two records
    Bytes big;
    for (std::int32_t v : {103, 0xFFFF, 0xFFFF, kMaxDialogBlobBytes + 1}) PutInt(big, v);
    big.resize(big.size() + static_cast<std::size_t>(kMaxDialogBlobBytes) + 1, 0xAB);
    file.insert(file.begin() + 36, big.begin(), big.end());
    DialogPosStore loaded;
    EXPECT_TRUE(LoadBytes(loaded, file));
    EXPECT_EQ(loaded.Count(), 1);
    EXPECT_FALSE(loaded.GetPosRecordData(103, nullptr, nullptr));
    EXPECT_TRUE(loaded.GetPosRecordData(7, nullptr, nullptr));

    // Storing one keeps the blob stored before.
    std::vector<std::uint8_t> huge(static_cast<std::size_t>(kMaxDialogBlobBytes) + 1, 1);
    loaded.SetPosRecordData(7, huge.data(), static_cast<std::int32_t>(huge.size()));
    std::int32_t length = 0;
    EXPECT_TRUE(loaded.GetPosRecordData(7, nullptr, &length));
    EXPECT_EQ(length, 2);
    // A refused blob for a missing id creates no record either.
    loaded.SetPosRecordData(9, huge.data(), static_cast<std::int32_t>(huge.size()));
    EXPECT_EQ(loaded.Count(), 1);
}

TEST(DialogPos, DialogSettingsGoThroughTheRecord) {
    struct Dialog : DialogSettings {
        bool RestoreSettings(const std::uint8_t* data, std::int32_t size) override {
            restored.assign(data, data + size);
            return false;  // the store answers true whatever the dialog says
        }
        std::int32_t GetSettingsSize() override { return size; }
        bool StoreSettings(std::uint8_t* buffer, std::int32_t n) override {
            for (std::int32_t i = 0; i < n; ++i) buffer[i] = static_cast<std::uint8_t>(i + 1);
            return true;
        }
        std::int32_t size = 3;
        std::vector<std::uint8_t> restored;
    } dialog;
    DialogPosStore store;
    // No record exists yet, so nothing is restored.
    EXPECT_FALSE(store.RestoreDialogSettings(dialog, 166));
    store.SaveDialogSettings(dialog, 166);
    EXPECT_FALSE(store.GetPosition(166, nullptr, nullptr));
    EXPECT_TRUE(store.RestoreDialogSettings(dialog, 166));
    EXPECT_EQ(dialog.restored, (std::vector<std::uint8_t>{1, 2, 3}));
    // Each of these sizes clears the blob but keeps the record, hence the count of 1 at the end.
    for (std::int32_t size : {0, -5, kMaxDialogBlobBytes + 1}) {
        dialog.size = size;
        store.SaveDialogSettings(dialog, 166);
        EXPECT_FALSE(store.GetPosRecordData(166, nullptr, nullptr)) << size;
    }
    EXPECT_EQ(store.Count(), 1);
}

class DialogPosFile : public document_testing::DocumentTest {};

TEST_F(DialogPosFile, SavedAndLoadedThroughTheUserFolder) {
    DialogPosStore store;
    // The test environment starts without the file, so loading fails.
    EXPECT_FALSE(store.LoadDialogPos());
    store.SetPosition(5, 1, 2);
    ASSERT_TRUE(store.SaveDialogPos());
    DialogPosStore back;
    ASSERT_TRUE(back.LoadDialogPos());
    EXPECT_EQ(back.Count(), 1);
    back.FreeDialogPosRecords();
    EXPECT_EQ(back.Count(), 0);
    // Boxes() stays empty through the save and the load.
    EXPECT_TRUE(Boxes().empty());
}

}  // namespace
