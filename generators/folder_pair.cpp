/*
 * Builds the folder pair by copying the program folder and the per-user environment folder into
 * the pair's String fields.
 */
#include "generators/folder_pair.h"

#include "document/user_folders.h"

namespace VQ {

FolderPair CurrentFolderPair() {
    FolderPair pair;
    const std::string program = GetProgramFolder();
    const std::string user = UserEnvFolder();
    pair.programFolder = String(program.c_str());
    pair.userFolder = String(user.c_str());
    return pair;
}

}  // namespace VQ
