#include "platform/picture_process.h"

#include <fcntl.h>
#include <malloc.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QImageReader>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/image_codec.h"

extern char** environ;

#if defined(__SANITIZE_ADDRESS__)
#define MARROWBY_PICTURE_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define MARROWBY_PICTURE_ASAN 1
#endif
#endif

namespace platform {
namespace picture_process_detail {

constexpr const char* kHelperName = "marrowby3-picture";
constexpr std::uint32_t kMagic = 0x4d425031;  // "MBP1"
// A request's path: PATH_MAX, and one message of the socket.
constexpr std::size_t kMaxPath = 4096;
// The helper's exit status when its memory ran out.
constexpr int kExitNoMemory = 3;
// Beyond any scanner or printer (as the decoder's own check).
constexpr int kMaxDpi = 100000;
constexpr std::int64_t kLimitPixels = std::int64_t{kImageAllocationLimitMb} * 1024 * 1024 / 4;
// A helper's start (Qt and its image plug-ins loaded) on a loaded machine.
constexpr std::chrono::milliseconds kStartDeadline{20000};
// Idle helpers kept for the next requests (one per thread reading at once).
constexpr std::size_t kMaxIdle = 4;

enum class Op : std::uint32_t { Probe = 1, Read = 2 };
enum class Kind : std::uint32_t { Ready = 1, Declared = 2, Probed = 3, Pixels = 4, Refused = 5 };

struct Request {
    std::uint32_t magic;
    Op op;
    std::int32_t boxWidth;
    std::int32_t boxHeight;
    std::uint32_t marginMs;
    std::uint32_t perMegapixelMs;
    std::uint32_t pathLength;  // the path's bytes follow
};

struct Reply {
    std::uint32_t magic;
    Kind kind;
    std::int32_t refusal;
    std::int32_t width;
    std::int32_t height;
    std::int32_t bitsPerPixel;
    std::int32_t dotsPerInchX;
    std::int32_t dotsPerInchY;
};

std::chrono::milliseconds Deadline(std::chrono::milliseconds margin, std::chrono::milliseconds perMegapixel,
                                   std::int64_t pixels) {
    pixels = std::clamp<std::int64_t>(pixels, 0, kLimitPixels);
    return margin + std::chrono::milliseconds(perMegapixel.count() * pixels / 1000000);
}

// ---- the helper's side

void SendReply(int fd, const Reply& reply, int passFd = -1) {
    iovec part{const_cast<Reply*>(&reply), sizeof reply};
    msghdr message{};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
    if (passFd >= 0) {
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        cmsghdr* header = CMSG_FIRSTHDR(&message);
        header->cmsg_level = SOL_SOCKET;
        header->cmsg_type = SCM_RIGHTS;
        header->cmsg_len = CMSG_LEN(sizeof(int));
        std::memcpy(CMSG_DATA(header), &passFd, sizeof(int));
    }
    while (::sendmsg(fd, &message, MSG_NOSIGNAL) < 0 && errno == EINTR) {
    }
}

Reply ReplyOf(Kind kind, PictureRefusal refusal = PictureRefusal::None, const ImageFileInfo& info = {}) {
    return Reply{kMagic,      kind,        std::int32_t(refusal), info.width, info.height, info.bitsPerPixel,
                 info.dotsPerInchX, info.dotsPerInchY};
}

// Processor time from now on: the request's wall-clock budget, rounded up,
// and a second more (the program's deadline comes first). The same in wall
// time (SIGALRM ends the helper): a helper whose program died mid-request
// ends by itself, the socket's close ending one that waits for a request.
void LimitProcessorTime(std::chrono::milliseconds budget) {
    rusage used{};
    ::getrusage(RUSAGE_SELF, &used);
    const rlim_t seconds = rlim_t((budget.count() + 999) / 1000) + 1;
    const rlim_t spent = rlim_t(used.ru_utime.tv_sec + used.ru_stime.tv_sec) + 1;
    const rlimit limit{spent + seconds, RLIM_INFINITY};
    ::setrlimit(RLIMIT_CPU, &limit);
    ::alarm(unsigned(std::min<rlim_t>(seconds + 1, 86400)));
}

// The test-only faults (see kPictureFaultsVariable).
void MaybeFault(const std::string& path) {
    static const bool faults = std::getenv(kPictureFaultsVariable) != nullptr;
    if (!faults) return;
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return;
    char head[32] = {};
    const ssize_t got = ::read(fd, head, sizeof head - 1);
    ::close(fd);
    if (got <= 0) return;
    if (std::strncmp(head, "MARROWBY TEST PICTURE HANG", 26) == 0)
        for (;;) ::pause();
    if (std::strncmp(head, "MARROWBY TEST PICTURE CRASH", 27) == 0) __builtin_trap();
}

// The decoded pixels in a sealed memfd; -1 when the memory cannot be had.
class SharedPixels {
public:
    ~SharedPixels() {
        if (map_) ::munmap(map_, size_);
        if (fd_ >= 0) ::close(fd_);
    }
    bool Begin(const ImageFileInfo& info) {
        width_ = info.width;
        height_ = info.height;
        size_ = std::size_t(width_) * std::size_t(height_) * 4;
        fd_ = ::memfd_create("marrowby-picture", MFD_CLOEXEC | MFD_ALLOW_SEALING);
        if (fd_ < 0 || ::ftruncate(fd_, off_t(size_)) != 0) return false;
        // Populated at once: a fault a page costs a large picture tens of milliseconds.
        void* map = ::mmap(nullptr, size_, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_POPULATE, fd_, 0);
        if (map == MAP_FAILED) return false;
        map_ = static_cast<std::uint8_t*>(map);
        return true;
    }
    void Row(int y, const std::uint8_t* bgra, int width) {
        if (y < 0 || y >= height_ || width != width_) return;
        std::memcpy(map_ + std::size_t(y) * std::size_t(width_) * 4, bgra, std::size_t(width_) * 4);
    }
    // Unmapped and sealed against any change: the reader maps it safely.
    int Seal() {
        if (map_) ::munmap(map_, size_);
        map_ = nullptr;
        if (::fcntl(fd_, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL) != 0) return -1;
        return fd_;
    }

private:
    int fd_ = -1;
    std::uint8_t* map_ = nullptr;
    std::size_t size_ = 0;
    int width_ = 0;
    int height_ = 0;
};

void Serve(int fd, const Request& request, const std::string& path) {
    const std::chrono::milliseconds margin(request.marginMs), perMegapixel(request.perMegapixelMs);
    LimitProcessorTime(margin);
    MaybeFault(path);
    ImageFileInfo declared;
    PictureRefusal why = PictureRefusal::None;
    if (!ProbeImageFileInProcess(path, &declared, &why)) {
        SendReply(fd, ReplyOf(Kind::Refused, why == PictureRefusal::None ? PictureRefusal::Damaged : why));
        return;
    }
    if (request.op == Op::Probe) {
        SendReply(fd, ReplyOf(Kind::Probed, PictureRefusal::None, declared));
        return;
    }
    SendReply(fd, ReplyOf(Kind::Declared, PictureRefusal::None, declared));
    LimitProcessorTime(Deadline(margin, perMegapixel, std::int64_t{declared.width} * declared.height));
    SharedPixels pixels;
    ImageFileInfo given;
    const bool read = DecodeImageFileInProcess(
        path, request.boxWidth, request.boxHeight,
        [&](const ImageFileInfo& info) {
            given = info;
            return pixels.Begin(info);
        },
        [&](int y, const std::uint8_t* bgra, int width) { pixels.Row(y, bgra, width); }, &why);
    const int sealed = read ? pixels.Seal() : -1;
    if (sealed < 0) {
        SendReply(fd, ReplyOf(Kind::Refused, why == PictureRefusal::None ? PictureRefusal::TooLarge : why));
        return;
    }
    SendReply(fd, ReplyOf(Kind::Pixels, PictureRefusal::None, given), sealed);
}

// ---- the program's side

struct Helper {
    pid_t pid = -1;
    int fd = -1;
};

enum class Got { Reply, Timeout, Closed, Nonsense };

using Clock = std::chrono::steady_clock;

// The next message, until the deadline; a passed descriptor (only with a
// Pixels reply) into passed.
Got Receive(int fd, Clock::time_point deadline, Reply* reply, int* passed) {
    *passed = -1;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) return Got::Timeout;
        pollfd wait{fd, POLLIN, 0};
        const int ready = ::poll(&wait, 1, int(std::min<long long>(left, INT_MAX)));
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0) return Got::Closed;
        if (ready == 0) continue;
        break;
    }
    Reply got{};
    iovec part{&got, sizeof got};
    msghdr message{};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    ssize_t n;
    do n = ::recvmsg(fd, &message, MSG_CMSG_CLOEXEC | MSG_DONTWAIT);
    while (n < 0 && errno == EINTR);
    for (cmsghdr* header = CMSG_FIRSTHDR(&message); header; header = CMSG_NXTHDR(&message, header)) {
        if (header->cmsg_level == SOL_SOCKET && header->cmsg_type == SCM_RIGHTS &&
            header->cmsg_len == CMSG_LEN(sizeof(int)) && *passed < 0)
            std::memcpy(passed, CMSG_DATA(header), sizeof(int));
    }
    if (n == 0) return Got::Closed;
    const bool whole = n == ssize_t(sizeof got) && !(message.msg_flags & (MSG_TRUNC | MSG_CTRUNC));
    if (n < 0 || !whole || got.magic != kMagic) {
        if (*passed >= 0) ::close(std::exchange(*passed, -1));
        return n < 0 ? Got::Closed : Got::Nonsense;
    }
    *reply = got;
    return Got::Reply;
}

