/*
 * Supplies a default UTF-16 to system text conversion and a single process-wide opener slot. The
 * platform installs its opener through SetStructuredStorageOpener, and OpenStructuredStorage
 * forwards each path to it.
 */
#include "engine/layers/records/structured_storage.h"

#include <string>

namespace VQ {
namespace {
StructuredStorageOpener installedOpener = nullptr;
}

// Without a platform table only ASCII survives.
String StructuredStorage::TextFromUtf16(const char16_t* text, std::int32_t count) {
    std::string bytes;
    bytes.reserve(count > 0 ? static_cast<std::size_t>(count) : 0);
    // Each code unit below 0x80 is copied; every other unit becomes '?', including each half of a
    // surrogate pair. For example, u"aé" gives "a?". A count of zero or less gives an empty
    // string.
    for (std::int32_t i = 0; i < count; ++i) bytes.push_back(text[i] < 0x80 ? static_cast<char>(text[i]) : '?');
    String out;
    out.Assign(bytes.data(), static_cast<std::int32_t>(bytes.size()));
    return out;
}

void SetStructuredStorageOpener(StructuredStorageOpener opener) { installedOpener = opener; }
StructuredStorageOpener GetStructuredStorageOpener() { return installedOpener; }

std::unique_ptr<StructuredStorage> OpenStructuredStorage(const char* path) {
    // Null when no opener is installed or the path is null.
    if (!installedOpener || !path) return nullptr;
    return installedOpener(path);
}

}  // namespace VQ
