// The image-browser link: the private runtime folder, the browser setting,
// a folder handed to a browser that is the configured program (and refused
// to any other peer, a silent one, or through an open folder).

#include "help/image_browser_link.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QByteArray>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <memory>
#include <thread>

namespace VQ::ImageBrowser {
namespace image_browser_link_test {

namespace fs = std::filesystem;

// A browser stand-in on its own thread: takes one connection, reads a line,
// and answers unless told to stay silent.
class FakeBrowser {
public:
    // The constructor returns only after the server thread has tried to listen, so a test that
    // checks listening, or connects right after, sees the socket already bound or the failure
    // already recorded.
    FakeBrowser(const std::string& socketPath, bool answer) {
        thread_.reset(QThread::create([this, socketPath, answer] {
            QLocalServer server;
            // Clears a socket file left by an earlier run or by the previous listener in the same
            // test, so that listen can bind the path again.
            QLocalServer::removeServer(QString::fromStdString(socketPath));
            // listening is stored before ready, and both are atomics, so once the constructor's
            // wait on ready ends it reads the final listen result.
            listening = server.listen(QString::fromStdString(socketPath));
            ready = true;
            // If the client never connects, the thread gives up after five seconds; received then
            // stays empty, the same result as a client that connects but writes nothing.
            if (!listening || !server.waitForNewConnection(5000)) return;
            QLocalSocket* peer = server.nextPendingConnection();
            // Reads until a newline arrives or no data comes for two seconds; a client that
            // connects and hangs up without writing leaves the line empty.
            QByteArray line;
            while (!line.contains('\n') && peer->waitForReadyRead(2000)) line += peer->readAll();
            // Written only by this thread; the test reads it after wait() has joined the thread,
            // so the read never races the write.
            received = line.toStdString();
            // With an empty line nothing was asked, so nothing is answered, even by a listener
            // told to answer.
            if (answer && !line.isEmpty()) {
                peer->write("OK\n");
                peer->waitForBytesWritten(2000);
            }
            // Waiting for the client to hang up keeps the server, and the socket it owns, alive
            // until the client has read the reply; leaving the lambda destroys both.
            if (peer->state() == QLocalSocket::ConnectedState) peer->waitForDisconnected(2000);
        }));
        thread_->start();
        while (!ready) std::this_thread::yield();
    }
    // Joining here keeps the thread from outliving the object whose fields it writes through this;
    // a QThread must not be destroyed while it runs.
    ~FakeBrowser() { thread_->wait(); }
    // Waits for the browser's thread; the line it received.
    std::string Finish() {
        // wait may be called more than once: after Finish, the destructor's wait returns at once.
        thread_->wait();
        return received;
    }

    std::atomic<bool> ready{false};
    std::atomic<bool> listening{false};
    std::string received;

private:
    // Owns the thread made by QThread::create.
    std::unique_ptr<QThread> thread_;
};

class BrowserLink : public ::testing::Test {
protected:
    void SetUp() override {
        // The pid in the name keeps parallel runs of this test program from sharing one folder.
        base = fs::temp_directory_path() / ("browser_link_" + std::to_string(getpid()));
        fs::create_directories(base);
        runtime = (base / "run").string();
        fs::create_directory(runtime);
        // Mode 0700 makes the folder pass IsPrivateFolder, so SendPathToBrowser accepts it as the
        // runtime folder.
        chmod(runtime.c_str(), 0700);
        // The canonical path of this test program. Passing it as the browser executable makes a
        // listener in this same process count as the configured browser.
        self = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath().toStdString();
    }
    void TearDown() override { fs::remove_all(base); }
    // The same socket path SendPathToBrowser builds from the runtimeFolder it is given.
    std::string Socket() const { return runtime + "/" + kSocketName; }