std::string FindHelper() {
    char buffer[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n > 0) {
        const std::string exe(buffer, std::size_t(n));
        const std::string beside = exe.substr(0, exe.rfind('/') + 1) + kHelperName;
        if (::access(beside.c_str(), X_OK) == 0) return beside;
    }
#ifdef MARROWBY_PICTURE_HELPER_BUILD_PATH
    // Test programs run from their own folders of the build tree.
    if (::access(MARROWBY_PICTURE_HELPER_BUILD_PATH, X_OK) == 0) return MARROWBY_PICTURE_HELPER_BUILD_PATH;
#endif
    return {};
}

// The helper's end of a finished helper: killed, reaped; its wait status.
int End(Helper& helper) {
    int status = 0;
    if (helper.pid > 0) {
        ::kill(helper.pid, SIGKILL);
        while (::waitpid(helper.pid, &status, 0) < 0 && errno == EINTR) {
        }
    }
    if (helper.fd >= 0) ::close(helper.fd);
    helper = {};
    return status;
}

std::optional<Helper> Spawn() {
    static const std::string path = FindHelper();
    if (path.empty()) return std::nullopt;
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0) return std::nullopt;
    // Above 3, so that the child's dup2 onto 3 clears close-on-exec.
    const int childEnd = ::fcntl(ends[1], F_DUPFD_CLOEXEC, 10);
    ::close(ends[1]);
    if (childEnd < 0) {
        ::close(ends[0]);
        return std::nullopt;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, childEnd, 3);
    posix_spawn_file_actions_addclosefrom_np(&actions, 4);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    sigdelset(&all, SIGKILL);
    sigdelset(&all, SIGSTOP);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    std::string serve = "--serve";
    char* argv[] = {const_cast<char*>(path.c_str()), serve.data(), nullptr};
    Helper helper;
    const int spawned = ::posix_spawn(&helper.pid, path.c_str(), &actions, &attributes, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    ::close(childEnd);
    helper.fd = ends[0];
    if (spawned != 0) {
        helper.pid = -1;
        End(helper);
        return std::nullopt;
    }
    Reply ready{};
    int passed = -1;
    if (Receive(helper.fd, Clock::now() + kStartDeadline, &ready, &passed) != Got::Reply || ready.kind != Kind::Ready) {
        if (passed >= 0) ::close(passed);
        End(helper);
        return std::nullopt;
    }
    return helper;
}

