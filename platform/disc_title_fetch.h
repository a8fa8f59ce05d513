#pragma once
// The two disc-title readers' work: the disc's CD-TEXT, or the database
// entry of the disc's table of contents, written as a disc-title text file
// into the per-user folder. The file is written only when all went well.
#include <atomic>
#include <string>

#include "platform/cddb_client.h"

namespace platform {

enum class DiscTitleError {
    None, NoDrive, NoDisc, NoAudio, NoCdText, NoServer, ConnectFailed, TimedOut, NoMatch, BadAnswer,
    Cancelled, WriteFailed,
};

struct CddbServerSetting {
    std::string host;  // empty: none set
    int port = 8880;
    CddbTimeouts timeouts;
};

// source: a drive's device or a disc image's real path; empty: the first drive.
// realFolder: the per-user folder (see ReplacePrivateFile).
DiscTitleError FetchCdText(const std::string& source, const std::string& realFolder);
// Nothing is opened or connected while no server is set.
DiscTitleError FetchCddb(const std::string& source, const CddbServerSetting& server, const std::string& realFolder,
                         const std::atomic<bool>* cancel);

}  // namespace platform
