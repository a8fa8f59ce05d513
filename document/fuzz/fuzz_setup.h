#pragma once
// What every document fuzz target installs once: exactly the engine slots the
// program installs at start-up (but the window's tool engine), so that what
// the targets pass the program passes, and a private per-user folder so that
// nothing touches the user's files.
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "app/frame/engine_slots.h"

inline bool InstallDocumentFuzzing() {
    static const bool ready = [] {
        const std::string folder = "/tmp/document_fuzz_user_" + std::to_string(::getpid());
        ::setenv("MARROWBY3_DATA_DIR", folder.c_str(), 1);
        ::setenv("MARROWBY3_PROGRAM_DIR", folder.c_str(), 1);
        VQ::InstallDocumentEngineSlots();
        return true;
    }();
    return ready;
}
