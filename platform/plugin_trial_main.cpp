// The trial program: loads plug-in files the way the program does at
// start and asks them for their entries, so that a file that crashes,
// hangs, stops or ends the loader or its own start code does so here
// rather than in the program.
//   marrowby3-plugin-trial <answer fd> <milliseconds> {filter|picture <real path>}...
// The process started is the keeper. It forks loading processes that load
// files one after another (a load costs far less than a process), one file
// for each index the keeper grants, answering after each. A few of them are
// kept at work while files wait: one slow on its file no longer counts, and
// another is forked for the files after it, so that slow or bad files delay
// none but themselves. A load that outlasts its own limit is hung, and its
// process is ended; a file whose process ends, stops or leaves something
// behind is judged by that. The keeper is the subreaper of everything they
// start (setsid or not), ends whatever is left once every file is judged or
// the one deadline has passed, and then writes one answer record per file,
// in order, to the answer descriptor (platform/plugin_trial.h): a file not
// judged by then (not reached, or still within its limit) is untried. Only
// the keeper writes there.
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/filters/plugin_host.h"
#include "platform/plugin_module.h"
#include "platform/plugin_trial.h"
#include "platform/shared_object_check.h"

#if defined(__SANITIZE_ADDRESS__)
#define MARROWBY_TRIAL_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define MARROWBY_TRIAL_ASAN 1
#endif
#endif

#ifdef MARROWBY_TRIAL_ASAN
// An address-space limit cannot hold here: the sanitizer reserves terabytes
// of shadow at its start (and a data limit counts them too). Its own limit
// on the memory its allocator maps bounds a plug-in that allocates without
// end (a forked process keeps it; a resident-size watch thread would not).
// A crash stays a crash (the sanitizer's own handler would end the
// process as if the plug-in had ended it).
extern "C" const char* __asan_default_options() {
    return "mmap_limit_mb=512:detect_leaks=0:handle_segv=0:handle_sigbus=0:handle_sigfpe=0:handle_sigill=0";
}
#endif

namespace {

// The answer the loading process gives the keeper: the same record.
char LoadFilter(const std::string& path) {
    platform::SetPluginTrialsRequired(false);  // this is the trial
    platform::InstallPluginModuleLoader();
    platform::PluginRefusal why = platform::PluginRefusal::kNone;
    void* module = platform::OpenPluginModule(path.c_str(), &why);
    if (!module) {
        return why == platform::PluginRefusal::kDamaged || why == platform::PluginRefusal::kLoadFailed
                   ? platform::kTrialDamaged
                   : platform::kTrialRefused;
    }
    char code = platform::kTrialLoads;
    {
        // What the program does to list the module's entries for its menus
        // (the module stays mapped from the load above: one load, one unload).
        const VQ::FilterPlugin probe(path.c_str(), 0, 0, true);
        if (!probe.HasModule()) code = platform::kTrialRefused;
        for (int i = 0; i < probe.EntryCount(); ++i)
            for (int kind = 1; kind <= 3; ++kind) (void)probe.GetPluginEntryText(i, kind);
    }
    platform::ClosePluginModule(module);
    return code;
}

char LoadPicture(const std::string& path) {
    platform::SharedObjectFault fault = platform::SharedObjectFault::kNone;
    void* module = platform::LoadSharedObject(path, &fault);
    if (!module) {
        return fault == platform::SharedObjectFault::kNone || platform::IsDamagedSharedObject(fault)
                   ? platform::kTrialDamaged
                   : platform::kTrialRefused;
    }
    char code = platform::kTrialLoads;
    for (const char* name : platform::kPicturePluginExports)
        if (!::dlsym(module, name)) code = platform::kTrialRefused;
    if (code == platform::kTrialLoads) {
        auto info = reinterpret_cast<int (*)(int, char*, int)>(::dlsym(module, "GetPluginInfo"));
        platform::PicturePluginTexts texts;
        if (!platform::ReadPicturePluginTexts(info, &texts)) code = platform::kTrialRefused;
    }
    platform::UnloadSharedObject(module);
    return code;
}

void WriteAll(int fd, const std::string& record) {
    const char* at = record.data();
    std::size_t left = record.size();
    while (left > 0) {
        const ssize_t wrote = ::write(fd, at, left);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) return;
        at += wrote;
        left -= static_cast<std::size_t>(wrote);
    }
}

