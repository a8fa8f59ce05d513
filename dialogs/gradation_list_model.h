#pragma once
// The registered lists of the two- and four-colour editors, kept in their
// gradation files.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "generators/gradation_file.h"
#include "generators/gradation_record.h"
#include "generators/folder_pair.h"

namespace VQ {

inline constexpr std::int32_t kGradationListLength = 100;

// A list of editors' gradations with its selection and the list's first
// shown row; the state of one editor that outlives its dialog.
class GradationListModel {
public:
    // What ReadEntries has to say; Ask answers true for Yes (or OK).
    enum class Message { NoData, OtherDataQuestion, OtherDataNotice };
    using Asker = std::function<bool(Message, const std::string& cp932Text)>;
    enum Mode { kUserLoad = 0, kStartLoad = 1, kDefaultLoad = 2 };

    // editorType: GradationRecord::kTwoColour or kFourColour.
    explicit GradationListModel(std::int32_t editorType);

    std::int32_t EditorType() const { return editorType_; }
    // The two-colour kind 0..3 whose list file is used (ignored by four-colour).
    std::int32_t kind = 0;
    FolderPair folders;

    GradationRecordArray list;
    std::int32_t selected = 0;
    std::int32_t firstRow = 0;

    // "Grad2Eddy", "Grad2Nega", "Grad2Circle", "Grad2Sin" or "Grad4".
    const char* ListFileName() const;
    // The message texts name the kind, in CP932.
    std::string MessageText(Message message) const;

    // Replaces the list by this editor's own sections of the file; false when
    // the list was left as it was.
    bool ReadEntries(const GradationFileData& file, std::int32_t subKind, int mode, const Asker& ask);
    std::string WriteEntries() const;

    void FillEmptyList();
    // Pads the list with empty records up to the length the editors show.
    void PadList();
    std::int32_t InUseCount() const;

    // System paths of the list file below the program and data folders.
    std::string ListFilePath(bool dataFolder) const;
    bool IsUserListMissing() const;
    // Load: the user's list, else the installed one, else an empty list.
    // Save: into the data folder; false when it could not be written.
    bool LoadOrSaveListFile(bool load, const Asker& ask);
    void LoadListAtStart(const Asker& ask);
    bool SaveListFile() { return LoadOrSaveListFile(false, nullptr); }

private:
    std::string BaseFolder(bool dataFolder) const;
    bool Keeps(const GradationRecord& record, std::int32_t subKind) const;

    std::int32_t editorType_;
};

}  // namespace VQ
