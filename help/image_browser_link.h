#pragma once
// The link to the image browser, a separate program of the user's choice
// named by a setting. A running browser listens on a local socket in a
// per-user runtime folder that only the user can enter; the program hands
// it a folder only after checking that the socket's peer runs as the same
// user and is the browser executable of the settings. When no such browser
// answers, the browser is started with the folder as its one argument (an
// argument list, never a shell line).
//
// Protocol: one line "ChangeCurPath <folder, UTF-8>\n"; the browser answers
// "OK\n" when it took the folder.

#include <cstdint>
#include <string>

namespace VQ::ImageBrowser {

inline constexpr const char* kSocketName = "image-browser.sock";
inline constexpr int kAnswerTimeoutMs = 30000;

// The per-user runtime folder ($XDG_RUNTIME_DIR/marrowby3, else
// /tmp/marrowby3-<uid>), created with mode 0700 when missing. Empty when it
// exists but is not a real folder of this user closed to everybody else.
std::string RuntimeFolder();
// True when folder is a directory (not a link) owned by this user with no
// permissions for group or others.
bool IsPrivateFolder(const std::string& folder);

// The browser's executable: the setting's path when it names an executable
// regular file, else none (empty).
std::string FindBrowser(const std::string& configuredPath);

// Hands the folder to a running browser whose process is browserExecutable;
// false when none listens, the peer is another program or user, or it does
// not answer within timeoutMs.
bool SendPathToBrowser(const std::string& folder, const std::string& browserExecutable,
                       int timeoutMs = kAnswerTimeoutMs, const std::string& runtimeFolder = RuntimeFolder());
// Starts the browser detached with the folder as its argument.
bool StartBrowser(const std::string& browserExecutable, const std::string& folder);
// The Help command: nothing without a browser; a running one gets the
// folder, else a new one is started.
bool OpenBrowser(const std::string& browserExecutable, const std::string& folder);

}  // namespace VQ::ImageBrowser
