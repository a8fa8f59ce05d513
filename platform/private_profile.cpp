/*
 * Each read builds a fresh IniFile from the named file and answers from it, so nothing is cached
 * between calls. Each write goes through Update, which holds one process-wide mutex while it loads
 * the file, applies one change and saves only if the text changed. The reason for a failed write
 * is kept per thread in lastError, which LastProfileError returns.
 */
#include "platform/private_profile.h"

#include <cstring>
#include <mutex>
#include <optional>

#include "platform/ini_file.h"

namespace platform {

namespace {

// A null file name gives an empty IniFile, so every getter answers its default; Load's status is
// not checked here.
IniFile Read(const char* file) {
    IniFile ini;
    if (file) ini.Load(file);
    return ini;
}

// thread_local, so a failure on one thread never shows in another thread's LastProfileError.
thread_local IniError lastError = IniError::None;

bool Fail(IniError error) {
    lastError = error;
    return false;
}

// Loads, applies one change and saves when the text changed.
// Two threads updating one file must not lose each other's change.
std::mutex updateMutex;

// The checks run in order: a null file, then a load failure, then the change. A file that could
// not be loaded is never saved over. When the change leaves the text as it was, nothing is saved,
// so removing a missing key creates no file.
template <class Change>
bool Update(const char* file, Change change) {
    // Cleared first, so a write that succeeds reports None.
    lastError = IniError::None;
    if (!file) return Fail(IniError::NoFile);
    std::lock_guard lock(updateMutex);
    IniFile ini;
    ReadStatus status = ini.Load(file);
    if (status == ReadStatus::TooLarge) return Fail(IniError::TooLarge);
    if (status == ReadStatus::Failed) return Fail(IniError::Unreadable);
    if (!change(ini)) return Fail(ini.LastError());
    if (!ini.Changed()) return true;
    IniError saved = ini.Save(file);
    // True on a clean save; otherwise Fail records the save error and answers false.
    return saved == IniError::None || Fail(saved);
}

}  // namespace

uint32_t GetPrivateProfileString(const char* section, const char* key, const char* defaultValue,
                                 char* buffer, uint32_t size, const char* file) {
    return Read(file).GetString(section, key, defaultValue, buffer, size);
}

std::string GetPrivateProfileText(const char* section, const char* key, const char* defaultValue,
                                  const char* file) {
    std::optional<std::string> value;
    // A null section or key skips the read and falls back to the default.
    if (section && key) value = Read(file).Value(section, key);
    std::string text = value ? std::move(*value) : std::string(DefaultProfileText(defaultValue));
    // Cuts at the first stored NUL, so "ab\0cd" becomes "ab".
    text.resize(std::strlen(text.c_str()));
    return text;
}

int GetPrivateProfileInt(const char* section, const char* key, int defaultValue,
                         const char* file) {
    return Read(file).GetInt(section, key, defaultValue);
}

uint32_t GetPrivateProfileSection(const char* section, char* buffer, uint32_t size,
                                  const char* file) {
    return Read(file).GetSection(section, buffer, size);
}

uint32_t GetPrivateProfileSectionNames(char* buffer, uint32_t size, const char* file) {
    return Read(file).GetSectionNames(buffer, size);
}

bool WritePrivateProfileString(const char* section, const char* key, const char* value,
                               const char* file) {
    return Update(file, [&](IniFile& ini) { return ini.WriteString(section, key, value); });
}

bool WritePrivateProfileSection(const char* section, const char* list, const char* file) {
    return Update(file, [&](IniFile& ini) { return ini.WriteSection(section, list); });
}

IniError LastProfileError() { return lastError; }

}  // namespace platform
