/*
 * Reads and replaces files with POSIX calls on Linux. Reading opens only regular files and never
 * takes more than a byte limit, even when the file grows while it is read. Replacing follows
 * symbolic links to the real target, writes to a locked temporary file in the target's folder and
 * renames it over the target. SaveTemporary holds the folder and temporary descriptors: construct
 * it, write through Descriptor, then Commit; if Commit never succeeds, the destructor deletes the
 * temporary. Temporaries left behind by killed saves are found by their name pattern and removed
 * when no writer holds their lock.
 */
#include "platform/atomic_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string_view>
#include <utility>

namespace platform {

namespace {

// The destructor closes the descriptor, so every early return releases it; copying is deleted so
// that no descriptor is closed twice.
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

// A write interrupted by a signal is retried, and a short write continues from where it stopped; a
// write of zero bytes counts as a failure, so the loop cannot spin forever.
bool WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        bytes.remove_prefix(static_cast<size_t>(written));
    }
    return true;
}

// For example, "a/b" gives "a", "/x" gives "/", and a bare "x" gives ".".
std::string FolderOf(const std::string& path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// The system calls take C strings, which would end at an embedded NUL, so such paths are rejected.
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
        // A relative link target is resolved against the link's own folder, so "/a/link" pointing
        // at "rel" gives "/a/rel".
        path = next[0] == '/' ? next : FolderOf(path) + "/" + next;
    }
    return {};
}

// Temporary files are named "." + target name + ".saving-" + six letters or
// digits, and locked while their writer runs; the lock goes with the process.
constexpr std::string_view kTemporaryMark = ".saving-";
constexpr size_t kTemporaryRandom = 6;
constexpr size_t kChecksumDigits = 8;
constexpr size_t kDefaultNameLimit = 255;

// A negative value turns off the test write cap.
long long gWriteCapacityForTesting = -1;

std::uint32_t NameChecksum(std::string_view name) {
    std::uint32_t hash = 2166136261u;  // FNV-1a
    for (char c : name) hash = (hash ^ static_cast<std::uint8_t>(c)) * 16777619u;
    return hash;
}

size_t NameLimit(int folder) {
    const long limit = ::fpathconf(folder, _PC_NAME_MAX);
    return limit > 0 ? static_cast<size_t>(limit) : kDefaultNameLimit;
}

std::string TemporaryPrefix(const std::string& name, size_t nameLimit) {
    std::string prefix = "." + name + std::string(kTemporaryMark);
    const size_t marks = 1 + 1 + kChecksumDigits + kTemporaryMark.size() + kTemporaryRandom;  // ".", "~"
    // For example, "doc" gives ".doc.saving-" (12 characters), and 12 + 6 random characters fits
    // well under 255, so it is used unchanged. When the limit is no larger than the fixed marks,
    // the full prefix is kept because no shortening could fit.
    if (prefix.size() + kTemporaryRandom <= nameLimit || nameLimit <= marks) return prefix;
    // The cut keeps room for 24 fixed characters, so the final name of cut + 24 characters never
    // exceeds the limit. The loop that follows moves the cut back off UTF-8 continuation bytes, so
    // no multi-byte character is split.
    size_t cut = std::min(name.size(), nameLimit - marks);
    while (cut > 0 && (static_cast<std::uint8_t>(name[cut]) & 0xC0) == 0x80) --cut;
    char checksum[kChecksumDigits + 1];
    // The checksum of the full name keeps long names that share the same beginning apart.
    std::snprintf(checksum, sizeof checksum, "%08x", static_cast<unsigned>(NameChecksum(name)));
    return "." + name.substr(0, cut) + "~" + checksum + std::string(kTemporaryMark);
}

