#include "platform/plugin_module.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <string_view>

#include "engine/filters/plugin_abi.h"
#include "engine/filters/plugin_loader.h"
#include "platform/folders.h"
#include "platform/plugin_trial.h"
#include "platform/shared_object_check.h"
#include "platform/win_path.h"

namespace platform {

namespace {

// The canonical form of an existing path; empty when it cannot be resolved.
std::string Canonical(const std::string& path) {
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (!resolved) return {};
    std::string out(resolved);
    std::free(resolved);
    return out;
}

bool WritableByOthers(const struct stat& info) { return (info.st_mode & (S_IWGRP | S_IWOTH)) != 0; }

// Absolute, and no empty, "." or ".." component that could move the path.
bool PlainAbsolute(std::string_view path) {
    if (path.empty() || path[0] != '/') return false;
    std::size_t start = 1;
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string_view::npos) end = path.size();
        const std::string_view part = path.substr(start, end - start);
        if (part == "." || part == "..") return false;
        if (part.empty() && end != path.size()) return false;
        start = end + 1;
    }
    return true;
}

PluginRefusal Check(const char* path) {
    if (!path) return PluginRefusal::kNotAbsolute;
    const std::string given(path);
    if (!PlainAbsolute(given)) return PluginRefusal::kNotAbsolute;
    const std::size_t slash = given.rfind('/');
    const std::string folder = slash == 0 ? std::string("/") : given.substr(0, slash);
    const std::string pluginFolder = PluginFolder();
    if (pluginFolder.empty() || Canonical(folder) != pluginFolder) return PluginRefusal::kOutsideFolder;
    struct stat folderInfo {};
    if (::stat(pluginFolder.c_str(), &folderInfo) != 0 || !S_ISDIR(folderInfo.st_mode))
        return PluginRefusal::kOutsideFolder;
    struct stat info {};
    if (::lstat(given.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return PluginRefusal::kNotRegularFile;
    if (WritableByOthers(info) || WritableByOthers(folderInfo)) return PluginRefusal::kWritableByOthers;
    return PluginRefusal::kNone;
}

bool EndsWith(std::string_view text, std::string_view tail) {
    return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

}  // namespace

std::string PluginFolder() {
    const std::optional<std::string> real = ToRealPath(JoinPath(ProgramFolder(), "Plugin"));
    return real ? Canonical(*real) : std::string();
}

std::vector<std::string> ListPluginModules(std::vector<std::string>* damaged, std::vector<std::string>* failedAtStart) {
    std::vector<std::string> out, left, failed;
    const std::string folder = PluginFolder();
    if (folder.empty()) return out;
    for (const FolderEntry& entry : ListFolder(ToSystemPath(folder))) {
        if (entry.isFolder) continue;
        const std::optional<std::string> name = SystemNameToReal(entry.name);
        if (!name || !(EndsWith(*name, ".vpf") || EndsWith(*name, ".so"))) continue;
        std::string path = folder + "/" + *name;
        const SharedObjectFault fault = CheckSharedObjectFile(path);
        if (IsDamagedSharedObject(fault)) {
            left.push_back(*name);
        } else if (fault == SharedObjectFault::kNone && Check(path.c_str()) == PluginRefusal::kNone) {
            // Past the checks, the loader and the module's own code have their
            // say, in a trial process first.
            const TrialVerdict verdict = TryPluginApart(path, PluginKind::kFilter);
            if (IsStartFailureVerdict(verdict))
                failed.push_back(*name);
            else if (IsLeftOutVerdict(verdict))
                left.push_back(*name);
            else if (verdict == TrialVerdict::kLoads)
                out.push_back(std::move(path));
        }
    }
    std::sort(out.begin(), out.end());
    std::sort(left.begin(), left.end());
    std::sort(failed.begin(), failed.end());
    if (damaged) damaged->insert(damaged->end(), left.begin(), left.end());
    if (failedAtStart) failedAtStart->insert(failedAtStart->end(), failed.begin(), failed.end());
    return out;
}

void StartPluginFolderTrials() {
    const std::string folder = PluginFolder();
    if (folder.empty()) return;
    std::vector<std::pair<std::string, PluginKind>> files;
    for (const FolderEntry& entry : ListFolder(ToSystemPath(folder))) {
        if (entry.isFolder) continue;
        const std::optional<std::string> name = SystemNameToReal(entry.name);
        if (!name) continue;
        std::string path = folder + "/" + *name;
        // The same checks as the callers that collect them make first: a
        // module the program would refuse is never run, not even apart.
        if (EndsWith(*name, ".vpf") || EndsWith(*name, ".so")) {
            if (Check(path.c_str()) == PluginRefusal::kNone) files.emplace_back(std::move(path), PluginKind::kFilter);
        } else if (name->size() > 4) {
            std::string tail = name->substr(name->size() - 4);
            for (char& c : tail) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
            if (tail == ".spi") files.emplace_back(std::move(path), PluginKind::kPicture);
        }
    }
    StartPluginTrials(files);
}

namespace {

// In the trial program: the program checked the path before it started the
// trial (the folder's rules are its own, the load is what is tried), so
// only that it is a plain absolute path of a regular file; the folder's
// checks would build the whole CP932 tables in every trial.
PluginRefusal TrialCheck(const char* path) {
    if (!path || !PlainAbsolute(path)) return PluginRefusal::kNotAbsolute;
    struct stat info {};
    if (::lstat(path, &info) != 0 || !S_ISREG(info.st_mode)) return PluginRefusal::kNotRegularFile;
    return PluginRefusal::kNone;
}

}  // namespace

void* OpenPluginModule(const char* path, PluginRefusal* refusal) {
    PluginRefusal why = PluginTrialsRequired() ? Check(path) : TrialCheck(path);
    void* module = nullptr;
    // The file may have changed since the program started (a new copy
    // written over it): unless its trial verdict for this very file is
    // kept, it is tried again before it is loaded here. A file not tried
    // to its end is not loaded either.
    if (why == PluginRefusal::kNone && PluginTrialsRequired()) {
        const TrialVerdict verdict = TryPluginApart(path, PluginKind::kFilter);
        if (IsLeftOutVerdict(verdict)) why = PluginRefusal::kFailedTrial;
        else if (verdict == TrialVerdict::kUntried) why = PluginRefusal::kNotTried;
    }
    if (why == PluginRefusal::kNone) {
        SharedObjectFault fault = SharedObjectFault::kNone;
        module = LoadSharedObject(path, &fault);
        if (!module) why = IsDamagedSharedObject(fault) ? PluginRefusal::kDamaged : PluginRefusal::kLoadFailed;
    }
    if (module) {
        auto version = reinterpret_cast<VQPluginAbiVersionFunction>(::dlsym(module, VQ_PLUGIN_ABI_VERSION_SYMBOL));
        if (!version || version() != VQ_PLUGIN_ABI_VERSION) {
            UnloadSharedObject(module);
            module = nullptr;
            why = PluginRefusal::kAbiMismatch;
        }
    }
    if (refusal) *refusal = why;
    return module;
}

void* PluginSymbol(void* module, const char* name) { return module && name ? ::dlsym(module, name) : nullptr; }

void ClosePluginModule(void* module) { UnloadSharedObject(module); }

std::string ProgramFilePath() {
    char buffer[PATH_MAX];
    const ssize_t length = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    return length > 0 ? std::string(buffer, static_cast<std::size_t>(length)) : std::string();
}

void InstallPluginModuleLoader() {
    VQ::PluginModuleLoader loader;
    loader.open = [](const char* path) { return OpenPluginModule(path); };
    loader.symbol = &PluginSymbol;
    loader.close = &ClosePluginModule;
    loader.programPath = [] {
        // The program folder may be pointed elsewhere (tests); the file name
        // stays the executable's.
        const std::string exe = ProgramFilePath();
        // The trial program lies beside the program: its own path, without
        // the conversions of the folder's name.
        if (!PluginTrialsRequired()) return exe;
        const std::optional<std::string> folder = ToRealPath(ProgramFolder());
        if (!folder) return exe;
        const std::size_t slash = exe.rfind('/');
        return *folder + "/" + (slash == std::string::npos ? exe : exe.substr(slash + 1));
    };
    VQ::SetPluginModuleLoader(loader);
}

}  // namespace platform