PictureBudget DefaultBudget() {
    PictureBudget budget;
#ifdef MARROWBY_PICTURE_ASAN
    budget.margin *= 2;
    budget.perMegapixel *= 4;
#endif
    return budget;
}

struct Pool {
    std::mutex mutex;
    std::vector<Helper> idle;
    PictureBudget budget = DefaultBudget();
};

Pool& ThePool() {
    static Pool& pool = *new Pool;  // helpers outlive static destruction
    return pool;
}

std::optional<Helper> Take() {
    {
        Pool& pool = ThePool();
        std::lock_guard lock(pool.mutex);
        if (!pool.idle.empty()) {
            const Helper helper = pool.idle.back();
            pool.idle.pop_back();
            return helper;
        }
    }
    return Spawn();
}

void Give(Helper& helper) {
    Pool& pool = ThePool();
    {
        std::lock_guard lock(pool.mutex);
        if (pool.idle.size() < kMaxIdle) {
            pool.idle.push_back(std::exchange(helper, Helper{}));
            return;
        }
    }
    End(helper);
}

bool SendRequest(const Helper& helper, const Request& request, const std::string& path) {
    std::vector<char> bytes(sizeof request + path.size());
    std::memcpy(bytes.data(), &request, sizeof request);
    std::memcpy(bytes.data() + sizeof request, path.data(), path.size());
    ssize_t sent;
    do sent = ::send(helper.fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    while (sent < 0 && errno == EINTR);
    return sent == ssize_t(bytes.size());
}

// A helper taken and given the request; an idle one that died meanwhile is
// replaced once.
std::optional<Helper> Start(const Request& request, const std::string& path) {
    for (int attempt = 0; attempt < 2; ++attempt) {
        std::optional<Helper> helper = Take();
        if (!helper) return std::nullopt;
        if (SendRequest(*helper, request, path)) return helper;
        End(*helper);
    }
    return std::nullopt;
}

// Why a helper that stopped answering failed: ended for its time (killed
// at the deadline or by its processor limit), out of memory, or broken.
PictureRefusal Failure(Helper& helper, Got got) {
    const int status = End(helper);
    if (got == Got::Timeout) return PictureRefusal::TooCostly;
    if (got == Got::Closed && WIFSIGNALED(status) && (WTERMSIG(status) == SIGXCPU || WTERMSIG(status) == SIGALRM))
        return PictureRefusal::TooCostly;
    if (got == Got::Closed && WIFEXITED(status) && WEXITSTATUS(status) == kExitNoMemory) return PictureRefusal::TooCostly;
    return PictureRefusal::DecoderFailed;
}

bool Refusal(std::int32_t code, PictureRefusal* cause) {
    if (code <= int(PictureRefusal::None) || code > int(PictureRefusal::DecoderFailed)) return false;
    *cause = PictureRefusal(code);
    return true;
}

bool Depth(std::int32_t bits) { return bits == 0 || bits == 1 || bits == 8 || bits == 16 || bits == 24 || bits == 32; }

bool Resolution(const Reply& reply) {
    return reply.dotsPerInchX >= 0 && reply.dotsPerInchX <= kMaxDpi && reply.dotsPerInchY >= 0 &&
           reply.dotsPerInchY <= kMaxDpi;
}

ImageFileInfo InfoOf(const Reply& reply) {
    return ImageFileInfo{reply.width, reply.height, reply.bitsPerPixel, reply.dotsPerInchX, reply.dotsPerInchY};
}

Request RequestOf(Op op, int boxWidth, int boxHeight, const std::string& path) {
    const PictureBudget budget = CurrentPictureBudget();
    return Request{kMagic,
                   op,
                   std::max(boxWidth, 0),
                   std::max(boxHeight, 0),
                   std::uint32_t(budget.margin.count()),
                   std::uint32_t(budget.perMegapixel.count()),
                   std::uint32_t(path.size())};
}

void SetCause(PictureRefusal* why, PictureRefusal cause) {
    if (why) *why = cause;
}

// This process keeps the picture limit for its own Qt image reads (the
// clipboard's, the print preview's), as when pictures were decoded here.
void KeepQtLimit() {
    static const bool kept = [] {
        QImageReader::setAllocationLimit(kImageAllocationLimitMb);
        return true;
    }();
    (void)kept;
}

}  // namespace picture_process_detail

