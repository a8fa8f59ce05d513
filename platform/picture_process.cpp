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
#include <time.h>
#include <unistd.h>

#include <QImageReader>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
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
constexpr std::uint32_t kMagic = 0x4d425032;  // "MBP2"
// A request's path: PATH_MAX, and one message of the socket.
constexpr std::size_t kMaxPath = 4096;
// The helper's exit status when its memory ran out.
constexpr int kExitNoMemory = 3;
// Beyond any scanner or printer (as the decoder's own check).
constexpr int kMaxDpi = 100000;
constexpr std::int64_t kLimitPixels = std::int64_t{kImageAllocationLimitMb} * 1024 * 1024 / 4;
// Idle helpers kept for the next requests (one per thread reading at once).
constexpr std::size_t kMaxIdle = 4;
// How often a waiting request looks at the helper's work (and asks its
// waiter whether to stop).
constexpr std::chrono::milliseconds kLook{50};
// The handed-over pixels of a large picture are given back to the system
// in steps of this many bytes as they are taken, so that the picture is
// held about once (a few calls: each one costs the helper's mapping a
// flush, whatever its size).
constexpr std::size_t kGiveBackBytes = std::size_t{64} << 20;
// Pictures of fewer bytes keep their pages for the helper's next picture.
constexpr std::size_t kGiveBackFrom = std::size_t{64} << 20;
// The rows read from it at once.
constexpr std::size_t kBandBytes = std::size_t{1} << 20;

enum class Op : std::uint32_t { Probe = 1, Read = 2 };
enum class Kind : std::uint32_t { Ready = 1, Declared = 2, Probed = 3, Pixels = 4, Refused = 5 };

