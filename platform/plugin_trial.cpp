#include "platform/plugin_trial.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <optional>
#include <sstream>

#include "platform/atomic_file.h"
#include "platform/folders.h"
#include "platform/plugin_module.h"
#include "platform/shared_object_check.h"
#include "platform/win_path.h"

extern char** environ;

namespace platform {

namespace {

constexpr int kTrialDeadlineMs = 5000;
constexpr const char* kTrialName = "marrowby3-plugin-trial";
constexpr const char* kVerdictFolder = "PluginTrials";
constexpr const char* kVerdictFile = "verdicts";
constexpr std::size_t kMaxVerdictBytes = 1 << 20;
constexpr std::size_t kKeptVerdicts = 512;  // the oldest go first
constexpr int kPluginInfoBytes = 256;
constexpr int kMaxPictureTypes = 64;

std::atomic<int> g_trialsStarted{0};
std::atomic<int> g_trialDeadlineMs{0};
std::atomic<bool> g_trialsRequired{true};

std::mutex& VerdictLock() {
    static std::mutex lock;
    return lock;
}

// Who the file is: a copy, a rewrite or a replacement changes one of these.
struct TrialIdentity {
    int kind = 0;
    unsigned long long device = 0, inode = 0, size = 0;
    long long writeSec = 0, writeNsec = 0, changeSec = 0, changeNsec = 0;
    bool operator==(const TrialIdentity&) const = default;
};

TrialIdentity TrialIdentityOf(const struct stat& info, PluginKind kind) {
    TrialIdentity id;
    id.kind = static_cast<int>(kind);
    id.device = info.st_dev;
    id.inode = info.st_ino;
    id.size = static_cast<unsigned long long>(info.st_size);
    id.writeSec = info.st_mtim.tv_sec;
    id.writeNsec = info.st_mtim.tv_nsec;
    id.changeSec = info.st_ctim.tv_sec;
    id.changeNsec = info.st_ctim.tv_nsec;
    return id;
}

struct KeptVerdict {
    TrialIdentity id;
    int verdict = 0;
};

std::optional<std::string> VerdictFolder() {
    const std::optional<std::string> data = ToRealPath(DataFolder());
    if (!data || data->empty()) return std::nullopt;
    return *data + "/" + kVerdictFolder;
}

// One line per file: kind, device, inode, size, write and change times,
// verdict. Lines that do not read so are skipped.
std::vector<KeptVerdict> ReadVerdicts() {
    std::vector<KeptVerdict> out;
    const std::optional<std::string> folder = VerdictFolder();
    if (!folder) return out;
    const FileBytes file = ReadFileLimited(*folder + "/" + kVerdictFile, kMaxVerdictBytes);
    if (file.status != ReadStatus::Ok) return out;
    std::istringstream lines(file.bytes);
    std::string line;
    while (std::getline(lines, line) && out.size() < kKeptVerdicts) {
        KeptVerdict v;
        TrialIdentity& id = v.id;
        char tail = 0;
        if (std::sscanf(line.c_str(), "%d %llu %llu %llu %lld %lld %lld %lld %d%c", &id.kind, &id.device, &id.inode,
                        &id.size, &id.writeSec, &id.writeNsec, &id.changeSec, &id.changeNsec, &v.verdict,
                        &tail) != 9)
            continue;
        if (v.verdict < static_cast<int>(TrialVerdict::kLoads) || v.verdict > static_cast<int>(TrialVerdict::kHung))
            continue;
        out.push_back(v);
    }
    return out;
}

void KeepVerdict(const TrialIdentity& id, TrialVerdict verdict) {
    std::vector<KeptVerdict> kept = ReadVerdicts();
    std::erase_if(kept, [&](const KeptVerdict& v) { return v.id == id; });
    kept.push_back({id, static_cast<int>(verdict)});
    if (kept.size() > kKeptVerdicts) kept.erase(kept.begin(), kept.end() - kKeptVerdicts);
    std::string text;
    for (const KeptVerdict& v : kept) {
        char line[200];
        std::snprintf(line, sizeof line, "%d %llu %llu %llu %lld %lld %lld %lld %d\n", v.id.kind, v.id.device,
                      v.id.inode, v.id.size, v.id.writeSec, v.id.writeNsec, v.id.changeSec, v.id.changeNsec,
                      v.verdict);
        text += line;
    }
    if (!CreateFolders(DataFolder())) return;
    const std::optional<std::string> folder = VerdictFolder();
    if (!folder) return;
    ::mkdir(folder->c_str(), 0700);
    ReplacePrivateFile(*folder, kVerdictFile, text);
}

std::optional<TrialVerdict> KeptVerdictOf(const TrialIdentity& id) {
    for (const KeptVerdict& v : ReadVerdicts())
        if (v.id == id) return static_cast<TrialVerdict>(v.verdict);
    return std::nullopt;
}

bool IsTrialProgramFile(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

// The environment less the loader's own variables: a preloaded library or
// another search path would make the trial load differently from the
// program (which reads them once at its own start).
std::vector<std::string> TrialEnvironment() {
    std::vector<std::string> out;
    for (char** e = environ; e && *e; ++e)
        if (std::strncmp(*e, "LD_", 3) != 0) out.emplace_back(*e);
    return out;
}

// Runs the trial program on the file and judges how it ended.
TrialVerdict RunTrial(const std::string& program, const std::string& realPath, PluginKind kind) {
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) return TrialVerdict::kNoTrial;
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
    // Its standard output is the pipe whose end tells the program that the
    // trial is over; what it prints is not read.
    // (First, in case the pipe took the number of a closed standard stream.)
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    // A group of its own, so that whatever the plug-in starts ends with it;
    // signals as they are by default, none blocked.
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    const std::string kindArgument = kind == PluginKind::kFilter ? "filter" : "picture";
    std::vector<char*> argv = {const_cast<char*>(program.c_str()), const_cast<char*>(kindArgument.c_str()),
                               const_cast<char*>(realPath.c_str()), nullptr};
    std::vector<std::string> environment = TrialEnvironment();
    std::vector<char*> envp;
    for (std::string& e : environment) envp.push_back(e.data());
    envp.push_back(nullptr);

    pid_t child = -1;
    const int spawned = ::posix_spawn(&child, program.c_str(), &actions, &attributes, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    ::close(pipeFds[1]);
    if (spawned != 0) {
        ::close(pipeFds[0]);
        return TrialVerdict::kNoTrial;
    }
    ++g_trialsStarted;

    const int deadlineMs = g_trialDeadlineMs.load() > 0 ? g_trialDeadlineMs.load() : kTrialDeadlineMs;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(deadlineMs);
    bool late = true;
    char drain[512];
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                                std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        pollfd watch{pipeFds[0], POLLIN, 0};
        const int ready = ::poll(&watch, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) break;
        const ssize_t got = ::read(pipeFds[0], drain, sizeof drain);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
            late = false;  // every writer gone: the trial has ended
            break;
        }
    }
    ::close(pipeFds[0]);
    // Past the deadline, or a process of the plug-in's still holding the
    // pipe: the whole group ends.
    ::kill(-child, SIGKILL);
    int status = 0;
    pid_t waited = -1;
    while ((waited = ::waitpid(child, &status, 0)) < 0 && errno == EINTR) {
    }
    // Reaped by someone else (children ignored): how it ended is unknown.
    if (waited != child) return TrialVerdict::kNoTrial;
    if (late) return TrialVerdict::kHung;
    if (WIFSIGNALED(status)) return WTERMSIG(status) == SIGXCPU ? TrialVerdict::kHung : TrialVerdict::kCrashed;
    if (!WIFEXITED(status)) return TrialVerdict::kCrashed;
    switch (WEXITSTATUS(status)) {
        case kTrialLoads: return TrialVerdict::kLoads;
        case kTrialRefused: return TrialVerdict::kRefused;
        case kTrialDamaged: return TrialVerdict::kDamaged;
        default: return TrialVerdict::kCrashed;
    }
}

std::string InfoText(const char* text) { return std::string(text, strnlen(text, kPluginInfoBytes - 1)); }

}  // namespace

