#pragma once
// The Windows private-profile functions over INI files named by system (CP932)
// paths, with the rules and return values described in ini_file.h. Every call
// reads the file afresh (keep an IniFile for many reads of one file); every
// write that changes the text replaces the file atomically and answers false if
// that failed, leaving the old file as it was. A file that cannot be read (too
// large, unreadable) reads as empty and is never written over, and no write
// takes a file past IniFile::kMaxFileBytes.
#include <cstdint>
#include <string>

#include "platform/ini_file.h"

namespace platform {

uint32_t GetPrivateProfileString(const char* section, const char* key, const char* defaultValue,
                                 char* buffer, uint32_t size, const char* file);
// The value whole, however long, by the same rules (outer blanks and quotes
// stripped, cut at a stored NUL); the default, its trailing blanks stripped,
// when the file, section or key is missing.
std::string GetPrivateProfileText(const char* section, const char* key, const char* defaultValue,
                                  const char* file);
int GetPrivateProfileInt(const char* section, const char* key, int defaultValue,
                         const char* file);
uint32_t GetPrivateProfileSection(const char* section, char* buffer, uint32_t size,
                                  const char* file);
uint32_t GetPrivateProfileSectionNames(char* buffer, uint32_t size, const char* file);
bool WritePrivateProfileString(const char* section, const char* key, const char* value,
                               const char* file);
bool WritePrivateProfileSection(const char* section, const char* list, const char* file);

// Why the last write on this thread answered false; None after one that succeeded.
IniError LastProfileError();

}  // namespace platform
