/*
 * Serves a canned text protocol over loopback for tests. The constructor binds to a port the
 * kernel chooses and starts a thread that runs Run. Run accepts connections one after another.
 * Serve sends the greeting, splits the input into CR LF lines, records each line and answers it
 * with the first reply whose prefix the line starts with. The test thread reads connections_ and
 * the received lines, which the mutex guards, while the server thread writes them. Every wait
 * passes through Live, so both the destructor's stop_ flag and the deadline end the thread within
 * one 20 ms poll slice.
 */
#pragma once
// A small disc-title server for tests: listens on 127.0.0.1 (port 0) in a
// thread of its own, greets, answers each command line with the first canned
// reply whose prefix it starts with, and records what it was sent. It serves
// at most maxConnections connections and stops by itself after maxMs.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace platform::testing {

class CddbResponder {
public:
    // Replies that are not text: say nothing until the client goes, or hang up.
    static constexpr const char* kStall = "\x01stall";
    static constexpr const char* kClose = "\x01close";

    struct Script {
        std::string greeting = "201 test CDDB server ready\r\n";
        std::vector<std::pair<std::string, std::string>> replies = {
            {"cddb hello", "200 Hello and welcome\r\n"},
            {"proto 6", "201 OK, CDDB protocol level now: 6\r\n"},
            {"quit", "230 Goodbye\r\n"},
        };
        // Adds or replaces the reply to a command prefix (searched first).
        Script& On(std::string prefix, std::string reply) {
            // Putting the pair at the front makes it win the search. An older pair with the same
            // prefix stays in the list but is never reached, and a shorter new prefix also hides
            // longer ones behind it.
            replies.insert(replies.begin(), {std::move(prefix), std::move(reply)});
            return *this;
        }
    };

    explicit CddbResponder(Script script, int maxConnections = 1, int maxMs = 20000)
        : script_(std::move(script)), maxConnections_(maxConnections) {
        listen_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        // If any of these steps fails, port_ stays 0, which tells the test that nothing is
        // listening.
        if (::bind(listen_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && ::listen(listen_, 4) == 0 &&
            ::getsockname(listen_, reinterpret_cast<sockaddr*>(&address), &size) == 0)
            port_ = ntohs(address.sin_port);
        deadline_ = Now() + maxMs;
        thread_ = std::thread([this] { Run(); });
    }
    ~CddbResponder() {
        // Live turns false within one 20 ms poll, so the thread leaves its loops and join returns.
        stop_ = true;
        thread_.join();
        ::close(listen_);
    }
    CddbResponder(const CddbResponder&) = delete;
    CddbResponder& operator=(const CddbResponder&) = delete;

    int Port() const { return port_; }
    int Connections() const { return connections_; }
    std::vector<std::string> Received() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return received_;
    }
    // A reply from lines: each ends in CR LF.
    static std::string Lines(const std::vector<std::string>& lines) {
        std::string text;
        for (const std::string& line : lines) text += line + "\r\n";
        return text;
    }

private:
    static long long Now() {
        using namespace std::chrono;
        return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
    }
    bool Live() const { return !stop_ && Now() < deadline_; }
    bool Readable(int fd) const {
        while (Live()) {
            pollfd p{fd, POLLIN, 0};
            // Any poll event counts, including hang-up. The recv that follows then returns 0 and
            // ends the caller's loop.
            if (::poll(&p, 1, 20) > 0) return true;
        }
        return false;
    }
    bool Send(int fd, const std::string& text) {
        std::size_t sent = 0;
        while (sent < text.size() && Live()) {
            pollfd p{fd, POLLOUT, 0};
            if (::poll(&p, 1, 20) <= 0) continue;
            // MSG_NOSIGNAL turns a write to a closed peer into an error instead of a SIGPIPE that
            // would kill the test process.
            const ssize_t n = ::send(fd, text.data() + sent, text.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
            if (n <= 0) return false;
            sent += static_cast<std::size_t>(n);
        }
        // False when the deadline or stop_ cut the send short.
        return sent == text.size();
    }
    // False ends the connection.
    bool Answer(int fd, const std::string& reply) {
        if (reply == kClose) return false;
        if (reply == kStall) {
            char byte;
            // Discards input until the client hangs up or the server stops.
            while (Readable(fd) && ::recv(fd, &byte, 1, 0) > 0) {
            }
            return false;
        }
        return Send(fd, reply);
    }
    void Serve(int fd) {
        if (!Answer(fd, script_.greeting)) return;
        std::string pending;
        char buffer[1024];
        while (Readable(fd)) {
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0) return;
            pending.append(buffer, static_cast<std::size_t>(n));
            // One recv may carry several lines or part of one; pending keeps the unfinished tail,
            // and a line without CR LF is never answered.
            for (std::size_t end; (end = pending.find("\r\n")) != std::string::npos;) {
                const std::string line = pending.substr(0, end);
                pending.erase(0, end + 2);
                {
                    std::lock_guard<std::mutex> lock(mutex_);
                    received_.push_back(line);
                }
                std::string reply = "500 Unrecognized command\r\n";
                for (const auto& [prefix, canned] : script_.replies)
                    if (line.compare(0, prefix.size(), prefix) == 0) {
                        reply = canned;
                        break;
                    }
                // Only the exact line "quit" ends the session, and only after its reply has been
                // sent.
                if (!Answer(fd, reply) || line == "quit") return;
            }
        }
    }
    void Run() {
        // Connections are served one at a time, so a second client waits in the listen backlog
        // until the first one finishes.
        while (connections_ < maxConnections_ && Readable(listen_)) {
            const int fd = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
            // A failed accept is retried for as long as the listening socket reports readable.
            if (fd < 0) continue;
            ++connections_;
            Serve(fd);
            ::close(fd);
        }
    }

    Script script_;
    int maxConnections_;
    int listen_ = -1;
    int port_ = 0;
    long long deadline_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<int> connections_{0};
    mutable std::mutex mutex_;
    std::vector<std::string> received_;
    std::thread thread_;
};

}  // namespace platform::testing
