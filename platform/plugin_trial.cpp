#include "platform/plugin_trial.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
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

// One deadline for a whole set of trials; the trial program keeps it
// itself, and is ended past it and a grace. A sanitizer build loads and
// runs a plug-in several times slower.
#if defined(__SANITIZE_ADDRESS__)
#define MARROWBY_TRIAL_CALLER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define MARROWBY_TRIAL_CALLER_ASAN 1
#endif
#endif
#ifdef MARROWBY_TRIAL_CALLER_ASAN
constexpr int kTrialDeadlineMs = 9000;
#else
constexpr int kTrialDeadlineMs = 3000;
#endif
constexpr int kKeeperGraceMs = 1500;
constexpr const char* kTrialName = "marrowby3-plugin-trial";
constexpr const char* kVerdictFolder = "PluginTrials";
// Verdicts of the trials that judged by the exit code alone are not
// trusted: they are in "verdicts", never read again. "verdicts-2" also
// kept as hung the files a set's deadline came before (never tried to
// their end): read only while there is no "verdicts-3", without its hung.
constexpr const char* kVerdictFile = "verdicts-3";
constexpr const char* kVerdictHead = "marrowby3 plug-in trial verdicts 3";
constexpr const char* kOldVerdictFile = "verdicts-2";
constexpr const char* kOldVerdictHead = "marrowby3 plug-in trial verdicts 2";
constexpr std::size_t kMaxVerdictBytes = 1 << 20;
constexpr std::size_t kKeptVerdicts = 512;  // the oldest go first
constexpr int kPluginInfoBytes = 256;
constexpr int kMaxPictureTypes = 64;
constexpr int kAnswerFd = 3;

std::atomic<int> g_trialsStarted{0};
std::atomic<int> g_trialDeadlineMs{0};
std::atomic<bool> g_trialsRequired{true};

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
    bool inFile = false;  // this process's verdicts: written to the file
};

// A set of trials running: the trial program's process (its group's
// leader), the pipe it answers on, and the files in the order given.
struct RunningSet {
    std::vector<TrialIdentity> ids;
    pid_t pid = -1;
    int fd = -1;
    std::string answers;
    bool ended = false;  // end of the pipe seen
};

struct TrialState {
    std::mutex lock;
    std::optional<RunningSet> running;
    std::chrono::steady_clock::time_point deadline;
    // Verdicts of this process's trials; the file holds for those written
    // there.
    std::vector<KeptVerdict> judged;
    std::string programForTesting;
};

TrialState& Trials() {
    static TrialState state;
    return state;
}

std::optional<std::string> VerdictFolder() {
    const std::optional<std::string> data = ToRealPath(DataFolder());
    if (!data || data->empty()) return std::nullopt;
    return *data + "/" + kVerdictFolder;
}

bool IsStoredVerdict(int verdict) {
    return verdict >= static_cast<int>(TrialVerdict::kLoads) &&
           verdict <= static_cast<int>(TrialVerdict::kLeftRunning) &&
           verdict != static_cast<int>(TrialVerdict::kNoTrial);
}

// A head line, then one line per file: kind, device, inode, size, write
// and change times, verdict. A file with another head is not read; lines
// that do not read so are skipped. The old file's hung verdicts are
// dropped (that file is read only while the new one is missing).
std::vector<KeptVerdict> ReadVerdicts() {
    std::vector<KeptVerdict> out;
    const std::optional<std::string> folder = VerdictFolder();
    if (!folder) return out;
    FileBytes file = ReadFileLimited(*folder + "/" + kVerdictFile, kMaxVerdictBytes);
    const bool old = file.status == ReadStatus::NotFound;
    if (old) file = ReadFileLimited(*folder + "/" + kOldVerdictFile, kMaxVerdictBytes);
    if (file.status != ReadStatus::Ok) return out;
    std::istringstream lines(file.bytes);
    std::string line;
    if (!std::getline(lines, line) || line != (old ? kOldVerdictHead : kVerdictHead)) return out;
    while (std::getline(lines, line) && out.size() < kKeptVerdicts) {
        KeptVerdict v;
        TrialIdentity& id = v.id;
        char tail = 0;
        if (std::sscanf(line.c_str(), "%d %llu %llu %llu %lld %lld %lld %lld %d%c", &id.kind, &id.device, &id.inode,
                        &id.size, &id.writeSec, &id.writeNsec, &id.changeSec, &id.changeNsec, &v.verdict,
                        &tail) != 9)
            continue;
        if (!IsStoredVerdict(v.verdict)) continue;
        if (old && v.verdict == static_cast<int>(TrialVerdict::kHung)) continue;
        out.push_back(v);
    }
    return out;
}

