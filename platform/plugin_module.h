#pragma once
// Loading filter plug-in modules. Only absolute paths of regular files
// directly inside the program folder's "Plugin/" directory are opened, so no
// search path or LD_LIBRARY_PATH is ever consulted; a module or folder that
// others may write to is refused, so is a file that is cut short or no
// shared object of this machine (shared_object_check.h), and so is a module
// whose interface version differs from the host's. Paths here are real
// file-system paths ('/').
#include <string>
#include <vector>

namespace platform {

// The real absolute path of the program folder's "Plugin" directory.
std::string PluginFolder();
// The modules of PluginFolder() ("*.vpf" and "*.so"), as absolute paths,
// sorted; empty when the folder is missing or refused. Each was tried in a
// process of its own first (plugin_trial.h). The names of the files left
// out because they are damaged, no shared object of this machine, no
// regular file, or crashed or failed to load in their trial are appended
// to *damaged when given, sorted; those whose start code hung, stopped,
// ended the process or left something running in their trial to
// *failedAtStart.
// A file the trial did not try to its end is neither listed nor named.
std::vector<std::string> ListPluginModules(std::vector<std::string>* damaged = nullptr,
                                           std::vector<std::string>* failedAtStart = nullptr);

// Starts the trials of the new or changed plug-in files of both kinds in
// PluginFolder() side by side (plugin_trial.h); ListPluginModules and the
// picture plug-in scan collect them. Called early in the start, so that
// the trials run while the rest of the start does.
void StartPluginFolderTrials();

// Why OpenPluginModule refused a path (for tests and the log).
enum class PluginRefusal {
    kNone,
    kNotAbsolute,     // bare or relative name, or "." and ".." components
    kOutsideFolder,   // not directly inside PluginFolder()
    kNotRegularFile,  // missing, a link, a folder
    kDamaged,         // cut short, or no shared object of this machine
    kWritableByOthers,  // the file or its folder is group- or world-writable
    kLoadFailed,
    kFailedTrial,     // crashed, hung or failed to load in its trial process (plugin_trial.h)
    kNotTried,        // its trial did not come to its end in time (tried again at the next start)
    kAbiMismatch,     // no version export, or another version
};

// The loaded module, or null (refusal says why when given). Outside the
// trial program, a module is loaded only once its trial went well.
void* OpenPluginModule(const char* path, PluginRefusal* refusal = nullptr);
void* PluginSymbol(void* module, const char* name);
void ClosePluginModule(void* module);
// The program file's real path (empty when unknown).
std::string ProgramFilePath();

// Installs the loader above as the engine's module services.
void InstallPluginModuleLoader();

}  // namespace platform
