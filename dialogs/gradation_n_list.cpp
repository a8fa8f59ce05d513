// The registered list of the multi-colour editor and its files.
#include <algorithm>
#include <filesystem>
#include <system_error>

#include "dialogs/gradation_n_model.h"
#include "dialogs/gradation_texts.h"
#include "platform/atomic_file.h"
#include "platform/ini_file.h"
#include "platform/win_path.h"

namespace VQ {

namespace gradation_n_list {

std::string BaseFolder(const String& base) {
    std::string folder = base.IsEmpty() ? GetExecutableFolder() : std::string(base.Text());
    if (folder.empty() || (folder.back() != '\\' && folder.back() != '/')) folder += '\\';
    return folder;
}

// A section of the file as a multi-colour record, or nothing.
bool MultiColourRecord(const std::vector<std::int32_t>& values, GradationRecord& record) {
    return RecordFromValues(values, record) && GradationKindCode(record.editorType, record.subKind) == 10;
}

}  // namespace gradation_n_list

void GradationNModel::PadSlots() {
    const GradationRecord empty(kGradationTag);
    while (list.Count() < slotCount) list.Add(empty);
}

void GradationNModel::SetGradationList(std::int32_t index, GradDefinition* callerCurrent,
                                       std::vector<GradDefinition>* callerList) {
    list.RemoveAll();
    const std::int32_t n = callerList ? static_cast<std::int32_t>(callerList->size()) : 0;
    // A caller's list longer than the slots keeps its first slotCount entries.
    for (std::int32_t i = 0; i < std::min(n, slotCount); ++i) list.Add(RecordFromDefinition((*callerList)[i]));
    GradationNState().selected = index >= 0 && index < std::min(n, slotCount) ? index : slotCount;
    PadSlots();
    FillFromListFile(std::min(n, slotCount));
    GradationRecord record = callerCurrent ? RecordFromDefinition(*callerCurrent) : GradationRecord(kGradationTag);
    record.editorType = GradationRecord::kMultiColour;
    record.inUse = 1;
    list.Add(record);
    current = record;
    lastDrawn = record;
    callerCurrent_ = callerCurrent;
    callerList_ = callerList;
    scrollRow = index < 0 ? 0 : index / kColumns;
}

void GradationNModel::FillFromListFile(std::int32_t callerCount) {
    beyondSlots_.RemoveAll();
    listFileKnown_ = false;
    listFileAtOpening_.reset();
    if (const auto real = platform::ToRealPath(ListFilePath())) {
        platform::FileBytes bytes = platform::ReadFileLimited(*real, platform::IniFile::kMaxFileBytes);
        listFileKnown_ = bytes.status == platform::ReadStatus::Ok || bytes.status == platform::ReadStatus::NotFound;
        if (bytes.status == platform::ReadStatus::Ok) listFileAtOpening_ = std::move(bytes.bytes);
    }
    GradationFileData file;
    if (!ReadGradationFile(ListFilePath(), file) || file.description != Texts::GradFileDescription) return;
    std::int32_t index = 0;
    GradationRecord record;
    for (const auto& values : file.sections) {
        if (!gradation_n_list::MultiColourRecord(values, record)) continue;
        if (index >= slotCount)
            beyondSlots_.Add(record);
        else if (index >= callerCount && index < list.Count())
            list[index] = record;
        ++index;
    }
}

void GradationNModel::Cancelled() {
    GradationNState().selected = -1;
    // A file that could not be read at the opening is left as it is.
    const auto real = platform::ToRealPath(ListFilePath());
    if (!real || !listFileKnown_) return;
    if (listFileAtOpening_) {
        platform::WriteFileAtomically(*real, *listFileAtOpening_);
    } else {
        std::error_code ignored;
        std::filesystem::remove(*real, ignored);
    }
}

void GradationNModel::WriteBack() {
    if (callerList_) {
        const std::size_t count = std::min<std::size_t>(
            {static_cast<std::size_t>(kWrittenBack), callerList_->size(), static_cast<std::size_t>(list.Count())});
        for (std::size_t i = 0; i < count; ++i)
            (*callerList_)[i] = DefinitionFromRecord(list[static_cast<std::int32_t>(i)]);
    }
    if (callerCurrent_) *callerCurrent_ = DefinitionFromRecord(current);
}

bool GradationNModel::RegisterCurrent() {
    for (std::int32_t i = 0; i < std::min(slotCount, list.Count()); ++i) {
        if (list[i].inUse) continue;
        list[i] = current;
        list[i].inUse = 1;
        GradationNState().selected = i;
        DrawThumbnails(false);
        ScrollTo(i / kColumns);
        SaveSelectedEntry();
        return true;
    }
    Ask(Message::ListFull);
    return false;
}

bool GradationNModel::CanDeleteSelected() const {
    const std::int32_t selected = Selected();
    return selected >= 0 && selected < list.Count() - 1 && list[selected].inUse;
}

void GradationNModel::DeleteSelectedEntry() {
    const std::int32_t selected = Selected();
    const std::int32_t last = std::min(slotCount, list.Count() - 1) - 1;
    if (selected < 0 || selected > last) return;
    for (std::int32_t i = selected; i < last; ++i) list[i] = list[i + 1];
    list[last].inUse = 0;
    // Left showing the deleted gradation, the next edit would overwrite the
    // entry that moved up (or register the deleted one again).
    TakeEntry(list[selected].inUse ? selected : list.Count() - 1);
    DrawThumbnails(true);
    SaveList();
}

bool GradationNModel::ReadEntries(const GradationFileData& file, bool silent) {
    if (file.description != Texts::GradFileDescription) return false;
    GradationRecordArray kept(list);
    list.RemoveAll();
    std::size_t skipped = 0;
    GradationRecord record;
    for (const auto& values : file.sections) {
        // More entries than slots: the first ones fill the slots, the rest
        // are left out (the current entry must stay last).
        if (!gradation_n_list::MultiColourRecord(values, record))
            ++skipped;
        else if (list.Count() < slotCount)
            list.Add(record);
    }
    if (list.Count() > 0 || silent) {
        if (skipped > 0 && !silent && !Ask(Message::OtherDataQuestion)) {
            list = kept;
            return false;
        }
        PadSlots();
        beyondSlots_.RemoveAll();  // the list was replaced as a whole
        GradationNState().selected = 0;
        scrollRow = 0;
        return true;
    }
    Ask(Message::NoData);
    list = kept;
    return false;
}

std::string GradationNModel::WriteEntries(bool systemFlags, bool withBeyondSlots) const {
    // Every registered entry; the current entry (last) never goes out.
    GradationRecordArray entries(0, kArrayGrowStep);
    entries.Reserve(list.Count() + beyondSlots_.Count());
    for (std::int32_t i = 0; i + 1 < list.Count(); ++i) entries.Add(list[i]);
    if (withBeyondSlots)
        for (const GradationRecord& r : beyondSlots_) entries.Add(r);
    return WriteGradationFile(entries, systemFlags);
}

std::vector<std::int32_t> GradationNModel::WriteEntry(std::int32_t index) const {
    if (index < 0 || index >= list.Count() || !list[index].inUse) return {};
    return SectionValues(list[index]);
}

std::string GradationNModel::EnvFolder(bool dataFolder) const {
    return gradation_n_list::BaseFolder(dataFolder ? folders.userFolder : folders.programFolder) + "Env\\";
}

bool GradationNModel::SaveList() const {
    if (busy) busy(true);
    std::string folder = EnvFolder(true);
    folder.pop_back();
    platform::CreateFolders(folder);
    const auto real = platform::ToRealPath(ListFilePath());
    const bool saved = real && platform::WriteFileAtomically(*real, WriteEntries(true, true));
    if (busy) busy(false);
    // A slider drag saves at every step: one message per run of failures.
    if (!saved && !saveFailureShown_) {
        saveFailureShown_ = true;
        Ask(Message::SaveFailed);
    }
    if (saved) saveFailureShown_ = false;
    return saved;
}

// The file mirrors the list, so one entry's change is written as the whole
// list in one atomic replace: a missing file is made (a registration would
// otherwise reach no file) and no section of another entry can be hit.
bool GradationNModel::SaveSelectedEntry() const {
    // Nothing to write for an empty slot.
    if (WriteEntry(Selected()).empty()) return false;
    return SaveList();
}

bool GradationNModel::SaveFile(const std::string& systemPath) const {
    const auto real = platform::ToRealPath(systemPath);
    return real && platform::WriteFileAtomically(*real, WriteEntries(false));
}

void GradationNModel::AppendCurrentAgain(const GradationRecord& former) {
    list.Add(former);
    GradationNState().selected = list.Count() - 1;
}

bool GradationNModel::ReadDefaultList() {
    GradationFileData file;
    if (!ReadGradationFile(DefaultFilePath(), file)) {
        Ask(Message::ResetFailed);
        return false;
    }
    const GradationRecord former = list.Count() > 0 ? list[list.Count() - 1] : current;
    if (!ReadEntries(file, true)) return false;
    AppendCurrentAgain(former);
    return true;
}

bool GradationNModel::ResetList() {
    if (!Ask(Message::ResetQuestion)) return false;
    const bool replaced = ReadDefaultList();
    if (!replaced) return false;
    DrawThumbnails(true);
    SaveList();
    return true;
}

bool GradationNModel::ResetFromDefaults() {
    if (!ReadDefaultList()) return false;
    SaveList();
    DrawThumbnails(true);
    return true;
}

bool GradationNModel::LoadFile(const std::string& systemPath) {
    GradationFileData file;
    if (!ReadGradationFile(systemPath, file)) return false;
    const GradationRecord former = list.Count() > 0 ? list[list.Count() - 1] : current;
    if (!ReadEntries(file, false)) return false;
    AppendCurrentAgain(former);
    DrawThumbnails(true);
    return true;
}

}  // namespace VQ
