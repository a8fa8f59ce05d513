#pragma once
// Read-only access to OLE compound files (structured storage) and their
// property sets, through libgsf. Files are untrusted: streams are read
// through bounded calls only, and a damaged file answers "not there".
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// One stream of a compound file, read front to back.
class CompoundStream {
public:
    virtual ~CompoundStream() = default;
    // Copies up to n bytes and answers how many came (0 at the end or on error).
    virtual std::size_t Read(void* destination, std::size_t n) = 0;
    virtual std::uint64_t Size() const = 0;
    virtual std::uint64_t Position() const = 0;
};

class CompoundFile {
public:
    virtual ~CompoundFile() = default;
    // Null when the file does not exist, cannot be read or is not a compound file.
    static std::unique_ptr<CompoundFile> Open(const std::string& realPath);
    // A stream of the root storage by its exact name; null when absent or
    // when the name is a storage.
    virtual std::unique_ptr<CompoundStream> OpenStream(std::string_view name) = 0;
    // The string properties of a property-set stream, by property id (UTF-8).
    // Nullopt when the stream is absent or not a property set.
    virtual std::optional<std::map<int, std::string>> ReadPropertyStrings(std::string_view name) = 0;
};

// Stream names of the two standard property sets.
inline constexpr std::string_view kSummaryInformationStream = "\x05SummaryInformation";
inline constexpr std::string_view kDocumentSummaryStream = "\x05" "DocumentSummaryInformation";

// Property ids of the string properties kept from the two sets.
enum SummaryPropertyId : int {
    kPidTitle = 2, kPidSubject = 3, kPidAuthor = 4, kPidKeywords = 5, kPidComments = 6,
};
enum DocSummaryPropertyId : int { kPidCategory = 2, kPidManager = 14, kPidCompany = 15 };

}  // namespace platform
