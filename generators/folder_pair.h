#pragma once
// The two folders the creation dialogs keep their parameter files in.

#include "engine/core/vq_string.h"

namespace VQ {

struct FolderPair {
    String programFolder;  // with a trailing backslash
    String userFolder;     // the per-user data folder, with a trailing backslash
};

// The program folder and the per-user data folder of this run.
FolderPair CurrentFolderPair();

}  // namespace VQ
