/*
 * Ties gradation lists to the shared parameter-file dialog: it builds the checks that sort a
 * file's sections by editor type and two-colour sub-kind, loads a list's text into the dialog for
 * saving with a plain header, parses what the dialog holds after a load, and finds the user's Env
 * folder.
 */
#include "dialogs/gradation_file_types.h"

#include "dialogs/gradation_file_types_texts.h"
#include "dialogs/gradation_texts.h"
#include "platform/win_path.h"

namespace VQ {

std::vector<CParamCheck> GradationTypeChecks() {
    struct Row {
        const char* name;
        std::int32_t editorType;
        std::int32_t subKind;  // -1: not tested
    };
    static constexpr Row kRows[] = {
        {Texts::GradTypeFour, GradationRecord::kFourColour, -1}, {Texts::GradTypeEddy, GradationRecord::kTwoColour, 0},
        {Texts::GradTypeNega, GradationRecord::kTwoColour, 1},   {Texts::GradTypeCircle, GradationRecord::kTwoColour, 2},
        {Texts::GradTypeSine, GradationRecord::kTwoColour, 3},   {Texts::GradTypeMulti, GradationRecord::kMultiColour, -1},
    };
    std::vector<CParamCheck> checks;
    for (const Row& row : kRows) {
        CParamCheck check;
        check.name = row.name;
        check.AddLong(0, row.editorType);
        // Four- and multi-colour rows match on key 0 alone; two-colour rows also need key 1 to
        // equal the sub-kind.
        if (row.subKind >= 0) check.AddLong(1, row.subKind);
        checks.push_back(std::move(check));
    }
    return checks;
}

void PrepareGradationFileDialog(CParamFileIODlg& files, const std::string& folder, int ownType,
                                const std::string& entriesText) {
    files.folder = folder;
    files.extension = ".VGR";
    files.name.clear();
    files.checks = GradationTypeChecks();
    files.ownCheck = ownType;
    files.noMatchLabel = Texts::GradTypeUndefined;
    files.severalLabel = Texts::GradTypeMixed;
    files.file = ParamFile();
    // The list text is parsed first and its header then overwritten, so the System and NoDisp
    // settings of the list file do not reach the saved copy.
    files.file.Parse(entriesText);
    // What the user saves is a plain file, whatever the list file carries.
    files.file.description = Texts::GradFileDescription;
    files.file.system = false;
    files.file.noDisplay = false;
}

bool LoadedGradationFile(const CParamFileIODlg& files, GradationFileData& out) {
    return ParseGradationFile(files.file.Text(), out);
}

std::string GradationUserEnvFolder(const FolderPair& folders) {
    // An empty user folder falls back to the executable's folder; Env beneath it is created on
    // every call.
    std::string folder = folders.userFolder.IsEmpty() ? GetExecutableFolder() : std::string(folders.userFolder.Text());
    if (folder.back() != '\\') folder += '\\';
    platform::CreateFolders(folder + "Env");
    return folder + "Env\\";
}

}  // namespace VQ
