// The application's settings: folders, the "Status" profile, the undo
// budget, the recent-file list, the command line and the help-id mapping.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <optional>
#include <filesystem>

#include "app/frame/label_maker_app.h"
#include "document/safe_save.h"
#include "document/user_folders.h"
#include "platform/atomic_file.h"
#include "platform/cp932.h"
#include "platform/folders.h"
#include "platform/private_profile.h"
#include "platform/win_path.h"
#include "resources/app_texts.h"

namespace {

// Section that holds every scalar setting; LoadStatusProfile and SaveStatusProfile read and write
// their keys here, and InitSettings reads the stored folders from it.
constexpr const char* kStatus = "Status";
// Keys File1 to FilekSize in this section hold the recent-file list, most recent first.
constexpr const char* kRecentSection = "Recent File List";
// The optional material root of an installation from disc.
constexpr const char* kInstallSection = "Installation";

// A profile string, whole; empty when absent or stored empty.
std::string ProfileString(const std::string& profile, const char* section, const char* key) {
    // The default is the empty string, so an absent key and a key stored empty read the same, and
    // callers treat empty as not stored.
    return platform::GetPrivateProfileText(section, key, "", profile.c_str());
}

// Keeps the member's current value as the default: only a non-empty stored value replaces it, so
// an empty entry in the profile never clears a folder.
void ReplaceWhenStored(std::string& member, const std::string& profile, const char* key) {
    std::string stored = ProfileString(profile, kStatus, key);
    if (!stored.empty()) member = std::move(stored);
}

// The current value is the fallback, so an absent key leaves the flag as it is; any nonzero
// integer reads as true.
bool ProfileFlag(const std::string& profile, const char* key, bool current) {
    return platform::GetPrivateProfileInt(kStatus, key, current ? 1 : 0, profile.c_str()) != 0;
}

// The whole text must parse as one decimal number: "512" gives 512, while "", "512k" (ptr stops
// before the end) and a value out of 64-bit range (ec set) all give the fallback. A leading minus
// is accepted here; LoadStatusProfile rejects negative values.
std::int64_t ProfileInt64(const std::string& profile, const char* key, std::int64_t fallback) {
    const std::string text = ProfileString(profile, kStatus, key);
    std::int64_t value = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (text.empty() || ec != std::errc() || ptr != end) return fallback;
    return value;
}

// The profile this program writes holds a few kilobytes. One far larger, or
// one that is no plain readable file, did not come from it whole: every
// profile call would read it again (seconds at start-up), and one past the
// INI limit is never written again.
constexpr off_t kMaxProfileBytes = 1 << 20;

// True for something that is not a regular file, is larger than kMaxProfileBytes, or cannot be
// opened as a regular file. A missing file is usable, and so is a link whose target is missing,
// because stat fails on it.
bool ProfileUnusable(const std::string& real) {
    struct stat info;
    if (::lstat(real.c_str(), &info) != 0) return false;  // none yet: a fresh one comes
    if (S_ISLNK(info.st_mode) && ::stat(real.c_str(), &info) != 0) return false;
    if (!S_ISREG(info.st_mode) || info.st_size > kMaxProfileBytes) return true;
    const int fd = platform::OpenRegularFile(real);
    if (fd < 0) return true;
    ::close(fd);
    return false;
}

std::string WithBackslash(std::string path) {
    AppendBackslashString(path);
    return path;
}

// Copies of unusable profiles: ".damaged", then ".damaged.1", ".damaged.2" ...
constexpr int kMaxProfileCopies = 1000;

// Number 0 gives "<profile>.damaged" and 3 gives "<profile>.damaged.3".
std::string ProfileCopyName(const std::string& profile, int number) {
    std::string name = profile + ".damaged";
    if (number > 0) name += "." + std::to_string(number);
    return name;
}

// Renames from to to unless to exists; 0 or errno (EEXIST when it does).
int RenameWithoutReplacing(const std::string& from, const std::string& to) {
    // RENAME_NOREPLACE makes the rename fail with EEXIST when the target exists. EINVAL or ENOSYS
    // means the flag is not supported, and only then does the code fall back to lstat and plain
    // rename.
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS) return errno;
    // A file system without the flag: look first.
    struct stat info;
    if (::lstat(to.c_str(), &info) == 0) return EEXIST;
    return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

// The message of a settings pattern (one %s: the profile as the user reads
// it), with the cause on a line of its own where there is one.
std::string SettingsMessage(const char* pattern, const std::string& profile, const char* cause) {
    // The path is converted for display and then to CP932 to match the message texts. Only the
    // first %s is replaced.
    const std::string shown = platform::Utf8ToCp932(platform::SystemPathToDisplay(profile));
    std::string text(pattern);
    const std::size_t at = text.find("%s");
    if (at != std::string::npos) text.replace(at, 2, shown);
    if (cause) text.append("\n").append(cause);
    return text;
}

}  // namespace

