/*
 * Runs a disc-title fetch for the dialogs. Each entry reloads DiscTitleSettings from the profile,
 * checks that a server is set and that the per-user folder is usable, then runs the CDDB or
 * CD-TEXT fetch on a worker thread. While it runs, a nested event loop keeps the window live
 * behind a delayed progress box. The worker and the window share only the cancel and done flags
 * and the result, which is read after the join. Fetch answers 1 only on success, and Setup and
 * SetupDlg edit and save the settings through one dialog in its two kinds.
 */
#include "files/disc_title_reader.h"

#include <QApplication>
#include <QEventLoop>
#include <QProgressDialog>
#include <QTimer>
#include <atomic>
#include <thread>

#include "document/user_folders.h"
#include "engine/core/host_service.h"
#include "engine/core/vq_global.h"
#include "files/disc_reader_texts.h"
#include "files/disc_title_setup_dlg.h"
#include "platform/audio_disc.h"
#include "platform/cp932.h"
#include "platform/win_path.h"

namespace {

namespace T = VQ::Texts;
using platform::DiscTitleError;

// A null answer means Fetch shows no message: for success, for a cancel and for a missing server.
const char* ErrorText(DiscTitleError error) {
    switch (error) {
        case DiscTitleError::None:
        case DiscTitleError::Cancelled:
        case DiscTitleError::NoServer: return nullptr;
        case DiscTitleError::NoDrive: return T::DiscNoDrive;
        case DiscTitleError::NoDisc: return T::DiscNoDisc;
        case DiscTitleError::NoAudio: return T::DiscNoAudio;
        case DiscTitleError::NoCdText: return T::DiscNoCdText;
        case DiscTitleError::ConnectFailed: return T::CddbConnectFailed;
        case DiscTitleError::TimedOut: return T::CddbTimedOut;
        case DiscTitleError::NoMatch: return T::CddbNoMatch;
        case DiscTitleError::BadAnswer: return T::CddbBadAnswer;
        case DiscTitleError::WriteFailed: return T::DiscWriteFailed;
    }
    // Reached only for a value outside the listed enumerators.
    return nullptr;
}

// Turns the CP932 message texts into UTF-8 for Qt.
QString ReaderUi(std::string_view cp932) { return QString::fromStdString(platform::Cp932ToUtf8(cp932)); }

}  // namespace

CdDiscTitleReader::CdDiscTitleReader(std::string profile) : profile_(std::move(profile)) {}

std::string CdDiscTitleReader::PrivateFolder() const {
    // An unset folder falls back to UserEnvFolder(); a path that cannot be mapped gives an empty
    // answer, which Fetch reports as a write failure.
    auto real = platform::ToRealPath(folder_.empty() ? UserEnvFolder() : folder_);
    if (!real) return {};
    while (real->size() > 1 && real->back() == '/') real->pop_back();
    // Without a per-user folder the text files would land in the program's folder: refused.
    const auto program = platform::ToRealPath(GetProgramFolder());
    // rfind at position 0 is a prefix test, so the program folder itself or any path whose text
    // starts with it is refused.
    if (program && real->rfind(*program, 0) == 0) return {};
    return *real;
}

int CdDiscTitleReader::Fetch(Work work) {
    DiscTitleSettings settings;
    settings.Load(profile_);
    const platform::CddbServerSetting server = settings.Server();
    if (work == Work::Cddb && server.host.empty()) {
        // Nothing is looked up until a server is set; offer the settings.
        if (VQ::VQGlobal::GetHost() && VQ::VQGlobal::GetHost()->YesNoBox(T::CddbNoServer)) RunSetup(true);
        // Answers 0 even when the settings were just saved; the new server is asked on the next
        // fetch.
        return 0;
    }
    const std::string folder = PrivateFolder();
    if (folder.empty()) {
        VQ::VQGlobal::InfoBox(T::DiscWriteFailed);
        return 0;
    }
    const std::string source = settings.DriveSource();
    // cancel is read by the CDDB fetch and done by the poll below; result is written only by the
    // worker and read only after join, which orders the two accesses.
    std::atomic<bool> cancel{false}, done{false};
    DiscTitleError result = DiscTitleError::Cancelled;
    // The lambda captures these locals by reference, so the worker must be joined before Fetch
    // returns; the join comes after the progress box's scope ends.
    std::thread worker([&] {
        result = work == Work::Cddb ? platform::FetchCddb(source, server, folder, &cancel)
                                    : platform::FetchCdText(source, folder);
        done = true;
    });
    {
        // The window stays live while the disc or the server answers.
        QProgressDialog progress(ReaderUi(work == Work::Cddb ? T::FetchingCddb : T::FetchingCdText),
                                 ReaderUi(T::FetchCancel), 0, 0, QApplication::activeModalWidget());
        // The range 0 to 0 gives a busy indicator rather than a percentage; the active modal
        // widget, if any, is the parent.
        progress.setObjectName(QStringLiteral("DiscTitleProgress"));
        progress.setWindowModality(Qt::ApplicationModal);
        // Reading a disc's own texts cannot be broken off; a server exchange can.
        if (work == Work::CdText) progress.setCancelButton(nullptr);
        // Shown only when the answer takes a while, so a quick one does not flash.
        QTimer::singleShot(300, &progress, [&progress] { progress.show(); });
        QEventLoop loop;
        // Both signals only raise the flag; the loop does not quit here but waits until the worker
        // has finished.
        QObject::connect(&progress, &QProgressDialog::canceled, &loop, [&cancel] { cancel = true; });
        QObject::connect(&progress, &QDialog::rejected, &loop, [&cancel] { cancel = true; });
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, &loop, [&loop, &done] {
            if (done) loop.quit();
        });
        // The poll checks done every 20 ms; the check before exec skips the loop when the worker
        // already finished.
        poll.start(20);
        if (!done) loop.exec();
    }
    worker.join();
    if (const char* text = ErrorText(result)) VQ::VQGlobal::InfoBox(text);
    // 1 only for None; a cancel or any error answers 0.
    return result == DiscTitleError::None ? 1 : 0;
}

int CdDiscTitleReader::GetDiscInfo() { return Fetch(Work::Cddb); }
int CdDiscTitleReader::GetCdTextData() { return Fetch(Work::CdText); }

// Every status other than NoDrive, a missing disc among them, answers 1.
int CdDiscTitleReader::IsAspiExist() {
    DiscTitleSettings settings;
    settings.Load(profile_);
    // Whether the chosen drive or image opens; the disc in it is looked at later.
    platform::AudioDisc disc;
    const bool there = disc.Open(settings.DriveSource()) != platform::DiscStatus::NoDrive;
    if (!there) VQ::VQGlobal::InfoBox(T::DiscNoDrive);
    return there ? 1 : 0;
}

// Loads the profile fresh, lets the dialog write into that copy and saves only on OK; false on
// Cancel or when a write fails.
bool CdDiscTitleReader::RunSetup(bool server) {
    DiscTitleSettings settings;
    settings.Load(profile_);
    CDiscTitleSetupDlg dialog(server ? CDiscTitleSetupDlg::Kind::Cddb : CDiscTitleSetupDlg::Kind::CdText, settings,
                              QApplication::activeModalWidget());
    if (dialog.exec() != QDialog::Accepted) return false;
    return settings.Save(profile_);
}

// Setup edits the server and the disc, SetupDlg only the disc.
void CdDiscTitleReader::Setup() { RunSetup(true); }
void CdDiscTitleReader::SetupDlg() { RunSetup(false); }