struct Request {
    std::uint32_t magic;
    Op op;
    std::int32_t boxWidth;
    std::int32_t boxHeight;
    std::uint32_t marginMs;  // processor time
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

std::chrono::milliseconds Allowance(std::chrono::milliseconds margin, std::chrono::milliseconds perMegapixel,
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

// Processor time from now on: the request's allowance, rounded up, and a
// second more (the program, looking at the helper's clock, comes first).
// The wall clock ends only a helper whose program died mid-request and
// that never reads the socket's close again, long after any picture.
void LimitProcessorTime(std::chrono::milliseconds allowance) {
    rusage used{};
    ::getrusage(RUSAGE_SELF, &used);
    const rlim_t seconds = rlim_t((allowance.count() + 999) / 1000) + 1;
    const rlim_t spent = rlim_t(used.ru_utime.tv_sec + used.ru_stime.tv_sec) + 1;
    const rlimit limit{spent + seconds, RLIM_INFINITY};
    ::setrlimit(RLIMIT_CPU, &limit);
    ::alarm(unsigned(std::min<rlim_t>(600 + 20 * seconds, 86400)));
}

#ifdef MARROWBY_PICTURE_TEST_FAULTS_HOOK
// The test builds' faults (see kPictureFaultsVariable).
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
        for (;;) asm volatile("" ::: "memory");
    if (std::strncmp(head, "MARROWBY TEST PICTURE STALL", 27) == 0)
        for (;;) ::pause();
    if (std::strncmp(head, "MARROWBY TEST PICTURE CRASH", 27) == 0) __builtin_trap();
}
// A slow decode: a picture whose first bytes hold "MARROWBY TEST PICTURE
// SLOW" (a PNG's text chunk) is read a byte every 50 ms for a minute, then
// decoded; it makes progress all the while.
void MaybeSlow(const std::string& path) {
    static const bool faults = std::getenv(kPictureFaultsVariable) != nullptr;
    if (!faults) return;
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return;
    char head[4096];
    const ssize_t got = ::read(fd, head, sizeof head);
    constexpr char kSlow[] = "MARROWBY TEST PICTURE SLOW";
    if (got > 0 && ::memmem(head, std::size_t(got), kSlow, sizeof kSlow - 1)) {
        for (int i = 0; i < 1200; ++i) {
            char byte;
            (void)::pread(fd, &byte, 1, 0);
            const timespec pause{0, 50 * 1000 * 1000};
            ::nanosleep(&pause, nullptr);
        }
    }
    ::close(fd);
}
#else
void MaybeFault(const std::string&) {}
void MaybeSlow(const std::string&) {}
#endif

// The decoded pixels in a memfd that the decoder writes into, or the rows
// are copied into. One is kept from request to request, its pages mapped
// and written already: fresh pages cost a picture more than its decode.
// It grows for a larger picture; the program gives back the pages of a
// large one as it reads them, and the next picture has its pages made in
// one call again (a fault a page costs twice that).
class SharedPixels {
public:
    ~SharedPixels() { Drop(); }
    // Room for the picture info describes; false when it cannot be had.
    bool Begin(const ImageFileInfo& info) {
        width_ = info.width;
        height_ = info.height;
        const std::size_t size = std::size_t(width_) * std::size_t(height_) * 4;
        if (fd_ >= 0 && size <= size_) {
            if (givenBack_) ::madvise(map_, size, 23 /* MADV_POPULATE_WRITE */);
            givenBack_ = false;
            return true;
        }
        Drop();
        // Whole megabytes, so that pictures of about one size share it.
        size_ = (size + (std::size_t{1} << 20) - 1) & ~((std::size_t{1} << 20) - 1);
        fd_ = ::memfd_create("marrowby-picture", MFD_CLOEXEC);
        if (fd_ < 0 || ::ftruncate(fd_, off_t(size_)) != 0) return Drop(), false;
        void* map = ::mmap(nullptr, size_, PROT_READ | PROT_WRITE, MAP_SHARED, fd_, 0);
        if (map == MAP_FAILED) return Drop(), false;
        map_ = static_cast<std::uint8_t*>(map);
        // Made writable at once: a fault a page costs a large picture tens
        // of milliseconds (kernels before 5.14 fault them as written).
        ::madvise(map_, size_, 23 /* MADV_POPULATE_WRITE */);
        return true;
    }
    std::uint8_t* Target(const ImageFileInfo& info) { return Begin(info) ? map_ : nullptr; }
    void Row(int y, const std::uint8_t* bgra, int width) {
        if (!map_ || y < 0 || y >= height_ || width != width_) return;
        std::memcpy(map_ + std::size_t(y) * std::size_t(width_) * 4, bgra, std::size_t(width_) * 4);
    }
    // The memfd to hand over; -1 when there is none. The program gives
    // back the pages of a large picture as it takes them.
    int Handed() {
        givenBack_ = givenBack_ || std::size_t(width_) * std::size_t(height_) * 4 >= kGiveBackFrom;
        return fd_;
    }

private:
    void Drop() {
        if (map_) ::munmap(map_, size_);
        if (fd_ >= 0) ::close(fd_);
        map_ = nullptr;
        fd_ = -1;
        size_ = 0;
        givenBack_ = false;
    }
    int fd_ = -1;
    std::uint8_t* map_ = nullptr;
    std::size_t size_ = 0;
    int width_ = 0;
    int height_ = 0;
    bool givenBack_ = false;  // pages may be missing
};

void Serve(int fd, const Request& request, const std::string& path, SharedPixels& pixels) {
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
    MaybeSlow(path);
    LimitProcessorTime(Allowance(margin, perMegapixel, std::int64_t{declared.width} * declared.height));
    ImageFileInfo given;
    const bool read = DecodeImageFileInto(
        path, request.boxWidth, request.boxHeight,
        [&](const ImageFileInfo& info) {
            given = info;
            return pixels.Begin(info);
        },
        [&](int y, const std::uint8_t* bgra, int width) { pixels.Row(y, bgra, width); }, &why,
        [&](const ImageFileInfo& info) { return pixels.Target(info); });
    const int sealed = read ? pixels.Handed() : -1;
    if (sealed < 0) {
        SendReply(fd, ReplyOf(Kind::Refused, why == PictureRefusal::None ? PictureRefusal::TooLarge : why));
        return;
    }
    SendReply(fd, ReplyOf(Kind::Pixels, PictureRefusal::None, given), sealed);
}

// ---- the program's side

using Clock = std::chrono::steady_clock;

struct Helper {
    pid_t pid = -1;
    int fd = -1;
    bool ready = false;         // its ready message read
    Clock::time_point started;  // when it was started
};

enum class Got { Reply, OverBudget, Stalled, Closed, Nonsense, Stopped };

// Whoever waits for this thread's requests (see PictureWaiter).
thread_local PictureWaiter* threadWaiter = nullptr;

// The waiter told of one request, from its start to its end.
class Waiting {
public:
    Waiting() : waiter_(threadWaiter) {
        if (waiter_) waiter_->Begin();
    }
    ~Waiting() {
        if (waiter_) waiter_->End();
    }
    Waiting(const Waiting&) = delete;
    Waiting& operator=(const Waiting&) = delete;
    PictureWaiter* Waiter() const { return waiter_; }

private:
    PictureWaiter* waiter_;
};

// The helper's processor time so far, in nanoseconds; -1 when unknown.
std::int64_t ProcessorTime(pid_t pid) {
    clockid_t clock;
    timespec spent{};
    if (::clock_getcpuclockid(pid, &clock) != 0 || ::clock_gettime(clock, &spent) != 0) return -1;
    return std::int64_t{spent.tv_sec} * 1000000000 + spent.tv_nsec;
}

// The bytes the helper has read so far (its files' and the socket's); -1
// when unknown.
std::int64_t BytesRead(pid_t pid) {
    std::ifstream io("/proc/" + std::to_string(pid) + "/io");
    std::string key;
    std::int64_t value = -1;
    while (io >> key >> value)
        if (key == "rchar:") return value;
    return -1;
}

// Watches a helper at work on a request: its processor time against the
// allowance, its progress against the stall limit.
class Watch {
public:
    Watch(const Helper& helper, std::int64_t fileBytes, const std::function<void(int)>& working,
          PictureWaiter* waiter = nullptr)
        : pid_(helper.pid), fileBytes_(fileBytes), working_(working), waiter_(waiter) {
        spentAtStart_ = ProcessorTime(pid_);
        readAtStart_ = BytesRead(pid_);
        lastSpent_ = spentAtStart_;
        lastRead_ = readAtStart_;
        lastProgress_ = Clock::now();
    }
    // From now on the request may spend allowance in all.
    void Allow(std::chrono::milliseconds allowance) { allowance_ = allowance; }
    // Looks at the helper: OverBudget, Stalled or Stopped when it is to be
    // ended.
    std::optional<Got> Look(std::chrono::milliseconds stall) {
        if (waiter_ && waiter_->Stop()) return Got::Stopped;
        const std::int64_t spent = ProcessorTime(pid_);
        const std::int64_t read = BytesRead(pid_);
        const Clock::time_point now = Clock::now();
        if (spent >= 0 && spentAtStart_ >= 0 &&
            spent - spentAtStart_ > std::chrono::duration_cast<std::chrono::nanoseconds>(allowance_).count())
            return Got::OverBudget;
        if (spent != lastSpent_ || read != lastRead_) lastProgress_ = now;
        lastSpent_ = spent;
        lastRead_ = read;
        if (now - lastProgress_ > stall) return Got::Stalled;
        if ((working_ || waiter_) && fileBytes_ > 0 && read >= 0 && readAtStart_ >= 0) {
            const int permille = int(std::clamp<std::int64_t>((read - readAtStart_) * 1000 / fileBytes_, 0, 1000));
            if (working_) working_(permille);
            if (waiter_) waiter_->Decoding(permille);
        }
        return std::nullopt;
    }

private:
    pid_t pid_;
    std::int64_t fileBytes_;
    std::function<void(int)> working_;
    PictureWaiter* waiter_;
    std::chrono::milliseconds allowance_{0};
    std::int64_t spentAtStart_, readAtStart_, lastSpent_, lastRead_;
    Clock::time_point lastProgress_;
};

void CloseAll(std::vector<int>& fds) {
    for (int fd : fds) ::close(fd);
    fds.clear();
}

// The next message; every descriptor it carries into passed (the caller
// closes them). Waits while look answers nothing.
template <class Look>
Got Receive(int fd, Reply* reply, std::vector<int>* passed, Look&& look) {
    for (;;) {
        pollfd wait{fd, POLLIN, 0};
        const int ready = ::poll(&wait, 1, int(kLook.count()));
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0) return Got::Closed;
        if (ready > 0) break;
        if (const std::optional<Got> ended = look()) return *ended;
    }
    Reply got{};
    iovec part{&got, sizeof got};
    msghdr message{};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    // Room for several descriptors: those beyond the room would be lost to
    // the count, never to this process.
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * 8)] = {};
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    ssize_t n;
    do n = ::recvmsg(fd, &message, MSG_CMSG_CLOEXEC | MSG_DONTWAIT);
    while (n < 0 && errno == EINTR);
    if (n >= 0) {
        for (cmsghdr* header = CMSG_FIRSTHDR(&message); header; header = CMSG_NXTHDR(&message, header)) {
            if (header->cmsg_level != SOL_SOCKET || header->cmsg_type != SCM_RIGHTS) continue;
            const std::size_t count = (header->cmsg_len - CMSG_LEN(0)) / sizeof(int);
            for (std::size_t i = 0; i < count; ++i) {
                int passedFd;
                std::memcpy(&passedFd, CMSG_DATA(header) + i * sizeof(int), sizeof(int));
                passed->push_back(passedFd);
            }
        }
    }
    if (n == 0) return Got::Closed;
    const bool whole = n == ssize_t(sizeof got) && !(message.msg_flags & (MSG_TRUNC | MSG_CTRUNC));
    if (n < 0 || !whole || got.magic != kMagic) return n < 0 ? Got::Closed : Got::Nonsense;
    *reply = got;
    return Got::Reply;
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