// 512 units per whole 4 MiB of memory. With the x1024 unit that LoadStatusProfile uses, this is
// one eighth of physical memory: 8 GiB gives 2048 x 512 = 1048576.
std::int64_t UndoBudgetFromMemory(std::uint64_t physicalBytes) {
    return static_cast<std::int64_t>(physicalBytes / 4194304u) * 512;
}

// Returns 0 when either sysconf query fails; the undo budget then comes out as 0.
std::uint64_t PhysicalMemoryBytes() {
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long pageSize = ::sysconf(_SC_PAGESIZE);
    if (pages <= 0 || pageSize <= 0) return 0;
    return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(pageSize);
}

// Context-help ids in the first range become popup requests. Any other request for an id whose low
// 16 bits are zero, or for 131200, asks for the contents. The three listed ids return with pass
// false and nothing shown. One id is redirected only in one edit mode.
HelpRequest MapHelpRequest(std::uint32_t id, std::uint32_t command, int editMode) {
    constexpr std::uint32_t kHelpContext = 1;
    constexpr std::uint32_t kHelpContextPopup = 8;
    HelpRequest request;
    if (command == kHelpContext && id >= 0x10000u && id <= 98303u) {
        command = kHelpContextPopup;
    } else {
        if (id == 131200u || (id & 0xFFFFu) == 0) {
            request.contents = true;
            return request;
        }
        if (id == 98418u || id == 131216u || id == 131218u) return request;
    }
    if (id == 98446u && editMode == 1592) id = 98458u;
    request.pass = true;
    request.id = id;
    request.command = command;
    return request;
}

// A "-" argument, or a "/" argument naming a known switch, passes through unchanged. Every other
// argument is made absolute and turned into a system path, so "/home/me/a.vlb" counts as a path
// and not as a switch.
std::vector<std::string> ShellArguments(const std::vector<std::string>& raw) {
    std::vector<std::string> args;
    int plain = 0;  // non-switch arguments so far
    bool printTo = false;
    for (const std::string& arg : raw) {
        const std::string word = arg.size() > 1 ? platform::ToLowerAscii(arg.substr(1)) : std::string();
        const bool known = word == "p" || word == "pt" || word == "dde" || word == "unregister" ||
                           word == "unregserver" || word == "nologo";
        if (arg.size() > 1 && (arg[0] == '-' || (arg[0] == '/' && known))) {
            printTo = printTo || word == "pt";
            args.push_back(arg);
            continue;
        }
        // After /pt, the first plain argument is the file. The plain arguments after it (printer,
        // driver, port) are only converted to CP932 and never treated as paths.
        if (printTo && plain > 0) {
            args.push_back(platform::Utf8ToCp932(arg));
        } else {
            std::error_code ignored;
            args.push_back(platform::ToSystemPath(std::filesystem::absolute(arg, ignored).string()));
        }
        ++plain;
    }
    return args;
}

// Every argument longer than one character that starts with "/" or "-" counts as a switch here.
// Unrecognised switches are dropped without effect, and the last recognised kind wins.
ShellCommand ParseShellCommand(const std::vector<std::string>& args) {
    ShellCommand command;
    std::vector<std::string> params;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg.size() > 1 && (arg[0] == '/' || arg[0] == '-')) {
            const std::string flag = platform::ToLowerAscii(arg.substr(1));
            if (flag == "p") command.kind = ShellCommand::Print;
            else if (flag == "pt") command.kind = ShellCommand::PrintTo;
            else if (flag == "dde") command.kind = ShellCommand::Dde;
            else if (flag == "unregister" || flag == "unregserver") command.kind = ShellCommand::Unregister;
            else if (flag == "nologo") command.splash = false;
            continue;
        }
        params.push_back(arg);
    }
    // The first plain parameter is the file; it turns the default New into Open but leaves Print,
    // PrintTo and the other kinds as they are.
    if (!params.empty()) {
        command.path = params[0];
        if (command.kind == ShellCommand::New) command.kind = ShellCommand::Open;
    }
    // PrintTo needs the file plus printer, driver and port; with fewer parameters those three
    // fields keep their defaults.
    if (command.kind == ShellCommand::PrintTo && params.size() >= 4) {
        command.printer = params[1];
        command.driver = params[2];
        command.port = params[3];
    }
    // DDE never shows the splash, whatever order /nologo came in.
    if (command.kind == ShellCommand::Dde) command.splash = false;
    return command;
}

