#pragma once
// What the disc-title readers keep in the program's profile: the disc
// (a drive or a disc image file) in section "CdText", the database server
// and its time limits in section "Cddb". No server is built in: nothing is
// looked up until a host is set.
#include <string>

#include "platform/disc_title_fetch.h"

struct DiscTitleSettings {
    std::string drive;  // system path of a drive or a disc image; empty: the first drive found
    std::string host;   // CP932 as typed; empty: no server
    int port = 8880;
    int connectSeconds = 10, readSeconds = 20, wholeSeconds = 60;

    // Values out of range fall back to their defaults.
    void Load(const std::string& profile);
    bool Save(const std::string& profile) const;
    // The drive as a real path (empty for the first drive found).
    std::string DriveSource() const;
    platform::CddbServerSetting Server() const;
};
