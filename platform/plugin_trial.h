#pragma once
// Plug-in files tried apart. The file checks (shared_object_check.h) read
// the ELF header and tables, but the dynamic loader also trusts the file's
// dynamic section, and a plug-in runs its own code as soon as it is mapped:
// a damaged table ends the process, a dependency named by a named pipe
// blocks it for ever, start code may call exit() or stop the process. So a
// plug-in file that is new or changed is first loaded by the program's own
// trial program ("marrowby3-plugin-trial", beside the executable) in a
// short-lived process of its own, the way the program will load it, and the
// program loads only what came through.
//
// Only a written answer counts: the process that loads a file answers over
// a pipe once the load, the entry checks and the unload have returned, and
// any other ending (an exit without the answer, a signal, a stop, the
// deadline, a process of the plug-in's left running) is a failed trial. The
// trial program keeps everything the plug-ins start under itself (it is
// their subreaper) and ends it all before it answers the program.
//
// The trials of a start run side by side: StartPluginTrials starts them
// all at once, in one trial program with one deadline for the set, and the
// first TryPluginApart on one of them collects the set. A file's own load
// is hung only past a limit of its own (PluginFileLimitMs); a file the set
// did not reach, or whose load was still within its limit when the set's
// deadline came, is not judged (kUntried): neither loaded nor named, and
// tried again at the next start.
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
    kLoads,       // loaded, listed its entries, and answered
    kRefused,     // loaded, but not a plug-in the program takes (interface, no entries)
    kDamaged,     // refused by the file checks or by the loader
    kCrashed,     // the trial ended by a signal or an unknown way
    kHung,        // still running at the deadline, or past its processor time
    kNoTrial,     // the trial program could not be started
    kEnded,       // the plug-in ended the process (exit, _exit, abort) before the answer
    kStopped,     // the plug-in stopped the process (SIGSTOP, SIGTSTP)
    kLeftRunning, // answered, but a process or thread the plug-in started was still running
                  // after its unload (code the program no longer holds, running unchecked)
    kUntried,     // not reached, or not to its end, before the set's deadline: no verdict
};

// True for the verdicts whose file the user is told was left out.
bool IsLeftOutVerdict(TrialVerdict verdict);
// Of those, the files whose own start code failed (hung, stopped, ended
// the process or left something running), told apart from files the
// loader could not take or that crashed it (damaged, or no trial at all):
// copying those again may help, copying these does not.
bool IsStartFailureVerdict(TrialVerdict verdict);

// The verdict on the file, from the kept verdicts when the same file was
// tried before, from the running set when it is being tried, else from a
// trial of its own (the verdict is then kept).
TrialVerdict TryPluginApart(const std::string& realPath, PluginKind kind);

// Starts the trials of those files that pass the file checks and have no
// kept verdict, all at once, with one deadline for them all. A set still
// running is collected first.
void StartPluginTrials(const std::vector<std::pair<std::string, PluginKind>>& files);
// Waits for the running set (up to its deadline) and keeps its verdicts.
void FinishPluginTrials();

// The trial program's path: beside the running executable (or the one a
// test program set); empty when there is none.
std::string PluginTrialProgram();
void SetPluginTrialProgramForTesting(const std::string& path);

// Whether OpenPluginModule tries a module before it loads it: on, except in
// the trial program itself.
bool PluginTrialsRequired();
void SetPluginTrialsRequired(bool required);

// Tests: the trial processes started so far, and the wall-clock deadline
// of a set of trials (milliseconds; 0 restores the default).
int PluginTrialsStarted();
void SetPluginTrialDeadlineForTesting(int milliseconds);
int PluginTrialDeadlineMs();
// The wall-clock time one file's load may take before it is hung: two
// thirds of the set's deadline, so that a file started early in the set is
// judged within it.
int PluginFileLimitMs(int deadlineMs);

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

// The trial program: marrowby3-plugin-trial <answer fd> <milliseconds>
// {filter|picture <real path>}... One process for a set: it loads the files
// in processes of its own, writes one answer record per file, a line each
// in the order given, to the answer descriptor and ends with _exit(0); a
// record is kTrialAnswerHead and one verdict letter (kTrialUntried for a
// file it did not try to its end). The process that loads a file answers
// the trial program the same way.
inline constexpr char kTrialAnswerHead[] = "marrowby3-trial:";
inline constexpr char kTrialLoads = 'L';
inline constexpr char kTrialRefused = 'R';
inline constexpr char kTrialDamaged = 'D';
inline constexpr char kTrialCrashed = 'C';
inline constexpr char kTrialHung = 'H';
inline constexpr char kTrialEnded = 'E';
inline constexpr char kTrialStopped = 'S';
inline constexpr char kTrialLeftRunning = 'P';
inline constexpr char kTrialUntried = 'U';
// Processor seconds the load of one file may take.
inline constexpr int kTrialCpuSeconds = 4;
// Address space of the loading process (not in sanitizer builds).
inline constexpr long long kTrialAddressSpaceBytes = 1024LL * 1024 * 1024;

// The verdict a record read from the trial program stands for (kCrashed
// for anything else).
TrialVerdict TrialAnswerVerdict(const std::string& record);

}  // namespace platform
