/*
 * Adapts the platform's compound files to the engine's structured-storage interface.
 * OpenCompoundStorage resolves a system path, opens the file and wraps it, and
 * InstallCompoundStorage registers that opener with the engine. Each named stream is handed out as
 * a read-only StreamArchive, which throws the bad-data error for a negative length, a read past
 * the end, a short read and any write. Property strings and UTF-16 text are converted through
 * UTF-8 into the system encoding that the engine's strings hold.
 */
#include "document/compound_storage.h"

#include <algorithm>
#include <limits>
#include <string>

#include "engine/core/err.h"
#include "platform/compound_file.h"
#include "platform/cp932.h"
#include "platform/win_path.h"

namespace document {
namespace {

// A stream as a read-only archive; reading past its end is bad data.
class StreamArchive final : public VQ::ARCBase {
public:
    explicit StreamArchive(std::unique_ptr<platform::CompoundStream> stream) : stream_(std::move(stream)) {}

    void Read(void* destination, std::int32_t length) override {
        // The length is checked against what remains before anything is read, so a read past the
        // end throws without consuming bytes; a zero length reads nothing.
        if (length < 0 || static_cast<std::int64_t>(length) > Remaining()) throw VQ::ErrBadData;
        if (length > 0 && stream_->Read(destination, static_cast<std::size_t>(length)) != static_cast<std::size_t>(length))
            throw VQ::ErrBadData;
    }
    void Write(const void*, std::int32_t) override { throw VQ::ErrBadData; }
    std::int32_t GetPos() override {
        // A position beyond the int32 range is reported as its maximum instead of wrapping.
        return static_cast<std::int32_t>(std::min<std::uint64_t>(stream_->Position(), std::numeric_limits<std::int32_t>::max()));
    }
    std::int64_t Remaining() override {
        const std::uint64_t size = stream_->Size(), pos = stream_->Position();
        // A position at or past the size gives 0, and the difference is capped at the int64
        // maximum so the cast never yields a negative value.
        return pos >= size ? 0 : static_cast<std::int64_t>(std::min<std::uint64_t>(size - pos, std::numeric_limits<std::int64_t>::max()));
    }

private:
    std::unique_ptr<platform::CompoundStream> stream_;
};

class CompoundStorage final : public VQ::StructuredStorage {
public:
    explicit CompoundStorage(std::unique_ptr<platform::CompoundFile> file) : file_(std::move(file)) {}

    std::unique_ptr<VQ::ARCBase> OpenStream(const char* name) override {
        auto stream = file_->OpenStream(name);
        if (!stream) return nullptr;
        return std::make_unique<StreamArchive>(std::move(stream));
    }

    bool ReadPropertyStrings(bool docSummary, std::map<int, VQ::String>& out) override {
        auto strings = file_->ReadPropertyStrings(docSummary ? platform::kDocumentSummaryStream
                                                             : platform::kSummaryInformationStream);
        // On failure the output map is left untouched; on success it is cleared first so that no
        // ids from an earlier read remain.
        if (!strings) return false;
        out.clear();
        for (const auto& [id, utf8] : *strings) out[id] = SystemText(utf8);
        return true;
    }

    VQ::String TextFromUtf16(const char16_t* text, std::int32_t count) override {
        std::string utf8;
        // AppendUtf8 advances i itself when a surrogate pair takes two units.
        for (std::int32_t i = 0; i < count; ++i) AppendUtf8(utf8, text, count, i);
        return SystemText(utf8);
    }

private:
    static VQ::String SystemText(const std::string& utf8) {
        const std::string cp932 = platform::Utf8ToCp932(utf8);
        VQ::String out;
        out.Assign(cp932.data(), static_cast<std::int32_t>(cp932.size()));
        return out;
    }

    // One UTF-16 unit (or surrogate pair) as UTF-8; a lone surrogate becomes U+FFFD.
    static void AppendUtf8(std::string& out, const char16_t* text, std::int32_t count, std::int32_t& i) {
        char32_t c = text[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < count && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            // Example: D83D followed by DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = 0xFFFD;
        }
        // UTF-8 uses 1 byte below 0x80, 2 below 0x800, 3 below 0x10000 and 4 above. For example,
        // 0xE9 becomes C3 A9.
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else if (c < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (c >> 12)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (c >> 18)));
            out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }

    std::unique_ptr<platform::CompoundFile> file_;
};

}  // namespace

std::unique_ptr<VQ::StructuredStorage> OpenCompoundStorage(const char* systemPath) {
    if (!systemPath) return nullptr;
    // A path with no real-file counterpart gives null, as does a file that does not open as a
    // compound file.
    const std::optional<std::string> real = platform::ToRealPath(systemPath);
    if (!real) return nullptr;
    auto file = platform::CompoundFile::Open(*real);
    if (!file) return nullptr;
    return std::make_unique<CompoundStorage>(std::move(file));
}

void InstallCompoundStorage() { VQ::SetStructuredStorageOpener(&OpenCompoundStorage); }

}  // namespace document
