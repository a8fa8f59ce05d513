// The trial program: loads one plug-in file the way the program does at
// start and asks it for its entries, so that a file that crashes, hangs,
// stops or ends the loader or its own start code does so here rather than
// in the program.
//   marrowby3-plugin-trial <answer fd> <milliseconds> filter|picture <real path>
// The process started is the keeper: it forks the process that loads the
// plug-in, is the subreaper of everything that one starts (setsid or not),
// judges how it ended, ends whatever is left and writes the verdict to the
// answer descriptor (platform/plugin_trial.h). Only the keeper writes there;
// the loading process has a pipe of its own to the keeper.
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
    platform::ClosePluginModule(module);
    // What the program does to list the module's entries for its menus.
    const VQ::FilterPlugin probe(path.c_str(), 0, 0, true);
    if (!probe.HasModule()) return platform::kTrialRefused;
    for (int i = 0; i < probe.EntryCount(); ++i)
        for (int kind = 1; kind <= 3; ++kind) (void)probe.GetPluginEntryText(i, kind);
    return platform::kTrialLoads;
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

void WriteRecord(int fd, char code) {
    std::string record = platform::kTrialAnswerHead;
    record += code;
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

// The loading process: limits, the load, the answer, _exit (no exit
// handlers: a plug-in's destructors and a sanitizer's leak report would
// speak for the trial, not for the plug-in). Everything the program does
// with the module, its unload included, has returned before the answer.
[[noreturn]] void Load(int toKeeper, const std::string& kind, const std::string& path) {
    const rlimit cpu{platform::kTrialCpuSeconds, platform::kTrialCpuSeconds + 1};
    ::setrlimit(RLIMIT_CPU, &cpu);
#ifndef MARROWBY_TRIAL_ASAN
    const rlimit space{static_cast<rlim_t>(platform::kTrialAddressSpaceBytes),
                       static_cast<rlim_t>(platform::kTrialAddressSpaceBytes)};
    ::setrlimit(RLIMIT_AS, &space);
#endif
    const char code = kind == "filter" ? LoadFilter(path) : LoadPicture(path);
    std::fflush(nullptr);
    WriteRecord(toKeeper, code);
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

}  // namespace

int main(int argc, char** argv) {
    const rlimit core{0, 0};
    ::setrlimit(RLIMIT_CORE, &core);
    if (argc != 5 || argv[4][0] != '/') ::_exit(2);
    char* end = nullptr;
    const long answerFd = std::strtol(argv[1], &end, 10);
    if (*end || answerFd < 3 || answerFd > 1000) ::_exit(2);
    const long budgetMs = std::strtol(argv[2], &end, 10);
    if (*end || budgetMs < 1 || budgetMs > 600000) ::_exit(2);
    const std::string kind = argv[3];
    if (kind != "filter" && kind != "picture") ::_exit(2);
    const std::string path = argv[4];
    const long long deadline = NowMs() + budgetMs;

    // Orphans of the plug-in's processes come here, not to init; and when
    // the program goes, this process ends what it keeps.
    ::prctl(PR_SET_CHILD_SUBREAPER, 1);
    sigset_t watched, old;
    sigemptyset(&watched);
    sigaddset(&watched, SIGCHLD);
    sigaddset(&watched, SIGTERM);
    ::sigprocmask(SIG_BLOCK, &watched, &old);
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (::getppid() == 1) ::_exit(2);

    int toKeeper[2];
    if (::pipe2(toKeeper, O_CLOEXEC) != 0) ::_exit(2);
    const pid_t loader = ::fork();
    if (loader < 0) ::_exit(2);
    if (loader == 0) {
        ::close(static_cast<int>(answerFd));
        ::close(toKeeper[0]);
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        ::sigprocmask(SIG_SETMASK, &old, nullptr);
        Load(toKeeper[1], kind, path);
    }
    ::close(toKeeper[1]);

    int status = 0;
    bool over = false;
    char verdict = platform::kTrialHung;
    while (!over) {
        const pid_t got = ::waitpid(loader, &status, WNOHANG | WUNTRACED);
        if (got == loader) break;
        const long long left = deadline - NowMs();
        if (left <= 0) {
            over = true;
            break;
        }
        const timespec wait{static_cast<time_t>(left / 1000), static_cast<long>(left % 1000) * 1000000};
        const int signal = ::sigtimedwait(&watched, nullptr, &wait);
        if (signal == SIGTERM) over = true;  // the program ended the set
    }
    if (!over) {
        // The loading process has ended (or stopped): its answer, if it
        // gave one, is in the pipe.
        char buffer[64] = {};
        std::size_t have = 0;
        ::fcntl(toKeeper[0], F_SETFL, O_NONBLOCK);
        while (have < sizeof buffer - 1) {
            const ssize_t got = ::read(toKeeper[0], buffer + have, sizeof buffer - 1 - have);
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) break;
            have += static_cast<std::size_t>(got);
        }
        const std::string record(buffer, have);
        const std::string head = platform::kTrialAnswerHead;
        const bool answered = record.size() == head.size() + 1 && record.compare(0, head.size(), head) == 0;
        verdict = Judge(status, answered, answered ? record.back() : 0);
        // A process the plug-in started and left behind would live on in
        // the program at every load.
        if (verdict == platform::kTrialLoads && AnyLeftRunning()) verdict = platform::kTrialLeftRunning;
    }
    EndAll();
    WriteRecord(static_cast<int>(answerFd), verdict);
    ::_exit(0);
}