// The processes below this one, children first found, from /proc.
void Descendants(pid_t pid, std::vector<pid_t>* out, int depth = 0) {
    if (depth > 64) return;
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    DIR* dir = ::opendir(tasks.c_str());
    if (!dir) return;
    while (const dirent* task = ::readdir(dir)) {
        if (task->d_name[0] == '.') continue;
        const std::string file = tasks + "/" + task->d_name + "/children";
        std::FILE* in = std::fopen(file.c_str(), "r");
        if (!in) continue;
        long child = 0;
        while (std::fscanf(in, "%ld", &child) == 1) {
            out->push_back(static_cast<pid_t>(child));
            Descendants(static_cast<pid_t>(child), out, depth + 1);
        }
        std::fclose(in);
    }
    ::closedir(dir);
}

void ReapAll() {
    while (::waitpid(-1, nullptr, WNOHANG | __WALL) > 0) {
    }
}

// Whether a process other than a zombie is still below the keeper.
bool AnyLeftRunning() {
    ReapAll();
    std::vector<pid_t> below;
    Descendants(::getpid(), &below);
    return !below.empty();
}

// Ends every process below the keeper: stopped first so that none forks
// on, then killed and reaped; orphans come back to the keeper (its
// subreaper) and go the same way, until none is left.
void EndAll() {
    const timespec pause{0, 1000000};
    for (int round = 0; round < 2000; ++round) {
        std::vector<pid_t> below;
        Descendants(::getpid(), &below);
        for (pid_t pid : below) ::kill(pid, SIGSTOP);
        for (pid_t pid : below) ::kill(pid, SIGKILL);
        ReapAll();
        if (below.empty() && ::waitpid(-1, nullptr, WNOHANG | __WALL) < 0 && errno == ECHILD) return;
        ::nanosleep(&pause, nullptr);
    }
}

long long NowMs() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// The verdict of a loader that ended or stopped inside a file's load.
char Judge(int status) {
    if (WIFSTOPPED(status)) return platform::kTrialStopped;
    if (WIFSIGNALED(status)) {
        if (WTERMSIG(status) == SIGXCPU) return platform::kTrialHung;
        // abort(): the plug-in's own way to end the process.
        return WTERMSIG(status) == SIGABRT ? platform::kTrialEnded : platform::kTrialCrashed;
    }
    if (!WIFEXITED(status)) return platform::kTrialCrashed;
    // Ended before its answer: exit() or _exit() from the plug-in's code.
    return platform::kTrialEnded;
}

bool ThreadsBesideThisOne() {
    int tasks = 0;
    DIR* dir = ::opendir("/proc/self/task");
    if (!dir) return false;
    while (const dirent* task = ::readdir(dir))
        if (task->d_name[0] != '.') ++tasks;
    ::closedir(dir);
    return tasks > 1;
}

struct File {
    std::string kind, path;
    bool judged = false;
    char verdict = platform::kTrialUntried;
};

// A loading process: the file it was granted last and has not answered for
// (-1: none), and when.
struct Loader {
    pid_t pid = -1;
    int answers = -1, grants = -1;
    int current = -1;
    long long since = 0;
    std::string pending;
    bool ended = false;  // reaped, or ended by the keeper
};

bool ReadWhole(int fd, void* into, std::size_t size) {
    auto* at = static_cast<char*>(into);
    while (size > 0) {
        const ssize_t got = ::read(fd, at, size);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        at += got;
        size -= static_cast<std::size_t>(got);
    }
    return true;
}

