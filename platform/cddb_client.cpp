/*
 * Fetches disc titles from the disc-title database over its line protocol. CddbLineSplitter cuts
 * received bytes into lines, with limits on each line and on the whole reply. SocketLink carries
 * lines over a non-blocking TCP socket, waiting in short poll slices so that a cancel flag and an
 * overall deadline are noticed. CddbFetch drives any CddbLink through greeting, hello, protocol
 * level, query, read and quit, and ParseXmcdEntry turns the entry's lines into CP932 titles.
 */
#include "platform/cddb_client.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "platform/cp932.h"
#include "platform/disc_title_file.h"

namespace platform {

namespace {

// No single poll lasts longer than this, so a set cancel flag is noticed within about 50 ms.
constexpr int kPollSliceMs = 50;
constexpr std::size_t kMaxListLines = 1000;
constexpr int kMaxTitles = 99;

// The steady clock keeps deadlines unaffected by changes to the wall clock.
std::int64_t NowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// "200 ..." -> 200; -1 unless the line starts with three digits and a blank or ends there.
int StatusCode(const std::string& line) {
    // Examples: "200 OK" and "210-" give their codes, while "20", "2a0 x" and "2000" give -1.
    if (line.size() < 3) return -1;
    for (int i = 0; i < 3; ++i)
        if (line[i] < '0' || line[i] > '9') return -1;
    if (line.size() > 3 && line[3] != ' ' && line[3] != '-') return -1;
    return (line[0] - '0') * 100 + (line[1] - '0') * 10 + (line[2] - '0');
}

CddbStatus FromLink(LinkStatus status) {
    switch (status) {
        case LinkStatus::Ok: return CddbStatus::Ok;
        case LinkStatus::TimedOut: return CddbStatus::TimedOut;
        case LinkStatus::Cancelled: return CddbStatus::Cancelled;
        case LinkStatus::TooLong:
        case LinkStatus::TooLarge: return CddbStatus::BadAnswer;
        case LinkStatus::Closed:
        case LinkStatus::Failed: return CddbStatus::Closed;
    }
    return CddbStatus::Closed;
}

bool IsWordChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}
bool IsHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// "category discid ..." of a match; both go back into a command, so only
// plain words are taken.
bool ParseMatch(std::string_view text, std::string& category, std::string& discId) {
    const std::size_t blank = text.find(' ');
    if (blank == std::string_view::npos || blank == 0 || blank > 32) return false;
    category = std::string(text.substr(0, blank));
    std::string_view rest = text.substr(blank + 1);
    std::size_t end = 0;
    while (end < rest.size() && IsHex(rest[end])) ++end;
    if (end == 0 || end > 8 || (end < rest.size() && rest[end] != ' ')) return false;
    discId = std::string(rest.substr(0, end));
    for (char c : category)
        if (!IsWordChar(c)) return false;
    return true;
}

// Lines up to the lone ".", a leading ".." losing one dot.
CddbStatus ReadBody(CddbLink& link, std::vector<std::string>& lines, std::size_t maxLines) {
    std::string line;
    for (;;) {
        const LinkStatus got = link.ReadLine(line);
        if (got != LinkStatus::Ok) return FromLink(got);
        if (line == ".") return CddbStatus::Ok;
        // The check comes before adding, so at most maxLines lines are kept, and the closing dot
        // does not count.
        if (lines.size() >= maxLines) return CddbStatus::BadAnswer;
        if (line.compare(0, 2, "..") == 0) line.erase(0, 1);
        lines.push_back(line);
    }
}

// Sends one command and reads one status line. The code goes back to the caller to judge, and an
// answer without a code is BadAnswer.
CddbStatus Ask(CddbLink& link, std::string_view command, std::string& answer, int& code) {
    LinkStatus status = link.SendLine(command);
    if (status == LinkStatus::Ok) status = link.ReadLine(answer);
    if (status != LinkStatus::Ok) return FromLink(status);
    code = StatusCode(answer);
    return code < 0 ? CddbStatus::BadAnswer : CddbStatus::Ok;
}

CddbStatus Query(CddbLink& link, const DiscToc& toc, std::string& category, std::string& discId) {
    char head[32];
    // Example: tracks starting at 0 and 15000 with the lead-out at 30000 give "cddb query 06019002
    // 2 150 15150 402".
    std::snprintf(head, sizeof head, "cddb query %08x %d", CddbDiscId(toc), toc.TrackCount());
    std::string command = head;
    for (std::int32_t offset : CddbOffsets(toc)) command += " " + std::to_string(offset);
    command += " " + std::to_string(CddbDiscSeconds(toc));
    std::string answer;
    int code = 0;
    if (CddbStatus s = Ask(link, command, answer, code); s != CddbStatus::Ok) return s;
    // 202 means no match, and 200 carries the single match on the status line after the code and a
    // blank. 210 and 211 send a list, of which only the first entry is taken.
    if (code == 202) return CddbStatus::NoMatch;
    if (code == 200)
        return answer.size() > 4 && ParseMatch(std::string_view(answer).substr(4), category, discId)
                   ? CddbStatus::Ok
                   : CddbStatus::BadAnswer;
    if (code != 210 && code != 211) return code >= 400 ? CddbStatus::Refused : CddbStatus::BadAnswer;
    std::vector<std::string> list;
    if (CddbStatus s = ReadBody(link, list, kMaxListLines); s != CddbStatus::Ok) return s;
    // A list ended at once by the dot counts as no match.
    if (list.empty()) return CddbStatus::NoMatch;
    return ParseMatch(list.front(), category, discId) ? CddbStatus::Ok : CddbStatus::BadAnswer;
}

// xmcd escapes: "\n" and "\t" become blanks (a title is one line), "\\" a backslash.
std::string Unescape(std::string_view s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        char c = s[i];
        if (c == '\\' && i + 1 < s.size()) {
            const char next = s[++i];
            // Any other escaped character stands for itself, and a backslash at the very end is
            // kept.
            c = next == 'n' || next == 't' ? ' ' : next;
        }
        // Bytes from 0x80 up compare as unsigned and pass through unchanged, so multibyte
        // characters stay whole.
        if (static_cast<unsigned char>(c) < 0x20) c = ' ';
        out += c;
    }
    return out;
}

}  // namespace