// Matching ignores case, so the old entry is removed before the new one goes to the front. Adding
// "b" to [a, B] gives [b, a], and the list is then trimmed to kSize.
void RecentFileList::Add(const std::string& path) {
    if (path.empty()) return;
    paths_.erase(std::remove_if(paths_.begin(), paths_.end(),
                                [&](const std::string& p) { return platform::EqualNoCase(p, path); }),
                 paths_.end());
    paths_.insert(paths_.begin(), path);
    if (paths_.size() > static_cast<std::size_t>(kSize)) paths_.resize(kSize);
}

// An index out of range is ignored.
void RecentFileList::Remove(int index) {
    if (index >= 0 && index < Count()) paths_.erase(paths_.begin() + index);
}

// Empty keys are skipped, so gaps close up: File1 and File3 set with File2 empty load as two
// entries.
void RecentFileList::Load(const std::string& profile) {
    paths_.clear();
    for (int i = 1; i <= kSize; ++i) {
        const std::string key = "File" + std::to_string(i);
        std::string path = ProfileString(profile, kRecentSection, key.c_str());
        if (!path.empty()) paths_.push_back(std::move(path));
    }
}

// Keys past Count are deleted only when they still hold a value, so unused slots cause no writes.
// Each write is tried even after one fails, and ok reports whether all succeeded.
bool RecentFileList::Save(const std::string& profile) const {
    bool ok = true;
    for (int i = 1; i <= kSize; ++i) {
        const std::string key = "File" + std::to_string(i);
        const char* value = i <= Count() ? At(i - 1).c_str() : nullptr;
        if (value) {
            ok = platform::WritePrivateProfileString(kRecentSection, key.c_str(), value, profile.c_str()) && ok;
        } else if (!ProfileString(profile, kRecentSection, key.c_str()).empty()) {
            ok = platform::WritePrivateProfileString(kRecentSection, key.c_str(), nullptr, profile.c_str()) && ok;
        }
    }
    return ok;
}

bool CLabelMakerApp::CheckInstallation() {
    const std::string program = GetProgramFolder();
    return platform::PathExists(program + "Env\\defaultCMM.vcm") &&
           platform::PathExists(program + "env\\LabelFormat0.INI") && platform::IsFolder(program + "Sheet");
}

// Falls back to the program folder when the system gives no Documents folder. The result always
// ends in a backslash.
std::string CLabelMakerApp::GetDocumentFolder() {
    std::string base = platform::DocumentsFolder();
    if (base.empty()) base = GetProgramFolder();
    return WithBackslash(platform::JoinPath(base, VQ::Texts::FolderProductName));
}

std::string CLabelMakerApp::GetUserEnvFolder() { return ::UserEnvFolder(); }

std::string CLabelMakerApp::ProfilePath() const {
    return platform::JoinPath(platform::ConfigFolder(), "Marrowby3.INI");
}

// Derives from CD1LoadPath, so it must run again whenever that path changes.
void CLabelMakerApp::RecomputeMaterialFolders() {
    MaterialTemplateFolder = WithBackslash(CD1LoadPath) + "Template\\";
    // The program's own folder when it holds anything, else the material one.
    const auto pick = [&](std::string& folder, const std::string& own, const char* name) {
        // The program's folder wins only when it exists and lists at least one entry; otherwise
        // the folder of that name under the material root is used.
        folder = !platform::IsFolder(own) || platform::ListFolder(own).empty() ? WithBackslash(CD1LoadPath) + name : own;
    };
    pick(StampFolder, ProgramStampFolder, "Stamp\\");
    pick(BackFolder, ProgramBackFolder, "Back\\");
    pick(FrameFolder, ProgramFrameFolder, "Frame\\");
}

