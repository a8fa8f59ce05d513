#include "document/safe_save.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <climits>
#include <limits>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <system_error>
#include <utility>
#include <optional>

#include "document/document_texts.h"
#include "engine/core/host_service.h"
#include "platform/atomic_file.h"
#include "platform/win_path.h"

namespace {

std::int64_t gCapacityForTesting = -1;

// A file archive that can run out of room, for the tests of a full disk.
class SaveArc : public VQ::WARC {
public:
    explicit SaveArc(std::FILE* file) : VQ::WARC(file) {}
    void Write(const void* source, std::int32_t length) override {
        if (gCapacityForTesting >= 0 && written_ + length > gCapacityForTesting)
            throw std::system_error(std::make_error_code(std::errc::no_space_on_device), "write");
        VQ::WARC::Write(source, length);
        written_ += length;
    }

private:
    std::int64_t written_ = 0;
};

bool IsDiskFull(int error) { return error == ENOSPC || error == EDQUOT; }

SaveResult FromErrno(int error) { return IsDiskFull(error) ? SaveResult::DiskFull : SaveResult::FileError; }

// Saving through a symbolic link writes the file it names.
std::string FollowLink(const std::string& path) {
    struct stat info;
    if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return path;
    char resolved[PATH_MAX];
    return ::realpath(path.c_str(), resolved) ? std::string(resolved) : path;
}

// Named and locked as the settings writer's temporaries, so that the next
// save removes what a killed one left.
// An existing file without any write permission, or one the user may not
// write (the super-user may write anything, but not a file nobody may).
bool IsWriteProtected(const std::string& target) {
    struct stat info;
    if (::stat(target.c_str(), &info) != 0) return false;
    if ((info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) return true;
    return ::access(target.c_str(), W_OK) != 0 && errno == EACCES;
}

class TemporaryFile {
public:
    explicit TemporaryFile(const std::string& target) {
        const int fd = platform::OpenSaveTemporary(target, path_);
        if (fd < 0) {
            error_ = errno;
            return;
        }
        struct stat info;
        ::fchmod(fd, ::stat(target.c_str(), &info) == 0 ? (info.st_mode & 07777) : 0644);
        // The lock lasts while this copy is open: past the rename.
        lock_ = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
        file_ = ::fdopen(fd, "wb");
        if (!file_) {
            error_ = errno;
            ::close(fd);
        }
    }
    ~TemporaryFile() {
        if (file_) std::fclose(file_);
        if (!path_.empty()) ::unlink(path_.c_str());
        if (lock_ >= 0) ::close(lock_);
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    std::FILE* File() const { return file_; }
    int Error() const { return error_; }
    // Flushes, syncs and closes the file and renames it over the target;
    // 0 or the errno of the failing step.
    int CommitTo(const std::string& target) {
        std::FILE* file = std::exchange(file_, nullptr);
        errno = 0;
        if (std::fflush(file) != 0 || ::fsync(::fileno(file)) != 0) {
            const int error = errno;
            std::fclose(file);
            return error ? error : EIO;
        }
        if (std::fclose(file) != 0) return errno ? errno : EIO;
        if (::rename(path_.c_str(), target.c_str()) != 0) return errno;
        path_.clear();
        const size_t slash = target.rfind('/');
        const int dir = ::open(slash == std::string::npos ? "." : target.substr(0, slash + 1).c_str(),
                               O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dir >= 0) {
            ::fsync(dir);  // best effort: the rename has happened
            ::close(dir);
        }
        return 0;
    }

private:
    std::string path_;
    std::FILE* file_ = nullptr;
    int lock_ = -1;
    int error_ = 0;
};

}  // namespace

void SetSaveCapacityForTesting(std::int64_t bytes) { gCapacityForTesting = bytes; }

SaveResult WriteFileSafely(const std::string& systemPath, const ArchiveWriter& writer) {
    const std::optional<std::string> real = platform::ToRealPath(systemPath);
    if (!real || real->empty()) return SaveResult::FileError;
    const std::string target = FollowLink(*real);
    // The rename would replace a write-protected file as readily as any
    // other; the user protected it against exactly that.
    if (IsWriteProtected(target)) return SaveResult::ReadOnly;
    TemporaryFile temporary(target);
    if (!temporary.File()) return FromErrno(temporary.Error());
    try {
        SaveArc archive(temporary.File());
        writer(archive);
        archive.Flush();
    } catch (const std::system_error& e) {
        return FromErrno(e.code().value());
    } catch (VQ::Err) {
        return SaveResult::EngineError;
    } catch (const std::bad_alloc&) {
        return SaveResult::EngineError;
    }
    const int error = temporary.CommitTo(target);
    return error == 0 ? SaveResult::Ok : FromErrno(error);
}

bool SaveFileSafely(const std::string& systemPath, const ArchiveWriter& writer) {
    const SaveResult result = WriteFileSafely(systemPath, writer);
    if (result == SaveResult::Ok) return true;
    if (VQ::VQGlobal::Env* host = VQ::VQGlobal::GetHost())
        host->InfoBox(result == SaveResult::DiskFull   ? VQ::Texts::DiskFullText
                      : result == SaveResult::ReadOnly ? VQ::Texts::ReadOnlyFileText
                                                       : VQ::Texts::WriteFailedText);
    return false;
}

namespace {

// Runs a reader; false with the cause of an engine, memory or file error.
template <class Read>
bool RunReader(FileRefusal& cause, Read read) {
    try {
        read();
        return true;
    } catch (const std::system_error&) {
        cause = FileRefusal::CannotOpen;
    } catch (VQ::Err error) {
        cause = RefusalOf(error);
    } catch (const std::bad_alloc&) {
        cause = FileRefusal::NoMemory;
    }
    return false;
}

}  // namespace

bool ReadUserFile(const std::string& systemPath, const ArchiveReader& reader, FileRefusal* why) {
    FileRefusal cause = FileRefusal::CannotOpen;
    const bool read = [&] {
        const std::optional<std::string> real = platform::ToRealPath(systemPath);
        if (!real) return false;
        // Regular files only: a named pipe would block the open for ever.
        const int fd = platform::OpenRegularFile(*real);
        if (fd < 0) return false;
        std::FILE* file = ::fdopen(fd, "rb");
        if (!file) {
            ::close(fd);
            return false;
        }
        // Records are read in pieces of many kilobytes; the buffer outlives the stream.
        constexpr std::size_t kReadBufferBytes = 1 << 16;
        const auto buffer = std::make_unique<char[]>(kReadBufferBytes);
        const std::unique_ptr<std::FILE, int (*)(std::FILE*)> closer(file, &std::fclose);
        std::setvbuf(file, buffer.get(), _IOFBF, kReadBufferBytes);
        return RunReader(cause, [&] {
            VQ::WARC archive(file);
            reader(archive);
        });
    }();
    if (why) *why = read ? FileRefusal::None : cause;
    return read;
}

bool ReadWholeUserFile(const std::string& systemPath, std::int64_t maxBytes, const ArchiveReader& reader,
                       FileRefusal* why) {
    FileRefusal cause = FileRefusal::CannotOpen;
    const bool read = [&] {
        const std::optional<std::string> real = platform::ToRealPath(systemPath);
        if (!real) return false;
        const std::int64_t limit = std::min<std::int64_t>(maxBytes, std::numeric_limits<std::int32_t>::max());
        const platform::FileBytes file = platform::ReadFileLimited(*real, static_cast<std::size_t>(limit));
        if (file.status == platform::ReadStatus::TooLarge) cause = FileRefusal::TooLarge;
        if (file.status != platform::ReadStatus::Ok) return false;
        return RunReader(cause, [&] {
            VQ::MemArc archive(file.bytes.data(), static_cast<std::int32_t>(file.bytes.size()));
            reader(archive);
        });
    }();
    if (why) *why = read ? FileRefusal::None : cause;
    return read;
}
