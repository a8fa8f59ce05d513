#pragma once
// The system names files as Windows did: CP932 bytes with '\\' separators
// ("Env\\defaultCMM.vcm"), case ignored. This module maps such system paths to
// the real file system (UTF-8 names, '/') and back.
//
// Real names CP932 cannot carry (an accented letter, an emoji, bytes that are
// not UTF-8, a literal backslash, a character whose CP932 form would read back
// as another one such as U+00A5) are kept byte for byte through an escape form:
// each byte b of the character becomes the double-byte character
// (0xF0 + b / 125, 0x80 + b % 125), inside the CP932 user-defined area. So
// "café" lists as "caf" F1 C6 F1 AB and opens again as "café". Those lead
// bytes 0xF0-0xF2 are reserved for escapes: real user-defined characters in
// that range are themselves escaped, so the mapping is exact both ways.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/atomic_file.h"

namespace platform {

// '\\' and '/' both separate components on the way in; '\\' on the way out.
constexpr char kSystemSeparator = '\\';

// One name (no separators). SystemNameToReal gives nullopt for bytes that are
// not valid CP932, for a reserved pair that is not an escape, and for an escape
// of '/' or NUL, which no real name holds.
std::string RealNameToSystem(std::string_view realName);
std::optional<std::string> SystemNameToReal(std::string_view systemName);

// Whole paths, absolute or relative. ToRealPath matches each component without
// regard to ASCII case when the exact name does not exist (the first match in
// folder-listing order wins); components that match nothing are kept as given,
// so the result can name a file about to be created. nullopt for a path holding
// a NUL byte, which would cut it short.
std::optional<std::string> ToRealPath(std::string_view systemPath);
std::string ToSystemPath(std::string_view realPath);

// A system name or path as UTF-8 for showing to the user: escapes give back the
// real bytes, anything that is not valid UTF-8 shows as U+FFFD.
std::string SystemPathToDisplay(std::string_view systemPath);

bool IsSystemSeparator(std::string_view path, size_t pos);
bool EndsWithSeparator(std::string_view path);
// a + "\\" + b, with no doubled separator.
std::string JoinPath(std::string_view folder, std::string_view name);

// Why a name from outside cannot be joined to a folder.
enum class ConfineError {
    None,
    Empty,     // the name is empty
    Nul,       // a NUL byte would cut the path short
    Absolute,  // starts with '\\' or '/'
    Drive,     // starts with a drive letter ("C:")
    Parent,    // a ".." component (also as escaped bytes) would climb out
    Invalid,   // a component is not valid CP932 or holds a broken escape
};
const char* ConfineErrorText(ConfineError error);

// folder + "\\" + name for a name that comes from outside (a file, a catalogue,
// a plug-in, the clipboard) and must name something inside the folder: nullopt,
// with the reason in *error when given, for an empty, absolute or drive-letter
// name, a ".." component, or a NUL byte. "." components and '/' separators are
// kept. Paths the user types or chooses need no confining; use JoinPath.
// So JoinConfined("\\p", "Sheet\\a.dat") is "\\p\\Sheet\\a.dat" and
// JoinConfined("\\p", "..\\x") is nullopt (Parent).
std::optional<std::string> JoinConfined(std::string_view folder, std::string_view name,
                                        ConfineError* error = nullptr);
// The part after the last separator, and the part before it (no trailing '\\').
std::string_view FileNamePart(std::string_view path);
std::string_view FolderPart(std::string_view path);

struct FolderEntry {
    std::string name;  // system (CP932) form
    bool isFolder = false;
};

// Windows wildcards over one name, ASCII case ignored: '*' any run, '?' one
// character (a double-byte character counts as one); "*.*" matches every name.
bool MatchesWildcard(std::string_view name, std::string_view pattern);

// Entries of a folder matching pattern, without "." and "..", in the order the
// Windows file system lists a folder: by the UTF-16 code units of the names with
// letters folded to upper case (ASCII, Latin-1, Greek, Cyrillic, Roman numerals
// and fullwidth letters), ties by exact bytes. So "_x" follows "Zeta", and
// fullwidth "Ａ" follows kanji, unlike CP932 byte order. Empty when the folder
// cannot be read.
std::vector<FolderEntry> ListFolder(std::string_view systemFolder,
                                    std::string_view pattern = "*");

bool PathExists(std::string_view systemPath);
bool IsFolder(std::string_view systemPath);
// Creates the folder and any missing parents; true when it exists afterwards.
bool CreateFolders(std::string_view systemPath);
bool RemoveFile(std::string_view systemPath);

// atomic_file.h over system paths.
FileBytes ReadSystemFile(std::string_view systemPath, size_t maxBytes);
bool WriteSystemFile(std::string_view systemPath, std::string_view bytes);

}  // namespace platform
