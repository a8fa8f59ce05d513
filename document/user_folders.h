#pragma once
// The folders the document files live in, as system paths (CP932, '\\')
// ending with a backslash.
#include <string>
#include <string_view>

// The per-user data folder + "Velquor\ﾏﾛｳﾋﾞｰ\", created with an empty "Env\"
// inside; the program folder + "env\" when there is no per-user folder.
std::string UserEnvFolder();
std::string UserEnvFile(std::string_view name);
// The program folder with a trailing backslash.
std::string GetProgramFolder();
// Appends a backslash unless the path ends with one (a trail byte 0x5C of a
// double-byte character does not count).
void AppendBackslashString(std::string& path);