// One write for a whole set; false when it was not written.
bool KeepVerdicts(const std::vector<KeptVerdict>& add) {
    if (add.empty()) return true;
    std::vector<KeptVerdict> kept = ReadVerdicts();
    for (const KeptVerdict& a : add) {
        std::erase_if(kept, [&](const KeptVerdict& v) { return v.id == a.id; });
        kept.push_back(a);
    }
    if (kept.size() > kKeptVerdicts) kept.erase(kept.begin(), kept.end() - kKeptVerdicts);
    std::string text = std::string(kVerdictHead) + "\n";
    for (const KeptVerdict& v : kept) {
        char line[200];
        std::snprintf(line, sizeof line, "%d %llu %llu %llu %lld %lld %lld %lld %d\n", v.id.kind, v.id.device,
                      v.id.inode, v.id.size, v.id.writeSec, v.id.writeNsec, v.id.changeSec, v.id.changeNsec,
                      v.verdict);
        text += line;
    }
    if (!CreateFolders(DataFolder())) return false;
    const std::optional<std::string> folder = VerdictFolder();
    if (!folder) return false;
    ::mkdir(folder->c_str(), 0700);
    return ReplacePrivateFile(*folder, kVerdictFile, text);
}

std::optional<TrialVerdict> VerdictIn(const std::vector<KeptVerdict>& list, const TrialIdentity& id) {
    for (auto v = list.rbegin(); v != list.rend(); ++v)
        if (v->id == id) return static_cast<TrialVerdict>(v->verdict);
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
    for (char** e = environ; e && *e; ++e) {
        if (std::strncmp(*e, "LD_", 3) == 0) continue;
#ifdef MARROWBY_TRIAL_CALLER_ASAN
        // The trial program's own sanitizer options hold: the caller's
        // would turn a plug-in's crash into an exit.
        if (std::strncmp(*e, "ASAN_OPTIONS=", 13) == 0) continue;
#endif
        out.emplace_back(*e);
    }
    return out;
}

// The file checks, in this process: no trial for a file they refuse, and
// never a wait on a named pipe. The file's identity, or the verdict.
std::optional<TrialIdentity> CheckedIdentity(const std::string& realPath, PluginKind kind, TrialVerdict* verdict) {
    const int fd = OpenRegularFile(realPath);
    if (fd < 0) {
        *verdict = errno == EINVAL ? TrialVerdict::kDamaged : TrialVerdict::kRefused;
        return std::nullopt;
    }
    struct stat info {};
    const SharedObjectFault fault = CheckSharedObject(fd);
    const bool known = ::fstat(fd, &info) == 0;
    ::close(fd);
    if (fault != SharedObjectFault::kNone) {
        *verdict = IsDamagedSharedObject(fault) ? TrialVerdict::kDamaged : TrialVerdict::kRefused;
        return std::nullopt;
    }
    if (!known) {
        *verdict = TrialVerdict::kRefused;
        return std::nullopt;
    }
    return TrialIdentityOf(info, kind);
}

int DeadlineMs() { return g_trialDeadlineMs.load() > 0 ? g_trialDeadlineMs.load() : kTrialDeadlineMs; }

std::string ProgramLocked(const TrialState& state) {
    if (!state.programForTesting.empty()) return state.programForTesting;
    const std::string exe = ProgramFilePath();
    const std::size_t slash = exe.rfind('/');
    if (slash == std::string::npos) return {};
    const std::string beside = exe.substr(0, slash + 1) + kTrialName;
    return IsTrialProgramFile(beside) ? beside : std::string();
}

