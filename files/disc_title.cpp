/*
 * Reads the disc-title text files and turns them into an artist, an album and a block of track
 * titles, then checks which label texts should receive them. ReadDiscInfoFile reads at most
 * kMaxFileBytes bytes and hands them to ParseDiscInfo. ParseDiscInfo reads CR LF as LF, cuts the
 * text into pieces and collects the DTITLE and TTITLE text through Append's length cap.
 * SplitDiscTitle then divides the disc title. CheckTransfer validates a Transfer and adjusts it in
 * place before TransferPairs lists it.
 */
#include "files/disc_title.h"

#include <fstream>

namespace disc_title {

namespace {

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// Text past MaxTextBytes is dropped, and a piece may be cut partway. For example, with room 10 and
// a text of 8 bytes, a 5-byte piece adds only 2 of its bytes.
void Append(std::string& text, const char* bytes, std::size_t count) {
    const std::size_t room = static_cast<std::size_t>(label_texts::MaxTextBytes());
    if (text.size() >= room) return;
    text.append(bytes, std::min(count, room - text.size()));
}

}  // namespace

DiscInfo ParseDiscInfo(const std::string& raw) {
    // Text mode: a CR LF pair reads as one line feed.
    std::string bytes;
    bytes.reserve(std::min<std::size_t>(raw.size(), kMaxFileBytes));
    // Copying stops once kMaxFileBytes bytes are kept, even if raw is longer. A CR with no LF
    // after it is kept.
    for (std::size_t i = 0; i < raw.size() && bytes.size() < static_cast<std::size_t>(kMaxFileBytes); ++i) {
        if (raw[i] == '\r' && i + 1 < raw.size() && raw[i + 1] == '\n') continue;
        bytes.push_back(raw[i]);
    }
    std::string discTitle;
    DiscInfo info;
    std::size_t at = 0;
    while (at < bytes.size()) {
        // One piece: up to 1023 bytes, or through the next line feed.
        std::size_t end = at;
        while (end < bytes.size() && end - at < 1023 && bytes[end] != '\n') ++end;
        std::string line = bytes.substr(at, end - at);
        // The line feed is consumed only when the piece ended at one. A line longer than 1023
        // bytes goes on as a new piece, and that piece matches only if it starts with a prefix
        // itself.
        at = end < bytes.size() && bytes[end] == '\n' ? end + 1 : end;
        // Each DTITLE line is appended, so a disc title spread over several lines joins into one
        // before the split.
        if (line.compare(0, 7, "DTITLE=") == 0) {
            Append(discTitle, line.data() + 7, line.size() - 7);
        } else if (line.compare(0, 6, "TTITLE") == 0) {
            // A TTITLE line without '=' is skipped; the title is what follows the first '='.
            const std::size_t equals = line.find('=');
            if (equals == std::string::npos) continue;
            // The CR LF goes through Append with the title, so each title ends in CR LF unless the
            // cap cuts it. For example, "TTITLE0=One" adds "One\r\n".
            line += "\r\n";
            Append(info.titles, line.data() + equals + 1, line.size() - equals - 1);
        }
    }
    // The split waits until every DTITLE line has been joined.
    SplitDiscTitle(discTitle, info.artist, info.album);
    return info;
}

void SplitDiscTitle(const std::string& discTitle, std::string& artist, std::string& album) {
    const std::size_t slash = discTitle.find('/');
    if (slash == std::string::npos) {
        artist = discTitle;
        album.clear();
        return;
    }
    // Blanks after the slash are skipped, but the album keeps any trailing blanks. For example,
    // "Alpha / Beta" gives the artist "Alpha" and the album "Beta".
    std::size_t first = slash + 1;
    while (first < discTitle.size() && IsSpace(discTitle[first])) ++first;
    album = discTitle.substr(first);
    // The usual form is "artist / album": trailing blanks go, a name written
    // right up to the slash keeps its last character.
    std::size_t last = slash;
    while (last > 0 && IsSpace(discTitle[last - 1])) --last;
    artist = discTitle.substr(0, last);
}

bool ReadDiscInfoFile(const std::string& path, DiscInfo& info) {
    // The reset comes first, so a file that cannot be opened leaves all three texts empty.
    info = DiscInfo();
    std::ifstream file(path, std::ios::binary);
    if (!file) return false;
    std::string bytes(static_cast<std::size_t>(kMaxFileBytes), '\0');
    file.read(bytes.data(), kMaxFileBytes);
    // gcount trims the buffer to what was read, so a short file gives a short string.
    bytes.resize(static_cast<std::size_t>(file.gcount()));
    info = ParseDiscInfo(bytes);
    return true;
}

TransferCheck CheckTransfer(Transfer& t) {
    // Duplicates are checked before empty texts clear their targets, so equal targets are refused
    // even when one of their texts is empty. Zero is never a duplicate.
    const int targets[] = {t.albumTarget, t.artistTarget, t.titlesTarget};
    for (int i = 0; i < 3; ++i)
        for (int j = i + 1; j < 3; ++j)
            if (targets[i] != 0 && targets[i] == targets[j]) return TransferCheck::DuplicateTargets;
    // These targets change in the caller's Transfer.
    if (t.album.empty()) t.albumTarget = 0;
    if (t.artist.empty()) t.artistTarget = 0;
    if (t.titles.empty()) t.titlesTarget = 0;
    if (t.albumTarget == 0 && t.artistTarget == 0 && t.titlesTarget == 0) return TransferCheck::NothingToTransfer;
    return TransferCheck::Ok;
}

std::vector<label_texts::DiscTitlePair> TransferPairs(const Transfer& t) {
    return {{t.album, t.albumTarget}, {t.artist, t.artistTarget}, {t.titles, t.titlesTarget}};
}

}  // namespace disc_title
