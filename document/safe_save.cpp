/*
 * Writes a user file through a temporary beside the target, records why a save failed, and reads
 * user files back through the engine's archives. WriteFileSafely resolves the path and any link
 * and refuses write-protected files and folders. It then streams the writer's output into a
 * TemporaryFile through SaveArc and commits only after the writer finished. Every return passes
 * through Outcome, which stores the result in the thread's gLastFailure. The message functions and
 * TellLastSaveFailure read that record later, so they must run on the saving thread before the
 * next save replaces it.
 */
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
#include "platform/cp932.h"
#include "platform/win_path.h"

namespace {

// A negative value turns the test limit off. Every SaveArc reads it, so it applies to each save
// until it is reset.
std::int64_t gCapacityForTesting = -1;

// A file archive that can run out of room, for the tests of a full disk.
class SaveArc : public VQ::WARC {
public:
    SaveArc(std::FILE* file, std::int64_t maxBytes) : VQ::WARC(file), maxBytes_(maxBytes) {}
    // A length is added to written_ only after its write, so with a limit of 10 a first write of
    // 100 bytes throws before anything reaches the file. The test limit is checked first, so when
    // both limits would be passed the result is a full disk rather than a file too large.
    void Write(const void* source, std::int32_t length) override {
        if (gCapacityForTesting >= 0 && written_ + length > gCapacityForTesting)
            throw std::system_error(std::make_error_code(std::errc::no_space_on_device), "write");
        if (maxBytes_ >= 0 && written_ + length > maxBytes_)
            throw std::system_error(std::make_error_code(std::errc::file_too_large), "write");
        VQ::WARC::Write(source, length);
        written_ += length;
    }

private:
    std::int64_t maxBytes_;
    std::int64_t written_ = 0;
};

// EDQUOT, a reached quota, counts as a full disk too.
bool IsDiskFull(int error) { return error == ENOSPC || error == EDQUOT; }

// Saving through a symbolic link writes the file it names.
std::string FollowLink(const std::string& path) {
    struct stat info;
    // When the path is not a link, or cannot be examined, it is kept as given.
    if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return path;
    char resolved[PATH_MAX];
    // When realpath fails, such as for a link whose file does not exist, the link's own path is
    // kept.
    return ::realpath(path.c_str(), resolved) ? std::string(resolved) : path;
}

// An existing file without any write permission, or one the user may not
// write (the super-user may write anything, but not a file nobody may).
bool IsWriteProtected(const std::string& target) {
    struct stat info;
    // A file that does not exist or cannot be examined is not protected; the save goes on and the
    // later steps report any error.
    if (::stat(target.c_str(), &info) != 0) return false;
    // Having no write bit at all protects the file even from the super-user, whose access check
    // would pass.
    if ((info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) return true;
    // Only EACCES counts. An access that fails for another reason, such as EROFS on a read-only
    // file system, is left to the write to report.
    return ::access(target.c_str(), W_OK) != 0 && errno == EACCES;
}

// The save's temporary file as a stream; the platform's temporary keeps the
// lock and removes the file unless the commit renamed it over the target.
class TemporaryFile {
public:
    explicit TemporaryFile(const std::string& target) : temporary_(target) {
        if (!temporary_.IsOpen()) {
            error_ = temporary_.Error();
            return;
        }
        struct stat info;
        ::fchmod(temporary_.Descriptor(), ::stat(target.c_str(), &info) == 0 ? (info.st_mode & 07777) : 0644);
        // The stream owns a duplicate descriptor, closed on exec. Its fclose closes only that
        // copy, and the temporary keeps its own descriptor.
        const int copy = ::fcntl(temporary_.Descriptor(), F_DUPFD_CLOEXEC, 0);
        file_ = copy >= 0 ? ::fdopen(copy, "wb") : nullptr;
        if (!file_) {
            error_ = errno;
            // A failed fdopen leaves the duplicate open, so it is closed here, while error_ keeps
            // fdopen's errno.
            if (copy >= 0) ::close(copy);
        }
    }
    ~TemporaryFile() {
        if (file_) std::fclose(file_);
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    std::FILE* File() const { return file_; }
    int Error() const { return error_; }
    // Flushes and closes the stream, syncs the file and renames it over the
    // target; 0 or the errno of the failing step.
    int Commit() {
        // file_ is cleared first, so the destructor never closes this stream a second time,
        // whichever step fails.
        std::FILE* file = std::exchange(file_, nullptr);
        // errno is cleared first, so a failure that sets no errno is reported as EIO rather than
        // as a stale number.
        errno = 0;
        if (std::fflush(file) != 0) {
            const int error = errno;
            std::fclose(file);
            return error ? error : EIO;
        }
        if (std::fclose(file) != 0) return errno ? errno : EIO;
        // Only a flushed and closed stream reaches the temporary's own commit, whose result is
        // returned as it stands.
        return temporary_.Commit();
    }

private:
    platform::SaveTemporary temporary_;
    std::FILE* file_ = nullptr;
    int error_ = 0;
};

// Kept per thread, so saves on different threads do not overwrite each other's failure.
thread_local SaveFailure gLastFailure;

SaveResult Outcome(const std::string& systemPath, SaveResult result, int error) {
    // A success keeps no path and no error, so SaveFailureMessageFor never takes it. The writer's
    // cause is always cleared, even one given through NoteSaveCause before this call.
    gLastFailure = SaveFailure{result == SaveResult::Ok ? std::string() : systemPath, result,
                               result == SaveResult::Ok ? 0 : error, {}};
    return result;
}

// The file as the user reads it, and a sentence on the next line.
std::string FileAndSentence(const std::string& systemPath, const char* sentence) {
    // The display form of the path is converted to CP932, the encoding of the message texts.
    std::string text = platform::Utf8ToCp932(platform::SystemPathToDisplay(systemPath));
    return text.append("\n").append(sentence ? sentence : "");
}

SaveResult FileFailure(const std::string& systemPath, int error) {
    return Outcome(systemPath, IsDiskFull(error) ? SaveResult::DiskFull : SaveResult::FileError, error);
}

}  // namespace

void SetSaveCapacityForTesting(std::int64_t bytes) { gCapacityForTesting = bytes; }

SaveResult WriteFileSafely(const std::string& systemPath, const ArchiveWriter& writer, std::int64_t maxBytes) {
    const std::optional<std::string> real = platform::ToRealPath(systemPath);
    // An empty or unresolvable path fails as EINVAL, which FileErrorCause gives no sentence, so
    // the message has no cause line.
    if (!real || real->empty()) return FileFailure(systemPath, EINVAL);
    const std::string target = FollowLink(*real);
    // The rename would replace a write-protected file as readily as any
    // other; the user protected it against exactly that.
    if (IsWriteProtected(target)) return Outcome(systemPath, SaveResult::ReadOnly, EACCES);
    struct stat info;
    // A folder at the target's name fails as EISDIR before the temporary is made.
    if (::stat(target.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) return FileFailure(systemPath, EISDIR);
    TemporaryFile temporary(target);
    // From here on, any return leaves the TemporaryFile's destructor to close the stream and its
    // temporary to remove the file.
    if (!temporary.File()) return FileFailure(systemPath, temporary.Error());
    try {
        SaveArc archive(temporary.File(), maxBytes);
        writer(archive);
        // Flush is called inside the try, so anything it throws is mapped like the writer's own
        // errors.
        archive.Flush();
    } catch (const std::system_error& e) {
        // The error code becomes the errno. no_space_on_device ends as DiskFull, and
        // file_too_large ends as FileError with EFBIG.
        return FileFailure(systemPath, e.code().value());
    } catch (VQ::Err e) {
        // Engine errors other than ErrNoMemory carry error 0, so their message has no cause line.
        return Outcome(systemPath, SaveResult::EngineError, e == VQ::ErrNoMemory ? ENOMEM : 0);
    } catch (const std::bad_alloc&) {
        // Memory running out anywhere in the writing is an engine error with ENOMEM, which gives
        // the no-memory cause.
        return Outcome(systemPath, SaveResult::EngineError, ENOMEM);
    }
    const int error = temporary.Commit();
    // A commit failing with ENOSPC or EDQUOT is reported as a full disk too.
    return error == 0 ? Outcome(systemPath, SaveResult::Ok, 0) : FileFailure(systemPath, error);
}

const SaveFailure& LastSaveFailure() { return gLastFailure; }

const char* FileErrorCause(int error) {
    switch (error) {
        case ENOSPC:
        // Both full-disk errors share the sentence a DiskFull result uses.
        case EDQUOT: return VQ::Texts::DiskFullText;
        case EACCES:
        case EPERM: return VQ::Texts::CauseFolderNotWritable;
        case EROFS: return VQ::Texts::CauseReadOnlyDisk;
        case ENAMETOOLONG: return VQ::Texts::CauseNameTooLong;
        case ENOENT:
        case ENOTDIR: return VQ::Texts::CauseFolderMissing;
        case EFBIG: return VQ::Texts::CauseFileTooLarge;
        case ELOOP: return VQ::Texts::CauseLinkLoop;
        case EISDIR: return VQ::Texts::CauseFolderInTheWay;
        case ENOMEM: return VQ::Texts::CauseNoMemory;
        case EIO: return VQ::Texts::CauseDeviceError;
        // Any other error gives null, and the message stops after the write-failed line.
        default: return nullptr;
    }
}

std::string SaveFailureMessage(const SaveFailure& failure) {
    // The writer's own cause comes first, then the read-only and full-disk sentences, then the
    // errno's sentence. So an EngineError with ENOMEM gets the no-memory cause, and one with 0
    // gets none.
    const char* cause = !failure.cause.empty()                   ? failure.cause.c_str()
                        : failure.result == SaveResult::ReadOnly ? VQ::Texts::ReadOnlyFileText
                        : failure.result == SaveResult::DiskFull ? VQ::Texts::DiskFullText
                                                                 : FileErrorCause(failure.error);
    std::string text = FileAndSentence(failure.systemPath, VQ::Texts::WriteFailedText);
    if (cause) text.append("\n").append(cause);
    return text;
}

void ForgetSaveFailure() { gLastFailure = SaveFailure{}; }

std::string SaveFailureMessageFor(const std::string& systemPath, const char* fallback) {
    const SaveFailure& failure = LastSaveFailure();
    // The last result must be a failure and its path must match exactly as given. After a success
    // every path falls back to the caller's sentence.
    if (failure.result != SaveResult::Ok && failure.systemPath == systemPath) return SaveFailureMessage(failure);
    return FileAndSentence(systemPath, fallback);
}

bool TellLastSaveFailure() {
    // Shows nothing when there is no host, and returns false either way.
    if (VQ::VQGlobal::Env* host = VQ::VQGlobal::GetHost()) host->InfoBox(SaveFailureMessage(LastSaveFailure()).c_str());
    return false;
}

// Sets only the cause and keeps the last save's result, path and error; the next Outcome clears it
// again.
void NoteSaveCause(std::string cause) { gLastFailure.cause = std::move(cause); }

bool RefuseSave(const std::string& systemPath, std::string cause) {
    // Recorded as an EngineError without an errno, so the only cause line is the given sentence.
    gLastFailure = SaveFailure{systemPath, SaveResult::EngineError, 0, std::move(cause)};
    return TellLastSaveFailure();
}

bool SaveFileSafely(const std::string& systemPath, const ArchiveWriter& writer, std::int64_t maxBytes) {
    if (WriteFileSafely(systemPath, writer, maxBytes) == SaveResult::Ok) return true;
    return TellLastSaveFailure();
}

namespace {

// Runs a reader; false with the cause of an engine, memory or file error.
template <class Read>
bool RunReader(FileRefusal& cause, Read read) {
    // Only these three kinds of exception become a refusal; any other passes on to the caller.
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
    // Stays CannotOpen for any failure before the reader runs: no real path, not a regular file,
    // or fdopen failing.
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
        // Declared after buffer so it is destroyed first. fclose then flushes and closes the
        // stream while the buffer given to setvbuf still exists.
        const std::unique_ptr<std::FILE, int (*)(std::FILE*)> closer(file, &std::fclose);
        // Must come before any read of the stream, and it does here.
        std::setvbuf(file, buffer.get(), _IOFBF, kReadBufferBytes);
        return RunReader(cause, [&] {
            VQ::WARC archive(file);
            reader(archive);
        });
    }();
    // why is written only when given, and is set to None after a successful read.
    if (why) *why = read ? FileRefusal::None : cause;
    return read;
}

bool ReadWholeUserFile(const std::string& systemPath, std::int64_t maxBytes, const ArchiveReader& reader,
                       FileRefusal* why) {
    FileRefusal cause = FileRefusal::CannotOpen;
    const bool read = [&] {
        const std::optional<std::string> real = platform::ToRealPath(systemPath);
        if (!real) return false;
        // MemArc takes its size as an int32, so the limit never passes INT32_MAX, whatever
        // maxBytes asks.
        const std::int64_t limit = std::min<std::int64_t>(maxBytes, std::numeric_limits<std::int32_t>::max());
        const platform::FileBytes file = platform::ReadFileLimited(*real, static_cast<std::size_t>(limit));
        // Only a file past the limit gets TooLarge; every other failed read stays CannotOpen.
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