PictureBudget DefaultBudget() {
    PictureBudget budget;
#ifdef MARROWBY_PICTURE_ASAN
    budget.margin *= 2;
    budget.perMegapixel *= 2;
    budget.start *= 2;
#endif
    return budget;
}

struct Pool {
    std::mutex mutex;
    std::vector<Helper> idle;
    PictureBudget budget = DefaultBudget();
    std::string helperPath;            // a test's stand-in; empty: the one beside the program
    Clock::time_point startsRefusedTill;  // after a failed start
};

Pool& ThePool() {
    static Pool& pool = *new Pool;  // helpers outlive static destruction
    return pool;
}

// The helper program beside the running program's real file; looked up
// at every start, so that one put back after a failure is found.
std::string FindHelper() {
    {
        Pool& pool = ThePool();
        std::lock_guard lock(pool.mutex);
        if (!pool.helperPath.empty()) return pool.helperPath;
    }
    char buffer[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0) return {};
    const std::string exe(buffer, std::size_t(n));
    return exe.substr(0, exe.rfind('/') + 1) + kHelperName;
}

// A helper started, not waited for; why tells a failure.
std::optional<Helper> Spawn(PictureRefusal* why) {
    *why = PictureRefusal::HelperMissing;
    const std::string path = FindHelper();
    struct stat file{};
    if (path.empty() || ::stat(path.c_str(), &file) != 0 || !S_ISREG(file.st_mode) || ::access(path.c_str(), X_OK) != 0)
        return std::nullopt;
    *why = PictureRefusal::HelperNotStarted;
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
    helper.started = Clock::now();
    const int spawned = ::posix_spawn(&helper.pid, path.c_str(), &actions, &attributes, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    ::close(childEnd);
    helper.fd = ends[0];
    if (spawned != 0) {
        if (spawned == ENOENT || spawned == EACCES || spawned == ENOEXEC || spawned == ENOTDIR)
            *why = PictureRefusal::HelperMissing;
        helper.pid = -1;
        End(helper);
        return std::nullopt;
    }
    *why = PictureRefusal::None;
    return helper;
}

// Waits for a started helper's ready message, until its start deadline
// or the waiter's stop; Reply when it is ready.
Got AwaitReady(Helper& helper, std::chrono::milliseconds start) {
    if (helper.ready) return Got::Reply;
    Reply ready{};
    std::vector<int> passed;
    PictureWaiter* waiter = threadWaiter;
    const Got got = Receive(helper.fd, &ready, &passed, [&]() -> std::optional<Got> {
        if (waiter && waiter->Stop()) return Got::Stopped;
        if (Clock::now() - helper.started > start) return Got::Stalled;
        return std::nullopt;
    });
    const bool sound = passed.empty() && got == Got::Reply && ready.kind == Kind::Ready;
    CloseAll(passed);
    helper.ready = sound;
    return sound ? Got::Reply : got == Got::Stopped ? Got::Stopped : Got::Nonsense;
}

// A helper to serve a request: an idle one, else a new one; started marks
// a wait for a start. Without mayStart only a ready idle one is taken. A
// start that fails refuses this request and the next ones for a while, at
// once.
std::optional<Helper> Take(bool mayStart, bool* started, PictureRefusal* why) {
    Pool& pool = ThePool();
    PictureBudget budget;
    std::optional<Helper> helper;
    {
        std::lock_guard lock(pool.mutex);
        budget = pool.budget;
        const auto usable = std::find_if(pool.idle.begin(), pool.idle.end(),
                                         [&](const Helper& idle) { return mayStart || idle.ready; });
        if (usable != pool.idle.end()) {
            helper = *usable;
            pool.idle.erase(usable);
        } else if (!mayStart || Clock::now() < pool.startsRefusedTill) {
            *why = PictureRefusal::HelperNotStarted;
            return std::nullopt;
        }
    }
    if (!helper) helper = Spawn(why);
    if (!helper) return std::nullopt;
    if (helper->ready) return helper;
    *started = true;
    const Got ready = AwaitReady(*helper, budget.start);
    if (ready == Got::Reply) return helper;
    End(*helper);
    // A start stopped by its waiter says nothing of the helper.
    if (ready == Got::Stopped) {
        *why = PictureRefusal::Stopped;
        return std::nullopt;
    }
    std::lock_guard lock(pool.mutex);
    pool.startsRefusedTill = Clock::now() + budget.startPause;
    *why = PictureRefusal::HelperNotStarted;
    return std::nullopt;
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

// A helper taken and given the request. An idle one that died meanwhile is
// replaced once; a helper's start is waited for once a request at most.
std::optional<Helper> Start(const Request& request, const std::string& path, PictureRefusal* why) {
    bool started = false;
    for (int attempt = 0; attempt < 2; ++attempt) {
        std::optional<Helper> helper = Take(!started, &started, why);
        if (!helper) return std::nullopt;
        if (SendRequest(*helper, request, path)) return helper;
        End(*helper);
    }
    *why = PictureRefusal::HelperNotStarted;
    return std::nullopt;
}

// Why a helper that stopped answering failed: ended for its processor
// time (by the program or its own limit) or its memory, stuck, or broken.
PictureRefusal Failure(Helper& helper, Got got) {
    const int status = End(helper);
    if (got == Got::Stopped) return PictureRefusal::Stopped;
    if (got == Got::OverBudget) return PictureRefusal::TooCostly;
    if (got == Got::Closed && WIFSIGNALED(status) && WTERMSIG(status) == SIGXCPU) return PictureRefusal::TooCostly;
    if (got == Got::Closed && WIFEXITED(status) && WEXITSTATUS(status) == kExitNoMemory) return PictureRefusal::TooCostly;
    return PictureRefusal::DecoderFailed;
}

bool Refusal(std::int32_t code, PictureRefusal* cause) {
    // The helper tells the causes of a picture, never those of its own start.
    if (code <= int(PictureRefusal::None) || code > int(PictureRefusal::DecoderFailed)) return false;
    *cause = PictureRefusal(code);
    return true;
}

bool Depth(std::int32_t bits) { return bits == 0 || bits == 1 || bits == 8 || bits == 16 || bits == 24 || bits == 32; }

bool Resolution(const Reply& reply) {
    return reply.dotsPerInchX >= 0 && reply.dotsPerInchX <= kMaxDpi && reply.dotsPerInchY >= 0 &&
           reply.dotsPerInchY <= kMaxDpi;
}

bool SoundSize(const Reply& reply) {
    return reply.width >= 1 && reply.height >= 1 && Depth(reply.bitsPerPixel) && Resolution(reply);
}

ImageFileInfo InfoOf(const Reply& reply) {
    return ImageFileInfo{reply.width, reply.height, reply.bitsPerPixel, reply.dotsPerInchX, reply.dotsPerInchY};
}

Request RequestOf(Op op, int boxWidth, int boxHeight, const std::string& path, const PictureBudget& budget) {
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

bool UsablePath(const std::string& path) {
    return !path.empty() && path.size() <= kMaxPath && path.find('\0') == std::string::npos;
}

std::int64_t PictureFileBytes(const std::string& path) {
    struct stat file{};
    return ::stat(path.c_str(), &file) == 0 ? std::int64_t(file.st_size) : -1;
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

// The pixels handed over in the memfd, read a band of rows at a time (a
// copy from its pages costs a fraction of reading them through a mapping)
// and each row handed on; a large picture's rows taken are given back to
// the system as the read goes; the waiter sees each row and may stop the
// read between bands (stopped set). False when the pixels cannot be read
// (a memfd cut short reads short) or the read was stopped.
bool HandOn(int passed, const ImageFileInfo& info, const ImageRow& row, PictureWaiter* waiter, bool* stopped) {
    const std::size_t rowBytes = std::size_t(info.width) * 4;
    const int bandRows = int(std::max<std::size_t>(1, kBandBytes / rowBytes));
    std::vector<std::uint8_t> band;
    try {
        band.resize(rowBytes * std::size_t(std::min(bandRows, info.height)));
    } catch (const std::bad_alloc&) {
        return false;
    }
    std::size_t givenBack = 0;
    const bool large = rowBytes * std::size_t(info.height) >= kGiveBackFrom;
    for (int top = 0; top < info.height; top += bandRows) {
        if (waiter && waiter->Stop()) return *stopped = true, false;
        const int rows = std::min(bandRows, info.height - top);
        const std::size_t at = std::size_t(top) * rowBytes, bytes = std::size_t(rows) * rowBytes;
        for (std::size_t done = 0; done < bytes;) {
            const ssize_t got = ::pread(passed, band.data() + done, bytes - done, off_t(at + done));
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) return false;
            done += std::size_t(got);
        }
        for (int y = 0; y < rows; ++y) {
            if (row) row(top + y, band.data() + std::size_t(y) * rowBytes, info.width);
            if (waiter) waiter->Row(top + y, info.height);
        }
        const std::size_t taken = (at + bytes) / 4096 * 4096;
        if (large && taken - givenBack >= kGiveBackBytes) {
            ::fallocate(passed, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, off_t(givenBack), off_t(taken - givenBack));
            givenBack = taken;
        }
    }
    return true;
}

}  // namespace picture_process_detail

using namespace picture_process_detail;

PictureWaiter* SetThreadPictureWaiter(PictureWaiter* waiter) { return std::exchange(threadWaiter, waiter); }

PictureWaiter* ThreadPictureWaiter() { return threadWaiter; }

void SetPictureBudget(const PictureBudget& budget) {
    Pool& pool = ThePool();
    std::lock_guard lock(pool.mutex);
    pool.budget = budget;
    pool.startsRefusedTill = {};
}

PictureBudget CurrentPictureBudget() {
    Pool& pool = ThePool();
    std::lock_guard lock(pool.mutex);
    return pool.budget;
}

std::chrono::milliseconds PictureDeadline(std::int64_t pixels) {
    const PictureBudget budget = CurrentPictureBudget();
    return Allowance(budget.margin, budget.perMegapixel, pixels);
}

void StartPictureHelper() {
    Pool& pool = ThePool();
    {
        std::lock_guard lock(pool.mutex);
        if (!pool.idle.empty() || Clock::now() < pool.startsRefusedTill) return;
    }
    PictureRefusal why = PictureRefusal::None;
    std::optional<Helper> helper = Spawn(&why);
    if (!helper) return;  // the first request tells why
    Give(*helper);
}

void SetPictureHelperPath(const std::string& path) {
    {
        Pool& pool = ThePool();
        std::lock_guard lock(pool.mutex);
        pool.helperPath = path;
        pool.startsRefusedTill = {};
    }
    StopPictureHelpers();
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
    if (!UsablePath(realPath)) return SetCause(why, PictureRefusal::NotAPicture), false;
    const PictureBudget budget = CurrentPictureBudget();
    const Request request = RequestOf(Op::Probe, 0, 0, realPath, budget);
    const Waiting waiting;
    PictureRefusal cause = PictureRefusal::None;
    std::optional<Helper> helper = Start(request, realPath, &cause);
    if (!helper) return SetCause(why, cause), false;
    Watch watch(*helper, -1, {}, waiting.Waiter());
    watch.Allow(budget.margin);
    Reply reply{};
    std::vector<int> passed;
    const Got got = Receive(helper->fd, &reply, &passed, [&] { return watch.Look(budget.stall); });
    const bool carried = !passed.empty();
    CloseAll(passed);
    if (got != Got::Reply) return SetCause(why, Failure(*helper, got)), false;
    if (reply.kind == Kind::Refused && !carried && Refusal(reply.refusal, &cause)) {
        Give(*helper);
        return SetCause(why, cause), false;
    }
    if (reply.kind != Kind::Probed || carried || !SoundSize(reply)) {
        End(*helper);
        return SetCause(why, PictureRefusal::DecoderFailed), false;
    }
    Give(*helper);
    if (info) *info = InfoOf(reply);
    return true;
}

bool ReadImageFile(const std::string& realPath, int boxWidth, int boxHeight, const ImageBegin& begin,
                   const ImageRow& row, PictureRefusal* why) {
    return ReadImageFileHooked(realPath, boxWidth, boxHeight, begin, row, why, ImageReadHooks());
}

bool ReadImageFileHooked(const std::string& realPath, int boxWidth, int boxHeight, const ImageBegin& begin,
                         const ImageRow& row, PictureRefusal* why, const ImageReadHooks& hooks) {
    KeepQtLimit();
    SetCause(why, PictureRefusal::None);
    if (!UsablePath(realPath)) return SetCause(why, PictureRefusal::NotAPicture), false;
    const PictureBudget budget = CurrentPictureBudget();
    const Request request = RequestOf(Op::Read, boxWidth, boxHeight, realPath, budget);
    const Waiting waiting;
    PictureRefusal cause = PictureRefusal::None;
    std::optional<Helper> helper = Start(request, realPath, &cause);
    if (!helper) return SetCause(why, cause), false;
    const bool boxed = boxWidth > 0 && boxHeight > 0;
    // The header first, within the margin; then the decode, within the
    // allowance of the pixels it declares: the helper's processor time.
    Watch watch(*helper, PictureFileBytes(realPath), hooks.working, waiting.Waiter());
    watch.Allow(budget.margin);
    const auto look = [&] { return watch.Look(budget.stall); };
    Reply reply{};
    std::vector<int> passed;
    Got got = Receive(helper->fd, &reply, &passed, look);
    if (got == Got::Reply && reply.kind == Kind::Declared && passed.empty() && SoundSize(reply)) {
        if (hooks.declared && !hooks.declared(InfoOf(reply))) {
            End(*helper);  // mid-decode: ended, not waited for
            return SetCause(why, PictureRefusal::TooLarge), false;
        }
        if (waiting.Waiter()) waiting.Waiter()->Declared(InfoOf(reply), !boxed);
        watch.Allow(Allowance(budget.margin, budget.perMegapixel, std::int64_t{reply.width} * reply.height));
        got = Receive(helper->fd, &reply, &passed, look);
    } else if (got == Got::Reply && reply.kind != Kind::Refused) {
        got = Got::Nonsense;
    }
    if (got != Got::Reply) {
        CloseAll(passed);
        return SetCause(why, Failure(*helper, got)), false;
    }
    if (reply.kind == Kind::Refused && passed.empty() && Refusal(reply.refusal, &cause)) {
        Give(*helper);
        return SetCause(why, cause), false;
    }
    // One descriptor with the pixels, nothing else; every size the helper
    // gives is checked before the pixels are read.
    bool sound = reply.kind == Kind::Pixels && passed.size() == 1 && SoundSize(reply) &&
                 std::int64_t{reply.width} * reply.height <= kLimitPixels &&
                 (!boxed || (reply.width <= boxWidth && reply.height <= boxHeight));
    const int pixels = sound ? passed.front() : -1;
    if (sound) {
        const std::uint64_t size = std::uint64_t(reply.width) * 4 * std::uint64_t(reply.height);
        // Shared memory only (its seals can be asked for): never a file of
        // the user's that a broken helper passed, whose pages would be
        // given back.
        struct stat shared{};
        sound = ::fstat(pixels, &shared) == 0 && S_ISREG(shared.st_mode) && std::uint64_t(shared.st_size) >= size &&
                ::fcntl(pixels, F_GET_SEALS) >= 0;
    }
    if (!sound) {
        CloseAll(passed);
        End(*helper);
        return SetCause(why, PictureRefusal::DecoderFailed), false;
    }
    // The helper writes its next picture over these pixels: it is given
    // back once they are taken.
    const ImageFileInfo info = InfoOf(reply);
    const bool taken = !begin || begin(info);
    bool stopped = false;
    const bool handed = taken && HandOn(pixels, info, row, waiting.Waiter(), &stopped);
    CloseAll(passed);
    // Idle again whatever became of its pixels.
    Give(*helper);
    if (stopped) return SetCause(why, PictureRefusal::Stopped), false;
    if (taken && !handed) return SetCause(why, PictureRefusal::TooLarge), false;
    return taken;
}

int ServePictureRequests(int fd) {
    // No parent-death signal: it follows the thread that started the helper
    // (a thumbnail worker's end would kill a helper the pool still holds).
    // A crashing decoder leaves no core file behind.
    const rlimit noCore{0, 0};
    ::setrlimit(RLIMIT_CORE, &noCore);
#ifndef MARROWBY_PICTURE_ASAN
    // The decoder's own picture (eight bytes a pixel for 16-bit samples),
    // the shared one, and the decoder's tables. (AddressSanitizer reserves
    // terabytes of address space: there the reader's allocation limit and
    // the pixel checks before decoding bound the memory.)
    const rlim_t bytes = rlim_t(kImageAllocationLimitMb) * 4 * 1024 * 1024 + (rlim_t{512} << 20);
    const rlimit memory{bytes, bytes};
    ::setrlimit(RLIMIT_AS, &memory);
#endif
    std::set_new_handler([] { ::_exit(kExitNoMemory); });
    // A photo's decoder tables stay in the heap for the next one instead
    // of being mapped and their pages faulted in again each time; more than
    // 128 MB free goes back to the system.
    ::mallopt(M_MMAP_THRESHOLD, 256 << 20);
    ::mallopt(M_TRIM_THRESHOLD, 128 << 20);
    // The image plug-ins are loaded before the first request.
    (void)QImageReader::supportedImageFormats();
    SendReply(fd, ReplyOf(Kind::Ready));
    std::vector<char> buffer(sizeof(Request) + kMaxPath + 1);
    SharedPixels pixels;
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
        Serve(fd, request, std::string(buffer.data() + sizeof request, request.pathLength), pixels);
        ::alarm(0);
    }
}

}  // namespace platform
