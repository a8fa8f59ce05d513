#include "platform/picture_bytes.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

namespace platform {
namespace {

constexpr std::string_view kFolderPrefix = "marrowby3-picture-";

// The temporary folder the reads use first, then the one every system has.
std::vector<std::string> PictureFolderBases() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    const char* temp = std::getenv("TMPDIR");
    std::vector<std::string> bases{runtime && *runtime ? runtime : temp && *temp ? temp : "/tmp"};
    if (bases.front() != "/tmp") bases.emplace_back("/tmp");
    return bases;
}

// A process's start in clock ticks since the boot (the 22nd field of its
// stat): with the process id it names one process for good. 0 when unknown.
std::uint64_t ProcessStart(pid_t pid) {
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/stat", static_cast<int>(pid));
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 0;
    char text[2048];
    ssize_t n = -1;
    do n = ::read(fd, text, sizeof text - 1);
    while (n < 0 && errno == EINTR);
    ::close(fd);
    if (n <= 0) return 0;
    text[n] = '\0';
    // The command name in parentheses may hold spaces: count after its end.
    const char* at = std::strrchr(text, ')');
    if (!at) return 0;
    ++at;
    for (int field = 3; field < 22; ++field) {
        while (*at == ' ') ++at;
        while (*at && *at != ' ') ++at;
    }
    while (*at == ' ') ++at;
    std::uint64_t start = 0;
    const char* end = at + std::strlen(at);
    if (std::from_chars(at, end, start).ec != std::errc()) return 0;
    return start;
}

// This process's part of a folder name: "<pid>-<start>-".
const std::string& OwnerPart() {
    static const std::string part = [] {
        const pid_t pid = ::getpid();
        return std::to_string(pid) + "-" + std::to_string(ProcessStart(pid)) + "-";
    }();
    return part;
}

// The bytes as a file no other user can open, removed with its folder when
// this ends. The folder stays locked (shared) while it is in use, so that
// another program's start never takes it for a left one.
class PrivatePictureFile {
public:
    explicit PrivatePictureFile(std::span<const std::uint8_t> bytes) {
        for (const std::string& base : PictureFolderBases()) {
            std::string folder = base + "/" + std::string(kFolderPrefix) + OwnerPart() + "XXXXXX";
            if (::mkdtemp(folder.data())) {
                folder_ = folder;
                break;
            }
        }
        if (folder_.empty()) return;
        lock_ = ::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (lock_ >= 0) ::flock(lock_, LOCK_SH);
        std::string file = folder_ + "/picture-XXXXXX";
        const int fd = ::mkostemp(file.data(), O_CLOEXEC);
        if (fd < 0) {
            Remove();
            return;
        }
        path_ = file;
        bool written = true;
        for (std::size_t done = 0; done < bytes.size() && written;) {
            const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
            if (n < 0 && errno == EINTR) continue;
            written = n > 0;
            if (written) done += static_cast<std::size_t>(n);
        }
        written = ::close(fd) == 0 && written;
        if (!written) Remove();
    }
    ~PrivatePictureFile() { Remove(); }
    PrivatePictureFile(const PrivatePictureFile&) = delete;
    PrivatePictureFile& operator=(const PrivatePictureFile&) = delete;

    const std::string& Path() const { return path_; }

private:
    void Remove() {
        if (!path_.empty()) ::unlink(path_.c_str());
        if (!folder_.empty()) ::rmdir(folder_.c_str());
        if (lock_ >= 0) ::close(lock_);
        path_.clear();
        folder_.clear();
        lock_ = -1;
    }

    std::string folder_;
    std::string path_;
    int lock_ = -1;
};

bool Unwritten(PictureRefusal* why) {
    // The bytes could not be handed on: nothing was decoded.
    if (why) *why = PictureRefusal::DecoderFailed;
    return false;
}

bool ReadDecimal(std::string_view& text, std::uint64_t& value) {
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end == text.data() || end == text.data() + text.size() || *end != '-') return false;
    text.remove_prefix(static_cast<std::size_t>(end - text.data()) + 1);
    return true;
}

// True for a picture folder's name whose program has ended: its process is
// gone, or the id now names a process started at another time.
bool NamesAnEndedProgram(std::string_view name) {
    if (!name.starts_with(kFolderPrefix)) return false;
    name.remove_prefix(kFolderPrefix.size());
    std::uint64_t pid = 0, start = 0;
    if (!ReadDecimal(name, pid) || !ReadDecimal(name, start) || name.size() != 6) return false;
    if (pid == 0 || pid > 0x7FFFFFFF) return false;
    const pid_t id = static_cast<pid_t>(pid);
    if (id == ::getpid()) return false;
    if (const std::uint64_t now = ProcessStart(id); now != 0) return now != start;
    // No start to compare (another user's process hidden): a process that
    // exists may be the program.
    return ::kill(id, 0) != 0 && errno == ESRCH;
}

// Empties and removes one left folder, when it is this user's and nobody
// holds its lock.
bool RemoveLeftFolder(int baseFd, const char* name) {
    const int fd = ::openat(baseFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat about {};
    bool removed = false;
    if (::fstat(fd, &about) == 0 && S_ISDIR(about.st_mode) && about.st_uid == ::geteuid() &&
        ::flock(fd, LOCK_EX | LOCK_NB) == 0) {
        if (const int listFd = ::dup(fd); listFd >= 0) {
            if (DIR* list = ::fdopendir(listFd)) {
                while (const dirent* entry = ::readdir(list))
                    if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
                        ::unlinkat(fd, entry->d_name, 0);
                ::closedir(list);
            } else {
                ::close(listFd);
            }
        }
        removed = ::unlinkat(baseFd, name, AT_REMOVEDIR) == 0;
    }
    ::close(fd);
    return removed;
}

}  // namespace

bool ProbePictureBytes(std::span<const std::uint8_t> bytes, ImageFileInfo* info, PictureRefusal* why) {
    const PrivatePictureFile file(bytes);
    if (file.Path().empty()) return Unwritten(why);
    return ProbeImageFile(file.Path(), info, why);
}

bool ReadPictureBytes(std::span<const std::uint8_t> bytes, int boxWidth, int boxHeight, const ImageBegin& begin,
                      const ImageRow& row, PictureRefusal* why) {
    const PrivatePictureFile file(bytes);
    if (file.Path().empty()) return Unwritten(why);
    return ReadImageFile(file.Path(), boxWidth, boxHeight, begin, row, why);
}

int RemoveLeftPictureFolders(const std::string& base) {
    const int baseFd = ::open(base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (baseFd < 0) return 0;
    std::vector<std::string> ended;
    if (const int listFd = ::dup(baseFd); listFd >= 0) {
        if (DIR* list = ::fdopendir(listFd)) {
            while (const dirent* entry = ::readdir(list))
                if (NamesAnEndedProgram(entry->d_name)) ended.emplace_back(entry->d_name);
            ::closedir(list);
        } else {
            ::close(listFd);
        }
    }
    int removed = 0;
    for (const std::string& name : ended) removed += RemoveLeftFolder(baseFd, name.c_str()) ? 1 : 0;
    ::close(baseFd);
    return removed;
}

void RemoveLeftPictureFolders() {
    for (const std::string& base : PictureFolderBases()) RemoveLeftPictureFolders(base);
}

}  // namespace platform