bool IsLeftOutVerdict(TrialVerdict verdict) {
    return verdict != TrialVerdict::kLoads && verdict != TrialVerdict::kRefused;
}

std::string PluginTrialProgram() {
    const std::string exe = ProgramFilePath();
    const std::size_t slash = exe.rfind('/');
    if (slash != std::string::npos) {
        const std::string beside = exe.substr(0, slash + 1) + kTrialName;
        if (IsTrialProgramFile(beside)) return beside;
    }
#ifdef MARROWBY_PLUGIN_TRIAL_BUILD_PATH
    if (IsTrialProgramFile(MARROWBY_PLUGIN_TRIAL_BUILD_PATH)) return MARROWBY_PLUGIN_TRIAL_BUILD_PATH;
#endif
    return {};
}

TrialVerdict TryPluginApart(const std::string& realPath, PluginKind kind) {
    // The cheap checks first, in this process: no trial for a file they
    // refuse, and never a wait on a named pipe.
    const int fd = OpenRegularFile(realPath);
    if (fd < 0) return errno == EINVAL ? TrialVerdict::kDamaged : TrialVerdict::kRefused;
    struct stat info {};
    const SharedObjectFault fault = CheckSharedObject(fd);
    const bool known = ::fstat(fd, &info) == 0;
    ::close(fd);
    if (fault != SharedObjectFault::kNone)
        return IsDamagedSharedObject(fault) ? TrialVerdict::kDamaged : TrialVerdict::kRefused;
    if (!known) return TrialVerdict::kRefused;
    const TrialIdentity id = TrialIdentityOf(info, kind);
    {
        const std::lock_guard<std::mutex> hold(VerdictLock());
        if (const std::optional<TrialVerdict> kept = KeptVerdictOf(id)) return *kept;
    }
    const std::string program = PluginTrialProgram();
    if (program.empty()) return TrialVerdict::kNoTrial;
    const TrialVerdict verdict = RunTrial(program, realPath, kind);
    // A load that failed may fail for want of a library the user adds
    // later, beside the plug-in or elsewhere: not kept, tried again (it
    // fails fast).
    if (verdict != TrialVerdict::kNoTrial && verdict != TrialVerdict::kDamaged) {
        const std::lock_guard<std::mutex> hold(VerdictLock());
        KeepVerdict(id, verdict);
    }
    return verdict;
}