// ---- line splitter ---------------------------------------------------------

bool CddbLineSplitter::Feed(std::string_view bytes) {
    // A failure sticks: once status_ is set, later calls do nothing.
    if (status_ != LinkStatus::Ok) return false;
    // total_ counts every byte ever fed, so the limit covers the whole reply rather than one line.
    total_ += bytes.size();
    if (total_ > kCddbMaxReply) {
        status_ = LinkStatus::TooLarge;
        return false;
    }
    // start_ is where the first unread line begins. Dropping the lines already handed out before
    // appending keeps pending_ from growing with the reply.
    if (start_ > 0) {
        pending_.erase(0, start_);
        start_ = 0;
    }
    pending_.append(bytes);
    // With no newline anywhere, text already past the limit plus room for a '\r' can never pass
    // Next, so it fails now.
    if (pending_.find('\n') == std::string::npos && pending_.size() > kCddbMaxLine + 1) {
        status_ = LinkStatus::TooLong;
        return false;
    }
    return true;
}

bool CddbLineSplitter::Next(std::string& line) {
    if (status_ != LinkStatus::Ok) return false;
    const std::size_t end = pending_.find('\n', start_);
    if (end == std::string::npos) {
        // The unfinished tail is judged the same way, and a shorter one waits for more bytes.
        if (pending_.size() - start_ > kCddbMaxLine + 1) status_ = LinkStatus::TooLong;
        return false;
    }
    std::size_t length = end - start_;
    // One '\r' before the '\n' is dropped, so CRLF and LF endings give the same line.
    if (length > 0 && pending_[end - 1] == '\r') --length;
    if (length > kCddbMaxLine) {
        status_ = LinkStatus::TooLong;
        return false;
    }
    line.assign(pending_, start_, length);
    start_ = end + 1;
    return true;
}

