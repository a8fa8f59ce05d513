#pragma once
// The profile-text files of the dialogs (".VGR" lists, ".V3S" settings) read
// in one pass: the first section of a name and its first key of a name win,
// names without regard to ASCII case (kept in upper case here), a value
// without its blanks and one pair of matching quotes, as the profile
// functions read them.
#include <string>
#include <string_view>
#include <unordered_map>

namespace VQ {

using ProfileKeys = std::unordered_map<std::string, std::string>;
using ProfileSections = std::unordered_map<std::string, ProfileKeys>;

ProfileSections ReadProfileSections(std::string_view text);
// The name as the maps keep it.
std::string ProfileName(std::string_view name);
// The value of a key (any case), or null.
const std::string* FindProfileKey(const ProfileKeys& keys, std::string_view name);

}  // namespace VQ