    fs::path base;
    std::string runtime;
    std::string self;
};

TEST_F(BrowserLink, PrivateFoldersOnly) {
    EXPECT_TRUE(IsPrivateFolder(runtime));
    const std::string open = (base / "open").string();
    fs::create_directory(open);
    chmod(open.c_str(), 0755);
    EXPECT_FALSE(IsPrivateFolder(open));
    const std::string link = (base / "link").string();
    // A link to a folder that passes the check is still refused.
    fs::create_directory_symlink(runtime, link);
    EXPECT_FALSE(IsPrivateFolder(link));
    EXPECT_FALSE(IsPrivateFolder((base / "missing").string()));
    EXPECT_FALSE(IsPrivateFolder(""));

    const std::string xdg = (base / "xdg").string();
    fs::create_directory(xdg);
    // The value is copied before setenv, which may invalidate the pointer getenv returned.
    const char* saved = std::getenv("XDG_RUNTIME_DIR");
    const std::string savedValue = saved ? saved : "";
    setenv("XDG_RUNTIME_DIR", xdg.c_str(), 1);
    // RuntimeFolder creates the missing marrowby3 folder with mode 0700, so the next line's check
    // passes.
    EXPECT_EQ(RuntimeFolder(), xdg + "/marrowby3");
    EXPECT_TRUE(IsPrivateFolder(xdg + "/marrowby3"));
    // Gives the group read and search rights; RuntimeFolder must then refuse the existing folder
    // instead of repairing it.
    chmod((xdg + "/marrowby3").c_str(), 0750);
    EXPECT_EQ(RuntimeFolder(), "") << "an existing folder others may enter is not used";
    if (saved) setenv("XDG_RUNTIME_DIR", savedValue.c_str(), 1);
    else unsetenv("XDG_RUNTIME_DIR");
}

TEST_F(BrowserLink, TheSettingMustNameAnExecutable) {
    const std::string plain = (base / "plain").string();
    // A regular file without execute bits.
    std::ofstream(plain) << "x";
    EXPECT_EQ(FindBrowser(""), "");
    EXPECT_EQ(FindBrowser("relative/browser"), "");
    EXPECT_EQ(FindBrowser(plain), "");
    EXPECT_EQ(FindBrowser((base / "missing").string()), "");
    // An absolute path to an executable regular file comes back unchanged.
    EXPECT_EQ(FindBrowser(self), self);
    // With no browser, the Help command starts nothing and reports false.
    EXPECT_FALSE(OpenBrowser("", "/tmp"));
}

TEST_F(BrowserLink, FolderGoesToTheConfiguredBrowser) {
    FakeBrowser browser(Socket(), true);
    ASSERT_TRUE(browser.listening);
    EXPECT_TRUE(SendPathToBrowser("/home/u/Pictures", self, 5000, runtime));
    EXPECT_EQ(browser.Finish(), "ChangeCurPath /home/u/Pictures\n");
}

TEST_F(BrowserLink, OtherPeersSilenceAndOpenFoldersAreRefused) {
    {
        FakeBrowser impostor(Socket(), true);
        ASSERT_TRUE(impostor.listening);
        // The listener is this test program, not the configured browser.
        EXPECT_FALSE(SendPathToBrowser("/home/u/Pictures", "/bin/sh", 2000, runtime));
        EXPECT_EQ(impostor.Finish(), "") << "nothing is sent to another program";
    }
    {
        FakeBrowser silent(Socket(), false);
        ASSERT_TRUE(silent.listening);
        // The listener reads the line but never answers, so the 300 ms answer timeout makes the
        // send fail.
        EXPECT_FALSE(SendPathToBrowser("/home/u/Pictures", self, 300, runtime));
    }
    // Nobody listening.
    EXPECT_FALSE(SendPathToBrowser("/x", self, 300, runtime));
    // The folder is opened to group and others; the send must still return false.
    chmod(runtime.c_str(), 0755);
    EXPECT_FALSE(SendPathToBrowser("/x", self, 300, runtime));
}

}  // namespace image_browser_link_test
}  // namespace VQ::ImageBrowser
