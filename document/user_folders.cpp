/*
 * Builds the folder paths the document files use, each ending in one backslash: the program
 * folder, and a per-user env folder under the data folder. When the data folder is empty, the
 * per-user folder falls back to the program folder's env.
 */
#include "document/user_folders.h"

#include "document/document_texts.h"
#include "platform/folders.h"
#include "platform/win_path.h"

void AppendBackslashString(std::string& path) {
    if (!platform::EndsWithSeparator(path)) path += '\\';
}

std::string GetProgramFolder() {
    std::string folder = platform::ProgramFolder();
    AppendBackslashString(folder);
    return folder;
}

std::string UserEnvFolder() {
    std::string data = platform::DataFolder();
    // The fallback folder is not created here.
    if (data.empty()) return GetProgramFolder() + "env\\";
    std::string folder = platform::JoinPath(platform::JoinPath(data, "Velquor"), VQ::Texts::UserFolderProductName);
    platform::CreateFolders(platform::JoinPath(folder, "Env"));  // errors ignored: the writers report them
    AppendBackslashString(folder);
    return folder;
}

std::string UserEnvFile(std::string_view name) { return UserEnvFolder() + std::string(name); }