using namespace picture_process_detail;

void SetPictureBudget(const PictureBudget& budget) {
    Pool& pool = ThePool();
    std::lock_guard lock(pool.mutex);
    pool.budget = budget;
}

PictureBudget CurrentPictureBudget() {
    Pool& pool = ThePool();
    std::lock_guard lock(pool.mutex);
    return pool.budget;
}

std::chrono::milliseconds PictureDeadline(std::int64_t pixels) {
    const PictureBudget budget = CurrentPictureBudget();
    return Deadline(budget.margin, budget.perMegapixel, pixels);
}

void StopPictureHelpers() {
    std::vector<Helper> idle;
    {
        Pool& pool = ThePool();
        std::lock_guard lock(pool.mutex);
        idle.swap(pool.idle);
    }
    for (Helper& helper : idle) End(helper);
}

bool ProbeImageFile(const std::string& realPath, ImageFileInfo* info, PictureRefusal* why) {
    KeepQtLimit();
    SetCause(why, PictureRefusal::None);
    if (realPath.empty() || realPath.size() > kMaxPath || realPath.find('\0') != std::string::npos)
        return SetCause(why, PictureRefusal::NotAPicture), false;
    const Request request = RequestOf(Op::Probe, 0, 0, realPath);
    const auto deadline = Clock::now() + std::chrono::milliseconds(request.marginMs);
    std::optional<Helper> helper = Start(request, realPath);
    if (!helper) return SetCause(why, PictureRefusal::DecoderFailed), false;
    Reply reply{};
    int passed = -1;
    const Got got = Receive(helper->fd, deadline, &reply, &passed);
    if (passed >= 0) ::close(passed);
    if (got != Got::Reply) return SetCause(why, Failure(*helper, got)), false;
    PictureRefusal cause = PictureRefusal::None;
    if (reply.kind == Kind::Refused && Refusal(reply.refusal, &cause)) {
        Give(*helper);
        return SetCause(why, cause), false;
    }
    if (reply.kind != Kind::Probed || passed >= 0 || reply.width < 1 || reply.height < 1 ||
        !Depth(reply.bitsPerPixel) || !Resolution(reply)) {
        End(*helper);
        return SetCause(why, PictureRefusal::DecoderFailed), false;
    }
    Give(*helper);
    if (info) *info = InfoOf(reply);
    return true;
}

