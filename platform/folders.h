#pragma once
// The program's folders, as system (CP932, '\\') paths without a trailing separator.
// Each can be pointed elsewhere by an environment variable naming the folder
// itself (tests use temporary folders):
//   program folder   MARROWBY3_PROGRAM_DIR    else the folder of the executable
//   per-user data    MARROWBY3_DATA_DIR       else $XDG_DATA_HOME/Marrowby3
//                                             (~/.local/share/Marrowby3)
//   documents        MARROWBY3_DOCUMENTS_DIR  else $XDG_DOCUMENTS_DIR, else ~/Documents
//   profile settings MARROWBY3_CONFIG_DIR     else $XDG_CONFIG_HOME/Velquor (~/.config/Velquor)
// None of them is created here; see CreateFolders in win_path.h. A name that
// comes from outside (a file, a catalogue, a plug-in, the clipboard) is joined
// to one of them with JoinConfined (win_path.h), never with JoinPath, so that
// it cannot climb out with ".." or be cut short by a NUL byte.
#include <string>

namespace platform {

std::string ProgramFolder();
std::string DataFolder();
std::string DocumentsFolder();
std::string ConfigFolder();

}  // namespace platform
