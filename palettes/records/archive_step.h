#pragma once
// Records read and written through an archive answer false on an archive
// error rather than letting it out.
#include "engine/core/err.h"

// Runs a read or write; an archive error answers false.
template <class F>
bool ArchiveStepSucceeds(F&& step) {
    try {
        step();
    } catch (VQ::Err) {
        return false;
    }
    return true;
}