bool ReadImageFile(const std::string& realPath, int boxWidth, int boxHeight, const ImageBegin& begin,
                   const ImageRow& row, PictureRefusal* why) {
    KeepQtLimit();
    SetCause(why, PictureRefusal::None);
    if (realPath.empty() || realPath.size() > kMaxPath || realPath.find('\0') != std::string::npos)
        return SetCause(why, PictureRefusal::NotAPicture), false;
    const Request request = RequestOf(Op::Read, boxWidth, boxHeight, realPath);
    const std::chrono::milliseconds margin(request.marginMs), perMegapixel(request.perMegapixelMs);
    std::optional<Helper> helper = Start(request, realPath);
    if (!helper) return SetCause(why, PictureRefusal::DecoderFailed), false;
    Reply reply{};
    int passed = -1;
    // The header first, within the margin; then the decode, within the
    // budget of the pixels it declares.
    Got got = Receive(helper->fd, Clock::now() + margin, &reply, &passed);
    if (got == Got::Reply && reply.kind == Kind::Declared && passed < 0 && reply.width >= 1 && reply.height >= 1) {
        const std::int64_t pixels = std::int64_t{reply.width} * reply.height;
        got = Receive(helper->fd, Clock::now() + Deadline(margin, perMegapixel, pixels), &reply, &passed);
    } else if (got == Got::Reply && reply.kind != Kind::Refused) {
        got = Got::Nonsense;
    }
    if (got != Got::Reply) {
        if (passed >= 0) ::close(passed);
        return SetCause(why, Failure(*helper, got)), false;
    }
    PictureRefusal cause = PictureRefusal::None;
    if (reply.kind == Kind::Refused && passed < 0 && Refusal(reply.refusal, &cause)) {
        Give(*helper);
        return SetCause(why, cause), false;
    }
    // Every size the helper gives is checked before the pixels are mapped.
    const bool boxed = boxWidth > 0 && boxHeight > 0;
    bool sound = reply.kind == Kind::Pixels && passed >= 0 && reply.width >= 1 && reply.height >= 1 &&
                 std::int64_t{reply.width} * reply.height <= kLimitPixels && Depth(reply.bitsPerPixel) &&
                 Resolution(reply) && (!boxed || (reply.width <= boxWidth && reply.height <= boxHeight));
    const std::size_t rowBytes = std::size_t(reply.width) * 4;
    const std::size_t size = rowBytes * std::size_t(std::max(reply.height, 0));
    struct stat shared{};
    if (sound) {
        const int seals = ::fcntl(passed, F_GET_SEALS);
        sound = ::fstat(passed, &shared) == 0 && S_ISREG(shared.st_mode) && std::uint64_t(shared.st_size) == size &&
                seals >= 0 && (seals & (F_SEAL_SHRINK | F_SEAL_WRITE)) == (F_SEAL_SHRINK | F_SEAL_WRITE);
    }
    void* map = sound ? ::mmap(nullptr, size, PROT_READ, MAP_SHARED | MAP_POPULATE, passed, 0) : MAP_FAILED;
    if (passed >= 0) ::close(passed);
    if (!sound) {
        End(*helper);
        return SetCause(why, PictureRefusal::DecoderFailed), false;
    }
    Give(*helper);
    if (map == MAP_FAILED) return SetCause(why, PictureRefusal::TooLarge), false;
    const auto* pixels = static_cast<const std::uint8_t*>(map);
    const ImageFileInfo info = InfoOf(reply);
    bool taken = !begin || begin(info);
    if (taken)
        for (int y = 0; y < info.height; ++y) row(y, pixels + std::size_t(y) * rowBytes, info.width);
    ::munmap(map, size);
    return taken;
}

