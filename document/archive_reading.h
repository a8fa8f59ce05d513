#pragma once
// Small reading steps the document files share: a stored integer, a stored
// mark that must match, and the bad-data error.
#include <cstdint>

#include "engine/core/archive.h"
#include "engine/core/err.h"
#include "engine/core/vq_global.h"

namespace document {

[[noreturn]] inline void ThrowBadData() { VQ::VQGlobal::Throw(VQ::ErrBadData); }

inline std::int32_t ReadArchiveInt(VQ::ARCBase& archive) {
    std::int32_t v = 0;
    archive.ReadInt(v);
    return v;
}

// Throws the bad-data error unless the next stored integer is value.
inline void ExpectArchiveInt(VQ::ARCBase& archive, std::int32_t value) {
    if (ReadArchiveInt(archive) != value) ThrowBadData();
}

}  // namespace document
