#pragma once
// A compound file (structured storage) as the engine reads it: named streams
// of the root storage read through archives, and the string properties of
// the standard property sets. The platform supplies the reader and installs
// an opener; the engine never parses the container itself.
#include <cstdint>
#include <map>
#include <memory>

#include "engine/core/archive.h"
#include "engine/core/vq_string.h"

namespace VQ {

class StructuredStorage {
public:
    virtual ~StructuredStorage() = default;
    // A read-only archive over a stream of the root storage; null when there
    // is no such stream. Reading past the stream's end throws ErrBadData.
    virtual std::unique_ptr<ARCBase> OpenStream(const char* name) = 0;
    // String properties of the summary-information (or, with docSummary, the
    // document-summary) set by property id, in system text. False when the
    // set is missing or damaged.
    virtual bool ReadPropertyStrings(bool docSummary, std::map<int, String>& out) = 0;
    // UTF-16 text in system text; characters it cannot hold become '?'.
    virtual String TextFromUtf16(const char16_t* text, std::int32_t count);
};

// Opens a compound file by its system path; null when the file is not one or
// cannot be opened.
using StructuredStorageOpener = std::unique_ptr<StructuredStorage> (*)(const char* path);
void SetStructuredStorageOpener(StructuredStorageOpener opener);
StructuredStorageOpener GetStructuredStorageOpener();
std::unique_ptr<StructuredStorage> OpenStructuredStorage(const char* path);

}  // namespace VQ
