#pragma once
// Plug-in files are checked before the dynamic loader sees them. The loader
// believes the sizes an ELF file states and maps them: a file cut short (a
// half-finished copy) is mapped past its end, and the first touch of a
// missing page ends the process with SIGBUS inside dlopen, before any error
// can come back. So a file is loaded only when it is a regular file and an
// ELF shared object of this machine whose section header table, program
// headers and segments all lie inside the file's real size.
//
// LoadSharedObject opens the file once (never waiting on a named pipe) and
// checks it through that descriptor; the loader is then given the real path,
// so that a plug-in finding its own libraries through "$ORIGIN" finds them
// beside it, but only while that path still names the very file checked
// (same device and inode) and the file is writable by its owner alone. A
// name replaced meanwhile is checked again. The dynamic section itself is
// the loader's to read: a plug-in must still be tried in a process of its
// own before the program loads it (plugin_trial.h).
//
// Paths here are real file-system paths ('/').
#include <string>

namespace platform {

enum class SharedObjectFault {
    kNone,
    kCannotOpen,      // missing, or no right to read it
    kNotRegularFile,  // a folder, a named pipe, a device
    kNotElf,          // shorter than an ELF header, or no ELF signature
    kOtherMachine,    // an ELF file of another class, byte order or processor, or no shared object
    kDamaged,         // a table or segment it states lies past its end, or its entry sizes are wrong
    kWritableByOthers,  // group or others may write it: refused, though not damaged
};

// True for the faults of the file itself (those the user is told about);
// false for kNone, for a file that is not there to be read and for one
// others may write.
bool IsDamagedSharedObject(SharedObjectFault fault);

// The checks above on an open descriptor (read with pread, position kept).
SharedObjectFault CheckSharedObject(int fd);
SharedObjectFault CheckSharedObjectFile(const std::string& realPath);

// dlopen (RTLD_NOW | RTLD_LOCAL) of the checked file: the loader's handle, or
// null with the fault in *fault when given (kNone when the checks passed but
// the loader refused it). Use dlsym on the handle; give it back with
// UnloadSharedObject.
void* LoadSharedObject(const std::string& realPath, SharedObjectFault* fault = nullptr);
void UnloadSharedObject(void* module);

}  // namespace platform