int ServePictureRequests(int fd) {
    // No parent-death signal: it follows the thread that started the helper
    // (a thumbnail worker's end would kill a helper the pool still holds).
    // A crashing decoder leaves no core file behind.
    const rlimit noCore{0, 0};
    ::setrlimit(RLIMIT_CORE, &noCore);
#ifndef MARROWBY_PICTURE_ASAN
    // The decoded picture, its shared copy and Qt's own. (AddressSanitizer
    // reserves terabytes of address space: there the reader's allocation
    // limit and the pixel checks before decoding bound the memory.)
    const rlim_t bytes = rlim_t(kImageAllocationLimitMb) * 3 * 1024 * 1024 + (rlim_t{512} << 20);
    const rlimit memory{bytes, bytes};
    ::setrlimit(RLIMIT_AS, &memory);
#endif
    std::set_new_handler([] { ::_exit(kExitNoMemory); });
    // A photo's decoded picture stays in the heap for the next one instead
    // of being mapped and its pages faulted in again each time; more than
    // 128 MB free goes back to the system.
    ::mallopt(M_MMAP_THRESHOLD, 256 << 20);
    ::mallopt(M_TRIM_THRESHOLD, 128 << 20);
    // The image plug-ins are loaded before the first deadline runs.
    (void)QImageReader::supportedImageFormats();
    SendReply(fd, ReplyOf(Kind::Ready));
    std::vector<char> buffer(sizeof(Request) + kMaxPath + 1);
    for (;;) {
        ssize_t n;
        do n = ::recv(fd, buffer.data(), buffer.size(), 0);
        while (n < 0 && errno == EINTR);
        if (n == 0) return 0;  // the program closed its end
        if (n < ssize_t(sizeof(Request))) return 2;
        Request request;
        std::memcpy(&request, buffer.data(), sizeof request);
        if (request.magic != kMagic || (request.op != Op::Probe && request.op != Op::Read) ||
            request.pathLength == 0 || request.pathLength > kMaxPath ||
            std::size_t(n) != sizeof request + request.pathLength)
            return 2;
        Serve(fd, request, std::string(buffer.data() + sizeof request, request.pathLength));
        ::alarm(0);
    }
}

}  // namespace platform