// Tries ".damaged" and then the numbered names in turn, moving on only while the rename reports
// EEXIST. Any other errno stops the loop and is returned. If all 1000 names exist, error stays
// EEXIST and name stays empty.
CLabelMakerApp::ProfileAside CLabelMakerApp::SetUnusableProfileAside() {
    ProfileAside result;
    const std::string profile = ProfilePath();
    const std::optional<std::string> real = platform::ToRealPath(profile);
    if (!real || !ProfileUnusable(*real)) return result;
    result.unusable = true;
    result.error = EEXIST;
    for (int number = 0; number < kMaxProfileCopies && result.error == EEXIST; ++number) {
        const std::string aside = ProfileCopyName(profile, number);
        const std::optional<std::string> asideReal = platform::ToRealPath(aside);
        if (!asideReal) {
            // An aside name with no real path ends the search with EINVAL.
            result.error = EINVAL;
            return result;
        }
        result.error = RenameWithoutReplacing(*real, *asideReal);
        if (result.error == 0) result.name = aside;
    }
    return result;
}

// Reports one of three cases: the copy was made (its name is shown), an unusable profile could not
// be moved, or a usable profile cannot be replaced. The last two record settingsNotKeptSaid_ so
// that SaveSettingsAtExit does not repeat the message.
void CLabelMakerApp::SayWhetherSettingsAreKept(const ProfileAside& aside) {
    if (!prompts_) return;
    const std::string profile = ProfilePath();
    if (aside.unusable && !aside.name.empty()) {
        prompts_->Message(SettingsMessage(VQ::Texts::SettingsSetAside, aside.name, nullptr).c_str());
        return;
    }
    int error = aside.error;
    if (!aside.unusable) {
        const std::optional<std::string> real = platform::ToRealPath(profile);
        error = real ? platform::ReplaceError(*real) : EINVAL;
        if (error == 0) return;
    }
    const char* pattern = aside.unusable ? VQ::Texts::SettingsNotSetAside : VQ::Texts::SettingsNotKept;
    prompts_->Message(SettingsMessage(pattern, profile, FileErrorCause(error)).c_str());
    settingsNotKeptSaid_ = true;
}

// The unusable profile is moved first, so every read below sees no file and keeps the defaults.
void CLabelMakerApp::InitSettings(std::uint64_t physicalBytes) {
    const std::string program = GetProgramFolder();
    const std::string profile = ProfilePath();
    platform::CreateFolders(platform::ConfigFolder());
    // Kept aside once, said once; the defaults below are written at once.
    const ProfileAside aside = SetUnusableProfileAside();
    DocumentFolder = GetDocumentFolder();
    UserEnvFolder = GetUserEnvFolder();

    DocLoadSavePath = DocumentFolder;
    ReplaceWhenStored(DocLoadSavePath, profile, "DocLoadSavePath");
    // The Documents folder is created only when no stored path replaced it.
    if (DocLoadSavePath == DocumentFolder) platform::CreateFolders(DocumentFolder);

    MaterialRoot = MaterialRootCopy = program;
    ProgramStampFolder = program + "Stamp\\";
    ProgramFrameFolder = program + "Frame\\";
    ProgramBackFolder = program + "Back\\";
    // Pictures and music to read start in the user's own folder, not the
    // program's.
    ID3LoadPath = DocLoadSavePath;

    const std::string pathCd = ProfileString(profile, kInstallSection, "Path_CD");
    // A Path_CD entry in the installation section replaces the program folder as the material
    // root.
    if (!pathCd.empty()) MaterialRoot = MaterialRootCopy = WithBackslash(pathCd);

    TemplateFolder = program + "Template\\";
    CD1LoadPath = MaterialRoot;
    StampFolder = ProgramStampFolder;
    FrameFolder = ProgramFrameFolder;
    BackFolder = ProgramBackFolder;
    BmpLoadPath = DocLoadSavePath;
    InsFieldLoadPath = InsBarcodeLoadPath = DocLoadSavePath;

    // Must come before RecomputeMaterialFolders, because the stamp, back and frame folders are
    // derived from it.
    ReplaceWhenStored(CD1LoadPath, profile, "CD1LoadPath");
    RecomputeMaterialFolders();

    ReplaceWhenStored(BmpLoadPath, profile, "BmpLoadPath");
    ReplaceWhenStored(ID3LoadPath, profile, "ID3LoadPath");
    ReplaceWhenStored(InsFieldLoadPath, profile, "InsFieldLoadPath");
    ReplaceWhenStored(InsBarcodeLoadPath, profile, "InsBarcodeLoadPath");
    DocLastSaveName.clear();
    ReplaceWhenStored(DocLastSaveName, profile, "DocLastSaveName");
    // These four folders are not read from the profile; each run they start at the document path.
    DocSaveFolder = DocOpenFolder = LabelSaveFolder = LabelLoadFolder = DocLoadSavePath;

    DisplayHighDither = DdisplayCorrectReduce = StretchCorrect = MoveClip = true;
    // A nonzero argument overrides the system's figure; zero means ask the system.
    UndoMax = UndoBudgetFromMemory(physicalBytes ? physicalBytes : PhysicalMemoryBytes());
    // Must run after the defaults above, because each stored flag and the budget fall back to the
    // current value.
    LoadStatusProfile();
    recentFiles.Load(profile);
    settingsRead_ = true;
    // Only when a copy was made is the fresh profile written at once with the defaults.
    if (!aside.name.empty()) SaveStatusProfile();
    SayWhetherSettingsAreKept(aside);
}

