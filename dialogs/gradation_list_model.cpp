/*
 * Keeps the registered gradation list of one two- or four-colour editor and moves it between
 * memory and gradation files. ReadEntries filters a file's sections down to the records this
 * editor keeps, asks or notifies through the Asker when sections are dropped, and restores the
 * previous list when the load is refused. PadList then fills the list up to the hundred rows the
 * editors show. File paths are the data or program folder plus "Env\" and a name chosen by editor
 * type and two-colour kind. LoadListAtStart loads the user's list, else the installed one, else an
 * empty list, and writes it into the data folder when the user has none yet.
 */
#include "dialogs/gradation_list_model.h"

#include "dialogs/gradation_texts.h"
#include "platform/atomic_file.h"
#include "platform/folders.h"
#include "platform/ini_file.h"
#include "platform/win_path.h"

namespace VQ {

GradationListModel::GradationListModel(std::int32_t editorType) : list(0, kArrayGrowStep), editorType_(editorType) {}

const char* GradationListModel::ListFileName() const {
    // Every editor type other than two-colour shares the single "Grad4" file.
    if (editorType_ != GradationRecord::kTwoColour) return "Grad4";
    static const char* const names[4] = {"Grad2Eddy", "Grad2Nega", "Grad2Circle", "Grad2Sin"};
    // A kind outside 0..3 falls back to the first name.
    return names[kind >= 0 && kind < 4 ? kind : 0];
}

std::string GradationListModel::MessageText(Message message) const {
    static const char* const kindNames[4] = {Texts::GradKindEddy, Texts::GradKindNega, Texts::GradKindCircle,
                                             Texts::GradKindSine};
    // The kind is clamped the same way as in ListFileName, so the text and the file name agree.
    const std::string name = kindNames[kind >= 0 && kind < 4 ? kind : 0];
    const bool two = editorType_ == GradationRecord::kTwoColour;
    switch (message) {
        case Message::NoData:
            return two ? std::string(Texts::Grad2NoDataHead) + name + Texts::Grad2NoDataTail : Texts::Grad4NoData;
        case Message::OtherDataQuestion:
            return two ? std::string(Texts::Grad2OtherAskHead) + name + Texts::Grad2OtherAskTail
                       : Texts::Grad4OtherAsk;
        case Message::OtherDataNotice:
            return two ? std::string(Texts::Grad2OtherNoticeHead) + name + Texts::Grad2OtherNoticeTail
                       : Texts::Grad4OtherNotice;
    }
    return {};
}

// A two-colour editor keeps only two-colour records of the requested sub-kind. Any other editor
// keeps every record that is neither two-colour nor multi-colour.
bool GradationListModel::Keeps(const GradationRecord& record, std::int32_t subKind) const {
    if (editorType_ == GradationRecord::kTwoColour)
        return record.editorType == GradationRecord::kTwoColour && record.subKind == subKind;
    return record.editorType != GradationRecord::kTwoColour && record.editorType != GradationRecord::kMultiColour;
}

bool GradationListModel::ReadEntries(const GradationFileData& file, std::int32_t subKind, int mode,
                                     const Asker& ask) {
    // A file whose description differs is refused before the list is touched.
    if (file.description != Texts::GradFileDescription) return false;
    // This copy is what the list returns to whenever the load is refused below.
    GradationRecordArray saved(list);
    list.RemoveAll();
    GradationRecord record;
    for (const auto& values : file.sections)
        if (RecordFromValues(values, record) && Keeps(record, subKind)) list.Add(record);
    const size_t kept = static_cast<size_t>(list.Count());
    // Only a user load rejects a file with nothing usable. At start or default load the empty
    // result is padded and accepted.
    if (kept == 0 && mode == kUserLoad) {
        if (ask) ask(Message::NoData, MessageText(Message::NoData));
        list.RemoveAll();
        list = saved;
        return false;
    }
    // Some sections were dropped. For example, 5 sections with 3 kept means a user load must be
    // confirmed, and a start load only shows a notice. A default load accepts it silently.
    if (kept != file.sections.size()) {
        if (mode == kUserLoad) {
            // With no Asker the answer counts as No, so the old list stays.
            if (!ask || !ask(Message::OtherDataQuestion, MessageText(Message::OtherDataQuestion))) {
                list.RemoveAll();
                list = saved;
                return false;
            }
        } else if (mode == kStartLoad && ask) {
            ask(Message::OtherDataNotice, MessageText(Message::OtherDataNotice));
        }
    }
    PadList();
    // A successful load resets the selection and scroll to the top.
    selected = 0;
    firstRow = 0;
    return true;
}

std::string GradationListModel::WriteEntries() const {
    return WriteGradationFile(list, editorType_ == GradationRecord::kTwoColour);
}

void GradationListModel::FillEmptyList() {
    list.RemoveAll();
    PadList();
}

void GradationListModel::PadList() {
    // If there are 37 entries, 63 empty records are added. A list already at or above 100 is left
    // unchanged.
    const GradationRecord empty(kGradationTag);
    if (list.Count() < kGradationListLength) list.Reserve(kGradationListLength - list.Count());
    while (list.Count() < kGradationListLength) list.Add(empty);
}

std::int32_t GradationListModel::InUseCount() const {
    std::int32_t n = 0;
    for (const GradationRecord& r : list) n += r.inUse != 0;
    return n;
}

std::string GradationListModel::BaseFolder(bool dataFolder) const {
    // An empty folder setting falls back to the executable's folder. A separator is added when
    // missing, so a folder "X" gives "X\Env\".
    const String& base = dataFolder ? folders.userFolder : folders.programFolder;
    std::string folder = base.IsEmpty() ? GetExecutableFolder() : std::string(base.Text());
    if (folder.back() != '\\' && folder.back() != '/') folder += '\\';
    return folder + "Env\\";
}

std::string GradationListModel::ListFilePath(bool dataFolder) const {
    return BaseFolder(dataFolder) + ListFileName() + ".VGR";
}

bool GradationListModel::IsUserListMissing() const {
    const auto status = GradationFileStatus(ListFilePath(true));
    return status == platform::ReadStatus::NotFound || status == platform::ReadStatus::Failed;
}

bool GradationListModel::LoadOrSaveListFile(bool load, const Asker& ask) {
    // A load uses the installed program-folder file only when the user's file is missing or
    // unreadable. A save always goes to the data folder.
    const bool dataFolder = !(load && IsUserListMissing());
    if (load) {
        GradationFileData file;
        if (ReadGradationFile(ListFilePath(dataFolder), file)) {
            // A file of another tool leaves the list as it was, but the
            // editors need their hundred rows even at the first opening.
            if (!ReadEntries(file, kind, kStartLoad, ask)) PadList();
        } else {
            FillEmptyList();
        }
        // A load always reports success, since an unreadable file leaves an empty padded list.
        return true;
    }
    if (editorType_ == GradationRecord::kTwoColour) {
        std::string folder = BaseFolder(true);
        // The trailing backslash is dropped before the folders are created.
        folder.pop_back();
        platform::CreateFolders(folder);
    }
    const auto real = platform::ToRealPath(ListFilePath(true));
    return real && platform::WriteFileAtomically(*real, WriteEntries());
}

void GradationListModel::LoadListAtStart(const Asker& ask) {
    LoadOrSaveListFile(true, ask);
    // Writing the list back gives the user a file of their own, so later loads read the data
    // folder.
    if (IsUserListMissing()) LoadOrSaveListFile(false, ask);
}

}  // namespace VQ