// Starts the trial program on the files, to answer within budgetMs.
bool SpawnTrialProgram(const std::string& program, const std::vector<std::pair<std::string, PluginKind>>& files, int budgetMs,
           RunningSet* out) {
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) return false;
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
    // The answer comes on its own descriptor; what it prints is not read.
    // (The pipe first, in case it took the number of a closed standard stream.)
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], kAnswerFd);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    // A group of its own, so that a trial program ended past its grace ends
    // with what it runs; signals as they are by default, none blocked.
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    const std::string fdArgument = std::to_string(kAnswerFd);
    const std::string budgetArgument = std::to_string(budgetMs);
    static const std::string kFilter = "filter", kPicture = "picture";
    std::vector<char*> argv = {const_cast<char*>(program.c_str()), const_cast<char*>(fdArgument.c_str()),
                               const_cast<char*>(budgetArgument.c_str())};
    for (const auto& [path, kind] : files) {
        argv.push_back(const_cast<char*>(kind == PluginKind::kFilter ? kFilter.c_str() : kPicture.c_str()));
        argv.push_back(const_cast<char*>(path.c_str()));
    }
    argv.push_back(nullptr);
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
        return false;
    }
    g_trialsStarted += static_cast<int>(files.size());
    out->pid = child;
    out->fd = pipeFds[0];
    return true;
}

// Reads what the running set answers until its trial program has ended
// or the deadline and a grace have passed; a trial program still running
// then is ended with its group. Keeps the verdicts, one write for the set.
void CollectLocked(TrialState& state) {
    if (!state.running) return;
    RunningSet& set = *state.running;
    const auto giveUp = state.deadline + std::chrono::milliseconds(kKeeperGraceMs);
    while (!set.ended) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(giveUp - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        pollfd watch{set.fd, POLLIN, 0};
        const int ready = ::poll(&watch, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) break;
        char buffer[512];
        const ssize_t got = ::read(set.fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) set.ended = true;
        else if (set.answers.size() < 64 * set.ids.size()) set.answers.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(set.fd);
    // Past its grace the trial program is ended with its group; its own
    // deadline passed long before, so this is a trial program gone wrong.
    if (!set.ended) ::kill(-set.pid, SIGKILL);
    int status = 0;
    pid_t waited = -1;
    while ((waited = ::waitpid(set.pid, &status, 0)) < 0 && errno == EINTR) {
    }
    // Reaped by someone else (children ignored): how it ended is unknown.
    const bool clean = set.ended && waited == set.pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    std::istringstream lines(set.answers);
    std::vector<KeptVerdict> judged, keep;
    for (const TrialIdentity& id : set.ids) {
        std::string line;
        const bool answered = clean && std::getline(lines, line);
        // A set the trial program did not answer for judges none of its
        // files: they are tried again at the next start.
        const TrialVerdict verdict = answered ? TrialAnswerVerdict(line) : TrialVerdict::kUntried;
        // Only what the trial program judged is kept (not its own failure,
        // nor a file it did not try to its end). A load that failed may
        // fail for want of a library the user adds later, beside the
        // plug-in or elsewhere: not kept, tried again (it fails fast).
        const bool kept = answered && verdict != TrialVerdict::kDamaged && verdict != TrialVerdict::kUntried;
        judged.push_back({id, static_cast<int>(verdict), kept});
        if (kept) keep.push_back(judged.back());
    }
    state.running.reset();
    // Unwritten, this process's verdicts hold for it alone.
    if (!KeepVerdicts(keep))
        for (KeptVerdict& v : judged) v.inFile = false;
    state.judged.insert(state.judged.end(), judged.begin(), judged.end());
}

// Starts the trials of the files with no verdict yet, as one set.
void StartLocked(TrialState& state, const std::vector<std::pair<std::string, PluginKind>>& files) {
    const std::vector<KeptVerdict> kept = ReadVerdicts();
    std::vector<std::pair<std::string, PluginKind>> tried;
    RunningSet set;
    for (const auto& [path, kind] : files) {
        TrialVerdict early = TrialVerdict::kNoTrial;
        const std::optional<TrialIdentity> id = CheckedIdentity(path, kind, &early);
        if (!id || VerdictIn(kept, *id) || std::find(set.ids.begin(), set.ids.end(), *id) != set.ids.end()) continue;
        set.ids.push_back(*id);
        tried.emplace_back(path, kind);
    }
    if (tried.empty()) return;
    const std::string program = ProgramLocked(state);
    const int budget = DeadlineMs();
    state.deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(budget);
    if (program.empty() || !SpawnTrialProgram(program, tried, budget, &set)) {
        for (const TrialIdentity& id : set.ids)
            state.judged.push_back({id, static_cast<int>(TrialVerdict::kNoTrial), false});
        return;
    }
    state.running = std::move(set);
}

std::string InfoText(const char* text) { return std::string(text, strnlen(text, kPluginInfoBytes - 1)); }

}  // namespace

