#pragma once
// A client of the disc-title database's line protocol (the CDDB protocol
// over TCP): greeting, an anonymous hello, protocol level 6, the query by
// disc ID and offsets, the read of the first match, quit. Everything the
// server sends is untrusted: lines are bounded, the whole reply is bounded,
// every status code is checked and every wait has a time limit.
#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/audio_disc.h"

namespace platform {

inline constexpr std::size_t kCddbMaxLine = 4096;       // bytes a line, without its end
inline constexpr std::size_t kCddbMaxReply = 1 << 20;   // bytes the server may send in all

// The hello line: a fixed client name, an anonymous user on an anonymous host.
inline constexpr std::string_view kCddbHello = "cddb hello anonymous localhost Marrowby3 3.0";

enum class LinkStatus { Ok, Closed, TimedOut, TooLong, TooLarge, Cancelled, Failed };

// One line at a time, either way.
class CddbLink {
public:
    virtual ~CddbLink() = default;
    virtual LinkStatus SendLine(std::string_view line) = 0;  // adds CR LF
    // The next line without its CR LF.
    virtual LinkStatus ReadLine(std::string& line) = 0;
};

// Cuts a byte stream into lines (LF, an optional CR before it dropped) with
// the bounds above. Feed bytes, then take lines until it answers false.
class CddbLineSplitter {
public:
    // False when the stream broke a bound; status() says which.
    bool Feed(std::string_view bytes);
    bool Next(std::string& line);
    LinkStatus status() const { return status_; }

private:
    std::string pending_;
    std::size_t start_ = 0;
    std::size_t total_ = 0;
    LinkStatus status_ = LinkStatus::Ok;
};

struct CddbTimeouts {
    int connectMs = 10000;
    int readMs = 10000;
    int wholeMs = 30000;
};

// A TCP link with the waits bounded by the timeouts and the cancel flag
// (looked at every 50 ms).
class SocketLink : public CddbLink {
public:
    SocketLink(CddbTimeouts timeouts, const std::atomic<bool>* cancel);
    ~SocketLink() override;
    SocketLink(const SocketLink&) = delete;
    SocketLink& operator=(const SocketLink&) = delete;

    // Resolves the host (numeric or by name) and connects to the first
    // address that answers within the connect time.
    LinkStatus Connect(const std::string& host, int port);
    LinkStatus SendLine(std::string_view line) override;
    LinkStatus ReadLine(std::string& line) override;

private:
    LinkStatus Wait(short events, int limitMs);
    std::int64_t RemainingMs(int limitMs) const;

    CddbTimeouts timeouts_;
    const std::atomic<bool>* cancel_;
    int fd_ = -1;
    std::int64_t deadline_ = 0;  // of the whole exchange, monotonic ms
    CddbLineSplitter splitter_;
};

enum class CddbStatus { Ok, NoMatch, Refused, Closed, TimedOut, BadAnswer, Cancelled, ConnectFailed };

// The entry the server holds for the disc: its DTITLE and the track titles
// in CP932 (continuation lines of a key joined; xmcd escapes undone; text
// taken as DiscTextToUtf8 says).
struct CddbEntry {
    std::string discTitle;
    std::vector<std::string> trackTitles;
};

// The whole exchange over an open link; the greeting is the first line read.
CddbStatus CddbFetch(CddbLink& link, const DiscToc& toc, CddbEntry& entry);

// The xmcd entry's lines to the disc title and trackCount track titles
// (titles past the count are dropped, at most 99 kept).
CddbEntry ParseXmcdEntry(const std::vector<std::string>& lines, int trackCount);

}  // namespace platform
