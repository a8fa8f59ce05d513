#include "platform/atomic_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string_view>
#include <utility>

namespace platform {

namespace {

class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int Get() const { return fd_; }

private:
    int fd_;
};

bool WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        bytes.remove_prefix(static_cast<size_t>(written));
    }
    return true;
}

std::string FolderOf(const std::string& path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

bool HasNul(const std::string& path) { return path.find('\0') != std::string::npos; }

// Replacing a symbolic link would cut the user's link: write to the file it
// names, following chains of links, also when that file does not exist yet.
// Empty for a loop of links.
std::string FollowLink(std::string path) {
    constexpr int kMaxLinks = 40;  // as the kernel's own limit
    for (int hops = 0; hops <= kMaxLinks; ++hops) {
        struct stat info;
        if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return path;
        char target[PATH_MAX];
        ssize_t length = ::readlink(path.c_str(), target, sizeof target - 1);
        if (length <= 0) return path;
        std::string next(target, static_cast<size_t>(length));
        path = next[0] == '/' ? next : FolderOf(path) + "/" + next;
    }
    return {};
}

// Temporary files are named "." + target name + ".saving-" + six letters or
// digits, and locked while their writer runs; the lock goes with the process.
constexpr std::string_view kTemporaryMark = ".saving-";
constexpr size_t kTemporaryRandom = 6;

std::string TemporaryPrefix(const std::string& name) { return "." + name + std::string(kTemporaryMark); }

bool IsTemporaryOf(std::string_view entry, const std::string& prefix) {
    if (entry.size() != prefix.size() + kTemporaryRandom || entry.substr(0, prefix.size()) != prefix)
        return false;
    for (char c : entry.substr(prefix.size())) {
        bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (!alnum) return false;
    }
    return true;
}

// Removes what an earlier save of the same target left when it was killed:
// its own regular files that no running writer holds locked.
void RemoveStaleTemporaries(const std::string& folder, const std::string& name) {
    const std::string prefix = TemporaryPrefix(name);
    DIR* listing = ::opendir(folder.c_str());
    if (!listing) return;
    while (dirent* entry = ::readdir(listing)) {
        if (!IsTemporaryOf(entry->d_name, prefix)) continue;
        const std::string path = folder + "/" + entry->d_name;
        struct stat info;
        if (::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid())
            continue;
        FileDescriptor file(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
        if (file.Get() >= 0 && ::flock(file.Get(), LOCK_EX | LOCK_NB) == 0) ::unlink(path.c_str());
    }
    ::closedir(listing);
}

void SyncFolder(const std::string& folder) {
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);  // best effort: the rename itself has already happened
    ::close(fd);
}

bool WriteTemporary(int fd, std::string_view bytes, mode_t mode) {
    return ::fchmod(fd, mode) == 0 && WriteAll(fd, bytes) && ::fsync(fd) == 0;
}

}  // namespace

int OpenRegularFile(const std::string& realPath) {
    if (HasNul(realPath)) {
        errno = EINVAL;
        return -1;
    }
    const int fd = ::open(realPath.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return -1;
    struct stat info;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) ||
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
        ::close(fd);
        errno = EINVAL;
        return -1;
    }
    return fd;
}

FileBytes ReadFileLimited(const std::string& realPath, size_t maxBytes) {
    FileBytes result;
    if (HasNul(realPath)) return result;
    FileDescriptor file(OpenRegularFile(realPath));
    if (file.Get() < 0) {
        result.status = (errno == ENOENT || errno == ENOTDIR) ? ReadStatus::NotFound
                                                              : ReadStatus::Failed;
        return result;
    }
    struct stat info;
    if (::fstat(file.Get(), &info) != 0 || !S_ISREG(info.st_mode)) return result;
    if (static_cast<unsigned long long>(info.st_size) > maxBytes) {
        result.status = ReadStatus::TooLarge;
        return result;
    }
    // The file may grow while it is read; never take more than the limit.
    std::string bytes;
    bytes.resize(static_cast<size_t>(info.st_size));
    size_t have = 0;
    char probe;
    for (;;) {
        char* target = have < bytes.size() ? bytes.data() + have : &probe;
        size_t room = have < bytes.size() ? bytes.size() - have : 1;
        ssize_t got = ::read(file.Get(), target, room);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return result;
        if (got == 0) break;
        if (target == &probe) {
            if (bytes.size() >= maxBytes) {
                result.status = ReadStatus::TooLarge;
                return result;
            }
            bytes.push_back(probe);
        }
        have += static_cast<size_t>(got);
    }
    bytes.resize(have);
    result.status = ReadStatus::Ok;
    result.bytes = std::move(bytes);
    return result;
}

int OpenSaveTemporary(const std::string& target, std::string& temporaryPath) {
    temporaryPath.clear();
    const std::string folder = FolderOf(target);
    const size_t slash = target.rfind('/');
    const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
    if (name.empty() || HasNul(target)) {
        errno = EINVAL;
        return -1;
    }
    RemoveStaleTemporaries(folder, name);
    std::string temporary = folder + "/" + TemporaryPrefix(name) + std::string(kTemporaryRandom, 'X');
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) return -1;
    // Held until the descriptor closes, so that no other save takes this file
    // for a stale one.
    ::flock(fd, LOCK_EX);
    temporaryPath = std::move(temporary);
    return fd;
}

bool WriteFileAtomically(const std::string& realPath, std::string_view bytes) {
    if (realPath.empty() || HasNul(realPath)) return false;
    std::string target = FollowLink(realPath);
    std::string folder = FolderOf(target);
    size_t slash = target.rfind('/');
    std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
    if (name.empty()) return false;

    mode_t mode = 0644;
    struct stat info;
    if (::stat(target.c_str(), &info) == 0) {
        if (!S_ISREG(info.st_mode)) return false;
        mode = info.st_mode & 07777;
    }
    std::string temporary;
    FileDescriptor file(OpenSaveTemporary(target, temporary));
    if (file.Get() < 0) return false;
    // Closed after the rename: fsync has already put the bytes on disk.
    bool ok = WriteTemporary(file.Get(), bytes, mode);
    ok = ok && ::rename(temporary.c_str(), target.c_str()) == 0;
    if (!ok) {
        ::unlink(temporary.c_str());
        return false;
    }
    SyncFolder(folder);
    return true;
}

bool ReplacePrivateFile(const std::string& realFolder, const std::string& name, std::string_view bytes) {
    if (realFolder.empty() || name.empty() || HasNul(realFolder) || HasNul(name) ||
        name.find('/') != std::string::npos || name == "." || name == "..")
        return false;
    struct stat info;
    if (::lstat(realFolder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid())
        return false;
    if ((info.st_mode & 0777) != 0700 && ::chmod(realFolder.c_str(), 0700) != 0) return false;
    std::string temporary = realFolder + "/" + TemporaryPrefix(name) + std::string(kTemporaryRandom, 'X');
    FileDescriptor file(::mkostemp(temporary.data(), O_CLOEXEC));
    if (file.Get() < 0) return false;
    ::flock(file.Get(), LOCK_EX);
    const std::string target = realFolder + "/" + name;
    bool ok = WriteTemporary(file.Get(), bytes, 0600);
    ok = ok && ::rename(temporary.c_str(), target.c_str()) == 0;
    if (!ok) {
        ::unlink(temporary.c_str());
        return false;
    }
    SyncFolder(realFolder);
    return true;
}

}  // namespace platform