void CLabelMakerApp::LoadStatusProfile() {
    const std::string profile = ProfilePath();
    DisplayHighDither = ProfileFlag(profile, "DisplayHighDither", DisplayHighDither);
    DdisplayCorrectReduce = ProfileFlag(profile, "DdisplayCorrectReduce", DdisplayCorrectReduce);
    StretchCorrect = ProfileFlag(profile, "StretchCorrect", StretchCorrect);
    MoveClip = ProfileFlag(profile, "MoveClip", MoveClip);
    // "-5" is rejected, and so is 9007199254740992, the first value above INT64_MAX / 1024; both
    // keep the memory-based default.
    const std::int64_t stored = ProfileInt64(profile, "UndoMax", UndoMax);
    // The budget in bytes (x 1024) must stay a positive 64-bit number.
    if (stored >= 0 && stored <= INT64_MAX / 1024) UndoMax = stored;
}

// Every key is written even after a failure. Only the first failure's cause is kept in
// settingsWriteFailure_, and the result is false if any write failed.
bool CLabelMakerApp::SaveStatusProfile() {
    const std::string profile = ProfilePath();
    platform::CreateFolders(platform::ConfigFolder());
    bool ok = true;
    settingsWriteFailure_ = nullptr;
    // The first failure says why: the file could not be read (so it is never
    // written over) or the system's reason for the write.
    const auto noteFailure = [&](bool written) {
        if (written) return;
        if (ok) {
            // errno is read before any other call that could change it.
            const int error = errno;
            const platform::IniError why = platform::LastProfileError();
            // When errno maps to no cause, an unreadable or oversized profile still gets its own
            // text.
            settingsWriteFailure_ = FileErrorCause(error);
            if (!settingsWriteFailure_ && (why == platform::IniError::Unreadable || why == platform::IniError::TooLarge))
                settingsWriteFailure_ = VQ::Texts::CauseSettingsUnreadable;
        }
        ok = false;
    };
    const auto put = [&](const char* key, const std::string& value) {
        noteFailure(platform::WritePrivateProfileString(kStatus, key, value.c_str(), profile.c_str()));
    };
    put("BmpLoadPath", BmpLoadPath);
    put("CD1LoadPath", CD1LoadPath);
    put("DocLoadSavePath", DocLoadSavePath);
    put("ID3LoadPath", ID3LoadPath);
    put("InsFieldLoadPath", InsFieldLoadPath);
    put("InsBarcodeLoadPath", InsBarcodeLoadPath);
    put("DisplayHighDither", DisplayHighDither ? "1" : "0");
    put("DdisplayCorrectReduce", DdisplayCorrectReduce ? "1" : "0");
    put("StretchCorrect", StretchCorrect ? "1" : "0");
    put("MoveClip", MoveClip ? "1" : "0");
    put("UndoMax", std::to_string(UndoMax));
    put("DocLastSaveName", DocLastSaveName);
    // The recent list's result counts as one more write, and its cause is taken from errno at that
    // point.
    noteFailure(recentFiles.Save(profile));
    return ok;
}

void CLabelMakerApp::SaveSettingsAtExit() {
    // A message appears only when the save failed, start-up has not already said the settings are
    // not kept, and there is somewhere to show it.
    if (SaveStatusProfile() || settingsNotKeptSaid_ || !prompts_) return;
    prompts_->Message(SettingsMessage(VQ::Texts::SettingsNotSaved, ProfilePath(), settingsWriteFailure_).c_str());
}
