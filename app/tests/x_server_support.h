#pragma once
// For the tests that run a round under a real X server: finding its
// programs, ending the processes they started and running a test of this
// program again on it.
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QProcess>
#include <QProcessEnvironment>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace app_testing {

// A program on the PATH, or empty.
inline std::string Which(const char* name) {
    const char* path = std::getenv("PATH");
    const std::string list = path ? path : "/usr/bin:/bin";
    for (std::size_t start = 0; start <= list.size();) {
        const std::size_t end = list.find(':', start);
        const std::string dir = list.substr(start, end == std::string::npos ? std::string::npos : end - start);
        const std::filesystem::path candidate = std::filesystem::path(dir) / name;
        if (!dir.empty() && ::access(candidate.c_str(), X_OK) == 0) return candidate.string();
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return {};
}

// Ends a process the test started, waiting for it.
inline void EndProcess(QProcess& process) {
    if (process.state() == QProcess::NotRunning) return;
    process.terminate();
    if (!process.waitForFinished(5000)) {
        process.kill();
        process.waitForFinished(5000);
    }
}

// Starts Xvfb as server: it picks a free display itself and writes its
// number once it takes connections (a socket file alone may come before
// that). The display (":N"), or empty when it did not come up.
inline QString StartXServer(QProcess& server, const std::string& xvfb) {
    server.start(QString::fromStdString(xvfb), {"-displayfd", "1", "-screen", "0", "1280x800x24", "-nolisten", "tcp"});
    if (!server.waitForStarted(10000)) return {};
    QByteArray number;
    QDeadlineTimer deadline(60000);
    while (!number.endsWith('\n') && server.state() == QProcess::Running && !deadline.hasExpired()) {
        server.waitForReadyRead(100);
        number += server.readAllStandardOutput();
    }
    if (number.endsWith('\n')) return QStringLiteral(":") + QString::fromLatin1(number.trimmed());
    EndProcess(server);
    return {};
}

// One test of this program run again on the X server that env names
// (DISPLAY), with childVariable set so that the test knows it is the child.
struct ChildRun {
    QByteArray output;
    bool finished = false;
    int exitCode = -1;
    bool Passed() const { return finished && exitCode == 0 && output.contains("[  PASSED  ] 1 test"); }
};
inline ChildRun RunTestUnderX(QProcessEnvironment env, const char* childVariable, const char* test, int timeoutMs) {
    env.insert("QT_QPA_PLATFORM", "xcb");
    env.insert(childVariable, "1");
    for (const char* gtest : {"GTEST_TOTAL_SHARDS", "GTEST_SHARD_INDEX", "GTEST_OUTPUT"}) env.remove(gtest);
    // The X platform's session bus library keeps a buffer to the end.
    const std::filesystem::path suppressions =
        std::filesystem::temp_directory_path() /
        (std::string(childVariable) + "_lsan_" + std::to_string(::getpid()) + ".supp");
    std::ofstream(suppressions) << "leak:libdbus-1.so\n";
    const QString lsan = env.value("LSAN_OPTIONS");
    env.insert("LSAN_OPTIONS", (lsan.isEmpty() ? QString() : lsan + ":") + "suppressions=" +
                                   QString::fromStdString(suppressions.string()));
    ChildRun run;
    QProcess child;
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=") + QLatin1String(test)});
    if (child.waitForStarted(10000)) {
        run.finished = child.waitForFinished(timeoutMs);
        run.output = child.readAll();
        if (!run.finished) child.kill(), child.waitForFinished(5000);
        run.exitCode = child.exitCode();
    }
    std::filesystem::remove(suppressions);
    return run;
}

// One test of this program run again as a child on an X server of its
// own, its output printed; skipped says why it could not run (no Xvfb here,
// a server that did not come up).
struct XServerRound {
    std::string skipped;
    ChildRun child;
};
inline XServerRound RunTestOnOwnXServer(const char* childVariable, const char* test, int timeoutMs) {
    XServerRound round;
    const std::string xvfb = Which("Xvfb");
    if (xvfb.empty()) {
        round.skipped = "no Xvfb here";
        return round;
    }
    QProcess server;
    const QString display = StartXServer(server, xvfb);
    if (display.isEmpty()) {
        round.skipped = "the X server did not come up";
        return round;
    }
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", display);
    round.child = RunTestUnderX(env, childVariable, test, timeoutMs);
    EndProcess(server);
    std::printf("%s", round.child.output.constData());
    return round;
}

}  // namespace app_testing
