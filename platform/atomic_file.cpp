#include "platform/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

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
    bool Close() {
        int fd = fd_;
        fd_ = -1;
        return ::close(fd) == 0;
    }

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

// Replacing a symbolic link would cut the user's link; write to what it names.
std::string FollowLink(const std::string& path) {
    struct stat info;
    if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return path;
    char resolved[PATH_MAX];
    return ::realpath(path.c_str(), resolved) ? std::string(resolved) : path;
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

FileBytes ReadFileLimited(const std::string& realPath, size_t maxBytes) {
    FileBytes result;
    FileDescriptor file(::open(realPath.c_str(), O_RDONLY | O_CLOEXEC));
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

bool WriteFileAtomically(const std::string& realPath, std::string_view bytes) {
    if (realPath.empty()) return false;
    std::string target = FollowLink(realPath);
    std::string folder = FolderOf(target);
    size_t slash = target.rfind('/');
    std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
    std::string temporary = folder + "/." + name + ".XXXXXX";

    mode_t mode = 0644;
    struct stat info;
    if (::stat(target.c_str(), &info) == 0) {
        if (!S_ISREG(info.st_mode)) return false;
        mode = info.st_mode & 07777;
    }
    FileDescriptor file(::mkostemp(temporary.data(), O_CLOEXEC));
    if (file.Get() < 0) return false;
    bool ok = WriteTemporary(file.Get(), bytes, mode);
    ok = file.Close() && ok;
    ok = ok && ::rename(temporary.c_str(), target.c_str()) == 0;
    if (!ok) {
        ::unlink(temporary.c_str());
        return false;
    }
    SyncFolder(folder);
    return true;
}

}  // namespace platform