bool IsTemporaryOf(std::string_view entry, const std::string& prefix) {
    // Both the exact length and the letter-or-digit tail are required, so other files that start
    // with the prefix are never taken for temporaries.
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
void RemoveStaleTemporaries(int folder, const std::string& prefix) {
    // A separate descriptor is opened because closedir closes the one that fdopendir was given,
    // and the caller's folder descriptor must stay open.
    const int listed = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listed < 0) return;
    DIR* listing = ::fdopendir(listed);
    if (!listing) {
        ::close(listed);
        return;
    }
    while (dirent* entry = ::readdir(listing)) {
        if (!IsTemporaryOf(entry->d_name, prefix)) continue;
        struct stat info;
        // Links, non-regular files and files owned by other users are skipped.
        if (::fstatat(folder, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(info.st_mode) ||
            info.st_uid != ::geteuid())
            continue;
        FileDescriptor file(::openat(folder, entry->d_name, O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
        // The non-blocking exclusive lock succeeds only when no live writer holds the file; the
        // lock is released when the descriptor closes at the end of the loop pass.
        if (file.Get() >= 0 && ::flock(file.Get(), LOCK_EX | LOCK_NB) == 0) ::unlinkat(folder, entry->d_name, 0);
    }
    ::closedir(listing);
}

std::string RandomLetters() {
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    unsigned char bytes[kTemporaryRandom] = {};
    // The fallback is used when the kernel call fails or returns fewer bytes than asked for.
    if (::getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) {
        // Without the kernel's numbers the names need only differ between tries.
        static std::atomic<unsigned> counter{0};
        const unsigned long long seed = static_cast<unsigned long long>(::getpid()) * 1000003u + counter++ +
                                        static_cast<unsigned long long>(::time(nullptr));
        for (size_t i = 0; i < sizeof bytes; ++i) bytes[i] = static_cast<unsigned char>(seed >> (i * 7));
    }
    std::string letters(kTemporaryRandom, 'a');
    // Each byte picks one of the 62 letters and digits.
    for (size_t i = 0; i < kTemporaryRandom; ++i) letters[i] = kLetters[bytes[i] % (sizeof kLetters - 1)];
    return letters;
}

bool WriteCapped(int fd, std::string_view bytes) {
    // The cap writes only the allowed bytes and then reports ENOSPC, as a full disk would.
    if (gWriteCapacityForTesting >= 0 && bytes.size() > static_cast<unsigned long long>(gWriteCapacityForTesting)) {
        WriteAll(fd, bytes.substr(0, static_cast<size_t>(gWriteCapacityForTesting)));
        errno = ENOSPC;
        return false;
    }
    return WriteAll(fd, bytes);
}

// Writes bytes through a temporary over target; 0 or the errno of the
// failing step (the temporary is gone either way).
int ReplaceWith(const std::string& target, std::string_view bytes, mode_t mode) {
    SaveTemporary temporary(target);
    if (!temporary.IsOpen()) return temporary.Error();
    // errno is cleared so that a step that fails without setting it is reported as EIO.
    errno = 0;
    if (::fchmod(temporary.Descriptor(), mode) != 0 || !WriteCapped(temporary.Descriptor(), bytes))
        return errno ? errno : EIO;
    // On any return before this line, the temporary's destructor deletes the file.
    return temporary.Commit();
}

// This sets errno and returns false, so callers can write error == 0 || Failed(error).
bool Failed(int error) {
    errno = error;
    return false;
}

}  // namespace

int OpenRegularFile(const std::string& realPath) {
    if (HasNul(realPath)) {
        errno = EINVAL;
        return -1;
    }
    // O_NONBLOCK keeps the open from hanging on a FIFO; once the file is known to be regular, the
    // flag is cleared again.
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
    // Files whose size is already over the limit are rejected before anything is read.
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
        // Once the size given by stat has been read, each further read goes one byte at a time
        // into probe. For example, with a stat size of 10 and a limit of 12, two extra bytes are
        // appended, and a third makes the result TooLarge; a file that shrank simply stops early.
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

SaveTemporary::SaveTemporary(const std::string& target) {
    const size_t slash = target.rfind('/');
    // Only the last path part is kept, and it is used both for the temporary's name and as the
    // rename destination.
    name_ = slash == std::string::npos ? target : target.substr(slash + 1);
    if (name_.empty() || HasNul(target)) {
        error_ = EINVAL;
        return;
    }
    // Nothing longer than the system's limit can be opened again.
    if (target.size() >= PATH_MAX) {
        error_ = ENAMETOOLONG;
        return;
    }
    // The folder is held open so that creating, locking and renaming all work on the same folder
    // even if its path changes meanwhile.
    folder_ = ::open(FolderOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder_ < 0) {
        error_ = errno;
        return;
    }
    const size_t limit = NameLimit(folder_);
    if (name_.size() > limit) {
        error_ = ENAMETOOLONG;
        return;
    }
    const std::string prefix = TemporaryPrefix(name_, limit);
    // Stale temporaries are removed before a new one is made, so only killed saves of this same
    // target are affected.
    RemoveStaleTemporaries(folder_, prefix);
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = prefix + RandomLetters();
        // O_EXCL guarantees a newly created file, and mode 0600 keeps it private until the caller
        // sets the final mode.
        file_ = ::openat(folder_, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (file_ >= 0) {
            // Held until the descriptor closes, so that no other save takes
            // this file for a stale one.
            ::flock(file_, LOCK_EX);
            temporary_ = std::move(name);
            return;
        }
        // Only a name clash is retried, with up to 100 tries; any other error ends the loop and is
        // recorded below.
        if (errno != EEXIST) break;
    }
    error_ = errno;
}

SaveTemporary::~SaveTemporary() {
    if (!committed_ && !temporary_.empty()) ::unlinkat(folder_, temporary_.c_str(), 0);
    if (file_ >= 0) ::close(file_);
    if (folder_ >= 0) ::close(folder_);
}

int SaveTemporary::Commit() {
    // A temporary that never opened reports its construction error, or EBADF if none was recorded.
    if (file_ < 0) return error_ ? error_ : EBADF;
    // The data is synced before the rename, so the target's name never points at a file that has
    // not reached the disk.
    if (::fsync(file_) != 0 || ::renameat(folder_, temporary_.c_str(), folder_, name_.c_str()) != 0)
        return errno ? errno : EIO;
    committed_ = true;
    ::fsync(folder_);  // best effort: the rename itself has already happened
    return 0;
}

std::string SaveTemporary::ReopenPath() const {
    // The path reaches the open temporary through the process's descriptor table under /proc, and
    // is empty when there is no temporary.
    return file_ >= 0 ? "/proc/self/fd/" + std::to_string(file_) : std::string();
}

bool SaveTemporary::TakeTargetMode() {
    if (file_ < 0) return false;
    struct stat info;
    // fstatat follows links here, so the permission bits are those of the existing target; 0644 is
    // used when the target does not exist yet.
    const mode_t mode = ::fstatat(folder_, name_.c_str(), &info, 0) == 0 ? (info.st_mode & 07777) : 0644;
    return ::fchmod(file_, mode) == 0;
}

std::string SaveTarget(const std::string& realPath) {
    // Returns empty for an empty path or one with a NUL, and also when the links form a loop.
    if (realPath.empty() || HasNul(realPath)) return {};
    return FollowLink(realPath);
}

bool WriteFileAtomically(const std::string& realPath, std::string_view bytes) {
    if (realPath.empty() || HasNul(realPath)) return Failed(EINVAL);
    const std::string target = FollowLink(realPath);
    if (target.empty()) return Failed(ELOOP);
    mode_t mode = 0644;
    struct stat info;
    // A target that does not exist yet is created with mode 0644; an existing regular file keeps
    // its permission bits.
    if (::stat(target.c_str(), &info) == 0) {
        if (!S_ISREG(info.st_mode)) return Failed(S_ISDIR(info.st_mode) ? EISDIR : EINVAL);
        mode = info.st_mode & 07777;
    }
    const int error = ReplaceWith(target, bytes, mode);
    return error == 0 || Failed(error);
}

int ReplaceError(const std::string& realPath) {
    if (realPath.empty() || HasNul(realPath)) return EINVAL;
    const std::string target = FollowLink(realPath);
    if (target.empty()) return ELOOP;
    struct stat info;
    if (::stat(target.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) return S_ISDIR(info.st_mode) ? EISDIR : EINVAL;
    // The probe creates a real temporary and its destructor deletes it again, so this checks the
    // folder's write access and name limits without touching the target.
    const SaveTemporary probe(target);
    return probe.Error();
}

void SetWriteCapacityForTesting(long long bytes) { gWriteCapacityForTesting = bytes; }

bool ReplacePrivateFile(const std::string& realFolder, const std::string& name, std::string_view bytes) {
    // The name must be a single path part, so the file cannot end up outside the folder.
    if (realFolder.empty() || name.empty() || HasNul(realFolder) || HasNul(name) ||
        name.find('/') != std::string::npos || name == "." || name == "..")
        return false;
    struct stat info;
    // lstat rejects a folder that is a symbolic link, and the folder must belong to the effective
    // user.
    if (::lstat(realFolder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid())
        return false;
    // A folder whose permission bits are not exactly 0700 is changed to 0700 before the file is
    // written, and the file itself is made with mode 0600.
    if ((info.st_mode & 0777) != 0700 && ::chmod(realFolder.c_str(), 0700) != 0) return false;
    return ReplaceWith(realFolder + "/" + name, bytes, 0600) == 0;
}

}  // namespace platform
