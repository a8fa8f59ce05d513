#pragma once
// Plug-in files tried apart. The file checks (shared_object_check.h) read
// the ELF header and tables, but the dynamic loader also trusts the file's
// dynamic section, and a plug-in runs its own code as soon as it is mapped:
// a damaged table ends the process, a dependency named by a named pipe
// blocks it for ever. So a plug-in file that is new or changed is first
// loaded by the program's own trial program ("marrowby3-plugin-trial",
// beside the executable) in a short-lived process of its own, the way the
// program will load it, and the program loads only what came through.
//
// The verdict is kept in the per-user data folder against the file's
// identity (device, inode, size, change and write times), so a later start
// does not pay for it again; a file written since is tried again, and so is
// one that failed to load (a library it needs may have come since).
//
// Paths here are real file-system paths ('/').
#include <string>
#include <utility>
#include <vector>

namespace platform {

enum class PluginKind {
    kFilter,   // a filter module ("*.vpf", "*.so")
    kPicture,  // a picture import plug-in ("*.spi")
};

enum class TrialVerdict {
    kLoads,       // loaded, and listed its entries
    kRefused,     // loaded, but not a plug-in the program takes (interface, no entries)
    kDamaged,     // refused by the file checks or by the loader
    kCrashed,     // the trial ended by a signal or an unknown way
    kHung,        // still running at the deadline, or past its processor time
    kNoTrial,     // the trial program could not be started
};

// True for the verdicts whose file the user is told was left out.
bool IsLeftOutVerdict(TrialVerdict verdict);

// The verdict on the file, from the kept verdicts when the same file was
// tried before, else from a trial (whose verdict is then kept).
TrialVerdict TryPluginApart(const std::string& realPath, PluginKind kind);

// The trial program's path: beside the running executable, else (test
// programs) where the build put it; empty when there is none.
std::string PluginTrialProgram();

// Whether OpenPluginModule tries a module before it loads it: on, except in
// the trial program itself.
bool PluginTrialsRequired();
void SetPluginTrialsRequired(bool required);

// Tests: the trial processes started so far, and the wall-clock deadline
// of a trial (milliseconds; 0 restores the default).
int PluginTrialsStarted();
void SetPluginTrialDeadlineForTesting(int milliseconds);

// What a picture plug-in's GetPluginInfo answers: its version (numbers 0),
// its name (1), and the pattern and description pairs (2 and 3, 4 and 5 ...)
// up to the first empty one. False for no import plug-in ("..IN") or an
// empty name. The trial asks the same questions the program does.
struct PicturePluginTexts {
    std::string version;
    std::string name;
    std::vector<std::pair<std::string, std::string>> types;
};
bool ReadPicturePluginTexts(int (*getPluginInfo)(int number, char* buffer, int length), PicturePluginTexts* out);

// The entry points a picture plug-in must export.
inline constexpr const char* kPicturePluginExports[] = {"IsSupported", "GetPictureInfo", "GetPicture",
                                                         "GetPreview",  "GetPluginInfo",  "SpiFree"};

// The trial program's exit codes (a signal or any other code: crashed).
inline constexpr int kTrialLoads = 0;
inline constexpr int kTrialRefused = 10;
inline constexpr int kTrialDamaged = 11;
inline constexpr int kTrialUsage = 12;
// Processor seconds a trial may take.
inline constexpr int kTrialCpuSeconds = 4;

}  // namespace platform
