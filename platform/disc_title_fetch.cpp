/*
 * Runs the two disc-title lookups and reports every outcome as a DiscTitleError. Each opens the
 * disc first and returns at the first failure; the title file is written only at the end, through
 * ReplacePrivateFile. FromDisc and FromCddb translate the lower layers' statuses. The link status
 * is mapped inline, with any unlisted status reported as ConnectFailed. CD-TEXT strings pass
 * through DiscTextToCp932 before DiscTitleFileBytes builds the file; the database entry's titles
 * go to it as fetched.
 */
#include "platform/disc_title_fetch.h"

#include "platform/atomic_file.h"
#include "platform/audio_disc.h"
#include "platform/disc_title_file.h"

namespace platform {

namespace {

DiscTitleError FromDisc(DiscStatus status) {
    switch (status) {
        case DiscStatus::Ok: return DiscTitleError::None;
        case DiscStatus::NoDrive: return DiscTitleError::NoDrive;
        case DiscStatus::NoDisc: return DiscTitleError::NoDisc;
        case DiscStatus::NoAudio: return DiscTitleError::NoAudio;
    }
    // Reached only by a value outside the listed enumerators.
    return DiscTitleError::NoDrive;
}

DiscTitleError FromCddb(CddbStatus status) {
    switch (status) {
        case CddbStatus::Ok: return DiscTitleError::None;
        case CddbStatus::NoMatch: return DiscTitleError::NoMatch;
        case CddbStatus::TimedOut: return DiscTitleError::TimedOut;
        case CddbStatus::Cancelled: return DiscTitleError::Cancelled;
        case CddbStatus::ConnectFailed: return DiscTitleError::ConnectFailed;
        case CddbStatus::Refused:
        case CddbStatus::Closed:
        // A refusal, a closed link and a bad answer are all reported to the caller as BadAnswer.
        case CddbStatus::BadAnswer: return DiscTitleError::BadAnswer;
    }
    return DiscTitleError::BadAnswer;
}

DiscTitleError Write(const std::string& realFolder, const char* name, const std::string& bytes) {
    return ReplacePrivateFile(realFolder, name, bytes) ? DiscTitleError::None : DiscTitleError::WriteFailed;
}

}  // namespace

DiscTitleError FetchCdText(const std::string& source, const std::string& realFolder) {
    AudioDisc disc;
    if (DiscTitleError e = FromDisc(disc.Open(source)); e != DiscTitleError::None) return e;
    const DiscTexts texts = disc.Texts();
    if (!texts.found) return DiscTitleError::NoCdText;
    std::vector<std::string> titles;
    for (const std::string& title : texts.trackTitles) titles.push_back(DiscTextToCp932(title));
    // The DTITLE form "artist / album": performer first, then the disc title.
    const std::string discTitle = DiscTextToCp932(texts.performer) + " / " + DiscTextToCp932(texts.title);
    return Write(realFolder, "~CDTEXT.TMP", DiscTitleFileBytes(discTitle, titles));
}

DiscTitleError FetchCddb(const std::string& source, const CddbServerSetting& server, const std::string& realFolder,
                         const std::atomic<bool>* cancel) {
    // Checked before the drive is opened, so no device or socket is touched without a server.
    if (server.host.empty()) return DiscTitleError::NoServer;
    AudioDisc disc;
    if (DiscTitleError e = FromDisc(disc.Open(source)); e != DiscTitleError::None) return e;
    SocketLink link(server.timeouts, cancel);
    switch (link.Connect(server.host, server.port)) {
        case LinkStatus::Ok: break;
        case LinkStatus::TimedOut: return DiscTitleError::TimedOut;
        case LinkStatus::Cancelled: return DiscTitleError::Cancelled;
        default: return DiscTitleError::ConnectFailed;
    }
    CddbEntry entry;
    // entry is filled by CddbFetch and used only when it reports Ok.
    if (DiscTitleError e = FromCddb(CddbFetch(link, disc.Toc(), entry)); e != DiscTitleError::None) return e;
    return Write(realFolder, "~CDDB.TMP", DiscTitleFileBytes(entry.discTitle, entry.trackTitles));
}

}  // namespace platform