bool IsLeftOutVerdict(TrialVerdict verdict) {
    return verdict != TrialVerdict::kLoads && verdict != TrialVerdict::kRefused && verdict != TrialVerdict::kUntried;
}

bool IsStartFailureVerdict(TrialVerdict verdict) {
    switch (verdict) {
        case TrialVerdict::kHung:
        case TrialVerdict::kEnded:
        case TrialVerdict::kStopped:
        case TrialVerdict::kLeftRunning: return true;
        default: return false;
    }
}

TrialVerdict TrialAnswerVerdict(const std::string& record) {
    const std::string head = kTrialAnswerHead;
    if (record.size() != head.size() + 1 || record.compare(0, head.size(), head) != 0) return TrialVerdict::kCrashed;
    switch (record.back()) {
        case kTrialLoads: return TrialVerdict::kLoads;
        case kTrialRefused: return TrialVerdict::kRefused;
        case kTrialDamaged: return TrialVerdict::kDamaged;
        case kTrialHung: return TrialVerdict::kHung;
        case kTrialEnded: return TrialVerdict::kEnded;
        case kTrialStopped: return TrialVerdict::kStopped;
        case kTrialLeftRunning: return TrialVerdict::kLeftRunning;
        case kTrialUntried: return TrialVerdict::kUntried;
        default: return TrialVerdict::kCrashed;
    }
}

std::string PluginTrialProgram() {
    TrialState& state = Trials();
    const std::lock_guard<std::mutex> hold(state.lock);
    return ProgramLocked(state);
}

void SetPluginTrialProgramForTesting(const std::string& path) {
    TrialState& state = Trials();
    const std::lock_guard<std::mutex> hold(state.lock);
    state.programForTesting = path;
}

void StartPluginTrials(const std::vector<std::pair<std::string, PluginKind>>& files) {
    TrialState& state = Trials();
    const std::lock_guard<std::mutex> hold(state.lock);
    CollectLocked(state);
    StartLocked(state, files);
}

void FinishPluginTrials() {
    TrialState& state = Trials();
    const std::lock_guard<std::mutex> hold(state.lock);
    CollectLocked(state);
}

TrialVerdict TryPluginApart(const std::string& realPath, PluginKind kind) {
    TrialVerdict early = TrialVerdict::kNoTrial;
    const std::optional<TrialIdentity> id = CheckedIdentity(realPath, kind, &early);
    if (!id) return early;
    TrialState& state = Trials();
    const std::lock_guard<std::mutex> hold(state.lock);
    // One of the set: the whole set is collected (it runs side by side).
    if (state.running && std::find(state.running->ids.begin(), state.running->ids.end(), *id) !=
                             state.running->ids.end())
        CollectLocked(state);
    if (const std::optional<TrialVerdict> kept = VerdictIn(ReadVerdicts(), *id)) return *kept;
    // Verdicts not kept in the file hold for this process.
    for (auto v = state.judged.rbegin(); v != state.judged.rend(); ++v)
        if (v->id == *id && !v->inFile) return static_cast<TrialVerdict>(v->verdict);
    // Not started with a set (a file written since the start): a set of one.
    CollectLocked(state);
    StartLocked(state, {{realPath, kind}});
    CollectLocked(state);
    return VerdictIn(state.judged, *id).value_or(TrialVerdict::kNoTrial);
}

bool PluginTrialsRequired() { return g_trialsRequired.load(); }

void SetPluginTrialsRequired(bool required) { g_trialsRequired = required; }

int PluginTrialsStarted() { return g_trialsStarted.load(); }

void SetPluginTrialDeadlineForTesting(int milliseconds) { g_trialDeadlineMs = milliseconds; }

int PluginTrialDeadlineMs() { return DeadlineMs(); }

int PluginFileLimitMs(int deadlineMs) { return std::max(1, static_cast<int>(deadlineMs * 2LL / 3)); }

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
