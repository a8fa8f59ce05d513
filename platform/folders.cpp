/*
 * Finds the program's four folders: a non-empty override variable wins, otherwise a default is
 * built from the executable's /proc link, an XDG variable or the home folder. Every result goes
 * through ToSystemPath, and nothing is cached, so each call reads the environment again.
 */
#include "platform/folders.h"

#include <pwd.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>

#include "platform/win_path.h"

namespace platform {

namespace {

// An unset variable and an empty one both give the empty string, and callers treat either as
// absent.
std::string Environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

std::string HomeFolder() {
    std::string home = Environment("HOME");
    if (!home.empty()) return home;
    // Without HOME, the password entry of the real user gives the home folder, and "/" is used
    // when even that is missing.
    const passwd* user = ::getpwuid(::getuid());
    return (user && user->pw_dir) ? std::string(user->pw_dir) : std::string("/");
}

// XDG base variables count only when they hold an absolute path.
std::string XdgFolder(const char* variable, const char* fallbackUnderHome) {
    std::string value = Environment(variable);
    if (!value.empty() && value[0] == '/') return value;
    return HomeFolder() + "/" + fallbackUnderHome;
}

std::string ExecutableFolder() {
    char buffer[PATH_MAX];
    // readlink writes no terminating NUL, so the string is built from the returned length.
    ssize_t length = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (length <= 0) return ".";
    std::string path(buffer, static_cast<size_t>(length));
    size_t slash = path.rfind('/');
    // For example, /usr/bin/app gives /usr/bin, while an executable at the root, /app, gives "/"
    // instead of an empty string.
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string Chosen(const char* overrideVariable, std::string (*fallback)()) {
    std::string real = Environment(overrideVariable);
    if (real.empty()) real = fallback();
    return ToSystemPath(real);
}

}  // namespace

std::string ProgramFolder() { return Chosen("MARROWBY3_PROGRAM_DIR", ExecutableFolder); }

std::string DataFolder() {
    return Chosen("MARROWBY3_DATA_DIR",
                  [] { return XdgFolder("XDG_DATA_HOME", ".local/share") + "/Marrowby3"; });
}

std::string DocumentsFolder() {
    return Chosen("MARROWBY3_DOCUMENTS_DIR", [] { return XdgFolder("XDG_DOCUMENTS_DIR", "Documents"); });
}

std::string ConfigFolder() {
    return Chosen("MARROWBY3_CONFIG_DIR",
                  [] { return XdgFolder("XDG_CONFIG_HOME", ".config") + "/Velquor"; });
}

}  // namespace platform
