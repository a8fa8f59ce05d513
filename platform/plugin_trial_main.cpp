// The trial program: loads plug-in files the way the program does at
// start and asks them for their entries, so that a file that crashes,
// hangs, stops or ends the loader or its own start code does so here
// rather than in the program.
//   marrowby3-plugin-trial <answer fd> <milliseconds> {filter|picture <real path>}...
// The process started is the keeper: it forks one loading process per file
// (a fork costs far less than a start of this program), is the subreaper
// of everything they start (setsid or not), judges how each ended, ends
// whatever is left once all are judged or the one deadline has passed, and
// then writes one answer record per file, in order, to the answer
// descriptor (platform/plugin_trial.h). Only the keeper writes there; each
// loading process has a pipe of its own to the keeper.
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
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
extern "C" const char* __asan_default_options() { return "mmap_limit_mb=512:detect_leaks=0"; }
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

bool AnyLeftRunning();

// The loading process: limits, the load, the answer, _exit (no exit
// handlers: a plug-in's destructors and a sanitizer's leak report would
// speak for the trial, not for the plug-in). Everything the program does
// with the module, its unload included, has returned before the answer.
// It is the subreaper of what the plug-in starts, so that it sees even a
// process left behind by one that ended: answered, such a trial fails.
[[noreturn]] void Load(int toKeeper, const std::string& kind, const std::string& path) {
    ::prctl(PR_SET_CHILD_SUBREAPER, 1);
    const rlimit cpu{platform::kTrialCpuSeconds, platform::kTrialCpuSeconds + 1};
    ::setrlimit(RLIMIT_CPU, &cpu);
#ifndef MARROWBY_TRIAL_ASAN
    const rlimit space{static_cast<rlim_t>(platform::kTrialAddressSpaceBytes),
                       static_cast<rlim_t>(platform::kTrialAddressSpaceBytes)};
    ::setrlimit(RLIMIT_AS, &space);
#endif
    char code = kind == "filter" ? LoadFilter(path) : LoadPicture(path);
    std::fflush(nullptr);
    if (code == platform::kTrialLoads && AnyLeftRunning()) code = platform::kTrialLeftRunning;
    WriteAll(toKeeper, std::string(platform::kTrialAnswerHead) + code);
    ::_exit(0);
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

char Judge(int status, bool answered, char answer) {
    if (WIFSTOPPED(status)) return platform::kTrialStopped;
    if (WIFSIGNALED(status)) return WTERMSIG(status) == SIGXCPU ? platform::kTrialHung : platform::kTrialCrashed;
    if (!WIFEXITED(status)) return platform::kTrialCrashed;
    // Ended before its answer: exit() or _exit() from the plug-in's code.
    if (!answered || WEXITSTATUS(status) != 0) return platform::kTrialEnded;
    return answer;
}

struct Trial {
    std::string kind, path;
    pid_t pid = -1;
    int fd = -1;
    bool judged = false;
    char verdict = platform::kTrialHung;
};

// The answer a loading process left in its pipe before it ended.
std::string AnswerIn(int fd) {
    char buffer[64] = {};
    std::size_t have = 0;
    ::fcntl(fd, F_SETFL, O_NONBLOCK);
    while (have < sizeof buffer - 1) {
        const ssize_t got = ::read(fd, buffer + have, sizeof buffer - 1 - have);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        have += static_cast<std::size_t>(got);
    }
    return std::string(buffer, have);
}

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
    std::vector<Trial> trials;
    for (int i = 3; i + 1 < argc; i += 2) {
        Trial t;
        t.kind = argv[i];
        t.path = argv[i + 1];
        if ((t.kind != "filter" && t.kind != "picture") || t.path.empty() || t.path[0] != '/') ::_exit(2);
        trials.push_back(std::move(t));
    }
    const long long deadline = NowMs() + budgetMs;

    // Orphans of the plug-ins' processes come here, not to init; and when
    // the program goes, this process ends what it keeps.
    ::prctl(PR_SET_CHILD_SUBREAPER, 1);
    sigset_t watched, old;
    sigemptyset(&watched);
    sigaddset(&watched, SIGCHLD);
    sigaddset(&watched, SIGTERM);
    ::sigprocmask(SIG_BLOCK, &watched, &old);
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);

    for (Trial& t : trials) {
        int toKeeper[2];
        if (::pipe2(toKeeper, O_CLOEXEC) != 0) {
            t.judged = true;
            t.verdict = platform::kTrialCrashed;
            continue;
        }
        const pid_t loader = ::fork();
        if (loader == 0) {
            ::close(static_cast<int>(answerFd));
            ::close(toKeeper[0]);
            // A group of its own: what the plug-in sends its group (a stop,
            // a kill) reaches neither the keeper nor the other trials.
            ::setpgid(0, 0);
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            ::sigprocmask(SIG_SETMASK, &old, nullptr);
            Load(toKeeper[1], t.kind, t.path);
        }
        ::close(toKeeper[1]);
        t.pid = loader;
        t.fd = toKeeper[0];
        if (loader < 0) {
            t.judged = true;
            t.verdict = platform::kTrialCrashed;
        }
    }

    // Each loading process until it ends or stops, or the deadline.
    for (;;) {
        bool waiting = false;
        for (Trial& t : trials) {
            if (t.judged) continue;
            int status = 0;
            if (::waitpid(t.pid, &status, WNOHANG | WUNTRACED) == t.pid) {
                const std::string record = AnswerIn(t.fd);
                const std::string head = platform::kTrialAnswerHead;
                const bool answered = record.size() == head.size() + 1 && record.compare(0, head.size(), head) == 0;
                t.verdict = Judge(status, answered, answered ? record.back() : 0);
                t.judged = true;
            } else {
                waiting = true;
            }
        }
        if (!waiting) break;
        const long long left = deadline - NowMs();
        if (left <= 0) break;
        const timespec wait{static_cast<time_t>(left / 1000), static_cast<long>(left % 1000) * 1000000};
        if (::sigtimedwait(&watched, nullptr, &wait) == SIGTERM) break;  // the program ended the set
    }
    EndAll();
    std::string answers;
    for (std::size_t i = 0; i < trials.size(); ++i)
        answers += std::string(platform::kTrialAnswerHead) + trials[i].verdict + "\n";
    WriteAll(static_cast<int>(answerFd), answers);
    ::_exit(0);
}
