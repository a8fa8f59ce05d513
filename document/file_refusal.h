#pragma once
// Why a file the user chose was not read: told on a line of its own under
// the message that names the file.
#include <string>

#include "engine/core/err.h"

enum class FileRefusal {
    None,
    CannotOpen,     // missing, not a regular file, no permission, a read error
    NotLabelSheet,  // not a ".vls" of this program
    NotLabel,       // not a ".vlb" of this program
    Newer,          // a version this program does not know
    Damaged,        // the data is not in the stored form
    TooLarge,       // larger than the program reads
    NoMemory,       // the program's memory ran out while reading
    LabelDamaged,   // read whole, but the label it was to replace is damaged
    StepDamaged,    // a step of a label's undo history met a damaged block
    LabelsDamaged,  // a sheet with damaged labels the user chose not to open
    TooCostly,      // a picture in it would take far more reading than its pixels
};

// The cause as the user reads it (CP932); empty for None.
const char* FileRefusalText(FileRefusal why);
// The cause of an engine error met while reading a file (None for a
// cancel).
FileRefusal RefusalOf(VQ::Err error);
// The cause of one met while a label read whole replaced the design of a
// label in the window: memory, or a damaged block of that label.
FileRefusal InstallRefusalOf(VQ::Err error);
// The cause of one met while a step of a label's undo history was put back.
FileRefusal StepRefusalOf(VQ::Err error);
// What the user is told when a label read whole could not be fitted to its
// label: the memory text only when memory ran out, else the file named as
// damaged.
std::string LabelFitRefusal(const std::string& path, VQ::Err error);
// The house form of a refusal: the file (a system path, shown as the user
// reads it; left out when empty), the message, then the cause (left out for
// None).
std::string RefusalMessage(const std::string& path, const char* message, FileRefusal why);
