#pragma once
// The file buttons of the gradation editors: the parameter-file dialog on
// ".VGR" files, with the kinds of gradation named in its list.
#include <string>
#include <vector>

#include "dialogs/gradation_list_model.h"
#include "ui/param_file_dlg.h"

namespace VQ {

// The kinds in list order: four colours, the four two-colour kinds, many
// colours. A kind matches a section by its editor type (and sub-kind).
enum GradationFileType : int {
    kGradTypeFour = 0, kGradTypeEddy = 1, kGradTypeNega = 2, kGradTypeCircle = 3, kGradTypeSine = 4,
    kGradTypeMulti = 5
};
std::vector<CParamCheck> GradationTypeChecks();

// Sets up the dialog: folder (system path, trailing backslash), ".VGR", no
// name, the kinds with the labels for none and several, the editor's own
// kind, and the entries (a gradation file's text) the user may save.
void PrepareGradationFileDialog(CParamFileIODlg& files, const std::string& folder, int ownType,
                                const std::string& entriesText);

// The gradations of the file the dialog loaded; false when they are not
// gradation values.
bool LoadedGradationFile(const CParamFileIODlg& files, GradationFileData& out);

// The data folder's "Env\" (the executable's when the data folder is
// empty), created when missing.
std::string GradationUserEnvFolder(const FolderPair& folders);

}  // namespace VQ
