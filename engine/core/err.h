#pragma once

namespace VQ {

// Engine error codes, thrown by value.
enum Err : int {
    ErrNoMemory = 100001,       // out of memory after the allocator's escalation
    ErrJpegWrite = 100002,      // JPEG coding of a layer's samples failed while writing
    ErrBlockStorage = 100004,   // no storage or sample buffer for a block being read
    ErrBadData = 100005,        // archive data not in the expected form, or too short
    ErrCancelled = 100015,      // cancelled by the user
};

// Archive version meaning "newest"; not an error code.
inline constexpr int kArchiveVersionNewest = 99999;

}  // namespace VQ
