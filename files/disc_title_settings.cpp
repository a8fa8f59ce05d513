/*
 * Moves DiscTitleSettings to and from the profile through the private-profile calls: the drive in
 * one section, host, port and time limits in the other. Load overwrites every field, while Server
 * and DriveSource turn the stored values into what the fetch code takes.
 */
#include "files/disc_title_settings.h"

#include "platform/private_profile.h"
#include "platform/win_path.h"

namespace {

constexpr const char* kDiscSection = "CdText";
constexpr const char* kServerSection = "Cddb";

// A missing key reads as an empty string, which stands for no drive or no server.
std::string ProfileText(const char* section, const char* key, const std::string& profile) {
    return platform::GetPrivateProfileText(section, key, "", profile.c_str());
}

// Every number lives in the server section; a value outside low..high, such as a Port of 70000
// against 1..65535, gives back fallback (8880).
int ProfileNumber(const char* key, int fallback, int low, int high, const std::string& profile) {
    const int value = platform::GetPrivateProfileInt(kServerSection, key, fallback, profile.c_str());
    return value < low || value > high ? fallback : value;
}

}  // namespace

void DiscTitleSettings::Load(const std::string& profile) {
    // A default-built object supplies the fallbacks, so they follow the member initialisers.
    const DiscTitleSettings defaults;
    drive = ProfileText(kDiscSection, "Drive", profile);
    host = ProfileText(kServerSection, "Host", profile);
    port = ProfileNumber("Port", defaults.port, 1, 65535, profile);
    connectSeconds = ProfileNumber("ConnectTimeout", defaults.connectSeconds, 1, 600, profile);
    readSeconds = ProfileNumber("ReadTimeout", defaults.readSeconds, 1, 600, profile);
    wholeSeconds = ProfileNumber("WholeTimeout", defaults.wholeSeconds, 1, 3600, profile);
}

bool DiscTitleSettings::Save(const std::string& profile) const {
    const char* file = profile.c_str();
    bool ok = platform::WritePrivateProfileString(kDiscSection, "Drive", drive.c_str(), file);
    // The write comes before && ok so every key is still written after one fails; the result is
    // false if any write failed.
    ok = platform::WritePrivateProfileString(kServerSection, "Host", host.c_str(), file) && ok;
    const std::pair<const char*, int> numbers[] = {
        {"Port", port}, {"ConnectTimeout", connectSeconds}, {"ReadTimeout", readSeconds}, {"WholeTimeout", wholeSeconds}};
    for (const auto& [key, value] : numbers)
        ok = platform::WritePrivateProfileString(kServerSection, key, std::to_string(value).c_str(), file) && ok;
    return ok;
}

std::string DiscTitleSettings::DriveSource() const {
    if (drive.empty()) return {};
    // A path that does not map stays as it is: it fails to open, and no other drive is taken for it.
    return platform::ToRealPath(drive).value_or(drive);
}

platform::CddbServerSetting DiscTitleSettings::Server() const {
    platform::CddbServerSetting server;
    // Host names are ASCII; anything else cannot be looked up.
    server.host = host;
    for (char c : host)
        if (static_cast<unsigned char>(c) >= 0x80 || static_cast<unsigned char>(c) <= 0x20) server.host.clear();
    server.port = port;
    // Seconds become milliseconds: a read limit of 20 gives 20000.
    server.timeouts = {connectSeconds * 1000, readSeconds * 1000, wholeSeconds * 1000};
    return server;
}
