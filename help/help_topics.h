#pragma once
// Which help page answers a help id. The help ids are those the help-id
// mapping passes on: 0x10000 + a command id, 0x20000 + a dialog or window
// id. Pages are file names inside the program's "Help" folder, with an
// anchor where a page holds several topics; an unknown id gets the contents.

#include <cstdint>
#include <string>
#include <string_view>

namespace VQ::Help {

inline constexpr std::uint32_t kCommandBase = 0x10000;
inline constexpr std::uint32_t kWindowBase = 0x20000;

inline constexpr const char* kContentsPage = "index.html";
inline constexpr const char* kKeywordIndexPage = "keywords.html";

// "page.html" or "page.html#anchor".
std::string TopicForHelpId(std::uint32_t helpId);
std::string TopicForCommand(int commandId);
std::string TopicForWindow(int windowId);

// Every page a topic can name (without anchors), for checks.
const char* const* AllPages(int& count);

// The file of a topic's page inside the program folder (a file-system path,
// '/' separated), or empty when the topic is no plain page name: a name
// with a folder part, "..", or other than letters, digits, '_', '-' and '.'
// never leaves the help folder.
std::string HelpPageFile(const std::string& programFolder, std::string_view topic);

}  // namespace VQ::Help