// Processor time for the next file's load alone: the limit is the time
// spent so far and the file's own seconds.
void LimitProcessorTimeForOneFile(const rlimit& inherited) {
    rusage used{};
    ::getrusage(RUSAGE_SELF, &used);
    rlimit cpu = inherited;
    cpu.rlim_cur = static_cast<rlim_t>(used.ru_utime.tv_sec + used.ru_stime.tv_sec + 1 + platform::kTrialCpuSeconds);
    if (inherited.rlim_max != RLIM_INFINITY && cpu.rlim_cur > inherited.rlim_max) cpu.rlim_cur = inherited.rlim_max;
    ::setrlimit(RLIMIT_CPU, &cpu);
}

// The loading process: limits, then for each index the keeper grants that
// file: the load, the answer. No exit handlers (_exit): a plug-in's
// destructors and a sanitizer's leak report would speak for the trial, not
// for the plug-in. Everything the program does with the module, its unload
// included, has returned before the answer. It is the subreaper of what the
// plug-ins start, so that it sees even a process left behind by one that
// ended; a plug-in that leaves a process or a thread running fails, and the
// process ends after it (what is left would be held against the next).
[[noreturn]] void LoadFiles(int answers, int grants, const std::vector<File>& files) {
    ::prctl(PR_SET_CHILD_SUBREAPER, 1);
    rlimit inherited{RLIM_INFINITY, RLIM_INFINITY};
    ::getrlimit(RLIMIT_CPU, &inherited);
#ifndef MARROWBY_TRIAL_ASAN
    const rlimit space{static_cast<rlim_t>(platform::kTrialAddressSpaceBytes),
                       static_cast<rlim_t>(platform::kTrialAddressSpaceBytes)};
    ::setrlimit(RLIMIT_AS, &space);
#endif
    std::uint32_t index = 0;
    while (ReadWhole(grants, &index, sizeof index) && index < files.size()) {
        LimitProcessorTimeForOneFile(inherited);
        const File& f = files[index];
        char code = f.kind == "filter" ? LoadFilter(f.path) : LoadPicture(f.path);
        std::fflush(nullptr);
        const bool left = AnyLeftRunning() || ThreadsBesideThisOne();
        if (left) code = platform::kTrialLeftRunning;
        WriteAll(answers, std::string(platform::kTrialAnswerHead) + code + "\n");
        if (left) break;
    }
    ::_exit(0);
}

// Hands the loading process the next file waiting, or, with none left,
// ends its grants (which ends it).
void Grant(Loader& l, int* next, int count) {
    if (l.grants < 0) return;
    const std::uint32_t index = static_cast<std::uint32_t>(*next);
    if (*next >= count || ::write(l.grants, &index, sizeof index) != static_cast<ssize_t>(sizeof index)) {
        ::close(l.grants);
        l.grants = -1;
        return;
    }
    l.current = (*next)++;
    l.since = NowMs();
}

// Ends a loading process with its group (a load past its limit).
void EndLoader(Loader& l) {
    ::kill(-l.pid, SIGKILL);
    ::kill(l.pid, SIGKILL);
    ::close(l.answers);
    if (l.grants >= 0) ::close(l.grants);
    l.grants = -1;
    l.current = -1;
    l.ended = true;
}