bool PluginTrialsRequired() { return g_trialsRequired.load(); }

void SetPluginTrialsRequired(bool required) { g_trialsRequired = required; }

int PluginTrialsStarted() { return g_trialsStarted.load(); }

void SetPluginTrialDeadlineForTesting(int milliseconds) { g_trialDeadlineMs = milliseconds; }

bool ReadPicturePluginTexts(int (*getPluginInfo)(int number, char* buffer, int length), PicturePluginTexts* out) {
    if (!getPluginInfo || !out) return false;
    auto info = [&](int n) {
        char text[kPluginInfoBytes] = {};
        getPluginInfo(n, text, kPluginInfoBytes);
        text[kPluginInfoBytes - 1] = 0;
        return InfoText(text);
    };
    *out = {};
    out->version = info(0);
    // An import plug-in: "00IN" and the like.
    if (out->version.size() < 4 || out->version[2] != 'I' || out->version[3] != 'N') return false;
    out->name = info(1);
    if (out->name.empty()) return false;
    for (int n = 2; n < 2 + 2 * kMaxPictureTypes; n += 2) {
        std::string pattern = info(n);
        if (pattern.empty()) break;
        std::string description = info(n + 1);
        if (description.empty()) break;
        out->types.emplace_back(std::move(pattern), std::move(description));
    }
    return true;
}

}  // namespace platform