// ---- socket ------------------------------------------------------------------

SocketLink::SocketLink(CddbTimeouts timeouts, const std::atomic<bool>* cancel)
    : timeouts_(timeouts), cancel_(cancel), deadline_(NowMs() + timeouts.wholeMs) {}

SocketLink::~SocketLink() {
    if (fd_ >= 0) ::close(fd_);
}

std::int64_t SocketLink::RemainingMs(int limitMs) const {
    // Uses whichever ends first: the step's own limit or the whole deadline set at construction. A
    // past deadline gives a negative value, and Wait then times out at once.
    return std::min<std::int64_t>(limitMs, deadline_ - NowMs());
}

LinkStatus SocketLink::Wait(short events, int limitMs) {
    const std::int64_t until = NowMs() + RemainingMs(limitMs);
    for (;;) {
        if (cancel_ && cancel_->load()) return LinkStatus::Cancelled;
        const std::int64_t left = until - NowMs();
        if (left <= 0) return LinkStatus::TimedOut;
        pollfd p{fd_, events, 0};
        // Each poll lasts at most one slice. A zero result, or EINTR, loops back to check the
        // cancel flag and the time left.
        const int ready = ::poll(&p, 1, static_cast<int>(std::min<std::int64_t>(left, kPollSliceMs)));
        if (ready < 0 && errno != EINTR) return LinkStatus::Failed;
        // Any returned event counts, error or hang-up included, and the send, recv or SO_ERROR
        // read that follows reports it.
        if (ready > 0) return LinkStatus::Ok;
    }
}

LinkStatus SocketLink::Connect(const std::string& host, int port) {
    if (host.empty() || port <= 0 || port > 65535) return LinkStatus::Failed;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0) return LinkStatus::Failed;
    LinkStatus status = LinkStatus::Failed;
    // Each resolved address is tried in turn. A timeout or failure moves on to the next address,
    // while success or cancel ends the loop.
    for (addrinfo* a = found; a && status != LinkStatus::Ok && status != LinkStatus::Cancelled; a = a->ai_next) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = ::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
        if (fd_ < 0) continue;
        if (::connect(fd_, a->ai_addr, a->ai_addrlen) == 0) {
            status = LinkStatus::Ok;
            break;
        }
        if (errno != EINPROGRESS) continue;
        // A non-blocking connect still in progress is finished by waiting for writability, then
        // reading SO_ERROR for its outcome.
        status = Wait(POLLOUT, timeouts_.connectMs);
        int error = 0;
        socklen_t size = sizeof error;
        if (status == LinkStatus::Ok && (::getsockopt(fd_, SOL_SOCKET, SO_ERROR, &error, &size) != 0 || error != 0))
            status = LinkStatus::Failed;
    }
    ::freeaddrinfo(found);
    return status;
}

LinkStatus SocketLink::SendLine(std::string_view line) {
    const std::string bytes = std::string(line) + "\r\n";
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        if (LinkStatus s = Wait(POLLOUT, timeouts_.readMs); s != LinkStatus::Ok) return s;
        // MSG_NOSIGNAL makes a closed peer give an error instead of raising SIGPIPE. Partial sends
        // loop until every byte is out.
        const ssize_t n = ::send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n <= 0) return LinkStatus::Closed;
        sent += static_cast<std::size_t>(n);
    }
    return LinkStatus::Ok;
}

LinkStatus SocketLink::ReadLine(std::string& line) {
    char buffer[4096];
    // A complete line already buffered is handed out without touching the socket, and recv runs
    // only when there is none.
    while (!splitter_.Next(line)) {
        if (splitter_.status() != LinkStatus::Ok) return splitter_.status();
        if (LinkStatus s = Wait(POLLIN, timeouts_.readMs); s != LinkStatus::Ok) return s;
        const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n <= 0) return n == 0 ? LinkStatus::Closed : LinkStatus::Failed;
        if (!splitter_.Feed(std::string_view(buffer, static_cast<std::size_t>(n)))) return splitter_.status();
    }
    return LinkStatus::Ok;
}