bool Fork(const std::vector<File>& files, int answerFd, const sigset_t& old, Loader* out) {
    int toKeeper[2], fromKeeper[2];
    if (::pipe2(toKeeper, O_CLOEXEC) != 0) return false;
    if (::pipe2(fromKeeper, O_CLOEXEC) != 0) {
        ::close(toKeeper[0]);
        ::close(toKeeper[1]);
        return false;
    }
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(answerFd);
        ::close(toKeeper[0]);
        ::close(fromKeeper[1]);
        // A group of its own: what a plug-in sends its group (a stop, a
        // kill) reaches neither the keeper nor the other loading processes.
        ::setpgid(0, 0);
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        ::sigprocmask(SIG_SETMASK, &old, nullptr);
        LoadFiles(toKeeper[1], fromKeeper[0], files);
    }
    ::close(toKeeper[1]);
    ::close(fromKeeper[0]);
    if (pid < 0) {
        ::close(toKeeper[0]);
        ::close(fromKeeper[1]);
        return false;
    }
    ::fcntl(toKeeper[0], F_SETFL, O_NONBLOCK);
    out->pid = pid;
    out->answers = toKeeper[0];
    out->grants = fromKeeper[1];
    return true;
}

// The answers a loading process has written so far; each answered file
// gets it the next one waiting.
void ReadAnswers(Loader& l, std::vector<File>& files, int* next) {
    char buffer[256];
    for (;;) {
        const ssize_t got = ::read(l.answers, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        // Answers are short lines; more is a plug-in writing there.
        if (l.pending.size() < 1024) l.pending.append(buffer, static_cast<std::size_t>(got));
    }
    std::size_t line;
    const std::string head = platform::kTrialAnswerHead;
    while ((line = l.pending.find('\n')) != std::string::npos) {
        const std::string record = l.pending.substr(0, line);
        l.pending.erase(0, line + 1);
        if (l.current < 0) continue;  // nothing was asked
        File& f = files[static_cast<std::size_t>(l.current)];
        const bool whole = record.size() == head.size() + 1 && record.compare(0, head.size(), head) == 0 &&
                           record.back() != platform::kTrialUntried;
        f.verdict = whole ? record.back() : platform::kTrialCrashed;
        f.judged = true;
        l.current = -1;
        // What came after that answer came before the next grant: it cannot
        // answer the next file (a second line from a forked loader, say).
        l.pending.clear();
        // After a file that left something running the process ends; the
        // files after it go to others.
        if (f.verdict != platform::kTrialLeftRunning) Grant(l, next, static_cast<int>(files.size()));
        else if (l.grants >= 0) {
            ::close(l.grants);
            l.grants = -1;
        }
    }
}

volatile sig_atomic_t g_ended = 0;
void OnTerm(int) { g_ended = 1; }
void OnChild(int) {}

// A file's load may take this long before its loading process no longer
// counts as at work, and another takes the files waiting.
constexpr long long kStallMs = 250;
// Loading processes kept at work while files wait, and at most alive.
constexpr int kWorkingLoaders = 4;
constexpr int kMaxLoaders = 16;

}  // namespace

