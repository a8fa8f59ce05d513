/*
 * Hands a folder to an image browser, either by telling an instance that is already running or by
 * starting a new one. SendPathToBrowser connects to kSocketName in a per-user runtime folder,
 * which RuntimeFolder creates with mode 0700 and IsPrivateFolder checks. Before writing, it
 * requires that the peer process runs as the same user and that its /proc executable is the
 * configured browser. It then sends one "ChangeCurPath <folder>" line and accepts only "OK\n" as
 * the answer. OpenBrowser tries this first and starts the browser when the send fails. FindBrowser
 * accepts only an absolute path to an executable file.
 */
#include "help/image_browser_link.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <QByteArray>
#include <QFileInfo>
#include <QLocalSocket>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <cerrno>
#include <cstdlib>
#include <string>

namespace VQ::ImageBrowser {

namespace {

// The canonical executable of a process, empty when it cannot be read.
std::string ExecutableOf(pid_t pid) {
    // /proc/<pid>/exe is a link to the running binary. Its canonical path is empty when it cannot
    // be read, for example after the process has exited.
    const QFileInfo link(QStringLiteral("/proc/%1/exe").arg(pid));
    return link.canonicalFilePath().toStdString();
}

std::string Canonical(const std::string& path) {
    // The path is resolved through links, so two spellings of one file compare equal. The result
    // is empty when the file does not exist.
    return QFileInfo(QString::fromStdString(path)).canonicalFilePath().toStdString();
}

bool PeerIsBrowser(QLocalSocket& socket, const std::string& browserExecutable) {
    ucred peer{};
    socklen_t length = sizeof peer;
    const int fd = static_cast<int>(socket.socketDescriptor());
    // SO_PEERCRED gives the credentials of the process at the other end of the connection. A short
    // length counts as failure.
    if (fd < 0 || getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0 || length != sizeof peer) return false;
    // A peer owned by another user, or one without a usable pid, is refused.
    if (peer.uid != getuid() || peer.pid <= 0) return false;
    const std::string expected = Canonical(browserExecutable);
    // If the configured executable cannot be resolved there is nothing to compare against, so the
    // peer is refused.
    return !expected.empty() && ExecutableOf(peer.pid) == expected;
}

}  // namespace

bool IsPrivateFolder(const std::string& folder) {
    struct stat st {};
    if (folder.empty() || lstat(folder.c_str(), &st) != 0) return false;
    // lstat does not follow links, so a link to a folder fails S_ISDIR. The owner must be this
    // user, and every group and other permission bit (077) must be clear.
    return S_ISDIR(st.st_mode) && st.st_uid == getuid() && (st.st_mode & 077) == 0;
}

std::string RuntimeFolder() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    // XDG_RUNTIME_DIR is used only when it is absolute. Otherwise the code falls back to a folder
    // under /tmp named after the uid.
    std::string folder = runtime && runtime[0] == '/' ? std::string(runtime) + "/marrowby3"
                                                      : "/tmp/marrowby3-" + std::to_string(getuid());
    // A folder that already exists is accepted here but must still pass IsPrivateFolder. On any
    // failure the result is empty.
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return {};
    return IsPrivateFolder(folder) ? folder : std::string();
}

std::string FindBrowser(const std::string& configuredPath) {
    // Relative paths are refused, so the result never depends on the current directory.
    if (configuredPath.empty() || configuredPath[0] != '/') return {};
    const QFileInfo info(QString::fromStdString(configuredPath));
    if (!info.isFile() || !info.isExecutable()) return {};
    // The canonical path is returned so that it matches what PeerIsBrowser reads from /proc.
    return info.canonicalFilePath().toStdString();
}

bool SendPathToBrowser(const std::string& folder, const std::string& browserExecutable, int timeoutMs,
                       const std::string& runtimeFolder) {
    // The folder is checked before connecting, because a socket in a folder other users can write
    // to could belong to anyone.
    if (browserExecutable.empty() || !IsPrivateFolder(runtimeFolder)) return false;
    QLocalSocket socket;
    socket.connectToServer(QString::fromStdString(runtimeFolder + "/" + kSocketName));
    if (!socket.waitForConnected(timeoutMs)) return false;
    // A peer that fails the check is dropped before anything is written to it.
    if (!PeerIsBrowser(socket, browserExecutable)) {
        socket.abort();
        return false;
    }
    QByteArray line = "ChangeCurPath ";
    line += QByteArray::fromStdString(folder);
    line += '\n';
    socket.write(line);
    if (!socket.waitForBytesWritten(timeoutMs)) return false;
    QByteArray answer;
    // A hung browser is given up after the timeout; the answer is one short line.
    while (!answer.contains('\n') && answer.size() < 16) {
        if (!socket.waitForReadyRead(timeoutMs)) break;
        // Reading never goes past 16 bytes in total, which bounds what a peer can make this loop
        // collect.
        answer += socket.read(16 - answer.size());
    }
    socket.abort();
    // Anything other than exactly "OK\n" counts as failure, including an answer cut short by the
    // timeout. OpenBrowser then starts a new browser.
    return answer == "OK\n";
}

bool StartBrowser(const std::string& browserExecutable, const std::string& folder) {
    if (browserExecutable.empty()) return false;
    // The folder is passed as a single argument with no shell in between, and the started process
    // is not waited for.
    return QProcess::startDetached(QString::fromStdString(browserExecutable), QStringList{QString::fromStdString(folder)});
}

bool OpenBrowser(const std::string& browserExecutable, const std::string& folder) {
    if (browserExecutable.empty()) return false;
    // A running browser that takes the path is reused. Otherwise a new one is started with the
    // folder.
    if (SendPathToBrowser(folder, browserExecutable)) return true;
    return StartBrowser(browserExecutable, folder);
}

}  // namespace VQ::ImageBrowser
