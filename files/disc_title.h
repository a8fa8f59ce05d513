#pragma once
// The disc-title text files that the disc-title readers leave in the
// per-user folder ("~CDDB.TMP", "~CDTEXT.TMP"), and the choice of which
// label texts receive the album title, the artist and the track titles.
// The files come from outside: what is read is bounded.
#include <cstdint>
#include <string>
#include <vector>

#include "files/label_text_models.h"

namespace disc_title {

struct DiscInfo {
    std::string artist;
    std::string album;
    std::string titles;  // one title a line, each ending in CR LF
};

// Bytes read from a file at most; the rest is ignored.
inline constexpr std::int64_t kMaxFileBytes = 1 << 20;

// The lines of a file's bytes (CR LF read as LF), in pieces of at most 1023
// bytes: "DTITLE=" lines make the disc title, "TTITLE<n>=" lines the track
// titles in file order. Each text is cut to what a label text can hold.
DiscInfo ParseDiscInfo(const std::string& bytes);
// The disc title "artist / album" split at its first slash.
void SplitDiscTitle(const std::string& discTitle, std::string& artist, std::string& album);
// A file that cannot be opened gives three empty texts and false.
bool ReadDiscInfoFile(const std::string& path, DiscInfo& info);

// The three targets (0 = none, 1-9 = the label text) and their texts.
struct Transfer {
    int albumTarget = 1, artistTarget = 3, titlesTarget = 8;
    std::string album, artist, titles;
};
enum class TransferCheck { Ok, DuplicateTargets, NothingToTransfer };
// Duplicate nonzero targets are refused first; then a pair whose text is
// empty gets target 0, and nothing left is refused.
TransferCheck CheckTransfer(Transfer& transfer);
// The pairs in the order the openers take them.
std::vector<label_texts::DiscTitlePair> TransferPairs(const Transfer& transfer);

}  // namespace disc_title
