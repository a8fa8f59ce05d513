// Feeds arbitrary bytes as an INI file on disk to the private-profile
// functions and runs a script of calls on it, each compared with the same call
// on an in-memory IniFile of the same text. The input is pieces ended by NUL:
// the first is the file's text; then each call is one piece whose first byte
// picks it (bits 0-2: the call; bit 3: section null; bit 4: key null; bit 5:
// value or default null; bit 6: no file name) and whose second byte is the
// buffer size, followed by section, key and value, one piece each (a list for
// a section write follows as pieces up to an empty one).
// Every answer must equal the in-memory one, and after every write the file
// must hold the text the in-memory file holds.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <system_error>

#include "platform/atomic_file.h"
#include "platform/fuzz/fuzz_pieces.h"
#include "platform/ini_file.h"
#include "platform/private_profile.h"
#include "platform/win_path.h"

namespace {

using platform::IniFile;
using platform_fuzz::Pieces;

// One file per process, on a memory file system where there is one: writes
// are flushed to disk on every change.
struct Place {
    std::string realFolder, realFile, systemFile;
};

const Place& TheFile() {
    // Never destroyed, so that the clean-up at exit can still name it.
    static const Place& place = *new Place([] {
        std::error_code error;
        std::filesystem::path base = std::filesystem::is_directory("/dev/shm", error)
                                         ? std::filesystem::path("/dev/shm")
                                         : std::filesystem::temp_directory_path();
        std::filesystem::path folder = base / ("marrowby_fuzz_profile_" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder);
        Place p;
        p.realFolder = folder.string();
        p.realFile = (folder / "Fuzz.ini").string();
        p.systemFile = platform::ToSystemPath(p.realFile);
        std::atexit([] { std::filesystem::remove_all(TheFile().realFolder); });
        return p;
    }());
    return place;
}

void WriteFile(const std::string& text) {
    std::FILE* f = std::fopen(TheFile().realFile.c_str(), "wb");
    if (!f) std::abort();
    if (!text.empty() && std::fwrite(text.data(), 1, text.size(), f) != text.size()) std::abort();
    std::fclose(f);
}

std::string FileText() {
    platform::FileBytes bytes = platform::ReadFileLimited(TheFile().realFile, IniFile::kMaxFileBytes);
    if (bytes.status == platform::ReadStatus::NotFound) return std::string();
    if (bytes.status != platform::ReadStatus::Ok) std::abort();
    return bytes.bytes;
}

std::uint32_t BufferSize(std::uint8_t code) { return code == 255 ? 65536 : code; }

std::string NulList(Pieces& pieces) {
    std::string list;
    for (int i = 0; i < 16; ++i) {
        std::string item = pieces.NextOrEmpty();
        if (item.empty()) break;
        list += item;
        list += '\0';
    }
    list += '\0';
    return list;
}

// The same buffer call on the file and on the model must give the same bytes.
template <class FileCall, class ModelCall>
void SameBuffer(std::uint32_t size, FileCall onFile, ModelCall onModel) {
    std::unique_ptr<char[]> a(size ? new char[size]() : nullptr), b(size ? new char[size]() : nullptr);
    const std::uint32_t n = onFile(a.get());
    const std::uint32_t m = onModel(b.get());
    if (n != m || (size && std::memcmp(a.get(), b.get(), size) != 0)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > (1u << 20)) return 0;
    Pieces pieces(data, size);
    const std::string text = pieces.NextOrEmpty();
    WriteFile(text);
    IniFile model(text);
    const char* const file = TheFile().systemFile.c_str();
    for (int calls = 0; calls < 32; ++calls) {
        const std::optional<std::string> call = pieces.Next();
        if (!call) break;
        const std::uint8_t op = call->empty() ? 0 : static_cast<std::uint8_t>((*call)[0]);
        const std::uint32_t bufferSize = BufferSize(call->size() > 1 ? static_cast<std::uint8_t>((*call)[1]) : 0);
        const std::string section = pieces.NextOrEmpty();
        const std::string key = pieces.NextOrEmpty();
        const std::string value = pieces.NextOrEmpty();
        const char* s = op & 8 ? nullptr : section.c_str();
        const char* k = op & 16 ? nullptr : key.c_str();
        const char* v = op & 32 ? nullptr : value.c_str();
        // Without a file name every read sees an empty file and no write happens.
        const bool named = !(op & 64);
        const char* f = named ? file : nullptr;
        IniFile empty;
        IniFile& m = named ? model : empty;
        switch (op & 7) {
        case 0:
            SameBuffer(bufferSize, [&](char* b) { return platform::GetPrivateProfileString(s, k, v, b, bufferSize, f); },
                       [&](char* b) { return m.GetString(s, k, v, b, bufferSize); });
            break;
        case 1:
            if (platform::GetPrivateProfileInt(s, k, 7, f) != m.GetInt(s, k, 7)) std::abort();
            break;
        case 2:
            SameBuffer(bufferSize, [&](char* b) { return platform::GetPrivateProfileSection(s, b, bufferSize, f); },
                       [&](char* b) { return m.GetSection(s, b, bufferSize); });
            break;
        case 3:
            SameBuffer(bufferSize, [&](char* b) { return platform::GetPrivateProfileSectionNames(b, bufferSize, f); },
                       [&](char* b) { return m.GetSectionNames(b, bufferSize); });
            break;
        case 4: {
            const bool done = platform::WritePrivateProfileString(s, k, v, f);
            if (done != (named && m.WriteString(s, k, v))) std::abort();
            break;
        }
        case 5: {
            const std::string list = NulList(pieces);
            const char* l = op & 32 ? nullptr : list.c_str();
            const bool done = platform::WritePrivateProfileSection(s, l, f);
            if (done != (named && m.WriteSection(s, l))) std::abort();
            break;
        }
        case 6:
            // A missing file reads as empty and is created by the first write.
            std::filesystem::remove(TheFile().realFile);
            model = IniFile();
            break;
        default:
            if (platform::GetPrivateProfileString(nullptr, nullptr, nullptr, nullptr, 0, f) != 0) std::abort();
            break;
        }
        if (IniFile(FileText()).Serialize() != model.Serialize()) std::abort();
    }
    return 0;
}
