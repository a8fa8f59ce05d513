#pragma once
// Plug-in files are checked before the dynamic loader sees them. The loader
// believes the sizes an ELF file states and maps them: a file cut short (a
// half-finished copy) is mapped past its end, and the first touch of a
// missing page ends the process with SIGBUS inside dlopen, before any error
// can come back. So a file is loaded only when it is a regular file and an
// ELF shared object of this machine whose section header table, program
// headers and segments all lie inside the file's real size.
//
// LoadSharedObject opens the file once (never waiting on a named pipe),
// checks it through that descriptor and has the loader map it through the
// same descriptor ("/proc/self/fd/N"), so the file checked is the file
// loaded even when its name is replaced meanwhile. Only a change written
// into that very file after the check can still reach the loader.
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
};

// True for the faults of the file itself (those the user is told about);
// false for kNone and for a file that is not there to be read.
bool IsDamagedSharedObject(SharedObjectFault fault);

// The checks above on an open descriptor (read with pread, position kept).
SharedObjectFault CheckSharedObject(int fd);
SharedObjectFault CheckSharedObjectFile(const std::string& realPath);

// dlopen (RTLD_NOW | RTLD_LOCAL) of the checked file: the loader's handle, or
// null with the fault in *fault when given (kNone when the checks passed but
// the loader refused it). Use dlsym on the handle; give it back with
// UnloadSharedObject, never with dlclose, so that the descriptor whose
// number names the module is closed only once the module is gone.
void* LoadSharedObject(const std::string& realPath, SharedObjectFault* fault = nullptr);
void UnloadSharedObject(void* module);

}  // namespace platform