// ---- the exchange --------------------------------------------------------------

CddbEntry ParseXmcdEntry(const std::vector<std::string>& lines, int trackCount) {
    std::string discTitle;
    // Title slots follow the track count, clamped to 0..99. TTITLE numbers are 0-based, so TTITLE0
    // is track 1.
    std::vector<std::string> titles(static_cast<std::size_t>(std::clamp(trackCount, 0, kMaxTitles)));
    for (const std::string& line : lines) {
        const std::size_t equals = line.find('=');
        if (line.empty() || line[0] == '#' || equals == std::string::npos) continue;
        const std::string_view key = std::string_view(line).substr(0, equals);
        const std::string_view value = std::string_view(line).substr(equals + 1);
        if (key == "DTITLE") {
            // Repeated DTITLE lines, and repeated TTITLE lines with the same number, are joined in
            // order.
            discTitle += value;
        } else if (key.size() > 6 && key.size() <= 8 && key.substr(0, 6) == "TTITLE") {
            int n = 0;
            // A non-digit sets n to -1000, and later digits keep it negative. "TTITLE1x" gives
            // -1000 and "TTITLEx1" gives -9999, and both are dropped.
            for (char c : key.substr(6)) n = c >= '0' && c <= '9' ? n * 10 + (c - '0') : -1000;
            if (n >= 0 && n < static_cast<int>(titles.size())) titles[static_cast<std::size_t>(n)] += value;
        }
    }
    // Continuation lines may cut a character: join first, then convert.
    CddbEntry entry;
    entry.discTitle = Utf8ToCp932(Unescape(DiscTextToUtf8(discTitle)));
    for (const std::string& title : titles) entry.trackTitles.push_back(Utf8ToCp932(Unescape(DiscTextToUtf8(title))));
    return entry;
}

CddbStatus CddbFetch(CddbLink& link, const DiscToc& toc, CddbEntry& entry) {
    // The entry is emptied first, so every failing return leaves it empty.
    entry = CddbEntry();
    std::string answer;
    if (LinkStatus s = link.ReadLine(answer); s != LinkStatus::Ok) return FromLink(s);
    const int greeting = StatusCode(answer);
    // 200 and 201 are the only greetings accepted. Any other code is Refused, and a line with no
    // code is BadAnswer.
    if (greeting != 200 && greeting != 201) return greeting < 0 ? CddbStatus::BadAnswer : CddbStatus::Refused;
    int code = 0;
    if (CddbStatus s = Ask(link, kCddbHello, answer, code); s != CddbStatus::Ok) return s;
    if (code != 200 && code != 402) return CddbStatus::Refused;
    // A server that refuses level 6 is used at its own level.
    if (CddbStatus s = Ask(link, "proto 6", answer, code); s != CddbStatus::Ok) return s;
    std::string category, discId;
    if (CddbStatus s = Query(link, toc, category, discId); s != CddbStatus::Ok) return s;
    if (CddbStatus s = Ask(link, "cddb read " + category + " " + discId, answer, code); s != CddbStatus::Ok) return s;
    // 401 means the category and ID taken from the query have no entry.
    if (code == 401) return CddbStatus::NoMatch;
    if (code != 210) return code >= 400 ? CddbStatus::Refused : CddbStatus::BadAnswer;
    std::vector<std::string> lines;
    if (CddbStatus s = ReadBody(link, lines, kCddbMaxReply); s != CddbStatus::Ok) return s;
    // The answer to quit changes nothing.
    if (link.SendLine("quit") == LinkStatus::Ok) link.ReadLine(answer);
    entry = ParseXmcdEntry(lines, toc.TrackCount());
    return CddbStatus::Ok;
}

}  // namespace platform