int main(int argc, char** argv) {
    const rlimit core{0, 0};
    ::setrlimit(RLIMIT_CORE, &core);
    if (argc < 5 || (argc - 3) % 2 != 0) ::_exit(2);
    char* end = nullptr;
    const long answerFd = std::strtol(argv[1], &end, 10);
    if (*end || answerFd < 3 || answerFd > 1000) ::_exit(2);
    const long budgetMs = std::strtol(argv[2], &end, 10);
    if (*end || budgetMs < 1 || budgetMs > 600000) ::_exit(2);
    std::vector<File> files;
    for (int i = 3; i + 1 < argc; i += 2) {
        File f;
        f.kind = argv[i];
        f.path = argv[i + 1];
        if ((f.kind != "filter" && f.kind != "picture") || f.path.empty() || f.path[0] != '/') ::_exit(2);
        files.push_back(std::move(f));
    }
    const int count = static_cast<int>(files.size());
    const long long deadline = NowMs() + budgetMs;

    // Orphans of the plug-ins' processes come here, not to init; and when
    // the program goes, this process ends what it keeps.
    ::prctl(PR_SET_CHILD_SUBREAPER, 1);
    ::signal(SIGPIPE, SIG_IGN);
    struct sigaction term {}, child {};
    term.sa_handler = OnTerm;
    child.sa_handler = OnChild;
    ::sigaction(SIGTERM, &term, nullptr);
    ::sigaction(SIGCHLD, &child, nullptr);
    sigset_t watched, old;
    sigemptyset(&watched);
    sigaddset(&watched, SIGCHLD);
    sigaddset(&watched, SIGTERM);
    ::sigprocmask(SIG_BLOCK, &watched, &old);
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);

    const long long fileLimit = platform::PluginFileLimitMs(static_cast<int>(budgetMs));
    int next = 0;  // the first file not yet granted
    std::vector<Loader> loaders;
    while (!g_ended) {
        long long now = NowMs();
        if (now >= deadline) break;
        // A load past its own limit is hung; its process goes.
        for (Loader& l : loaders) {
            if (l.ended || l.current < 0 || now - l.since < fileLimit) continue;
            File& f = files[static_cast<std::size_t>(l.current)];
            f.verdict = platform::kTrialHung;
            f.judged = true;
            EndLoader(l);
        }
        // While files wait, a few processes at work: one slow on its file
        // (or idle, about to end) does not count.
        int working = 0, alive = 0;
        for (const Loader& l : loaders) {
            if (l.ended) continue;
            ++alive;
            if (l.current >= 0 && now - l.since < kStallMs) ++working;
        }
        while (next < count && working < kWorkingLoaders && alive < kMaxLoaders) {
            Loader l;
            if (!Fork(files, static_cast<int>(answerFd), old, &l)) break;
            Grant(l, &next, count);
            loaders.push_back(std::move(l));
            ++working;
            ++alive;
        }
        bool open = false;
        for (const File& f : files) open = open || !f.judged;
        if (!open || alive == 0) break;
        std::vector<pollfd> watch;
        long long wait = deadline - now;
        for (const Loader& l : loaders) {
            if (l.ended) continue;
            watch.push_back({l.answers, POLLIN, 0});
            if (l.current < 0) continue;
            wait = std::min(wait, l.since + fileLimit - now);
            if (l.since + kStallMs > now) wait = std::min(wait, l.since + kStallMs - now);
        }
        wait = std::max(0LL, wait);
        const timespec timeout{static_cast<time_t>(wait / 1000), static_cast<long>(wait % 1000) * 1000000};
        ::ppoll(watch.data(), watch.size(), &timeout, &old);
        for (Loader& l : loaders) {
            if (l.ended) continue;
            ReadAnswers(l, files, &next);
            int status = 0;
            if (::waitpid(l.pid, &status, WNOHANG | WUNTRACED) != l.pid) continue;
            ReadAnswers(l, files, &next);
            l.ended = true;
            ::close(l.answers);
            // A grant still in the pipe was never read: the loader ended
            // before that file's load (left so by the file before), and the
            // file stays untried.
            int unread = 0;
            const bool granted = l.grants < 0 || ::ioctl(l.grants, FIONREAD, &unread) != 0 ||
                                 unread < static_cast<int>(sizeof(std::uint32_t));
            if (l.grants >= 0) ::close(l.grants);
            l.grants = -1;
            if (l.current >= 0 && granted) {
                // Ended or stopped inside a file's load: that file's verdict.
                File& f = files[static_cast<std::size_t>(l.current)];
                f.verdict = Judge(status);
                f.judged = true;
            }
            l.current = -1;
        }
    }
    // At the deadline, a load past its own limit is hung; one within it,
    // and a file not reached, stay untried.
    const long long last = NowMs();
    for (const Loader& l : loaders)
        if (!l.ended && l.current >= 0 && last - l.since >= fileLimit) {
            File& f = files[static_cast<std::size_t>(l.current)];
            f.verdict = platform::kTrialHung;
            f.judged = true;
        }
    EndAll();
    std::string answers;
    for (const File& f : files) answers += std::string(platform::kTrialAnswerHead) + f.verdict + "\n";
    WriteAll(static_cast<int>(answerFd), answers);
    ::_exit(0);
}
